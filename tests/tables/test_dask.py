"""The Dask adapter on two worker processes: the same bits as one process."""

import numpy as np
import pytest

from match_data import example_index, sets_with_empty

distributed = pytest.importorskip("distributed")
pandas = pytest.importorskip("pandas")
from vantrel_index import dask as vantrel_dask  # noqa: E402
from vantrel_index import frames  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def computed(client, lazy):
    # A bounded wait: a worker lost to the machine fails the test, not hangs it.
    return client.compute(lazy).result(timeout=600)


@pytest.fixture(scope="module")
def index():
    return example_index()


@pytest.fixture(scope="module")
def sets():
    sets = sets_with_empty()
    sets["root"] = {"HP:0000001"}
    return sets


@pytest.fixture(scope="module")
def queries(sets):
    """The sets that can be queries: an empty query is refused."""
    return {name: terms for name, terms in sets.items() if terms}


@pytest.mark.parametrize("measure, method", [("resnik", "funsimavg"), ("resnik", "avg"),
                                             ("lin", "bma"), ("semantic_jaccard", "funsimmax"),
                                             ("jaccard", "max"), ("simgic", "funsimavg")])
@pytest.mark.parametrize("chunks", [None, 2, (3, 4), 100])
def test_matrix_on_two_workers_equals_one_process(client, index, sets, measure, method, chunks):
    targets = list(sets.values())[2:9]
    for b in (None, targets):
        lazy = vantrel_dask.set_similarity_matrix(index, sets, b, measure=measure,
                                                  method=method, chunks=chunks)
        expected = index.set_similarity_matrix(sets, b, measure=measure, method=method)
        got = computed(client, lazy)
        assert lazy.shape == expected.shape and got.dtype == np.float64
        # The same bits, NaN where the one-process result has NaN.
        assert got.tobytes() == expected.tobytes()


@pytest.mark.parametrize("top, min_score", [(None, None), (2, None), (3, 0.4), (0, None)])
def test_top_matches_on_two_workers_equal_one_process(client, index, sets, queries, top,
                                                      min_score):
    lazy = vantrel_dask.top_matches(index, queries, sets, measure="lin", method="bma", top=top,
                                    min_score=min_score, chunks=3)
    assert lazy.npartitions == 4
    got = computed(client, lazy).reset_index(drop=True)
    want = frames.top_matches(index, queries, sets, measure="lin", method="bma", top=top,
                              min_score=min_score)
    pandas.testing.assert_frame_equal(got, want, check_exact=True)


def test_an_index_scattered_once_to_every_worker(client, index, sets, queries):
    shared = client.scatter(index, broadcast=True)
    expected = index.set_similarity_matrix(sets, measure="resnik", method="funsimavg")
    got = computed(client, vantrel_dask.set_similarity_matrix(shared, sets, chunks=3))
    assert got.tobytes() == expected.tobytes()
    frame = computed(client, vantrel_dask.top_matches(shared, queries, sets, top=1))
    assert list(frame.subject_id) == list(queries)


def test_the_threaded_scheduler_gives_the_same(index, sets):
    expected = index.set_similarity_matrix(sets, measure="simgic")
    lazy = vantrel_dask.set_similarity_matrix(index, sets, measure="simgic", chunks=4)
    assert lazy.compute(scheduler="threads").tobytes() == expected.tobytes()


def test_bad_input_fails_before_any_graph_runs(index, sets):
    with pytest.raises(KeyError, match="HP:9999999"):
        vantrel_dask.set_similarity_matrix(index, [{"HP:0000001"}, {"HP:9999999"}])
    with pytest.raises(KeyError, match="HP:9999999"):
        vantrel_dask.top_matches(index, sets, {"t": {"HP:9999999"}})
    with pytest.raises(ValueError, match="resnik"):
        vantrel_dask.set_similarity_matrix(index, sets, measure="cosine")
    with pytest.raises(ValueError, match="funsimavg"):
        vantrel_dask.top_matches(index, sets, sets, method="mean")
    with pytest.raises(ValueError, match="chunk"):
        vantrel_dask.set_similarity_matrix(index, sets, chunks=0)


@pytest.mark.parametrize("measure, method", [("resnik", "bma"), ("lin", "funsimavg")])
def test_prepared_sets_on_workers_equal_the_mapping(client, index, sets, queries, measure,
                                                    method):
    # The workers hold unpickled copies of the index and of the prepared sets.
    prepared = index.prepare(sets)
    lazy = vantrel_dask.set_similarity_matrix(index, prepared, measure=measure, method=method,
                                              chunks=3)
    expected = index.set_similarity_matrix(sets, measure=measure, method=method)
    assert computed(client, lazy).tobytes() == expected.tobytes()
    lazy = vantrel_dask.top_matches(index, index.prepare(queries), prepared, measure=measure,
                                    method=method, top=2, chunks=3)
    got = computed(client, lazy).reset_index(drop=True)
    expected = frames.top_matches(index, queries, sets, measure=measure, method=method, top=2)
    pandas.testing.assert_frame_equal(got, expected)


@pytest.mark.parametrize("prepare", [False, True])
@pytest.mark.parametrize("top, min_score", [(None, None), (1, None), (2, 99.0)])
def test_p_values_on_two_workers_equal_one_process(client, index, sets, prepare, top, min_score):
    queries = {name: terms for name, terms in sets.items() if len(set(terms)) == 2}
    targets = index.prepare(sets) if prepare else sets
    null = index.null_distribution(targets, 2, "lin", "bma", samples=40, seed=3)
    lazy = vantrel_dask.top_matches(index, queries, targets, measure="lin", method="bma",
                                    top=top, min_score=min_score, chunks=1, null=null)
    got = computed(client, lazy).reset_index(drop=True)
    want = frames.top_matches(index, queries, targets, measure="lin", method="bma", top=top,
                              min_score=min_score, null=null)
    assert list(got.columns)[-3:] == ["p_value", "q_value", "p_method"]
    pandas.testing.assert_frame_equal(got, want, check_exact=True)


def test_p_values_on_dask_check_the_distribution_first(index, sets):
    null = index.null_distribution(sets, 2, "lin", "bma", samples=10)
    with pytest.raises(ValueError, match="measure 'lin'"):
        vantrel_dask.top_matches(index, sets, sets, measure="resnik", method="bma", null=null)
    with pytest.raises(ValueError, match="targets of the null distribution"):
        vantrel_dask.top_matches(index, sets, dict(list(sets.items())[1:]), measure="lin",
                                 method="bma", null=null)
    with pytest.raises(TypeError, match="NullDistribution"):
        vantrel_dask.top_matches(index, sets, sets, null=[0.5])
