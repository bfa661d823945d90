"""with_annotation_ic: information content from an annotation corpus."""

import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from index_helpers import DIAMOND, index_of, same_float

INDEX = index_of(DIAMOND + [("Z", "is_a", "P")])


def test_frequency_counts_items_through_ancestors_once_each():
    # g1 reaches X, P, R; g2 reaches P, R (P given twice counts once); g3
    # reaches Z, P, R; g4 has no terms but counts as an item.
    annotated = INDEX.with_annotation_ic(
        {"g1": ["X"], "g2": {"P": 1}, "g3": ("Z", "P", "Z"), "g4": []})
    ic = annotated.information_content
    assert ic("X") == -math.log2(1 / 4) == ic("Z")
    assert ic("P") == -math.log2(3 / 4) == ic("R")
    assert math.isnan(ic("Y"))  # frequency 0: no IC, never a MICA
    assert annotated.resnik("X", "Z") == ic("P")
    assert annotated.mica("X", "Z") == ("P", ic("P"))
    assert annotated.load_report == {"items": 4, "mapped": 0, "skipped": 0, "skipped_terms": ()}
    # The structure is the same; the original is unchanged.
    assert annotated.ancestors("Z") == INDEX.ancestors("Z")
    assert INDEX.information_content("P") == -math.log2(3 / 6)


def test_terms_without_ic_are_never_the_mica():
    # Only X is annotated: P and R both have frequency 1 and the same IC, P
    # wins the byte-order tie; an index where only R is reached picks R.
    annotated = INDEX.with_annotation_ic({"g": ["R"], "h": ["X"]})
    assert annotated.mica("X", "Y") == ("P", 1.0) and annotated.information_content("R") == 0.0
    only_root = INDEX.with_annotation_ic({"g": ["R"]})
    assert math.isnan(only_root.information_content("P"))
    assert only_root.mica("X", "Y") == ("R", 0.0)


def test_unknown_terms_raise_or_are_skipped_and_reported():
    corpus = {"g1": ["X", "GO:9"], "g2": ["GO:9", "GO:1"], "g3": ["Y"]}
    with pytest.raises(KeyError, match=r"unknown term 'GO:9' in the annotations of 'g1'"):
        INDEX.with_annotation_ic(corpus)
    annotated = INDEX.with_annotation_ic(corpus, unknown="skip")
    assert annotated.load_report == {
        "items": 3, "mapped": 0, "skipped": 3, "skipped_terms": ("GO:1", "GO:9")}
    assert annotated.information_content("P") == -math.log2(2 / 3)


@pytest.mark.parametrize("annotations, unknown, error, message", [
    ([("g", ["X"])], "raise", TypeError, "annotations must be a mapping"),
    ({"g": "X"}, "raise", TypeError, "annotations of 'g' must be a collection of str"),
    ({"g": 3}, "raise", TypeError, "annotations of 'g' must be a collection of str, not int"),
    ({7: ["X", None]}, "raise", TypeError, "annotations of 7 must be str, not NoneType"),
    ({"g": ["X"]}, "ignore", ValueError, "unknown must be 'raise' or 'skip', not 'ignore'"),
])
def test_argument_errors(annotations, unknown, error, message):
    with pytest.raises(error, match=message):
        INDEX.with_annotation_ic(annotations, unknown=unknown)


TERMS = ["A", "B", "C", "D", "E"]


@settings(max_examples=150, deadline=None)
@given(st.lists(st.tuples(st.sampled_from(TERMS), st.sampled_from(TERMS)), max_size=12),
       st.dictionaries(st.integers(0, 9), st.lists(st.sampled_from(TERMS), max_size=4),
                       max_size=6))
def test_annotation_ic_and_resnik_match_a_direct_count(edges, corpus):
    index = index_of([(term, "is_a", ancestor) for term, ancestor in edges] +
                     [(t, "is_a", t) for t in TERMS])
    annotated = index.with_annotation_ic(corpus)
    reached = [set().union(*([index.ancestors(t) | {t} for t in terms] or [set()]))
               for terms in corpus.values()]
    expected = {}
    for term in TERMS:
        frequency = sum(term in terms for terms in reached)
        expected[term] = -math.log2(frequency / len(corpus)) if frequency else math.nan
        assert same_float(annotated.information_content(term), expected[term])
    for a in TERMS:
        for b in TERMS:
            common = [expected[t] for t in index.ancestors(a) & index.ancestors(b)
                      if not math.isnan(expected[t])]
            assert same_float(annotated.resnik(a, b), max(common, default=0.0) + 0.0)
