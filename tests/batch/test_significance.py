"""Null distributions of random queries, empirical p-values and
Benjamini-Hochberg q-values."""
import math
import pickle
import random

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from index_helpers import random_table
from vantrel_index import AncestorIndex, _native, significance


@pytest.fixture(scope="module")
def small():
    """A random ontology of 40 terms with IC from a corpus, 12 targets."""
    names, table = random_table(21, 40)
    rng = random.Random(2)
    index = AncestorIndex.from_closure_table(table).with_annotation_ic(
        {f"item{i}": set(rng.sample(names, 3)) for i in range(30)})
    targets = {f"d{i}": set(rng.sample(names, rng.randrange(1, 6))) for i in range(12)}
    return index, targets


def test_p_values_match_a_direct_simulation(small):
    index, targets = small
    pool = significance._default_pool(index)
    query = sorted(set(pool[:1] + sorted(targets["d3"])))[:3]
    samples = 300
    null = index.null_distribution(targets, len(query), "lin", "bma", samples=samples, seed=5)
    # The simulation: the same draws, each scored by set_similarity alone.
    draws = [[pool[i] for i in significance._draw(len(pool), len(query), 5, s)]
             for s in range(samples)]
    observed = {name: index.set_similarity(query, terms, "lin", "bma")
                for name, terms in targets.items()}
    got = {name: (score, p) for name, score, p, _ in
           index.rank(query, targets, "lin", "bma", null=null)}
    _, how = null.p_values_with_methods([observed[name] for name in null.names])
    for name, terms, method in zip(null.names, targets.values(), how):
        random_scores = [index.set_similarity(draw, terms, "lin", "bma") for draw in draws]
        k = sum(1 for score in random_scores if score >= observed[name])
        # 300 samples are all kept; below 10 reaching, a fitted tail speaks.
        if method == "pareto_tail":
            assert k < 10 and got[name][1] <= 11 / (samples + 1), name
        else:
            assert got[name] == (observed[name], (k + 1) / (samples + 1)), name


def test_benjamini_hochberg_against_a_hand_computed_table():
    # p sorted: 0.005 0.01 0.02 0.03 0.2 (m = 5): p m / rank = 0.025 0.025
    # 0.0333 0.0375 0.2, then the running minimum from the largest down.
    p = [0.03, 0.2, 0.005, float("nan"), 0.01, 0.02]
    want = [0.0375, 0.2, 0.025, math.nan, 0.025, 0.1 / 3]
    got = significance.benjamini_hochberg(p)
    assert np.allclose(got, want, equal_nan=True, rtol=0, atol=1e-15)
    assert significance.benjamini_hochberg([0.9, 0.8]).tolist() == [0.9, 0.9]
    assert significance.benjamini_hochberg([0.6, 0.7, 0.9]).max() <= 1.0


# Few distinct values, so that ties between observed and random scores are common.
_scores = st.sampled_from([-math.inf, 0.0, 0.5, 1.0, 2.5, 3.0])


@settings(max_examples=100, deadline=None)
@given(st.integers(0, 70), st.integers(0, 40), st.data())
def test_p_values_and_q_values_agree_with_plain_counting(targets, samples, data):
    rows = [sorted(data.draw(st.lists(_scores, min_size=samples, max_size=samples)))
            for _ in range(targets)]
    observed = data.draw(st.lists(st.one_of(_scores, st.just(math.nan)), min_size=targets,
                                  max_size=targets))
    null = significance.NullDistribution(range(targets), 1, samples, 0, "resnik", "bma", 1,
                                         np.array(rows).reshape(targets, samples))
    got = null.p_values(observed)
    for t, score in enumerate(observed):
        k = sum(1 for value in rows[t] if value >= score)
        want = math.nan if math.isnan(score) else (k + 1) / (samples + 1)
        assert got[t] == want or (math.isnan(got[t]) and math.isnan(want))
    # q-values: the definition, min over j >= i of p_(j) m / j, capped at 1.
    known = sorted((p, i) for i, p in enumerate(got.tolist()) if not math.isnan(p))
    m = len(known)
    q = significance.benjamini_hochberg(got)
    for rank, (_, i) in enumerate(known, 1):
        want = min(1.0, min(max(p, p * m / j) for j, (p, _) in enumerate(known, 1)
                            if j >= rank))
        assert q[i] == want
    assert all(math.isnan(q[i]) for i, p in enumerate(got.tolist()) if math.isnan(p))


