"""Arguments and paths shared by semantic_jaccard_similarity and
max_information_content: conversion errors, and the copying path for str
subclasses giving what the in-place path gives."""

import math
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel
from closure_reference import max_information_content, semantic_jaccard
from helpers import TextWithOwnEquality as Text

MEASURES = [vantrel.semantic_jaccard_similarity, vantrel.max_information_content]
measure = pytest.mark.parametrize("function", MEASURES, ids=lambda f: f.__name__)


GOOD = {"A": {"is_a": {"B", "C"}}, "X": {"is_a": {"B"}}}


def type_error(parameter, got, expected):
    return f"argument '{parameter}': '{got}' object cannot be converted to '{expected}'"


@measure
@pytest.mark.parametrize(
    "args, message",
    [
        (([], "A", "X"), type_error("closure_table", "list", "PyDict")),
        (({1: {}}, "A", "X"), type_error("closure_table", "int", "PyString")),
        (({"A": ["B"]}, "A", "X"), type_error("closure_table", "list", "PyDict")),
        (({"A": {1: {"B"}}}, "A", "X"), type_error("closure_table", "int", "PyString")),
        (({"a": {"is_a": ["b"]}}, "A", "X"), type_error("closure_table", "list", "PySet")),
        (({"A": {"is_a": frozenset()}}, "A", "X"), type_error("closure_table", "frozenset", "PySet")),
        (({"A": {"is_a": {"B", 2}}}, "A", "X"), type_error("closure_table", "int", "PyString")),
        ((GOOD, 1, "X"), type_error("entity1", "int", "PyString")),
        ((GOOD, "A", None), type_error("entity2", "NoneType", "PyString")),
        ((GOOD, "A", "X", ["is_a"]), type_error("predicates", "list", "PySet")),
        ((GOOD, "A", "X", frozenset()), type_error("predicates", "frozenset", "PySet")),
        ((GOOD, "A", "X", {b"is_a"}), type_error("predicates", "bytes", "PyString")),
        # Argument order: the first failing parameter is reported.
        (({"A": {"is_a": [1]}}, 1, 2, [3]), type_error("closure_table", "list", "PySet")),
        ((GOOD, 1, 2, [3]), type_error("entity1", "int", "PyString")),
        ((GOOD, "A", 2, [3]), type_error("entity2", "int", "PyString")),
        # Inside the table, the conversion's order: an earlier member fails
        # before a later key, dict or set.
        (({"A": {"p": {1.5}}, "B": []}, "A", "X"), type_error("closure_table", "float", "PyString")),
        (({"B": [], "A": {"p": {1.5}}}, "A", "X"), type_error("closure_table", "list", "PyDict")),
        (({"A": {"p": {1.5}, "q": []}}, "A", "X"), type_error("closure_table", "float", "PyString")),
        (({"A": {"p": {"B"}, 7: set()}, "B": {"p": {1.5}}}, "A", "X"),
         type_error("closure_table", "int", "PyString")),
        (({"A": {"p": {Text("B"), 1.5}}}, "A", "X"), type_error("closure_table", "float", "PyString")),
    ],
)
def test_conversion_errors(function, args, message):
    with pytest.raises(TypeError) as raised:
        function(*args)
    assert str(raised.value) == message


@measure
@pytest.mark.parametrize(
    "args",
    [
        ({"A": {"is_a": {"\ud800"}}}, "A", "X"),
        ({"\ud800": {}}, "A", "X"),
        ({"A": {"\udc00": set()}}, "A", "X"),
        (GOOD, "\ud800", "X"),
        (GOOD, "A", "X", {"\ud800"}),
        # The earlier member's encoding error comes before a later type error.
        ({"A": {"is_a": {"\ud800"}}, "B": []}, "A", "X"),
    ],
)
def test_strings_without_utf8_form_raise_unicode_errors(function, args):
    with pytest.raises(UnicodeEncodeError):
        function(*args)


@measure
def test_caller_objects_are_read_only(function):
    table = {"A": {"is_a": {"B", "C"}}, Text("X"): {"is_a": {"B"}}}
    snapshot = {k: {p: set(s) for p, s in v.items()} for k, v in table.items()}
    refs = [sys.getrefcount(v) for v in table.values()]
    for _ in range(3):
        function(table, "A", "X", {"is_a"})
        function(dict(GOOD), "A", "X")
    assert table == snapshot
    assert [sys.getrefcount(v) for v in table.values()] == refs


ids = st.sampled_from(["A", "B", "C", "D", "é", "𝔸", "", "owl:Thing", "GO:0000001"])
predicate_names = st.sampled_from(["is_a", "part_of", "ü"])
entries = st.dictionaries(predicate_names, st.sets(ids, max_size=6), max_size=3)
tables = st.dictionaries(ids, entries, max_size=8)
selections = st.none() | st.sets(predicate_names | st.just("absent"), max_size=3)


def with_subclasses(table, draw):
    """The same table with str subclasses at drawn places (at least one)."""
    copied = {}
    for subject, entry in table.items():
        new_entry = {}
        for predicate, objects in entry.items():
            members = {Text(m) if draw(st.booleans()) else m for m in objects}
            new_entry[Text(predicate) if draw(st.booleans()) else predicate] = members
        copied[Text(subject) if draw(st.booleans()) else subject] = new_entry
    copied[Text("extra")] = {}
    return copied


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


@settings(max_examples=300, deadline=None)
@given(tables, ids | st.just("absent"), ids | st.just("absent"), selections, st.data())
def test_in_place_and_copying_paths_agree_with_the_reference(table, e1, e2, predicates, data):
    draw = data.draw
    mixed = with_subclasses(table, draw)
    for function, reference in ((vantrel.semantic_jaccard_similarity, semantic_jaccard),
                                (vantrel.max_information_content, max_information_content)):
        expected = reference(table, e1, e2, predicates)
        assert same(function(table, e1, e2, predicates), expected)
        assert same(function(mixed, e1, e2, predicates), expected)
        assert same(function(table, Text(e1), e2, predicates), expected)
        if predicates is not None:
            assert same(function(table, e1, e2, {Text(p) for p in predicates}), expected)
    result = vantrel.max_information_content(table, e1, e2, predicates)
    assert result >= 0.0 and math.copysign(1.0, result) == 1.0


@measure
def test_tables_with_deleted_entries(function):
    # Deleting leaves holes in a dict's storage until it is resized; the
    # check walks that storage directly and must pass over them.
    table = {"gone": {"is_a": {"B"}}, "A": {"dropped": {"Z"}, "is_a": {"B", "C"}},
             "X": {"is_a": {"B"}}, "later": {}}
    del table["gone"], table["A"]["dropped"], table["later"]
    reference = semantic_jaccard if function is vantrel.semantic_jaccard_similarity \
        else max_information_content
    assert function(table, "A", "X") == reference(table, "A", "X", None)
    table["B"] = []
    with pytest.raises(TypeError, match="'list' object cannot be converted to 'PyDict'"):
        function(table, "A", "X")
