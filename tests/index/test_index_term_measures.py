"""The term measures beyond resnik, lin and semantic_jaccard, the hausdorff
method, and the names measures and methods answer to: each checked against a
plain-Python reading of its formula."""
import math
import random

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from index_helpers import (DIAMOND, EDGE_MEASURES, edge_index_of, index_of, random_dag_triples,
                           same_float)
from index_helpers import random_table
from vantrel_index import AncestorIndex, _native

LN2 = math.log(2)
NAN = float("nan")


def known_ic(index, term):
    value = index.information_content(term)
    return 0.0 if math.isnan(value) else value


def reference(index, measure, a, b):
    """The published formula of `measure`, read from the index's ancestors and
    IC (in bits) and nothing else."""
    ic_a, ic_b = index.information_content(a), index.information_content(b)
    r = index.resnik(a, b)
    lin = 2 * r / (ic_a + ic_b) if ic_a + ic_b != 0 else NAN
    distance = 0.0 if a == b and not math.isnan(ic_a) else ic_a + ic_b - 2 * r
    if measure == "jiang_conrath_distance":
        return distance
    if measure == "jiang_conrath":
        return 1 / (1 + distance * LN2)
    if measure == "relevance":
        return lin * (1 - 2 ** -r)
    if measure == "ic_coefficient":
        return lin * (1 - 1 / (1 + r * LN2))
    if measure == "graphic":
        if a == b:
            return 1.0
        first, second = index.ancestors(a) | {a}, index.ancestors(b) | {b}
        union = sum(known_ic(index, t) for t in first | second)
        return sum(known_ic(index, t) for t in first & second) / union if union > 0 else 0.0
    if measure == "phenodigm":
        return math.sqrt(index.semantic_jaccard(a, b) * r)
    raise AssertionError(measure)


NEW_MEASURES = ["jiang_conrath_distance", "jiang_conrath", "relevance", "ic_coefficient",
                "graphic", "phenodigm"]


def close(got, want):
    if math.isnan(want):
        return math.isnan(got)
    return got == pytest.approx(want, rel=1e-12, abs=1e-12)


@given(seed=st.integers(0, 2**32 - 1), size=st.integers(1, 30),
       measure=st.sampled_from(NEW_MEASURES))
@settings(max_examples=80, deadline=None)
def test_measures_follow_their_formulas(seed, size, measure):
    names, table = random_table(seed, size)
    index = AncestorIndex.from_closure_table(table)
    if seed % 2:  # IC from a small corpus: some terms have none
        rng = random.Random(seed)
        corpus = {f"item{i}": set(rng.sample(names, min(len(names), rng.randrange(1, 3)))) for i in range(4)}
        index = index.with_annotation_ic(corpus)
    known = [name for name in names if name in index] + ["owl:Thing"]
    single = getattr(index, measure)
    for a in known:
        for b in known:
            assert close(single(a, b), reference(index, measure, a, b)), (a, b)


def diamond_with_items():
    """X and Y share P and R; P is below R; no term lists itself. One item
    each on X, Y, P and R: IC(X) = IC(Y) = 2, IC(P) = log2(4/3), IC(R) = 0."""
    return index_of(DIAMOND).with_annotation_ic(
        {"i1": {"X"}, "i2": {"Y"}, "i3": {"P"}, "i4": {"R"}})


IC_P = math.log2(4 / 3)


@pytest.mark.parametrize("measure, a, b, expected", [
    ("jiang_conrath_distance", "X", "X", 0.0),
    ("jiang_conrath_distance", "X", "Y", 4 - 2 * IC_P),
    ("jiang_conrath", "X", "X", 1.0),
    ("jiang_conrath", "X", "Y", 1 / (1 + (4 - 2 * IC_P) * LN2)),
    ("relevance", "X", "Y", IC_P / 2 * (1 - 3 / 4)),
    ("ic_coefficient", "X", "Y", IC_P / 2 * (1 - 1 / (1 + IC_P * LN2))),
    ("relevance", "R", "R", NAN),  # lin is 0 / 0
    ("ic_coefficient", "R", "R", NAN),
    ("graphic", "R", "R", 1.0),  # the same term, even with IC 0
    ("graphic", "R", "P", IC_P * 0),  # the union {P, R} carries IC(P), the shared R none
    ("graphic", "X", "P", IC_P / (2 + IC_P)),  # each term counts as its own ancestor
    ("graphic", "X", "Y", IC_P / (4 + IC_P)),
    ("phenodigm", "X", "Y", math.sqrt(IC_P)),  # X and Y list the same ancestors
    ("phenodigm", "R", "X", 0.0),
])
def test_values_on_a_small_ontology(measure, a, b, expected):
    index = diamond_with_items()
    for first, second in ((a, b), (b, a)):
        got = getattr(index, measure)(first, second)
        assert close(got, expected), (first, second)
        assert same_float(got, index.pairwise([first], [second], measure=measure)[0, 0])