def _bits(null):
    return null._kept.tobytes() + null._tails.tobytes()


def test_the_seed_alone_decides_the_bits(small):
    index, targets = small
    first = index.null_distribution(targets, 4, "resnik", "funsimavg", samples=700, seed=9,
                                    threads=1)
    for threads in [2, 3, None]:
        again = index.null_distribution(index.prepare(targets), 4, "resnik", "funsimavg",
                                        samples=700, seed=9, threads=threads)
        assert _bits(again) == _bits(first)
    other = index.null_distribution(targets, 4, "resnik", "funsimavg", samples=700, seed=10)
    assert _bits(other) != _bits(first)
    copy = pickle.loads(pickle.dumps(first))
    assert _bits(copy) == _bits(first) and copy.names == first.names
    with pytest.raises(AttributeError):
        first.samples = 3
    with pytest.raises(ValueError):
        first.scores(0)[0] = 1.0


def test_cuts_come_after_the_q_values(small):
    index, targets = small
    query = sorted(targets["d1"] | targets["d2"])[:3]
    null = index.null_distribution(targets, len(set(query)), samples=200)
    full = index.rank(query, targets, null=null)
    assert [row[:2] for row in full] == index.rank(query, targets)
    assert index.rank(query, targets, top=2, null=null) == full[:2]
    bound = full[3][1]
    assert index.rank(query, targets, min_score=bound, null=null) == \
        [row for row in full if row[1] >= bound]
    p = [row[2] for row in full]
    assert [row[3] for row in full] == significance.benjamini_hochberg(p).tolist()


@pytest.mark.parametrize("change, words", [
    ({"query": ["a"]}, "distinct terms"),
    ({"measure": "lin"}, "measure"),
    ({"method": "max"}, "method"),
    ({"targets": "fewer"}, "targets of the null distribution"),
])
def test_a_query_the_distribution_does_not_fit_is_refused(small, change, words):
    index, targets = small
    query = sorted(targets["d1"] | targets["d2"])[:3]
    null = index.null_distribution(targets, len(set(query)), samples=20)
    arguments = {"query": query, "targets": targets, "measure": "resnik", "method": "funsimavg"}
    arguments.update(change)
    if arguments["query"] == ["a"]:
        arguments["query"] = query[:1]
    if arguments["targets"] == "fewer":
        arguments["targets"] = dict(list(targets.items())[1:])
    with pytest.raises(ValueError, match=words):
        index.rank(arguments["query"], arguments["targets"], arguments["measure"],
                   arguments["method"], null=null)


@pytest.mark.parametrize("arguments, error", [
    ({"query_size": 0}, ValueError), ({"query_size": 1000}, ValueError),
    ({"samples": 0}, ValueError), ({"samples": 1.5}, TypeError),
    ({"measure": "jiang_conrath_distance"}, ValueError), ({"seed": -1}, ValueError),
    ({"seed": 2**64}, ValueError), ({"seed": 2**70}, ValueError), ({"seed": 1.0}, TypeError),
    ({"terms": "T"}, TypeError), ({"terms": [1]}, TypeError), ({"terms": 3}, TypeError),
    ({"terms": ["not a term"]}, KeyError),
])
def test_bad_arguments(small, arguments, error):
    index, targets = small
    options = {"query_size": 2, "samples": 10, **arguments}
    with pytest.raises(error):
        index.null_distribution(targets, **options)


