"""Pictures of similarity scores: a heatmap, a heatmap ordered by clustering,
a ranking of one query's best targets, and the dot plot of an enrichment.

Needs matplotlib (and scipy for :func:`clustermap`): the package's ``plot``
extra. Every function draws on a new Figure of its own with the Agg canvas,
never through pyplot, so no window opens and no global state changes; save
it with ``figure.savefig("scores.png")``.
"""
from __future__ import annotations

import importlib
import math
from collections.abc import Mapping
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np

from ._arguments import check_top

__all__ = ["clustermap", "enrichment", "heatmap", "ranking"]

# Score columns a long table may carry, in the order they are looked for.
_SCORE_COLUMNS = ("score", "ancestor_information_content", "lin_similarity",
                  "semantic_jaccard_similarity", "jaccard_similarity", "simgic_similarity",
                  "wang_similarity")
# Axes with more labels than this are left unlabelled: they could not be read.
_MAX_TICK_LABELS = 120
_LABEL_CHARS = 40
# GO names run long and share their beginnings: the enrichment plot keeps more.
_ENRICHMENT_LABEL_CHARS = 60


def _figure(figsize: Tuple[float, float]) -> Any:
    """A new Figure with its own Agg canvas, laid out so that long labels fit."""
    try:
        figure_module = importlib.import_module("matplotlib.figure")
        agg = importlib.import_module("matplotlib.backends.backend_agg")
    except ImportError:
        raise ImportError("plots need matplotlib: pip install matplotlib "
                          "(or the package's 'plot' extra)") from None
    figure = figure_module.Figure(figsize=figsize, layout="constrained")
    agg.FigureCanvasAgg(figure)
    return figure


def _shorten(text: str) -> str:
    return text if len(text) <= _LABEL_CHARS else text[:_LABEL_CHARS - 1] + "\u2026"


def _label(key: Any, labels: Optional[Mapping[Any, Any]], with_id: bool) -> str:
    """A key's name from `labels` (with the key after it when `with_id`),
    or the key itself."""
    name = labels.get(key) if labels is not None else None
    # pandas gives a missing label as NaN.
    if name is None or (isinstance(name, float) and math.isnan(name)):
        return _shorten(str(key))
    return f"{_shorten(str(name))} ({key})" if with_id else _shorten(str(name))


def _matrix(frame: Any) -> Tuple[Any, List[Any], List[Any]]:
    """(float matrix, row keys, column keys) of a DataFrame-like matrix."""
    try:
        values = np.asarray(frame.to_numpy(), dtype=np.float64)
        rows, columns = list(frame.index), list(frame.columns)
    except AttributeError:
        raise TypeError("frame must be a DataFrame of scores, as similarity_frame gives it, "
                        f"not {type(frame).__name__}") from None
    if values.ndim != 2 or 0 in values.shape:
        raise ValueError(f"frame must have at least one row and one column, not shape "
                         f"{values.shape}")
    return values, rows, columns


def _draw_matrix(figure: Any, axes: Any, values: Any, rows: Sequence[Any],
                 columns: Sequence[Any], labels: Optional[Mapping[Any, Any]], cmap: str,
                 colorbar_axes: Any = None, rows_on_right: bool = False) -> None:
    image = axes.imshow(np.ma.masked_invalid(values), aspect="auto", cmap=cmap,
                        interpolation="nearest")
    fontsize = max(4.0, min(9.0, 400.0 / max(len(rows), len(columns), 1)))
    if len(columns) <= _MAX_TICK_LABELS:
        axes.set_xticks(range(len(columns)))
        axes.set_xticklabels([_label(key, labels, False) for key in columns], rotation=90,
                             fontsize=fontsize)
    else:
        axes.set_xticks([])
    if len(rows) <= _MAX_TICK_LABELS:
        axes.set_yticks(range(len(rows)))
        axes.set_yticklabels([_label(key, labels, False) for key in rows], fontsize=fontsize)
    else:
        axes.set_yticks([])
    if rows_on_right:
        axes.yaxis.tick_right()
    figure.colorbar(image, ax=None if colorbar_axes is not None else axes, cax=colorbar_axes,
                    label="score")


def _default_size(rows: int, columns: int) -> Tuple[float, float]:
    return (min(24.0, 3.0 + 0.25 * columns), min(24.0, 2.5 + 0.25 * rows))


