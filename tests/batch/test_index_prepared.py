"""Prepared collections and top matches: the same results as the mapping
forms, errors at prepare, and the index-content check."""

import math
import pickle
import struct

import numpy as np
import pytest

from match_data import (MEASURES, METHODS, example_edge_index, example_index, example_index_for,
                        sets_with_empty)

from vantrel_index import AncestorIndex, PreparedSets


@pytest.fixture(scope="module")
def index():
    return example_index()


@pytest.fixture(scope="module")
def edge_index():
    return example_edge_index()


@pytest.fixture(scope="module")
def sets():
    return sets_with_empty()


@pytest.fixture(scope="module")
def queries(sets):
    """The sets that can be queries: an empty query is refused."""
    return {name: terms for name, terms in sets.items() if terms}


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def test_prepared_sets_hold_names_and_slices(index, sets):
    prepared = index.prepare(sets)
    assert isinstance(prepared, PreparedSets)
    assert prepared.names == tuple(sets) and len(prepared) == len(sets)
    assert prepared[2:5].names == tuple(list(sets)[2:5])
    assert prepared[::-1].names == tuple(reversed(list(sets)))
    assert index.prepare(list(sets.values())).names == tuple(range(len(sets)))
    assert index.prepare({}).names == ()
    with pytest.raises(TypeError, match="slices"):
        prepared[0]


@pytest.mark.parametrize("measure", MEASURES)
@pytest.mark.parametrize("method", METHODS)
def test_prepared_gives_the_bits_of_the_mapping(index, edge_index, sets, measure, method):
    index = example_index_for(measure, index, edge_index)
    prepared = index.prepare(sets)
    others = dict(list(sets.items())[:4])
    for a, b, pa, pb in ((sets, None, prepared, None), (others, sets, index.prepare(others),
                                                        prepared)):
        expected = index.set_similarity_matrix(a, b, measure=measure, method=method, threads=1)
        for left, right in ((pa, pb), (pa, b), (a, pb)):
            got = index.set_similarity_matrix(left, right, measure=measure, method=method,
                                              threads=2)
            assert np.array_equal(bits(got), bits(expected))
    query = next(iter(sets.values()))
    same_rows([("q", *row) for row in index.rank(query, prepared, measure, method)],
              [("q", *row) for row in index.rank(query, sets, measure, method)])


def test_unknown_term_fails_at_prepare_naming_term_and_set(index, sets):
    with pytest.raises(KeyError, match=r"HP:9999999.*sets\['bad'\]"):
        index.prepare({**sets, "bad": ["HP:9999999"]})
    with pytest.raises(KeyError, match=r"HP:9999999.*sets\[1\]"):
        index.prepare([[], ["HP:9999999"]])
    with pytest.raises(TypeError, match=r"sets\[0\]"):
        index.prepare([[1]])
    for bad in ("abc", 3, None):
        with pytest.raises(TypeError, match="sets must be"):
            index.prepare(bad)


def test_other_index_content_is_refused_and_a_pickled_copy_accepted(index, sets):
    prepared = index.prepare(sets)
    copy = pickle.loads(pickle.dumps(index))
    assert copy.fingerprint == index.fingerprint
    assert np.array_equal(bits(copy.set_similarity_matrix(prepared)),
                          bits(index.set_similarity_matrix(sets)))
    restored = pickle.loads(pickle.dumps(prepared))
    assert restored.names == prepared.names
    assert np.array_equal(bits(index.set_similarity_matrix(restored)),
                          bits(index.set_similarity_matrix(sets)))
    annotated = index.with_annotation_ic(sets)  # same terms and ancestors, other IC
    small = AncestorIndex.from_closure_table({"r": {"is_a": {"r"}}})
    for other in (annotated, small):
        assert other.fingerprint != index.fingerprint
        with pytest.raises(ValueError, match="other content"):
            other.set_similarity_matrix(prepared)
        with pytest.raises(ValueError, match="other content"):
            other.rank([], prepared)
        with pytest.raises(ValueError, match="other content"):
            other.top_matches(prepared)


@pytest.mark.parametrize("state", [
    ((), 0, struct.pack("<Q", 1), b""),                     # more lists than names
    (("a",), 0, struct.pack("<Q", 2), struct.pack("<I", 5)),  # end beyond the ids
    (("a",), 0, struct.pack("<Q", 2), struct.pack("<II", 5, 5)),  # not ascending
    (("a",), 0, b"\0", b""),                                # not whole words
])
def test_malformed_pickled_state_is_refused(state):
    from vantrel_index import _native
    with pytest.raises(ValueError, match="malformed"):
        _native._prepared_sets_from_state(*state)