def test_frames_add_p_and_q_values(small):
    pandas = pytest.importorskip("pandas")
    from vantrel_index import frames
    index, targets = small
    pool = significance._default_pool(index)
    queries = {"q1": pool[:3], "q2": pool[-3:]}
    null = index.null_distribution(targets, 3, "lin", "bma", samples=50)
    table = frames.top_matches(index, queries, targets, measure="lin", method="BMA", top=2,
                               null=null)
    assert list(table.columns) == ["subject_id", "object_id", "score", "measure", "method",
                                   "ic_source", "rank", "p_value", "q_value", "p_method"]
    assert set(table.measure) == {"lin"} and set(table.method) == {"bma"}
    for name, terms in queries.items():
        rows = table[table.subject_id == name][["subject_id", "object_id", "score", "p_value",
                                                "q_value"]]
        want = index.rank(terms, targets, "lin", "bma", top=2, null=null)
        assert list(rows.itertuples(index=False, name=None)) == [(name, *row) for row in want]
    assert isinstance(table, pandas.DataFrame)


def test_frames_without_kept_rows_keep_the_p_value_columns(small):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    index, targets = small
    pool = significance._default_pool(index)
    null = index.null_distribution(targets, 3, "lin", "bma", samples=20)
    empty = frames.top_matches(index, {"q": pool[:3]}, targets, measure="lin", method="bma",
                               min_score=2.0, null=null)
    assert len(empty) == 0 and list(empty.columns)[-3:] == ["p_value", "q_value", "p_method"]
    assert str(empty.p_value.dtype) == "float64" and empty.p_method.dtype == empty.measure.dtype


def test_p_method_says_how_each_p_value_was_found(small):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    index, targets = small
    query = significance._default_pool(index)[:3]
    null = index.null_distribution(targets, 3, "lin", "bma", samples=200, seed=0)
    table = frames.top_matches(index, {"q": query}, targets, measure="lin", method="bma",
                               null=null)
    observed = index.set_similarity_matrix([query], targets, "lin", "bma")[0]
    p, how = null.p_values_with_methods(observed)
    want = dict(zip(null.names, zip(p.tolist(), how.tolist())))
    assert {row.object_id: (row.p_value, row.p_method) for row in table.itertuples()} == want
    by_target = dict(zip(table.object_id, zip(table.score, table.p_method)))
    # d6 scores above all but one of the 200 random queries: a fitted tail
    # gives its p; d0 shares nothing with the query: every random score
    # reaches its 0, counted.
    assert by_target["d6"][1] == "pareto_tail"
    assert by_target["d0"] == (0.0, "empirical")
    # The tuples of top_matches keep their shape.
    assert [len(row) for row in index.top_matches({"q": query}, targets, "lin", "bma",
                                                   top=2, null=null)] == [5, 5]


def test_q_values_are_never_below_their_p_values():
    # 5/21 * 3 / 3 rounds one ulp below 5/21.
    for p in ([5 / 21] * 3, [1 / 3] * 7, [0.1 * k for k in range(1, 10)],
              np.random.default_rng(4).random(500).tolist()):
        q = significance.benjamini_hochberg(p)
        assert (q >= np.asarray(p)).all() and (q <= 1.0).all()
    assert significance.benjamini_hochberg([5 / 21] * 3).tolist() == [5 / 21] * 3


def _retaken(small, change):
    """A null of the `small` targets, and what rank is then given instead."""
    index, targets = small
    null = index.null_distribution(targets, 2, "lin", "bma", samples=20)
    names = list(targets)
    if change == "intrinsic IC":
        return null, index.with_intrinsic_ic("seco"), targets
    if change == "other corpus":
        # The same terms and ancestors, and a corpus of as many items: an
        # IC source that reads the same, other content.
        pool = sorted(index.terms())
        rng = random.Random(7)
        other = AncestorIndex.from_closure_table(
            {term: {"is_a": index.ancestors(term)} for term in pool}).with_annotation_ic(
            {f"item{i}": set(rng.sample(pool, 2)) for i in range(30)})
        assert other.ic_source == index.ic_source
        return null, other, targets
    if change == "other terms":
        other_terms = dict(targets)
        other_terms[names[0]] = set(targets[names[1]])
        return null, index, other_terms
    if change == "other order":
        return null, index, dict(reversed(list(targets.items())))
    # Every score of every target, as a null made by hand or an older
    # version's pickle holds them.
    every_score = np.tile(np.arange(20.0), (len(null.names), 1))
    if change == "made by hand":
        bare = significance.NullDistribution(null.names, 2, 20, 0, "lin", "bma",
                                             null.pool_size, every_score)
        return bare, index, targets
    if change == "older pickle":
        # What an older version pickled: the constructor's first eight
        # arguments only.
        class Older:
            def __reduce__(self):
                return significance.NullDistribution, (null.names, 2, 20, 0, "lin", "bma",
                                                       null.pool_size, every_score)
        return pickle.loads(pickle.dumps(Older())), index, targets
    raise AssertionError(change)