def heatmap(frame: Any, *, labels: Optional[Mapping[Any, Any]] = None,
            title: Optional[str] = None, cmap: str = "viridis",
            figsize: Optional[Tuple[float, float]] = None) -> Any:
    """A matrix of scores drawn as coloured cells, rows and columns as given.

    Parameters
    ----------
    frame : pandas.DataFrame
        Scores with labelled rows and columns, as
        :func:`vantrel_index.frames.similarity_frame` gives them. NaN cells
        are left blank.
    labels : mapping, optional
        Names to show in place of the row and column keys (term names, or
        the item names ``read_hpoa(..., names=True)`` returns); keys without
        one show as they are.
    title : str, optional
    cmap : str
        A matplotlib colour map name.
    figsize : (float, float), optional
        Inches; by default it grows with the matrix.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ImportError
        Without matplotlib.
    TypeError, ValueError
        For something that is no DataFrame, or one without rows or columns.

    Examples
    --------
    >>> frame = index.similarity_frame(["HP:0001250", "HP:0001263", "HP:0000707"])
    >>> plot.heatmap(frame, title="Resnik").savefig("terms.png")
    """
    values, rows, columns = _matrix(frame)
    figure = _figure(figsize or _default_size(len(rows), len(columns)))
    axes = figure.add_subplot()
    _draw_matrix(figure, axes, values, rows, columns, labels, cmap)
    if title:
        axes.set_title(title)
    return figure


def _cluster_order(values: Any) -> Tuple[List[int], Any]:
    """Leaf order of average-linkage clustering of the rows of `values` (NaN
    counted as 0.0), and the linkage (None for fewer than two rows)."""
    if values.shape[0] < 2:
        return list(range(values.shape[0])), None
    try:
        hierarchy = importlib.import_module("scipy.cluster.hierarchy")
    except ImportError:
        raise ImportError("clustermap needs scipy: pip install scipy "
                          "(or the package's 'plot' extra)") from None
    linkage = hierarchy.linkage(np.nan_to_num(values, nan=0.0), method="average",
                                metric="euclidean")
    return [int(leaf) for leaf in hierarchy.leaves_list(linkage)], linkage


def _dendrogram(axes: Any, linkage: Any, orientation: str) -> None:
    axes.set_axis_off()
    if linkage is None:
        return
    hierarchy = importlib.import_module("scipy.cluster.hierarchy")
    hierarchy.dendrogram(linkage, ax=axes, orientation=orientation, no_labels=True,
                         color_threshold=-1, above_threshold_color="0.35")
    leaves = linkage.shape[0] + 1
    if orientation == "left":
        # Leaf k sits at 10 k + 5 from the bottom; the heatmap's row 0 is at
        # the top, so the axis runs downwards.
        axes.set_ylim(10 * leaves, 0)
    else:
        axes.set_xlim(0, 10 * leaves)
    axes.set_axis_off()


def clustermap(frame: Any, *, labels: Optional[Mapping[Any, Any]] = None,
               title: Optional[str] = None, cmap: str = "viridis",
               figsize: Optional[Tuple[float, float]] = None) -> Any:
    """A heatmap whose rows and columns are ordered by clustering, with the
    dendrograms beside it.

    Rows are clustered by their score profiles across the columns, and
    columns by theirs across the rows (average linkage, Euclidean distance,
    NaN counted as 0.0), so similar rows and similar columns sit together.

    Parameters
    ----------
    frame : pandas.DataFrame
        As for :func:`heatmap`.
    labels, title, cmap, figsize
        As for :func:`heatmap`.

    Returns
    -------
    matplotlib.figure.Figure
        The heatmap's axes are ``figure.axes[0]``; their tick labels follow
        the clustered order.

    Raises
    ------
    ImportError
        Without matplotlib or scipy.
    TypeError, ValueError
        As :func:`heatmap`.

    Examples
    --------
    >>> frame = index.similarity_frame(diseases)  # named collections
    >>> plot.clustermap(frame, labels=disease_names).savefig("diseases.png")
    """
    values, rows, columns = _matrix(frame)
    row_order, row_linkage = _cluster_order(values)
    column_order, column_linkage = _cluster_order(values.T)
    ordered = values[np.ix_(row_order, column_order)]
    width, height = figsize or _default_size(len(rows), len(columns))
    figure = _figure((width + 1.5, height + 1.5) if figsize is None else (width, height))
    # Dendrogram | heatmap (row labels on its right) | colour bar; the
    # column dendrogram above the heatmap. Shared grid rows and columns keep
    # leaves and cells aligned.
    grid = figure.add_gridspec(2, 3, width_ratios=(1.2, 6.0, 0.25), height_ratios=(1.2, 6.0))
    axes = figure.add_subplot(grid[1, 1])
    _draw_matrix(figure, axes, ordered, [rows[k] for k in row_order],
                 [columns[k] for k in column_order], labels, cmap,
                 colorbar_axes=figure.add_subplot(grid[1, 2]), rows_on_right=True)
    _dendrogram(figure.add_subplot(grid[1, 0]), row_linkage, "left")
    _dendrogram(figure.add_subplot(grid[0, 1]), column_linkage, "top")
    if title:
        figure.suptitle(title)
    return figure


