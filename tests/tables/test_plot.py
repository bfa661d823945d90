"""Plots: each renders to a real PNG of the asked size, labelled from the data."""

import collections
import io
import struct

import numpy as np
import pytest

pytest.importorskip("matplotlib")
pandas = pytest.importorskip("pandas")
from vantrel_index import plot  # noqa: E402


def png_size(figure, dpi=40):
    """Width and height of the figure saved as PNG (read from its header)."""
    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=dpi)
    data = buffer.getvalue()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


def tick_texts(axes, axis="y"):
    labels = axes.get_yticklabels() if axis == "y" else axes.get_xticklabels()
    return [label.get_text() for label in labels]


# Two blocks: a* alike, b* alike; listed interleaved.
BLOCKS = pandas.DataFrame(
    [[5.0, 0.1, 4.8, 0.2], [0.1, 5.0, 0.3, 4.9], [4.8, 0.3, 5.0, 0.1], [0.2, 4.9, 0.1, 5.0]],
    index=["a1", "b1", "a2", "b2"], columns=["a1", "b1", "a2", "b2"])


def test_heatmap_labels_rows_and_columns():
    figure = plot.heatmap(BLOCKS, labels={"a1": "first a"}, title="scores", figsize=(5, 4))
    assert png_size(figure) == (200, 160)
    axes = figure.axes[0]
    assert tick_texts(axes) == ["first a", "b1", "a2", "b2"]
    assert tick_texts(axes, "x") == ["first a", "b1", "a2", "b2"]
    assert axes.get_title() == "scores"


def test_clustermap_puts_alike_rows_and_columns_together():
    pytest.importorskip("scipy")
    figure = plot.clustermap(BLOCKS, figsize=(6, 6))
    assert png_size(figure) == (240, 240)
    rows = tick_texts(figure.axes[0])
    columns = tick_texts(figure.axes[0], "x")
    for order in (rows, columns):
        assert sorted(order) == sorted(BLOCKS.index)
        assert {order[0][0], order[1][0]} == {order[0][0]}  # a block is adjacent
        assert order[2][0] == order[3][0]
    # A single row and NaN cells still draw.
    single = pandas.DataFrame([[1.0, np.nan]], index=["q"], columns=["x", "y"])
    assert png_size(plot.clustermap(single, figsize=(3, 3))) == (120, 120)


@pytest.mark.parametrize("make", [
    lambda: [("OMIM:2", 3.0), ("OMIM:1", 4.5), ("OMIM:3", float("nan")), ("OMIM:4", 1.0)],
    lambda: {"OMIM:2": 3.0, "OMIM:1": 4.5, "OMIM:4": 1.0},
    lambda: pandas.Series({"OMIM:2": 3.0, "OMIM:1": 4.5, "OMIM:4": 1.0}),
    lambda: pandas.DataFrame({"subject_id": ["p"] * 3, "object_id": ["OMIM:2", "OMIM:1", "OMIM:4"],
                              "ancestor_information_content": [3.0, 4.5, 1.0]}),
])
def test_ranking_dots_best_first_with_names(make):
    figure = plot.ranking(make(), top=2, labels={"OMIM:1": "Disease one"}, figsize=(6, 2))
    assert png_size(figure) == (240, 80)
    axes = figure.axes[0]
    assert tick_texts(axes) == ["Disease one (OMIM:1)", "OMIM:2"]
    assert dot_positions(axes) == [(4.5, 0.0), (3.0, 1.0)]


def dot_positions(axes):
    """(score, row) of each dot of a ranking."""
    dots = [collection for collection in axes.collections if len(collection.get_offsets())]
    return [tuple(map(float, xy)) for xy in dots[-1].get_offsets()]


# Scores close together far from 0, as Resnik of a patient's best diseases.
CLOSE = [("OMIM:1", 2.15, 3e-5, 0.01), ("OMIM:2", 2.07, 0.004, 0.2),
         ("OMIM:3", 1.98, 0.5, 0.9)]
LONG_NAME = "Epileptic encephalopathy, early infantile, with very long name, 13"


@pytest.mark.parametrize("rows, with_p", [
    (CLOSE, True),
    ([row[:2] for row in CLOSE], False),
    # Rows with field names, in another order and with a field more.
    ([collections.namedtuple("Row", "p_method q_value p_value score name")(
        "empirical", q, p, score, name) for name, score, p, q in CLOSE], True),
])
def test_ranking_spans_the_scores_and_shows_p_values(rows, with_p):
    figure = plot.ranking(rows, labels={"OMIM:2": LONG_NAME},
                          query=["HP:0001250", "HP:0001263", "HP:0002069", "HP:0011097"],
                          measure="resnik", method="bma")
    axes = figure.axes[0]
    low, high = axes.get_xlim()
    assert 1.8 < low < 1.98 and 2.15 < high < 2.25  # not from 0
    assert [x for x, _ in dot_positions(axes)] == [2.15, 2.07, 1.98]
    title = axes.get_title(loc="left")
    assert "HP:0001250" in title and "(4 terms)" in title and "Resnik / BMA" in title
    assert "bits" in axes.get_xlabel() and f"starts at {low:.2f}, not 0" in axes.get_xlabel()
    # The long name is wrapped whole, never cut.
    label = tick_texts(axes)[1]
    assert "\u2026" not in label and "\n" in label
    assert " ".join(label.split()) == f"{LONG_NAME} (OMIM:2)"
    values = tick_texts(figure.axes[0].child_axes[0])
    assert values[0].startswith("2.15")
    assert ("p=3e-5" in values[0] and "q=0.01" in values[0]) == with_p
    png_size(figure)


def test_ranking_keeps_zero_near_small_scores_and_reads_table_p_values():
    table = pandas.DataFrame({"subject_id": ["patient 7"] * 2, "object_id": ["D:1", "D:2"],
                              "lin_similarity": [0.1, 0.4], "p_value": [0.5, 0.001],
                              "q_value": [0.5, 0.002]})
    figure = plot.ranking(table)
    axes = figure.axes[0]
    assert axes.get_xlim()[0] == 0.0
    assert "patient 7" in axes.get_title(loc="left") and "Lin" in axes.get_title(loc="left")
    assert tick_texts(figure.axes[0].child_axes[0])[0].endswith("p=1e-3  q=2e-3")


def test_ranking_takes_labels_from_the_table():
    table = pandas.DataFrame({"object_id": ["D:1", "D:2"], "object_label": ["one", None],
                              "score": [1.0, 2.0]})
    assert tick_texts(plot.ranking(table).axes[0]) == ["D:2", "one (D:1)"]


@pytest.mark.parametrize("call, error", [
    (lambda: plot.ranking([("a", 1.0)], top=0), ValueError),
    (lambda: plot.ranking(pandas.DataFrame({"subject_id": ["p", "q"], "object_id": ["a", "b"],
                                            "score": [1.0, 2.0]})), ValueError),
    (lambda: plot.ranking(pandas.DataFrame({"object_id": ["a"]})), ValueError),
    (lambda: plot.ranking("abc"), TypeError),
    (lambda: plot.heatmap([[1.0]]), TypeError),
    (lambda: plot.heatmap(pandas.DataFrame()), ValueError),
])
def test_bad_inputs_are_refused(call, error):
    with pytest.raises(error):
        call()
