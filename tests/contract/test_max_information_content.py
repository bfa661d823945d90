"""max_information_content: IC of the most informative common ancestor."""

import math

import pytest

from vantrel import max_information_content as max_ic
from vantrel import relationships_to_closure_table as build

BASE = [("X", "is_a", "P"), ("X", "is_a", "R"), ("Y", "is_a", "P"), ("Y", "is_a", "R"),
        ("P", "is_a", "R")]  # N = 5, n(P) = 2, n(R) = 3
IC_P = -math.log2(2 / 5)
IC_R = -math.log2(3 / 5)
ROOTED = [("X", "is_a", "owl:Thing"), ("Y", "is_a", "owl:Thing"), ("Z", "is_a", "W"),
          ("Z", "is_a", "V"), ("Q", "is_a", "W")]


@pytest.mark.parametrize(
    "triples, entity1, entity2, predicates, expected",
    [
        (BASE, "X", "Y", None, IC_P),
        (BASE, "X", "P", None, IC_R),  # P is not its own ancestor
        (BASE, "X", "X", None, IC_P),
        (BASE, "X", "Y", {"is_a"}, IC_P),
        (BASE, "X", "nope", None, 0.0),
        (BASE, "nope", "Y", None, 0.0),
        (BASE, "nope", "nope", None, 0.0),
        (BASE, "X", "Y", set(), 0.0),
        (BASE, "X", "Y", {"part_of"}, 0.0),
        (BASE + [("X", "part_of", "Q")], "X", "Y", None, -math.log2(2 / 6)),
        (BASE + [("X", "part_of", "Q")], "X", "Y", {"is_a"}, IC_P),
        (ROOTED, "X", "Y", None, 0.0),  # "owl:Thing" is never a candidate
        ([], "X", "Y", None, 0.0),
    ],
)
def test_worked_numbers(triples, entity1, entity2, predicates, expected):
    assert max_ic(build(triples), entity1, entity2, predicates) == expected


def test_counts_cover_the_whole_table_every_call():
    table = build(BASE)
    assert max_ic(table, "X", "Y") == IC_P
    table["Z"] = {"other": {"P", "S", "T"}}  # N = 8, n(P) = 3
    assert max_ic(table, "X", "Y") == -math.log2(3 / 8)
    assert max_ic(table, "X", "Y", {"is_a"}) == IC_P


def test_an_ic_of_negative_zero_gives_positive_zero():
    result = max_ic(build([("X", "is_a", "R"), ("Y", "is_a", "R")]), "X", "Y")
    assert result == 0.0 and math.copysign(1.0, result) == 1.0


def test_root_only_its_exact_text_is_removed():
    table = build([("X", "is_a", "owl:thing"), ("Y", "is_a", "owl:thing"), ("Z", "is_a", "V")])
    assert max_ic(table, "X", "Y") == -math.log2(2 / 3)


def test_large_term_sets_and_many_candidates():
    # Term sets larger than the candidate list and the other way round.
    shared = [f"T{i}" for i in range(40)]
    triples = [(s, "is_a", t) for s in ("X", "Y") for t in shared]
    triples += [("Z", "is_a", "T0")] + [("W", "is_a", t) for t in shared[:3]]
    # n(T0) = 4, n(T1) = n(T2) = 3, others 2; N = 84.
    assert max_ic(build(triples), "X", "Y") == -math.log2(2 / 84)