def _ranked(items: Any) -> Tuple[List[Any], List[float], Optional[Mapping[Any, Any]]]:
    """(keys, scores, labels found in the table) of a ranking in any form."""
    if hasattr(items, "columns"):  # a long table of matches
        if "object_id" not in items.columns:
            raise ValueError("a ranking table needs an object_id column (as top_matches "
                             "writes it)")
        column = next((name for name in _SCORE_COLUMNS if name in items.columns), None)
        if column is None:
            raise ValueError("a ranking table needs a score column, one of "
                             + ", ".join(_SCORE_COLUMNS))
        if "subject_id" in items.columns and items["subject_id"].nunique() > 1:
            raise ValueError(f"the table ranks {items['subject_id'].nunique()} queries; "
                             "select one, e.g. frame[frame.subject_id == query]")
        keys = list(items["object_id"])
        found = None
        if "object_label" in items.columns:
            found = dict(zip(keys, items["object_label"]))
        return keys, [float(value) for value in items[column]], found
    if hasattr(items, "index") and hasattr(items, "to_numpy"):  # a Series
        return list(items.index), [float(value) for value in items.to_numpy()], None
    if isinstance(items, Mapping):
        return list(items.keys()), [float(value) for value in items.values()], None
    if isinstance(items, (str, bytes)):
        raise TypeError("a ranking must be a list of (name, score) rows, a mapping, a Series "
                        f"or a DataFrame, not {type(items).__name__}")
    pairs = []
    for row in items:
        # rank()'s rows: (name, score), or with a null distribution
        # (name, score, p_value, q_value).
        if isinstance(row, (str, bytes)) or not hasattr(row, "__len__") or len(row) < 2:
            raise TypeError(f"a ranking's rows must be (name, score, ...) tuples, not {row!r}")
        pairs.append((row[0], float(row[1])))
    return [key for key, _ in pairs], [score for _, score in pairs], None


def ranking(frame_or_ranking: Any, top: Optional[int] = 20, *,
            labels: Optional[Mapping[Any, Any]] = None, title: Optional[str] = None,
            figsize: Optional[Tuple[float, float]] = None) -> Any:
    """One query's best targets as horizontal bars, the best at the top.

    Parameters
    ----------
    frame_or_ranking : list of tuples, mapping, pandas.Series or DataFrame
        ``index.rank(...)``'s list (``(name, score)`` rows, or with
        ``null=`` ``(name, score, p_value, q_value)``), a mapping or Series
        of scores, or a long table of one query's matches
        (``frames.top_matches``: ``object_id`` and the score column;
        ``object_label`` is used when present).
    top : int or None
        How many bars: the best ``top`` scores (ties by name order as
        given; ``None`` or a larger int: every score); NaN scores are left
        out. A picture of more than a few dozen bars cannot be read, so
        the default is 20.
    labels : mapping, optional
        Names shown before each target's id (e.g. the disease names
        ``read_hpoa(..., names=True)`` returns).
    title : str, optional
    figsize : (float, float), optional
        Inches; by default the height grows with the bars.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ValueError
        For ``top`` below 1, or a table without the columns or with
        several queries.
    TypeError
        For a ranking of another kind, or a ``top`` that is not an int
        (numpy's integers are ints; a bool is not).

    Examples
    --------
    >>> best = index.rank(patient, diseases, top=20)
    >>> plot.ranking(best, labels=disease_names, title="Patient 1").savefig("rank.png")
    """
    top = check_top(top)
    if top is not None and top < 1:
        raise ValueError(f"top must be None or at least 1, not {top!r}")
    keys, scores, found = _ranked(frame_or_ranking)
    names = dict(found or {})
    if labels is not None:
        names.update((key, value) for key, value in labels.items() if value is not None)
    kept = [k for k in range(len(keys)) if not math.isnan(scores[k])]
    # A stable sort keeps the given order among equal scores.
    kept.sort(key=lambda k: -scores[k])
    kept = kept[:top]
    figure = _figure(figsize or (8.0, 1.2 + 0.32 * max(len(kept), 1)))
    axes = figure.add_subplot()
    positions = list(range(len(kept)))
    axes.barh(positions, [scores[k] for k in kept], color="#3b75af")
    axes.set_yticks(positions)
    axes.set_yticklabels([_label(keys[k], names, True) for k in kept], fontsize=8)
    axes.invert_yaxis()  # the best at the top
    axes.set_xlabel("score")
    if not kept:
        axes.text(0.5, 0.5, "no scores", transform=axes.transAxes, ha="center")
    if title:
        axes.set_title(title)
    return figure


