"""What a ranking says beyond scores: conflicts with excluded phenotypes,
the tie rule of best matches, shared ranks, and the refusal of an empty
query."""
import math

import pytest

from ranking_fixtures import DISEASES, TREE
from vantrel_index import AncestorIndex

@pytest.fixture(scope="module")
def index():
    return AncestorIndex.from_closure_table(TREE)


def test_a_target_holding_the_query_term_matches_it_not_a_tied_child(index):
    # focal and tonic are more informative than seizure and tie with it on
    # resnik (their MICA with seizure is seizure).
    result = index.explain(["seizure"], ["focal", "seizure", "tonic"], "resnik", "bma")
    assert result.forward[0].match == "seizure"
    # Without the term itself, the most informative tied term, then by id.
    result = index.explain(["seizure"], ["tonic", "focal"], "resnik", "bma")
    assert result.forward[0].match == "focal"
    assert result.forward[0].mica == "seizure"


@pytest.mark.parametrize("excluded, conflicts", [
    (["seizure"], {"with_focal": 1, "with_seizure": 2, "only_delay": 0}),  # descendants count
    (["focal"], {"with_focal": 1, "with_seizure": 0, "only_delay": 0}),    # ancestors do not
    ([], {"with_focal": 0, "with_seizure": 0, "only_delay": 0}),
])
def test_conflicts_count_the_excluded_terms_and_their_descendants(index, excluded, conflicts):
    ranked = index.rank(["delay"], DISEASES, excluded=excluded)
    assert {name: count for name, _, count in ranked} == conflicts
    # The score is unchanged, and so is the order.
    assert [row[:2] for row in ranked] == index.rank(["delay"], DISEASES)
    kept = index.rank(["delay"], DISEASES, excluded=excluded, drop_conflicting=True)
    assert [name for name, *_ in kept] == [name for name, _, count in ranked if count == 0]
    rows = index.top_matches({"p": ["delay"]}, DISEASES, excluded={"p": excluded})
    assert [(row[1], row[3]) for row in rows] == [(name, count) for name, _, count in ranked]


def test_dropped_targets_take_no_place_under_top(index):
    kept = index.rank(["seizure"], DISEASES, top=1, excluded=["focal"], drop_conflicting=True)
    assert [name for name, *_ in kept] == ["with_seizure"]


def test_excluded_by_query_name(index):
    queries = {"a": ["delay"], "b": ["delay"]}
    rows = index.top_matches(queries, DISEASES, excluded={"b": ["delay"]},
                             drop_conflicting=True)
    assert {row[1] for row in rows if row[0] == "a"} == set(DISEASES)
    assert {row[1] for row in rows if row[0] == "b"} == {"with_seizure"}
    with pytest.raises(KeyError, match="'c', which is no query"):
        index.top_matches(queries, DISEASES, excluded={"c": ["delay"]})
    with pytest.raises(KeyError, match="nope"):
        index.rank(["delay"], DISEASES, excluded=["nope"])
    with pytest.raises(TypeError, match="mapping"):
        index.rank(["delay"], DISEASES, excluded={"a": ["delay"]})


def test_p_value_rankings_carry_the_same_conflicts(index):
    null = index.null_distribution(DISEASES, 1, samples=20, terms=["focal", "tonic", "delay"])
    plain = index.rank(["delay"], DISEASES, excluded=["seizure"], drop_conflicting=True)
    ranked = index.rank(["delay"], DISEASES, excluded=["seizure"], drop_conflicting=True,
                        null=null)
    assert [(row[0], row[1], row[-1]) for row in ranked] == plain
    rows = index.top_matches({"p": ["delay"]}, DISEASES, excluded=["seizure"], null=null)
    assert [(row[1], row[-1]) for row in rows] == \
        [(name, count) for name, _, count in index.rank(["delay"], DISEASES,
                                                        excluded=["seizure"])]


@pytest.mark.parametrize("call", [
    lambda index: index.rank([], DISEASES),
    lambda index: index.rank(set(), index.prepare(DISEASES)),
    lambda index: index.top_matches({"patient": []}, DISEASES),
    lambda index: index.top_matches([["delay"], []], DISEASES),
    lambda index: index.rank([], DISEASES, null=index.null_distribution(DISEASES, 1, samples=5)),
])
def test_an_empty_query_is_refused(index, call):
    with pytest.raises(ValueError, match="holds no term"):
        call(index)


def test_an_empty_target_still_ranks_last(index):
    ranked = index.rank(["delay"], {**DISEASES, "none": []})
    assert ranked[-1][0] == "none" and math.isnan(ranked[-1][1])


def test_explain_lists_the_conflicts(index):
    result = index.explain(["delay"], ["focal", "tonic", "delay"], excluded=["seizure"])
    assert sorted(result.conflicts) == ["focal", "tonic"]
    assert result[:5] == index.explain(["delay"], ["focal", "tonic", "delay"])[:5]
    assert index.explain(["delay"], ["delay"]).conflicts == ()
