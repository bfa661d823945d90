"""semantic_jaccard_similarity: Jaccard index of two terms' ancestor sets."""

import math

import pytest

from vantrel import relationships_to_closure_table as build
from vantrel import semantic_jaccard_similarity as score

SHARED = [("A", "is_a", "B"), ("A", "is_a", "C"), ("X", "is_a", "B"), ("X", "is_a", "D")]
CHAIN = [("C", "is_a", "P"), ("C", "is_a", "R"), ("P", "is_a", "R")]
MIXED = [("A", "is_a", "B"), ("A", "part_of", "C"), ("X", "is_a", "B"), ("X", "is_a", "C")]


@pytest.mark.parametrize(
    "triples, entity1, entity2, predicates, expected",
    [
        (SHARED, "A", "X", None, 1 / 3),
        (SHARED, "X", "A", None, 1 / 3),
        (CHAIN, "C", "P", None, 0.5),  # the entities themselves are not counted
        (SHARED, "A", "A", None, 1.0),
        (SHARED, "A", "nope", None, 0.0),
        (MIXED, "A", "X", {"is_a"}, 0.5),
        (MIXED, "X", "A", {"is_a"}, 0.5),
        (MIXED, "A", "X", None, 1.0),
        (MIXED, "A", "X", {"is_a", "part_of", "has_part"}, 1.0),
        ([("A", "is_a", "A"), ("B", "is_a", "A")], "A", "B", None, 1.0),
    ],
)
def test_worked_numbers(triples, entity1, entity2, predicates, expected):
    table = build(triples)
    assert score(table, entity1, entity2, predicates) == expected


@pytest.mark.parametrize(
    "table, predicates",
    [
        (build(SHARED), None),  # both entities absent
        (build(SHARED), set()),  # an empty selection selects nothing
        (build(SHARED), {"part_of"}),
        ({}, None),
        ({"n1": {}, "n2": {"is_a": set()}}, None),  # empty entry, empty term set
    ],
)
def test_empty_expansions_give_nan(table, predicates):
    entities = ("A", "X") if predicates is not None else ("n1", "n2")
    assert math.isnan(score(table, *entities, predicates))


def test_absent_and_none_predicates_are_every_predicate():
    table = build(MIXED)
    assert score(table, "A", "X") == score(table, "A", "X", None) == score(
        closure_table=table, entity2="X", entity1="A", predicates=None) == 1.0
    assert math.isnan(score(table, "A", "X", set()))


def test_subclasses_of_the_containers_are_read_by_storage():
    class Entry(dict):
        def items(self):
            raise AssertionError("not called")

    class Members(set):
        def __iter__(self):
            return iter({"Z"})

    table = {"A": Entry(is_a=Members({"B", "C"})), "X": {"is_a": {"B", "D"}}}
    assert score(table, "A", "X") == 1 / 3