def expected_top(index, sets, targets, measure, method, top, min_score, exclude_self):
    rows = []
    for name, terms in sets.items():
        others = targets if not exclude_self else {k: v for k, v in targets.items() if k != name}
        rows += [(name, target, score) for target, score in
                 index.rank(terms, others, measure, method, top=top, min_score=min_score)]
    return rows


def same_rows(got, expected):
    assert [(q, t) for q, t, _ in got] == [(q, t) for q, t, _ in expected]
    assert np.array_equal(bits([s for _, _, s in got]), bits([s for _, _, s in expected]))


@pytest.mark.parametrize("measure, method", [(m, "funsimavg") for m in MEASURES] +
                         [("resnik", m) for m in METHODS])
@pytest.mark.parametrize("top, min_score, exclude_self", [
    (10, None, False), (None, None, False), (2, None, True), (0, None, False),
    (3, 0.5, True), (None, 1e9, False)])
def test_top_matches_are_each_querys_ranking(index, edge_index, sets, queries, measure, method,
                                             top, min_score, exclude_self):
    index = example_index_for(measure, index, edge_index)
    expected = expected_top(index, queries, sets, measure, method, top, min_score, exclude_self)
    alone = expected_top(index, queries, queries, measure, method, top, min_score, exclude_self)
    for given in (queries, index.prepare(queries)):
        for targets, want in ((None, alone), (sets, expected), (index.prepare(sets), expected)):
            got = index.top_matches(given, targets, measure, method, top=top,
                                    min_score=min_score, exclude_self=exclude_self, threads=2)
            same_rows(got, want)


def test_top_matches_of_sequences_are_named_by_position(index, queries):
    values = list(queries.values())
    got = index.top_matches(values[:3], values, top=2, threads=1)
    named = expected_top(index, dict(enumerate(values[:3])), dict(enumerate(values)),
                         "resnik", "funsimavg", 2, None, False)
    same_rows(got, named)
    assert index.top_matches([], values) == [] and index.top_matches(values, []) == []


@pytest.mark.parametrize("kwargs, error", [
    ({"top": -1}, ValueError), ({"top": 1.5}, TypeError), ({"top": True}, TypeError),
    ({"min_score": math.nan}, ValueError), ({"min_score": "x"}, TypeError),
    ({"measure": "nope"}, ValueError), ({"method": "nope"}, ValueError),
    ({"threads": 0}, ValueError)])
def test_top_matches_argument_errors(index, sets, kwargs, error):
    with pytest.raises(error):
        index.top_matches(sets, **kwargs)


def test_frames_take_prepared_sets(index, queries):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    sets = queries
    prepared = index.prepare(sets)
    for measure, method in (("resnik", "bma"), ("lin", "avg")):
        assert frames.similarity_frame(index, prepared, measure=measure, method=method).equals(
            frames.similarity_frame(index, sets, measure=measure, method=method))
        got = frames.top_matches(index, prepared, prepared[1:], measure=measure, method=method,
                                 top=3)
        expected = frames.top_matches(index, sets, dict(list(sets.items())[1:]),
                                      measure=measure, method=method, top=3)
        assert got.equals(expected)


@pytest.mark.parametrize("bad_id", [None, 0xFFFFFFFF, 0xFFFFFFFE])
def test_a_state_with_ids_beyond_the_index_is_refused_at_use(index, sets, bad_id):
    # The fingerprint is right: only the ids are out of range (0xFFFFFFFF
    # once wrapped to a bound of 0 and crashed the interpreter).
    from vantrel_index import _native
    bad_id = len(index) if bad_id is None else bad_id
    state = _native._prepared_sets_from_state(("a",), index.fingerprint, struct.pack("<Q", 1),
                                              struct.pack("<I", bad_id))
    query = next(iter(sets.values()))
    for call in (lambda: index.rank(query, state), lambda: index.set_similarity_matrix(state),
                 lambda: index.top_matches(state), lambda: index.set_similarity_matrix(sets, state)):
        with pytest.raises(ValueError, match="other content"):
            call()


def test_a_cycle_through_the_names_is_collected(index):
    import gc
    import weakref

    class Name:
        pass

    name = Name()
    name.prepared = index.prepare({name: []})
    alive = weakref.ref(name)
    del name
    gc.collect()
    assert alive() is None
