"""index.enrichment: propagated counts, the tests' p-values, the corrections,
and its argument errors."""
import math
import random
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

from index_helpers import index_of_obo

scipy_stats = pytest.importorskip("scipy.stats")

# P:4 has two parents; P:5 reaches P:2 over part_of only; F:* is a second
# namespace.
ONTOLOGY = """format-version: 1.2
default-namespace: process

[Term]
id: P:1
name: process

[Term]
id: P:2
name: growth
is_a: P:1

[Term]
id: P:3
name: signalling
is_a: P:1

[Term]
id: P:4
name: growth signalling
is_a: P:2
is_a: P:3

[Term]
id: P:5
name: growth part
relationship: part_of P:2

[Term]
id: F:1
name: function
namespace: function

[Term]
id: F:2
name: binding
namespace: function
is_a: F:1
"""
GENES = {"g1": {"P:4"}, "g2": {"P:2"}, "g3": {"P:3", "F:2"}, "g4": {"F:2"}, "g5": {"P:5"},
         "g6": set()}


@pytest.fixture(scope="module")
def small():
    return index_of_obo(ONTOLOGY, relations=("is_a",))


def counts(results):
    return {r.term: (r.study_count, r.population_count) for r in results}


# (k, K) by hand for the study {g1, g3} of N = 6 genes.
@pytest.mark.parametrize("relations, options, want", [
    (("is_a",), {}, {"P:1": (2, 3), "P:2": (1, 2), "P:3": (2, 2), "P:4": (1, 1),
                     "P:5": (0, 1), "F:1": (1, 2), "F:2": (1, 2)}),
    # part_of carries g5 up to P:2 and P:1.
    (("is_a", "part_of"), {}, {"P:1": (2, 4), "P:2": (1, 3), "P:3": (2, 2), "P:4": (1, 1),
                               "P:5": (0, 1), "F:1": (1, 2), "F:2": (1, 2)}),
    (("is_a",), {"namespace": "function"}, {"F:1": (1, 2), "F:2": (1, 2)}),
    (("is_a",), {"min_size": 2, "max_size": 2},
     {"P:2": (1, 2), "P:3": (2, 2), "F:1": (1, 2), "F:2": (1, 2)}),
])
def test_counts_are_those_of_the_propagated_annotations(relations, options, want):
    index = index_of_obo(ONTOLOGY, relations=relations)
    results = index.enrichment(GENES, ["g3", "g1"], **options)
    assert counts(results) == want
    assert {(r.study_size, r.population_size) for r in results} == {(2, 6)}


def test_records_carry_names_members_and_fold(small):
    results = small.enrichment(GENES, ["g3", "g1", "g1"])
    by_term = {r.term: r for r in results}
    top = by_term["P:3"]
    assert (top.name, top.namespace, top.study_items) == ("signalling", "process", ("g1", "g3"))
    assert top.fold_enrichment == pytest.approx((2 / 2) / (2 / 6))
    assert by_term["P:5"].study_items == ()
    keys = [(r.p_value, r.term) for r in results]
    assert keys == sorted(keys)


def test_population_limits_the_background_and_counts_unannotated_items(small):
    # g7 has no annotations but counts in N.
    results = small.enrichment(GENES, ["g1"], population=["g1", "g2", "g7"])
    assert counts(results) == {"P:1": (1, 2), "P:2": (1, 2), "P:3": (1, 1), "P:4": (1, 1)}
    assert {r.population_size for r in results} == {3}


def test_a_prepared_annotation_set_gives_the_same_results(small):
    prepared = small.prepare(GENES)
    for study in (["g1", "g3"], ["g2"], ["g1", "g3"]):
        assert small.enrichment(prepared, study) == small.enrichment(GENES, study)
    # The population cached for the first call is not reused for another one.
    assert counts(small.enrichment(prepared, ["g1"], population=["g1", "g2"])) == \
        {"P:1": (1, 2), "P:2": (1, 2), "P:3": (1, 1), "P:4": (1, 1)}


