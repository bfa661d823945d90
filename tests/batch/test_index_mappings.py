"""Mappings of named term collections are read through their own protocol
when they are not exact dicts: every call sees the order and content the
mapping gives, and an unknown term names its collection."""

import collections

import numpy as np
import pytest

from match_data import example_index, sets_with_empty


class Reversed(dict):
    """A dict subclass that gives its items in the reverse of its storage."""

    def __iter__(self):
        return iter(list(super().keys())[::-1])

    def keys(self):
        return list(self)

    def items(self):
        return [(key, self[key]) for key in self]

    def values(self):
        return [self[key] for key in self]


@pytest.fixture(scope="module")
def index():
    return example_index()


@pytest.fixture(scope="module")
def sets():
    return sets_with_empty()


def moved_to_end(sets):
    ordered = collections.OrderedDict(sets)
    ordered.move_to_end(next(iter(sets)))
    return ordered


def reversed_storage(sets):
    return Reversed(sets)


def shown(value):
    """A comparable form: arrays by their bits, NaN equal to NaN."""
    if isinstance(value, np.ndarray):
        return value.shape, np.asarray(value, dtype=np.float64).view(np.uint64).tolist()
    return repr(value)


CALLS = {
    "matrix": lambda index, targets, query, null: index.set_similarity_matrix(targets),
    "matrix columns": lambda index, targets, query, null: index.set_similarity_matrix(
        [query], targets),
    "rank": lambda index, targets, query, null: index.rank(query, targets, "lin", "bma"),
    "rank with null": lambda index, targets, query, null: index.rank(
        query, targets, "lin", "bma", null=null),
    "top matches": lambda index, targets, query, null: index.top_matches(
        {"q": query}, targets, top=2),
    "prepare": lambda index, targets, query, null: index.prepare(targets).names,
}


@pytest.mark.parametrize("reorder", [moved_to_end, reversed_storage])
@pytest.mark.parametrize("call", CALLS)
def test_a_dict_subclass_is_read_in_its_own_order(index, sets, reorder, call):
    mapping = reorder(sets)
    plain = dict(mapping.items())
    assert list(plain) != list(sets)  # the storage order differs from the mapping's
    query = sorted(sets[next(iter(sets))])
    null = index.null_distribution(plain, len(query), "lin", "bma", samples=30)
    got = CALLS[call](index, mapping, query, null)
    assert shown(got) == shown(CALLS[call](index, plain, query, null))


@pytest.mark.parametrize("reorder", [moved_to_end, reversed_storage])
def test_frames_and_dask_read_a_dict_subclass_in_its_own_order(index, sets, reorder):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    mapping = reorder(sets)
    plain = dict(mapping.items())
    query = sorted(sets[next(iter(sets))])
    null = index.null_distribution(mapping, len(query), "lin", "bma", samples=30)
    queries = {"q": query}
    want = frames.top_matches(index, queries, plain, measure="lin", method="bma", null=null)
    got = frames.top_matches(index, queries, mapping, measure="lin", method="bma", null=null)
    assert got.equals(want)
    assert frames.similarity_frame(index, mapping).equals(frames.similarity_frame(index, plain))
    pytest.importorskip("dask.dataframe")
    from vantrel_index import dask as vantrel_dask
    lazy = vantrel_dask.set_similarity_matrix(index, mapping, chunks=3)
    assert shown(lazy.compute(scheduler="synchronous")) == shown(
        index.set_similarity_matrix(plain))
    frame = vantrel_dask.top_matches(index, queries, mapping, measure="lin", method="bma",
                                     null=null).compute(scheduler="synchronous")
    assert frame.reset_index(drop=True).equals(want)


@pytest.mark.parametrize("call, label", [
    (lambda index, bad: index.set_similarity_matrix(bad), r"sets_a\['patient7'\]"),
    (lambda index, bad: index.set_similarity_matrix({"a": set()}, bad), r"sets_b\['patient7'\]"),
    (lambda index, bad: index.top_matches(bad), r"queries\['patient7'\]"),
    (lambda index, bad: index.rank([], bad), r"targets\['patient7'\]"),
    (lambda index, bad: index.prepare(bad), r"sets\['patient7'\]"),
    (lambda index, bad: index.set_similarity_matrix(list(bad.values())), r"sets_a\[0\]"),
])
@pytest.mark.parametrize("kind", [dict, collections.OrderedDict])
def test_an_unknown_term_names_its_set(index, sets, call, label, kind):
    known = next(iter(next(iter(sets.values()))))
    bad = kind({"patient7": {known, "X:404"}})
    with pytest.raises(KeyError, match=rf"'X:404'.*{label}"):
        call(index, bad)