def _enrichment_rows(results: Sequence[Any], groups: Optional[Sequence[Any]]
                     ) -> List[Tuple[Any, int]]:
    """(record, group size) of each row: every record, or with `groups` the
    record of each group's representative."""
    if groups is None:
        return [(record, 1) for record in results]
    by_term = {record.term: record for record in results}
    rows = []
    for group in groups:
        record = by_term.get(group.representative)
        if record is None:
            raise ValueError(f"group representative {group.representative!r} is not among "
                             "the results")
        rows.append((record, len(group.members)))
    rows.sort(key=lambda row: (row[0].p_value, row[0].term))
    return rows


def _enrichment_label(record: Any, size: int, grouped: bool) -> str:
    """A row's label: the term's name (or id), shortened, with its group's size."""
    text = record.name if record.name else record.term
    if len(text) > _ENRICHMENT_LABEL_CHARS:
        text = text[:_ENRICHMENT_LABEL_CHARS - 1] + "\u2026"
    if not grouped:
        return text
    return f"{text} ({size} term{'s' if size != 1 else ''})"


def enrichment(results: Sequence[Any], top: int = 20, *, groups: Optional[Sequence[Any]] = None,
               title: Optional[str] = None, figsize: Optional[Tuple[float, float]] = None) -> Any:
    """The dot plot of an enrichment: one row per term, the best at the top.

    Each term is a dot at its fold enrichment; the dot's area grows with the
    study count and its colour is the q-value (on a log scale).

    Parameters
    ----------
    results : sequence of EnrichedTerm
        As :meth:`AncestorIndex.enrichment` returns them (by p-value).
    top : int
        Rows drawn: the first `top` by p-value.
    groups : sequence of TermGroup, optional
        :meth:`AncestorIndex.reduce_terms` of these results: one row per
        representative, labelled with the size of its group.
    title : str, optional
    figsize : (float, float), optional
        Inches; by default it grows with the rows.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ImportError
        Without matplotlib.
    ValueError
        No results, `top` below 1, or a group whose representative is not
        among the results.

    Examples
    --------
    >>> results = go.enrichment(genes, study)                       # doctest: +SKIP
    >>> groups = go.reduce_terms(results[:200])                     # doctest: +SKIP
    >>> plot.enrichment(results, groups=groups).savefig("go.png")   # doctest: +SKIP
    """
    if isinstance(top, bool) or not isinstance(top, int) or top < 1:
        raise ValueError(f"top must be an int of at least 1, not {top!r}")
    rows = _enrichment_rows(results, groups)[:top]
    if not rows:
        raise ValueError("results has no terms to draw")
    labels = [_enrichment_label(record, size, groups is not None) for record, size in rows]
    # Two terms whose names shorten alike are told apart by their ids.
    repeated = {label for label in labels if labels.count(label) > 1}
    labels = [f"{label} [{record.term}]" if label in repeated else label
              for label, (record, _) in zip(labels, rows)]
    # Wide enough for the longest label beside a plot area of about 5 inches.
    width = 5.5 + 0.065 * max(len(label) for label in labels)
    figure = _figure(figsize or (width, 1.5 + 0.3 * len(rows)))
    axes = figure.add_subplot()
    # The best row at the top: y runs from the last row up to the first.
    positions = list(range(len(rows)))[::-1]
    fold = np.array([record.fold_enrichment for record, _ in rows], dtype=np.float64)
    counts = np.array([record.study_count for record, _ in rows], dtype=np.float64)
    q_values = np.array([record.q_value for record, _ in rows], dtype=np.float64)
    area = 20.0 + 180.0 * counts / max(float(counts.max()), 1.0)
    # q-values span hundreds of orders of magnitude: coloured on a log scale.
    colors = importlib.import_module("matplotlib.colors")
    floor = np.maximum(q_values, 1e-300)
    norm = colors.LogNorm(vmin=float(floor.min()), vmax=max(float(floor.max()),
                                                              float(floor.min()) * 10.0))
    dots = axes.scatter(fold, positions, s=area, c=floor, cmap="viridis", norm=norm,
                        edgecolors="0.3", linewidths=0.5)
    axes.set_yticks(positions)
    axes.set_yticklabels(labels, fontsize=9)
    axes.set_ylim(-0.7, len(rows) - 0.3)
    axes.set_xlabel("fold enrichment")
    axes.grid(axis="x", color="0.9")
    axes.set_axisbelow(True)
    figure.colorbar(dots, ax=axes, label="q-value", fraction=0.05)
    # A key to the dot sizes: the smallest and largest study counts drawn.
    for count in sorted({int(counts.min()), int(counts.max())}):
        axes.scatter([], [], s=20.0 + 180.0 * count / max(float(counts.max()), 1.0),
                     c="0.6", edgecolors="0.3", linewidths=0.5, label=f"{count}")
    axes.legend(title="study items", loc="best", fontsize=8, title_fontsize=8,
                labelspacing=1.2)
    if title:
        axes.set_title(title)
    return figure