@pytest.mark.parametrize("call, error, words", [
    (dict(study=["g1", "nope"]), KeyError, "'nope'"),
    (dict(study=["g1"], population=["g2"]), KeyError, "'g1'"),
    (dict(study=["nope"], unknown="skip"), ValueError, "no item in the population"),
    (dict(study="g1"), TypeError, "single str"),
    (dict(study=["g1"], namespace="component"), ValueError, "function, process"),
    (dict(study=["g1"], alternative="up"), ValueError, "alternative"),
    (dict(study=["g1"], correction="fdr"), ValueError, "correction"),
    (dict(study=["g1"], min_size=-1), ValueError, "min_size"),
    (dict(study=["g1"], unknown="drop"), ValueError, "unknown"),
    (dict(annotations={"g1": ["P:9"]}, study=["g1"]), KeyError, "P:9"),
])
def test_bad_arguments_name_what_is_wrong(small, call, error, words):
    call.setdefault("annotations", GENES)
    with pytest.raises(error, match=words):
        small.enrichment(**call)


def test_skipped_study_items_are_reported(small):
    results = small.enrichment(GENES, ["g1", "nope", "other"], unknown="skip")
    assert results.skipped == ("nope", "other")
    assert {r.study_size for r in results} == {1}


# One term T below a root R: K of the N items carry T, the others R only,
# so T's record has any (k, n, K, N) the draw asks for.
TWO_TERMS = "format-version: 1.2\n\n[Term]\nid: R\n\n[Term]\nid: T\nis_a: R\n"


@pytest.fixture(scope="module")
def two_terms():
    return index_of_obo(TWO_TERMS, relations=("is_a",))


def overlap_record(index, k, n, K, N, alternative):
    items = {f"i{i}": {"T"} if i < K else {"R"} for i in range(N)}
    study = [f"i{i}" for i in range(k)] + [f"i{i}" for i in range(K, K + n - k)]
    results = index.enrichment(items, study, alternative=alternative, correction=None)
    record = next(r for r in results if r.term == "T")
    assert (record.study_count, record.study_size, record.population_count,
            record.population_size) == (k, n, K, N)
    return record


@st.composite
def overlaps(draw):
    N = draw(st.integers(1, 400))
    K = draw(st.integers(1, N))
    n = draw(st.integers(1, N))
    k = draw(st.integers(max(0, n - (N - K)), min(n, K)))
    return k, n, K, N


def scipy_p_value(k, n, K, N, alternative):
    if alternative == "greater":
        return scipy_stats.hypergeom.sf(k - 1, N, K, n)
    if alternative == "less":
        return scipy_stats.hypergeom.cdf(k, N, K, n)
    return scipy_stats.fisher_exact([[k, n - k], [K - k, N - K - n + k]])[1]


@settings(max_examples=150, deadline=None)
@given(overlap=overlaps(), alternative=st.sampled_from(["greater", "less", "two-sided"]))
def test_p_values_are_scipy_s(two_terms, overlap, alternative):
    record = overlap_record(two_terms, *overlap, alternative)
    assert record.p_value == pytest.approx(scipy_p_value(*overlap, alternative), rel=1e-9,
                                           abs=1e-300)
    assert record.q_value == record.p_value


def exact_tail(k, n, K, N, upper):
    """P(X >= k) (or P(X <= k)) in exact rational arithmetic."""
    support = range(k, min(n, K) + 1) if upper else range(max(0, n - (N - K)), k + 1)
    total = sum(math.comb(K, x) * math.comb(N - K, n - x) for x in support)
    return float(Fraction(total, math.comb(N, n)))


@pytest.mark.parametrize("k, n, K, N", [
    (120, 200, 300, 18000),   # about 4e-169
    (150, 200, 250, 20000),   # about 1.5e-263
    (60, 200, 400, 18700),
    (0, 200, 300, 18000),
])
def test_far_tails_are_exact(two_terms, k, n, K, N):
    upper = overlap_record(two_terms, k, n, K, N, "greater").p_value
    assert upper == pytest.approx(exact_tail(k, n, K, N, True), rel=1e-12)
    lower = overlap_record(two_terms, k, n, K, N, "less").p_value
    assert lower == pytest.approx(exact_tail(k, n, K, N, False), rel=1e-12)


