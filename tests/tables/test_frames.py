"""Labelled DataFrames and the block-by-block ranking behind every long table."""

import math

import numpy as np
import pytest

from match_data import (MEASURES, METHODS, example_edge_index, example_index,
                        example_index_for, example_sets, example_terms, sets_with_empty)

pandas = pytest.importorskip("pandas")
from vantrel_index import _matches, frames  # noqa: E402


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


def test_term_frame_is_the_pairwise_matrix_labelled(index):
    terms = example_terms()[:7]
    others = example_terms()[-4:]
    for b, measure in ((None, "resnik"), (others, "lin"), (others, "semantic_jaccard")):
        frame = frames.similarity_frame(index, terms, b, measure=measure, threads=1)
        expected = index.pairwise(terms, b, measure=measure)
        assert np.array_equal(frame.to_numpy(), expected, equal_nan=True)
        assert list(frame.index) == terms and list(frame.columns) == (b or terms)
        assert (frame.index.name, frame.columns.name) == ("subject_id", "object_id")


@pytest.mark.parametrize("measure, method", [("resnik", "funsimavg"), ("lin", "avg"),
                                             ("semantic_jaccard", "bma"), ("simgic", "max")])
def test_set_frame_is_the_set_matrix_labelled(index, sets, measure, method):
    frame = frames.similarity_frame(index, sets, measure=measure, method=method)
    expected = index.set_similarity_matrix(sets, measure=measure, method=method)
    assert np.array_equal(frame.to_numpy(), expected, equal_nan=True)
    assert list(frame.index) == list(sets) == list(frame.columns)
    # A sequence of collections is labelled by position.
    rows = list(sets.values())[:3]
    frame = frames.similarity_frame(index, rows, sets, measure=measure, method=method)
    assert list(frame.index) == [0, 1, 2] and list(frame.columns) == list(sets)
    long = frame.stack()
    assert long.index.names == ["subject_id", "object_id"]
    assert np.array_equal(long[(1, "set3")],
                          index.set_similarity(rows[1], sets["set3"], measure, method),
                          equal_nan=True)


@pytest.mark.parametrize("a, b, message", [
    ("HP:0000001", None, "single str"),
    (["HP:0000001", {"HP:0000001"}], None, "mixes terms"),
    (["HP:0000001"], [{"HP:0000001"}], "both hold terms"),
])
def test_frame_inputs_of_the_wrong_shape(index, a, b, message):
    with pytest.raises(TypeError, match=message):
        frames.similarity_frame(index, a, b)


def test_unknown_terms_and_measures_are_named(index, sets, queries):
    with pytest.raises(KeyError, match="HP:9999999"):
        frames.similarity_frame(index, ["HP:0000001", "HP:9999999"])
    with pytest.raises(KeyError, match="HP:9999999"):
        frames.top_matches(index, {"q": {"HP:9999999"}}, sets)
    with pytest.raises(ValueError, match="jaccard, simgic, not 'cosine'"):
        frames.top_matches(index, queries, sets, measure="cosine")


def expected_matches(index, queries, targets, measure, method, top, min_score):
    """Rows by the definition: every pair scored alone, best first, ties by
    name, NaN after every number and never at least a minimum."""
    rows = []
    for query, query_set in queries.items():
        scored = [(name, index.set_similarity(query_set, target, measure, method))
                  for name, target in targets.items()]
        if min_score is not None:
            scored = [(name, score) for name, score in scored if score >= min_score]
        scored.sort(key=lambda row: (math.isnan(row[1]), -row[1] if row[1] == row[1] else 0,
                                     row[0]))
        rows += [(query, name, score) for name, score in scored[:top]]
    return rows


@pytest.mark.parametrize("measure", MEASURES)
@pytest.mark.parametrize("top, min_score", [(None, None), (0, None), (1, None), (3, None),
                                            (None, 0.5), (2, 0.3), (100, None)])
