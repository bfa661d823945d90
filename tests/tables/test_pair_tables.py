"""Long tables of term pairs: frames.explain and frames.term_pairs."""

import numpy as np
import pytest

from explain_fixtures import RANDOM_INDEX, TERMS, named_diamond

pandas = pytest.importorskip("pandas")
from vantrel_index import frames  # noqa: E402

PAIR_COLUMNS = ["subject_id", "subject_label", "object_id", "object_label", "ancestor_id",
                "ancestor_label", "ancestor_information_content"]


@pytest.mark.parametrize("measure, extra", [("resnik", []), ("lin", ["lin_similarity"]),
                                            ("semantic_jaccard",
                                             ["semantic_jaccard_similarity"])])
def test_explain_frame_is_the_explanation(measure, extra):
    set1, set2 = TERMS[5:12], TERMS[30:50]
    frame = frames.explain(RANDOM_INDEX, set1, set2, measure=measure, method="bma")
    result = RANDOM_INDEX.explain(set1, set2, measure, "bma")
    assert list(frame.columns) == ["direction"] + PAIR_COLUMNS + extra
    assert frame.attrs == {"score": result.score, "measure": measure, "method": "bma"}
    entries = result.forward + result.backward
    assert list(frame["direction"]) == (["forward"] * len(result.forward)
                                        + ["backward"] * len(result.backward))
    assert list(frame["subject_id"]) == [m.term for m in entries]
    assert list(frame["object_id"]) == [m.match for m in entries]
    assert list(frame["ancestor_id"]) == [m.mica for m in entries]
    scores = frame[extra[0] if extra else "ancestor_information_content"].tolist()
    assert scores == [m.score for m in entries]
    if extra:
        assert frame["ancestor_information_content"].tolist() == \
            [m.mica_information_content for m in entries]
    assert frame["subject_label"].isna().all()


def test_labels_fill_from_index_names(tmp_path):
    index = named_diamond(tmp_path)
    frame = frames.explain(index, ["X"], ["Y"])
    assert frame[["subject_label", "object_label", "ancestor_label"]].values.tolist() == \
        [["ex", "why", "pee"], ["why", "ex", "pee"]]
    pairs = frames.term_pairs(index, ["X", "R"], ["Y"], measure="lin")
    assert pairs[["subject_label", "object_label", "ancestor_label"]].values.tolist() == \
        [["ex", "why", "pee"], [None, "why", None]]


@pytest.mark.parametrize("measure", ["resnik", "lin", "semantic_jaccard"])
@pytest.mark.parametrize("symmetric", [False, True])
def test_term_pairs_rows_are_pairwise_and_mica(measure, symmetric):
    rows = TERMS[:9]
    columns = None if symmetric else TERMS[40:46]
    frame = frames.term_pairs(RANDOM_INDEX, rows, columns, measure=measure, threads=1)
    columns = rows if symmetric else columns
    assert len(frame) == len(rows) * len(columns)
    expected = RANDOM_INDEX.pairwise(rows, columns, measure=measure).ravel()
    column = {"resnik": "ancestor_information_content", "lin": "lin_similarity",
              "semantic_jaccard": "semantic_jaccard_similarity"}[measure]
    assert np.array_equal(frame[column].to_numpy(), expected, equal_nan=True)
    for row in frame.itertuples(index=False):
        mica, ic = RANDOM_INDEX.mica(row.subject_id, row.object_id)
        assert (row.ancestor_id, row.ancestor_information_content) == (mica, ic)


@pytest.mark.parametrize("function", [frames.explain, frames.term_pairs])
def test_set_level_measures_have_no_pair_table(function):
    with pytest.raises(ValueError, match="no per-term"):
        function(RANDOM_INDEX, ["T1"], ["T2"], measure="simgic")