def test_a_two_sided_tie_with_the_mode_is_one_and_symmetric_ties_count(two_terms):
    # Hypergeometric(20, 10, 10) is symmetric: 3 and 7 are equally likely.
    record = overlap_record(two_terms, 3, 10, 10, 20, "two-sided")
    assert record.p_value == pytest.approx(2 * exact_tail(3, 10, 10, 20, False), rel=1e-12)
    assert overlap_record(two_terms, 5, 10, 10, 20, "two-sided").p_value == 1.0


def bh(p):
    m = len(p)
    order = sorted(range(m), key=lambda i: p[i])
    q = [0.0] * m
    running = 1.0
    for rank in range(m, 0, -1):
        running = min(running, p[order[rank - 1]] * m / rank)
        q[order[rank - 1]] = running
    return q


def holm(p):
    m = len(p)
    order = sorted(range(m), key=lambda i: p[i])
    q = [0.0] * m
    running = 0.0
    for j, i in enumerate(order):
        running = max(running, min(1.0, (m - j) * p[i]))
        q[i] = running
    return q


CORRECTIONS = {"fdr_bh": bh, "holm": holm,
               "bonferroni": lambda p: [min(1.0, len(p) * x) for x in p]}


@pytest.mark.parametrize("correction", sorted(CORRECTIONS))
def test_corrections_are_those_of_a_plain_reference(correction):
    from index_helpers import edge_index_of, random_dag_triples
    names, triples = random_dag_triples(7, 60)
    index = edge_index_of(triples, names, relations=("is_a", "part_of"))
    rng = random.Random(3)
    genes = {f"g{i}": set(rng.sample(names, rng.randrange(1, 4))) for i in range(80)}
    results = index.enrichment(genes, rng.sample(sorted(genes), 15), correction=correction)
    p = [r.p_value for r in results]
    assert [r.q_value for r in results] == pytest.approx(CORRECTIONS[correction](p),
                                                         rel=1e-12)


def test_the_dot_plot_draws_the_best_rows_and_the_groups(small):
    pytest.importorskip("matplotlib")
    from vantrel_index import plot
    results = small.enrichment(GENES, ["g1", "g3"])
    figure = plot.enrichment(results, top=3)
    labels = [tick.get_text() for tick in figure.axes[0].get_yticklabels()]
    assert labels == [r.name for r in results[:3]]
    # The best at the top.
    ticks = list(figure.axes[0].get_yticks())
    assert ticks == sorted(ticks, reverse=True)
    groups = small.reduce_terms(results, threshold=0.0)
    figure = plot.enrichment(results, groups=groups)
    assert [tick.get_text() for tick in figure.axes[0].get_yticklabels()] == \
        [f"{small.term(g.representative).name} ({len(g.members)} terms)" for g in groups]
    with pytest.raises(ValueError, match="top"):
        plot.enrichment(results, top=0)
    with pytest.raises(ValueError, match="not among"):
        plot.enrichment(results[1:], groups=groups[:1] if groups[0].representative ==
                        results[0].term else groups)


def test_frames_hold_the_records_and_the_groups_with_names(small):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    results = small.enrichment(GENES, ["g1", "nope"], unknown="skip")
    table = frames.enrichment(small, GENES, ["g1", "nope"], unknown="skip")
    assert [tuple(row) for row in table.itertuples(index=False)] == [tuple(r) for r in results]
    assert table.attrs["skipped"] == ("nope",)
    groups = small.reduce_terms(results, threshold=0.5)
    reduced = frames.reduce_terms(small, results, threshold=0.5)
    assert list(reduced.term) == [t for g in groups for t in g.members]
    assert list(reduced.name) == [small.term(t).name for t in reduced.term]
    assert list(reduced.group_size) == [len(g.members) for g in groups for _ in g.members]