def test_top_matches_rank_every_query(index, edge_index, sets, queries, measure, top, min_score):
    index = example_index_for(measure, index, edge_index)
    method = "funsimavg" if measure != "lin" else "max"
    frame = frames.top_matches(index, queries, sets, measure=measure, method=method, top=top,
                               min_score=min_score, threads=1)
    assert list(frame.columns) == ["subject_id", "object_id", "score", "measure", "method",
                                   "ic_source", "rank"]
    # What the scores were computed with: no method for the measures of whole
    # sets, no IC source for the measures without IC.
    assert set(frame.measure) <= {measure}
    assert frame.method.isna().all() if measure in ("jaccard", "simgic") else \
        set(frame.method) <= {method}
    assert frame.ic_source.isna().all() if measure in ("jaccard", "semantic_jaccard", "wang") else \
        set(frame.ic_source) <= {"ontology"}
    got = list(frame[["subject_id", "object_id", "score"]].itertuples(index=False, name=None))
    want = expected_matches(index, queries, sets, measure, method, top, min_score)
    assert [row[:2] for row in got] == [row[:2] for row in want]
    assert np.array_equal([row[2] for row in got], [row[2] for row in want], equal_nan=True)


@pytest.mark.parametrize("method", METHODS)
def test_small_blocks_split_both_ways_give_the_same_table(index, sets, queries, method,
                                                          monkeypatch):
    whole = frames.top_matches(index, queries, sets, method=method, top=4)
    for block_pairs in (1, 3, 7):
        # One query per block and the targets cut into pieces, or a few
        # queries against all targets.
        monkeypatch.setattr(_matches, "BLOCK_PAIRS", block_pairs)
        for given in (queries, {"set2": sets["set2"]}):
            got = frames.top_matches(index, given, sets, method=method, top=4, threads=1)
            want = whole[whole.subject_id.isin(list(given))].reset_index(drop=True)
            pandas.testing.assert_frame_equal(got, want)
            done = []
            blocks = list(_matches.iter_matches(
                index, list(queries), list(queries.values()), list(sets), list(sets.values()),
                measure="resnik", method=method, threads=1, progress=done.append))
            assert sum(done) == len(queries) * len(sets) and len(blocks) >= 1


@pytest.mark.parametrize("scores, names, top, min_score, kept", [
    # Ties by name, whatever the input order.
    ([1.0, 2.0, 2.0, 0.5], ["d", "c", "a", "b"], None, None, [2, 1, 0, 3]),
    # Ties straddling the cut: the names decide which tied ones stay.
    ([3.0, 2.0, 2.0, 2.0], ["a", "z", "m", "b"], 2, None, [0, 3]),
    # NaN after every number, and never at least a minimum.
    ([math.nan, 0.0, math.nan, 1.0], ["a", "b", "c", "d"], None, None, [3, 1, 0, 2]),
    ([math.nan, 0.0, math.nan, 1.0], ["a", "b", "c", "d"], 3, None, [3, 1, 0]),
    ([math.nan, 0.0, math.nan, 1.0], ["a", "b", "c", "d"], None, 0.0, [3, 1]),
    ([math.nan, math.nan], ["b", "a"], 1, None, [1]),
    ([0.2, 0.1], ["a", "b"], 0, None, []),
    ([0.2, 0.1], ["a", "b"], None, 0.3, []),
    ([], [], 3, None, []),
    # Mixed names: str names first, by code point; the others by position.
    ([1.0, 1.0, 1.0, 1.0], [2, "b", 1, "a"], None, None, [3, 1, 0, 2]),
])
def test_rank_row(scores, names, top, min_score, kept):
    from vantrel_index import _native
    assert _native._ranked_positions(np.array(scores, dtype=float), names, top,
                                     min_score) == kept


def test_score_columns_name_every_measure():
    assert set(_matches.SCORE_COLUMNS) == set(MEASURES)
    assert _matches.score_column("resnik") == "ancestor_information_content"
    assert _matches.score_column("jaccard") == "jaccard_similarity"