def test_a_term_without_ic_gives_nan_where_its_ic_is_read():
    index = index_of(DIAMOND).with_annotation_ic({"item": {"P"}})
    assert math.isnan(index.information_content("X"))
    for measure in ["jiang_conrath_distance", "jiang_conrath", "relevance", "ic_coefficient"]:
        assert math.isnan(getattr(index, measure)("X", "P")), measure
        assert math.isnan(getattr(index, measure)("X", "X")), measure
    # graphic and phenodigm read only the ancestors' IC.
    assert index.graphic("X", "X") == 1.0 and not math.isnan(index.graphic("X", "Y"))
    assert not math.isnan(index.phenodigm("X", "Y"))


def hausdorff(index, measure, a, b):
    """The smaller of the two directions' worst best match (best from 0.0)."""
    def worst(rows, cols):
        return min(max([0.0] + [s for s in (getattr(index, measure)(r, c) for c in cols)
                                if not math.isnan(s)]) for r in rows)
    return min(worst(a, b), worst(b, a))


@given(seed=st.integers(0, 2**32 - 1),
       measure=st.sampled_from(["resnik", "lin", "graphic", "wang"]))
@settings(max_examples=40, deadline=None)
def test_hausdorff_is_the_worse_direction_s_worst_best_match(seed, measure):
    if measure in EDGE_MEASURES:
        names, triples = random_dag_triples(seed, 25)
        index = edge_index_of(triples, names)
    else:
        names, table = random_table(seed, 25)
        index = AncestorIndex.from_closure_table(table)
    rng = random.Random(seed)
    a, b = (set(rng.sample(names, rng.randrange(1, 6))) for _ in range(2))
    assert index.set_similarity(a, b, measure, "hausdorff") == hausdorff(index, measure, a, b)
    assert math.isnan(index.set_similarity(a, [], measure, "hausdorff"))


@pytest.mark.parametrize("given_name, own", [
    ("Resnik", "resnik"), ("Lin", "lin"), ("JC", "jiang_conrath"), ("Rel", "relevance"),
    ("simGIC", "simgic"), ("GRAPHIC", "graphic"), ("Wang", "wang"),
])
def test_measures_answer_to_the_peers_spellings(given_name, own):
    index = edge_index_of(DIAMOND) if own in EDGE_MEASURES else index_of(DIAMOND)
    assert _native._check_measure(given_name) == own
    assert same_float(index.set_similarity(["X"], ["Y", "P"], given_name),
                      index.set_similarity(["X"], ["Y", "P"], own))


@pytest.mark.parametrize("given_name, own", [
    ("funSimAvg", "funsimavg"), ("funSimMax", "funsimmax"), ("rcmax", "funsimmax"),
    ("BMA", "bma"), ("Hausdorff", "hausdorff"),
])
def test_methods_answer_to_the_peers_spellings(given_name, own):
    index = index_of(DIAMOND)
    assert _native._check_method(given_name) == own
    assert same_float(index.set_similarity(["X", "R"], ["Y"], "lin", given_name),
                      index.set_similarity(["X", "R"], ["Y"], "lin", own))
    explained = index.explain(["X", "R"], ["Y"], "Rel", given_name)
    assert (explained.measure, explained.method) == ("relevance", own)


def test_a_distance_is_for_term_pairs_only():
    index = diamond_with_items()
    matrix = index.pairwise(["X", "Y"], measure="jiang_conrath_distance")
    assert matrix[0, 0] == 0.0 and matrix[0, 1] == index.jiang_conrath_distance("X", "Y")
    for call in [lambda: index.set_similarity(["X"], ["Y"], "jiang_conrath_distance"),
                 lambda: index.set_similarity_matrix([["X"]], measure="jiang_conrath_distance"),
                 lambda: index.rank(["X"], {"d": ["Y"]}, measure="jiang_conrath_distance"),
                 lambda: index.explain(["X"], ["Y"], "jiang_conrath_distance")]:
        with pytest.raises(ValueError, match="is a distance"):
            call()


@pytest.mark.parametrize("measure", [m for m in _native.MEASURES
                                     if m not in _native.SET_LEVEL_MEASURES])
def test_grids_large_enough_for_the_bitset_kernel_keep_the_single_call_bits(measure):
    if measure in EDGE_MEASURES:
        names, triples = random_dag_triples(13, 160)
        index = edge_index_of(triples, names)
    else:
        names, table = random_table(13, 160)
        index = AncestorIndex.from_closure_table(table)
    rng = random.Random(4)
    index = index.with_annotation_ic({f"i{k}": set(rng.sample(names, 3)) for k in range(60)})
    rows, columns = names[:100], names[50:150]  # shared terms: cells of a term itself
    single = getattr(index, measure)
    for matrix, cols in ((index.pairwise(rows, columns, measure, threads=2), columns),
                         (index.pairwise(rows, measure=measure, threads=2), rows)):
        assert [[same_float(v, single(a, b)) for b, v in zip(cols, line)]
                for a, line in zip(rows, matrix.tolist())] == [[True] * len(cols)] * len(rows)