@pytest.mark.parametrize("change, words", [
    ("intrinsic IC", "IC source"),
    ("other corpus", "other content"),
    ("other terms", "other terms"),
    ("other order", "in its order"),
    ("made by hand", "does not record"),
    ("older pickle", "does not record"),
])
def test_a_null_taken_on_anything_else_is_refused_everywhere(small, change, words):
    null, index, targets = _retaken(small, change)
    query = sorted(significance._default_pool(index))[:2]
    with pytest.raises(ValueError, match=words):
        index.rank(query, targets, "lin", "bma", null=null)
    pytest.importorskip("pandas")
    from vantrel_index import frames
    with pytest.raises(ValueError, match=words):
        frames.top_matches(index, {}, targets, measure="lin", method="bma", null=null)
    pytest.importorskip("dask.dataframe")
    from vantrel_index import dask as vantrel_dask
    with pytest.raises(ValueError, match=words):
        vantrel_dask.top_matches(index, {"q": query}, targets, measure="lin", method="bma",
                                 null=null)


def test_a_null_keeps_what_it_was_taken_on_through_pickling(small):
    index, targets = small
    null = index.null_distribution(targets, 2, "lin", "bma", samples=20)
    assert null.index_fingerprint == index.fingerprint and null.ic_source == index.ic_source
    copy = pickle.loads(pickle.dumps(null))
    assert (copy.index_fingerprint, copy.ic_source, copy.targets_digest) == \
        (null.index_fingerprint, null.ic_source, null.targets_digest)
    query = sorted(significance._default_pool(index))[:2]
    assert index.rank(query, targets, "lin", "bma", null=copy) == \
        index.rank(query, index.prepare(targets), "lin", "bma", null=null)


@pytest.mark.parametrize("change, error", [
    ({"sorted_scores": [[3.0, 1.0, 2.0]]}, "ascending"),
    ({"sorted_scores": [[1.0, math.nan, 2.0]]}, "NaN"),
    ({"sorted_scores": [[1.0, 2.0]]}, "shape"),
    ({"samples": -1}, "at least"),
    ({"seed": 2**64}, "below 2"),
    ({"query_size": 0}, "at least"),
    ({"pool_size": 0}, "at least"),
    ({"index_fingerprint": 5}, "together"),
    ({"index_fingerprint": 2**64, "ic_source": {}, "targets_digest": ""}, "below 2"),
])
def test_a_null_built_or_unpickled_from_bad_parts_is_refused(change, error):
    parts = {"names": ["x"], "query_size": 1, "samples": 3, "seed": 0, "measure": "resnik",
             "method": "bma", "pool_size": 1, "sorted_scores": [[1.0, 2.0, 3.0]]}
    parts.update(change)
    with pytest.raises(ValueError, match=error):
        significance.NullDistribution(**parts)
    # A pickle goes through the same checks.
    if "sorted_scores" in change:
        return
    good = significance.NullDistribution(["x"], 1, 3, 0, "resnik", "bma", 1, [[1.0, 2.0, 3.0]])
    state = dict(zip(_STATE, good.__reduce__()[1]))
    state.update(change)
    with pytest.raises(ValueError, match=error):
        significance._restore_null(*state.values())


_STATE = ["version", "names", "query_size", "samples", "seed", "measure", "method", "pool_size",
          "kept", "tails", "index_fingerprint", "ic_source", "targets_digest"]


def _with_tail(null, target, fields):
    tails = null._tails.copy()
    tails[target] = fields
    return tails


