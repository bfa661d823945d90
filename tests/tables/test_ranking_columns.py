"""The ranking tables' own columns: rank, conflicts and evidence."""
import pytest

from ranking_fixtures import DISEASES, TREE
from vantrel_index import AncestorIndex, frames

pandas = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def index():
    return AncestorIndex.from_closure_table(TREE)


def test_rank_counts_from_one_and_ties_share_the_best(index):
    # Both seizure diseases score IC(seizure) against "focal"... and the
    # delay disease scores 0: ranks 1, 1, 3 (competition ranking).
    targets = {"a": ["seizure"], "b": ["tonic"], "c": ["delay"]}
    frame = frames.top_matches(index, {"p": ["focal"], "q": ["delay"]}, targets,
                               measure="resnik", method="max")
    got = [(row.subject_id, row.object_id, row.rank) for row in frame.itertuples()]
    assert got == [("p", "a", 1), ("p", "b", 1), ("p", "c", 3),
                   ("q", "c", 1), ("q", "a", 2), ("q", "b", 2)]


@pytest.mark.parametrize("null", [False, True])
def test_evidence_names_each_query_terms_match_and_the_conflicts(index, null):
    distribution = (index.null_distribution(DISEASES, 2, "resnik", "bma", samples=10)
                    if null else None)
    frame = frames.top_matches(index, {"p": ["seizure", "delay"]}, DISEASES, measure="resnik",
                               method="bma", excluded=["tonic"], evidence=True,
                               null=distribution)
    assert list(frame.columns)[-3:] == ["rank", "conflicts", "evidence"] or \
        list(frame.columns)[-6:] == ["rank", "p_value", "q_value", "p_method", "conflicts",
                                     "evidence"]
    by_target = dict(zip(frame.object_id, frame.evidence))
    # Ids alone: a closure table has no names. The query term the target
    # holds matches itself; of the tied others the most informative wins;
    # a conflict is listed after the matches.
    assert by_target["with_seizure"] == ("delay-tonic via root; seizure-seizure via seizure; "
                                         "conflict: tonic")
    assert by_target["with_focal"] == "delay-delay via delay; seizure-focal via seizure"
    assert dict(zip(frame.object_id, frame.conflicts)) == \
        {"with_focal": 0, "with_seizure": 1, "only_delay": 0}


def test_evidence_needs_a_term_level_measure(index):
    with pytest.raises(ValueError, match="whole ancestor expansions"):
        frames.top_matches(index, {"p": ["delay"]}, DISEASES, measure="jaccard", evidence=True)


def test_empty_tables_keep_the_asked_columns(index):
    frame = frames.top_matches(index, {"p": ["delay"]}, DISEASES, min_score=1e9,
                               excluded=["delay"], evidence=True)
    assert frame.empty and list(frame.columns)[-3:] == ["rank", "conflicts", "evidence"]