@pytest.mark.parametrize("top, min_score", [(None, None), (2, None), (None, 0.2), (3, 0.1)])
def test_top_matches_agree_with_the_index_ranking(index, sets, queries, top, min_score):
    frame = frames.top_matches(index, queries, sets, measure="semantic_jaccard", method="bma",
                               top=top, min_score=min_score)
    for query, terms in queries.items():
        ranked = index.rank(terms, sets, measure="semantic_jaccard", method="bma", top=top,
                            min_score=min_score)
        rows = frame[frame.subject_id == query]
        assert list(rows.object_id) == [name for name, _ in ranked]
        assert np.array_equal(rows.score.to_numpy(),
                              [score for _, score in ranked], equal_nan=True)


def test_top_matches_labels_from_names(index, sets, queries):
    names = {"set1": "first", "set3": "third", "empty": None}
    frame = frames.top_matches(index, {"set1": sets["set1"]}, sets, measure="lin",
                               method="bma", labels=True, names=names)
    assert list(frame.columns) == ["subject_id", "subject_label", "object_id", "object_label",
                                   "score", "measure", "method", "ic_source", "rank"]
    assert set(frame.subject_label) == {"first"}
    assert [None if pandas.isna(label) else label for label in frame.object_label] == \
        [names.get(name) for name in frame.object_id]
    plain = frames.top_matches(index, {"set1": sets["set1"]}, sets, measure="lin",
                               method="bma")
    pandas.testing.assert_frame_equal(frame.drop(columns=["subject_label", "object_label"]),
                                      plain)
    # Without names every label is None; nothing matching keeps the columns.
    unnamed = frames.top_matches(index, queries, sets, labels=True, min_score=math.inf)
    assert unnamed.empty and list(unnamed.columns) == list(frame.columns)
    with pytest.raises(TypeError, match="names must be a mapping"):
        frames.top_matches(index, queries, sets, labels=True, names=["first"])


def test_annotation_ic_is_recorded(index, sets, queries):
    annotated = index.with_annotation_ic({"g1": {"HP:0001250"}, "g2": {"HP:0000118"}})
    frame = frames.top_matches(annotated, queries, sets, measure="simgic", top=1)
    assert set(frame.ic_source) == {"annotations"} and frame.method.isna().all()


@pytest.mark.parametrize("measure, method", [("lin", "bma"), ("jaccard", "avg")])
def test_long_form_of_a_set_matrix_is_the_set_table(index, sets, queries, measure, method):
    matrix = frames.similarity_frame(index, sets, measure=measure, method=method)
    assert matrix.attrs["kind"] == "sets" and matrix.attrs["measure"] == measure
    long = frames.long_form(matrix, labels=True, names={"set2": "second"})
    # Every cell once, row by row; ranked, the rows of top_matches.
    assert len(long) == matrix.size
    assert np.array_equal(long.score.to_numpy(), matrix.to_numpy().ravel(), equal_nan=True)
    ranked = frames.top_matches(index, queries, sets, measure=measure, method=method)
    order = {name: position for position, name in enumerate(sets)}
    long = long[long.subject_id != "empty"]  # an empty query ranks nothing
    resorted = long.drop(columns=["subject_label", "object_label"]).sort_values(
        ["subject_id", "score", "object_id"], ascending=[True, False, True],
        key=lambda column: column.map(order) if column.name == "subject_id" else column,
        na_position="last").reset_index(drop=True)
    pandas.testing.assert_frame_equal(resorted, ranked.drop(columns=["rank"]))
    assert set(long.subject_label.dropna()) == {"second"}


def test_long_form_refuses_term_matrices_and_other_frames(index):
    terms = frames.similarity_frame(index, example_terms()[:3], measure="resnik")
    assert terms.attrs["kind"] == "terms" and terms.attrs["ic_source"] == "ontology"
    with pytest.raises(ValueError, match="term-pair table"):
        frames.long_form(terms)
    with pytest.raises(ValueError, match="similarity_frame"):
        frames.long_form(pandas.DataFrame([[1.0]]))