@pytest.mark.parametrize("change, error, words", [
    (lambda null: {"version": 1}, ValueError, "state version"),
    (lambda null: {"names": ["a", "b"]}, TypeError, "tuple"),
    (lambda null: {"kept": null._kept.tolist()}, TypeError, "numpy array of float32"),
    (lambda null: {"kept": null._kept.astype(np.float64)}, TypeError, "float32"),
    (lambda null: {"kept": null._kept[:, ::-1].copy()}, ValueError, "ascending"),
    (lambda null: {"kept": null._kept[:, 1:].copy()}, ValueError, "shape"),
    (lambda null: {"kept": np.full_like(null._kept, np.nan)}, ValueError, "NaN"),
    (lambda null: {"tails": null._tails[:, :3].copy()}, ValueError, "shape"),
    (lambda null: {"tails": _with_tail(null, 1, [0.0, 0.1, -1.0, 100])}, ValueError,
     "target 1 is no fit"),
    (lambda null: {"tails": _with_tail(null, 0, [math.inf, 0.1, 1.0, 100])}, ValueError,
     "no fit"),
    (lambda null: {"tails": _with_tail(null, 0, [0.0, 0.1, 1.0, 7])}, ValueError, "no fit"),
    (lambda null: {"tails": _with_tail(null, 0, [0.0, 0.1, 1.0, 1e300])}, ValueError, "no fit"),
    (lambda null: {"samples": 2000}, ValueError, "shape"),
])
def test_a_corrupt_pickled_state_is_refused(exponential_null, change, error, words):
    null = exponential_null
    state = dict(zip(_STATE, null.__reduce__()[1]))
    state.update(change(null))
    with pytest.raises(error, match=words):
        significance._restore_null(*state.values())


@pytest.fixture(scope="module")
def exponential_null():
    """Three targets of 10,000 random scores: exponential (a Pareto tail of
    shape 0), the same shifted by 5, and scores on ten levels (no tail fits
    a step function)."""
    rng = np.random.default_rng(11)
    exponential = np.sort(rng.exponential(1.0, 10_000))
    steps = np.sort(rng.integers(0, 10, 10_000).astype(np.float64))
    return significance.NullDistribution(["exp", "shifted", "steps"], 1, 10_000, 0, "resnik",
                                         "bma", 1, [exponential, exponential + 5.0, steps])


def test_the_tail_reaches_beyond_the_samples_near_the_truth(exponential_null):
    # The true p of an exponential score x is exp(-x); at x = log(1e5) and
    # log(1e6) no random score reaches, so counting gives 1 / 10,001.
    for x in [math.log(1e5), math.log(1e6)]:
        p, how = exponential_null.p_values_with_methods([x, x + 5.0, 9.5])
        assert how.tolist() == ["pareto_tail", "pareto_tail", "empirical"]
        assert p[0] < 1 / 10_001 and p[1] == pytest.approx(p[0], rel=1e-5)
        # The step function's tail is rejected: counting, down to 1 / 10,001.
        assert p[2] == 1 / 10_001
    # One fit of 250 exceedances has a shape error of about 0.07, which
    # moves p at 1e-5 by a factor of about 4 either way; over twenty samples
    # the median lands within a factor of 2 of the truth.
    ratios = []
    for seed in range(20):
        draws = np.sort(np.random.default_rng(seed).exponential(1.0, 10_000))
        null = significance.NullDistribution(["a"], 1, 10_000, 0, "resnik", "bma", 1, [draws])
        ratios.append(null.p_values([math.log(1e5)])[0] / 1e-5)
    assert 0.5 < np.median(ratios) < 2
    # Within the kept top: counting; within the bulk: the bound, close to
    # the truth (exp(-1) for the exponential, about 0.1 for the top step).
    p, how = exponential_null.p_values_with_methods([1.0, math.nan, 9.0])
    assert how.tolist() == ["empirical_bound", "none", "empirical_bound"]
    assert abs(p[0] - math.exp(-1.0)) < 0.01 and math.isnan(p[1]) and abs(p[2] - 0.1) < 0.01
    p, how = exponential_null.p_values_with_methods([6.0, 11.0, 9.0])
    assert how.tolist() == ["empirical", "empirical", "empirical_bound"]
    assert abs(p[0] - math.exp(-6.0)) < 0.001


