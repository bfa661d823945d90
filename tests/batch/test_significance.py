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
from vantrel_index import AncestorIndex, significance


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
    for name, terms in targets.items():
        random_scores = [index.set_similarity(draw, terms, "lin", "bma") for draw in draws]
        k = sum(1 for score in random_scores if score >= observed[name])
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
        want = min(1.0, min(p * m / j for j, (p, _) in enumerate(known, 1) if j >= rank))
        assert q[i] == want
    assert all(math.isnan(q[i]) for i, p in enumerate(got.tolist()) if math.isnan(p))


def test_the_seed_alone_decides_the_bits(small):
    index, targets = small
    first = index.null_distribution(targets, 4, "resnik", "funsimavg", samples=700, seed=9,
                                    threads=1)
    for threads in [2, 3, None]:
        again = index.null_distribution(index.prepare(targets), 4, "resnik", "funsimavg",
                                        samples=700, seed=9, threads=threads)
        assert again._sorted.tobytes() == first._sorted.tobytes()
    other = index.null_distribution(targets, 4, "resnik", "funsimavg", samples=700, seed=10)
    assert other._sorted.tobytes() != first._sorted.tobytes()
    copy = pickle.loads(pickle.dumps(first))
    assert copy._sorted.tobytes() == first._sorted.tobytes() and copy.names == first.names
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
                                   "ic_source", "p_value", "q_value"]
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
    assert len(empty) == 0 and list(empty.columns)[-2:] == ["p_value", "q_value"]
    assert str(empty.p_value.dtype) == "float64"
