"""The two pieces the GO truth benchmark's figures rest on: the AUC by
ranks, and the draw of gene pairs that share a label or share none."""

import itertools
import pathlib
import random
import sys

import pytest

np = pytest.importorskip("numpy")
pytest.importorskip("scipy")

BENCHMARKS = pathlib.Path(__file__).resolve().parents[2] / "benchmarks"
if not (BENCHMARKS / "bench_go_truth.py").exists():
    pytest.skip("benchmarks absent", allow_module_level=True)
sys.path[:0] = [str(BENCHMARKS), str(BENCHMARKS / "data_builders")]
try:
    import bench_go_truth
    import gene_truth
finally:
    del sys.path[:2]


def pairwise_auc(positive, negative):
    """P(positive > negative) + P(tie) / 2 over every pair, NaN lowest."""
    low = lambda x: -np.inf if np.isnan(x) else x  # noqa: E731
    wins = sum((low(p) > low(n)) + 0.5 * (low(p) == low(n))
               for p in positive for n in negative)
    return wins / (len(positive) * len(negative))


@pytest.mark.parametrize("positive, negative, expected", [
    ([3.0, 4.0], [1.0, 2.0], 1.0),
    ([1.0, 2.0], [3.0, 4.0], 0.0),
    ([1.0, 1.0], [1.0, 1.0], 0.5),
    ([np.nan, 5.0], [1.0, 1.0], 0.5),        # a NaN score loses to every number
    ([np.nan], [np.nan], 0.5),               # and ties with another NaN
])
def test_auc_of_small_cases(positive, negative, expected):
    assert bench_go_truth.auc(np.array(positive), np.array(negative)) == pytest.approx(expected)


def test_auc_equals_the_pairwise_count_with_ties():
    rng = np.random.default_rng(3)
    positive = rng.integers(0, 6, 40).astype(float)
    negative = rng.integers(0, 5, 30).astype(float)
    positive[::7] = np.nan
    assert bench_go_truth.auc(positive, negative) == pytest.approx(
        pairwise_auc(positive, negative))


LABELS = {"g1": {"A", "B"}, "g2": {"A", "B"}, "g3": {"A"}, "g4": {"C"}, "g5": {"C"},
          "g6": {"D"}, "g7": {"E"}}


def test_positives_share_a_label_and_negatives_none():
    positives, negatives, figures = gene_truth.sample_pairs(LABELS, sorted(LABELS), 3, seed=1)
    assert all(LABELS[a] & LABELS[b] for a, b in positives)
    assert not any(LABELS[a] & LABELS[b] for a, b in negatives)
    for pairs in (positives, negatives):
        assert len(set(pairs)) == len(pairs) == 3
        assert all(a < b for a, b in pairs)
    assert figures["genes"] == 7
    assert gene_truth.sample_pairs(LABELS, sorted(LABELS), 3, seed=1)[:2] == (positives,
                                                                              negatives)


def test_fewer_positives_than_asked_gives_all_of_them():
    positives, _, _ = gene_truth.sample_pairs(LABELS, sorted(LABELS), 10, seed=2)
    every = {(a, b) for a, b in itertools.combinations(sorted(LABELS), 2)
             if LABELS[a] & LABELS[b]}
    assert sorted(positives) == sorted(every)


def test_genes_outside_the_list_are_never_drawn():
    positives, negatives, _ = gene_truth.sample_pairs(LABELS, ["g1", "g3", "g4", "g6"], 1,
                                                      seed=4)
    assert positives == [("g1", "g3")]
    assert set(negatives[0]) <= {"g1", "g3", "g4", "g6"}


def test_a_pair_sharing_two_labels_is_no_likelier_than_one_sharing_one():
    # Family A holds g1, g2, g3 and family B g1, g2: drawn by family alone,
    # (g1, g2) would come half the time; uniform over the three pairs, a third.
    labels = {"g1": {"A", "B"}, "g2": {"A", "B"}, "g3": {"A"}, "g4": {"C"}}
    draws = 3000
    hits = sum(gene_truth.sample_pairs(labels, sorted(labels), 1, seed)[0] == [("g1", "g2")]
               for seed in range(draws))
    assert abs(hits / draws - 1 / 3) < 0.04


def test_too_few_negatives_stops_with_those_found():
    labels = {"g1": {"A"}, "g2": {"A"}, "g3": {"B"}}
    positives, negatives, _ = gene_truth.sample_pairs(labels, sorted(labels), 5, seed=0)
    assert positives == [("g1", "g2")]
    assert sorted(negatives) == [("g1", "g3"), ("g2", "g3")]