def test_p_falls_with_the_score_and_stays_in_range(exponential_null):
    scores = np.concatenate([[-math.inf], np.linspace(-1.0, 60.0, 4000), [1e300, math.inf]])
    for target in range(3):
        observed = np.zeros((len(scores), 3))
        observed[:, target] = scores
        p = np.array([exponential_null.p_values(row)[target] for row in observed])
        # Never 0: a fitted tail stops 1,000 times below 1 / (samples + 1).
        assert (p >= 1e-3 / 10_001).all() and (p <= 1).all()
        assert (np.diff(p) <= 0).all()
        assert p[0] == 1.0


def test_the_kept_null_is_small_and_pickles_to_the_same_p_values(exponential_null):
    # 750 float32 scores and 4 doubles a target for 10,000 samples: 8,359
    # targets take about 25 MB.
    assert exponential_null.nbytes <= 3 * (750 * 4 + 32)
    assert len(exponential_null.ranks) == 750 and exponential_null.ranks[-1] == 1
    copy = pickle.loads(pickle.dumps(exponential_null))
    observed = [20.0, 3.0, 9.0]
    assert copy.p_values(observed).tolist() == exponential_null.p_values(observed).tolist()
    assert copy.p_values_with_methods(observed)[1].tolist() == \
        exponential_null.p_values_with_methods(observed)[1].tolist()


ALT_OBO = """format-version: 1.2

[Term]
id: T:1

[Term]
id: T:2
is_a: T:1

[Term]
id: T:3
alt_id: T:9
is_a: T:2

[Term]
id: T:4
is_a: T:2

[Term]
id: T:5
is_a: T:1

[Term]
id: R:1
"""


@pytest.fixture(scope="module")
def with_alt_ids():
    from index_helpers import index_of_obo
    index = index_of_obo(ALT_OBO, relations=())
    return index, {"a": {"T:3"}, "b": {"T:4"}, "c": {"T:5", "T:2"}}


@pytest.mark.parametrize("query, size", [
    (["T:3", "T:9"], 1), (["T:3", "T:3"], 1), (["T:9"], 1), (["T:9", "T:4"], 2),
    (["T:3", "T:9", "T:4", "T:5"], 3),
])
def test_a_query_counts_its_terms_not_its_strings(with_alt_ids, query, size):
    index, targets = with_alt_ids
    assert significance.query_size(index, query) == size
    for taken in (1, 2, 3):
        null = index.null_distribution(targets, taken, samples=10)
        if taken == size:
            assert len(index.rank(query, targets, null=null)) == 3
        else:
            with pytest.raises(ValueError, match="distinct terms"):
                index.rank(query, targets, null=null)


def test_the_pool_holds_terms_not_strings_and_no_root(with_alt_ids):
    index, targets = with_alt_ids
    # T:1 and R:1 have no ancestor but themselves: neither is a random term.
    assert significance._default_pool(index) == ["T:2", "T:3", "T:4", "T:5"]
    null = index.null_distribution(targets, 2, samples=10, terms=["T:3", "T:9", "T:4"])
    assert null.pool_size == 2
    with pytest.raises(ValueError, match="larger than the 1 terms"):
        index.null_distribution(targets, 2, samples=10, terms=["T:3", "T:9"])


def test_p_values_read_arrays_at_any_byte_offset(small):
    """A pickle's bytes can place the stored scores at an offset that is no
    multiple of four: the p-values are the same as from aligned arrays."""
    index, sets = small
    null = index.null_distribution(sets, 3, "resnik", "bma", samples=200)
    observed = np.linspace(0.0, 3.0, len(sets))
    kept, tails = null._kept, null._tails
    shifted = np.frombuffer(b"\0" + kept.tobytes(), dtype=np.float32, offset=1).reshape(kept.shape)
    assert shifted.ctypes.data % 4 != 0
    aligned = _native._null_p_values(kept, tails, null.samples, observed)
    unaligned = _native._null_p_values(shifted, tails, null.samples, observed)
    assert aligned[0].tolist() == unaligned[0].tolist() and aligned[1] == unaligned[1]
