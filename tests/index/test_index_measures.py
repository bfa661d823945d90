"""Pair measures and look-ups of AncestorIndex."""

import math

import pytest

import vantrel
from index_helpers import DIAMOND, index_of, same_float, table_of
from vantrel_index import AncestorIndex

IC_P = -math.log2(2 / 5)
IC_R = -math.log2(3 / 5)


def test_lookups_on_the_diamond():
    index = index_of(DIAMOND)
    assert len(index) == 4
    assert "X" in index and "R" in index and "Q" not in index and 3 not in index
    assert index.ancestors("X") == frozenset({"P", "R"})
    assert index.ancestors("R") == frozenset()
    assert index.information_content("P") == IC_P
    assert index.information_content("R") == IC_R
    # X is never an object: no occurrences, no IC.
    assert math.isnan(index.information_content("X"))
    assert index.predicates is None and index.load_report is None


@pytest.mark.parametrize("a, b, resnik, mica, jaccard", [
    ("X", "Y", IC_P, "P", 1.0),
    ("X", "P", IC_R, "R", 0.5),  # P is not its own ancestor
    ("X", "X", IC_P, "P", 1.0),
    ("P", "R", 0.0, None, 0.0),
    ("R", "R", 0.0, None, math.nan),
])
def test_pair_measures(a, b, resnik, mica, jaccard):
    index = index_of(DIAMOND)
    for first, second in [(a, b), (b, a)]:
        assert same_float(index.resnik(first, second), resnik)
        assert index.mica(first, second) == (mica, resnik)
        assert same_float(index.semantic_jaccard(first, second), jaccard)


def test_lin_is_undefined_without_both_ics():
    index = index_of(DIAMOND + [("Z", "is_a", "X"), ("Z", "is_a", "Y"), ("Z", "is_a", "P")])
    ic = index.information_content
    assert index.lin("X", "Y") == 2 * index.resnik("X", "Y") / (ic("X") + ic("Y"))
    assert 0 < index.lin("X", "Y") < 1
    assert math.isnan(index.lin("Z", "X"))  # Z has no IC


def test_owl_thing_is_never_the_mica_and_minus_zero_becomes_zero():
    index = index_of([("X", "is_a", "owl:Thing"), ("Y", "is_a", "owl:Thing"), ("Z", "is_a", "W")])
    assert index.information_content("owl:Thing") > 0
    assert index.mica("X", "Y") == (None, 0.0)
    # R is the object of every triple: IC -0.0, reported as 0.0.
    only_root = index_of([("X", "is_a", "R"), ("Y", "is_a", "R")])
    assert same_float(only_root.information_content("R"), -0.0)
    assert same_float(only_root.resnik("X", "Y"), 0.0)
    assert only_root.mica("X", "Y") == ("R", 0.0)


def test_mica_ties_go_to_the_smallest_term_in_byte_order():
    # B and a have the same IC; "B" < "a" in bytes. "é" sorts after ASCII.
    triples = [("X", "r", t) for t in ("a", "B", "é")] + [("Y", "r", t) for t in ("a", "B", "é")]
    assert index_of(triples).mica("X", "Y")[0] == "B"
    assert index_of([t for t in triples if t[2] != "B"]).mica("X", "Y")[0] == "a"


def test_unknown_terms_raise_key_error_naming_them():
    index = index_of(DIAMOND)
    for call in (lambda: index.resnik("X", "GO:typo"), lambda: index.ancestors("GO:typo"),
                 lambda: index.information_content("GO:typo")):
        with pytest.raises(KeyError) as caught:
            call()
        assert caught.value.args == ("GO:typo",)
    # Calls taking collections say where the term was.
    with pytest.raises(KeyError) as caught:
        index.set_similarity({"X"}, ["GO:typo"])
    assert caught.value.args == ("unknown term 'GO:typo' in set_b",)
    with pytest.raises(KeyError) as caught:
        index.resnik("X", "\ud800")
    assert caught.value.args == ("\ud800",) and "\ud800" not in index
    with pytest.raises(TypeError, match="must be str"):
        index.lin("X", 1)
    with pytest.raises(TypeError, match="exactly 2 arguments"):
        index.resnik("X")


def test_objects_under_unselected_predicates_are_unknown():
    triples = [("A", "is_a", "B"), ("A", "part_of", "C"), ("D", "part_of", "A")]
    index = index_of(triples, {"is_a"})
    assert sorted(t for t in "ABCD" if t in index) == ["A", "B", "D"]
    assert index.ancestors("D") == frozenset()
    assert index.predicates == frozenset({"is_a"})
    nothing = index_of(triples, [])
    assert nothing.predicates == frozenset() and len(nothing) == 2
    assert math.isnan(nothing.semantic_jaccard("A", "D"))


def test_the_index_is_immutable_and_not_built_directly():
    index = index_of(DIAMOND)
    with pytest.raises(TypeError):
        AncestorIndex()
    with pytest.raises(AttributeError):
        index.extra = 1
    with pytest.raises(AttributeError):
        index.predicates = None


def test_terms_are_bytes_not_normalised():
    index = index_of([("a", "is_a", "b"), ("A", "is_a", " b"), ("", "", "b")])
    assert index.ancestors("A") == frozenset({" b"}) and index.ancestors("") == {"b"}
    assert index.semantic_jaccard("a", "") == 1.0
    assert vantrel.semantic_jaccard_similarity(table_of([("", "", "b")]), "", "") == 1.0
