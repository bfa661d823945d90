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
import textwrap
from collections.abc import Mapping
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np

from ._arguments import check_top
from .clusters import cluster, similarity_linkage
from ._ranked_rows import measure_axis, measure_title, query_text, read_ranking

__all__ = ["clustermap", "enrichment", "heatmap", "ranking"]

# Axes with more labels than this are left unlabelled: they could not be read.
_MAX_TICK_LABELS = 120
_LABEL_CHARS = 44
# A ranking's names wrap at this width: a disease's full name stays readable.
_WRAP_CHARS = 48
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
    """`text` in at most `_LABEL_CHARS`, cut in the middle: names of a
    series (\"Developmental and epileptic encephalopathy 94\") differ at
    their ends, which stay."""
    if len(text) <= _LABEL_CHARS:
        return text
    tail = _LABEL_CHARS // 3
    return text[:_LABEL_CHARS - tail - 1].rstrip() + "\u2026" + text[-tail:].lstrip()


def _distinct(texts: List[str], keys: Sequence[Any]) -> List[str]:
    """`texts`, those that are not unique followed by their key."""
    counts: Dict[str, int] = {}
    for text in texts:
        counts[text] = counts.get(text, 0) + 1
    return [f"{text} ({key})" if counts[text] > 1 and text != str(key) else text
            for text, key in zip(texts, keys)]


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
                 colorbar_axes: Any = None, rows_on_right: bool = False,
                 vmin: Optional[float] = None, vmax: Optional[float] = None,
                 colorbar_label: str = "score") -> None:
    """Draws `values` (NaN cells blank, light grey) with its labels and
    colour bar."""
    colormaps = importlib.import_module("matplotlib").colormaps
    palette = colormaps[cmap].with_extremes(bad="#e4e4e4")
    image = axes.imshow(np.ma.masked_invalid(values), aspect="auto", cmap=palette,
                        interpolation="nearest", vmin=vmin, vmax=vmax)
    fontsize = max(4.0, min(9.0, 400.0 / max(len(rows), len(columns), 1)))
    if len(columns) <= _MAX_TICK_LABELS:
        axes.set_xticks(range(len(columns)))
        axes.set_xticklabels(_distinct([_label(key, labels, False) for key in columns],
                                       columns), rotation=90, fontsize=fontsize)
    else:
        axes.set_xticks([])
    if len(rows) <= _MAX_TICK_LABELS:
        axes.set_yticks(range(len(rows)))
        axes.set_yticklabels(_distinct([_label(key, labels, False) for key in rows], rows),
                             fontsize=fontsize)
    else:
        axes.set_yticks([])
    if rows_on_right:
        axes.yaxis.tick_right()
    figure.colorbar(image, ax=None if colorbar_axes is not None else axes, cax=colorbar_axes,
                    label=colorbar_label)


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


def _profile_order(values: Any) -> Tuple[List[int], Any]:
    """Leaf order of average-linkage clustering of the rows of `values` by
    their score profiles (Euclidean, NaN counted as 0.0), and the linkage
    (None for fewer than two rows)."""
    if values.shape[0] < 2:
        return list(range(values.shape[0])), None
    hierarchy = _hierarchy()
    linkage = hierarchy.linkage(np.nan_to_num(values, nan=0.0), method="average",
                                metric="euclidean")
    return [int(leaf) for leaf in hierarchy.leaves_list(linkage)], linkage


def _hierarchy() -> Any:
    try:
        return importlib.import_module("scipy.cluster.hierarchy")
    except ImportError:
        raise ImportError("clustermap needs scipy: pip install scipy "
                          "(or the package's 'plot' extra)") from None


def _cut_height(tree: Any, threshold: Optional[float],
                n_clusters: Optional[int]) -> Optional[float]:
    """Where the tree was cut: the threshold, or midway between the merges
    that leave `n_clusters` clusters and one fewer."""
    if tree is None:
        return None
    if threshold is not None:
        return float(threshold)
    if n_clusters is None or n_clusters < 2 or n_clusters > tree.shape[0]:
        return None
    return float(tree[-n_clusters, 2] + tree[-n_clusters + 1, 2]) / 2.0


def _dendrogram(axes: Any, linkage: Any, orientation: str, cut: Optional[float] = None) -> None:
    axes.set_axis_off()
    if linkage is None:
        return
    hierarchy = _hierarchy()
    hierarchy.dendrogram(linkage, ax=axes, orientation=orientation, no_labels=True,
                         color_threshold=-1, above_threshold_color="0.35")
    if cut is not None:
        line = axes.axvline if orientation == "left" else axes.axhline
        line(cut, color="#c0392b", linestyle="--", linewidth=0.9)
    leaves = linkage.shape[0] + 1
    if orientation == "left":
        # Leaf k sits at 10 k + 5 from the bottom; the heatmap's row 0 is at
        # the top, so the axis runs downwards.
        axes.set_ylim(10 * leaves, 0)
    else:
        axes.set_xlim(0, 10 * leaves)
    axes.set_axis_off()


def _runs(labels: Sequence[int]) -> List[Tuple[int, int, int]]:
    """(start, stop, label) of each run of equal labels."""
    runs: List[Tuple[int, int, int]] = []
    for position, label in enumerate(labels):
        if runs and runs[-1][2] == label:
            runs[-1] = (runs[-1][0], position + 1, label)
        else:
            runs.append((position, position + 1, label))
    return runs


def _cluster_strip(axes: Any, labels: Sequence[int], vertical: bool) -> None:
    """A strip of one colour per cluster along the heatmap's rows (or
    columns), each run numbered where it has room."""
    colors = importlib.import_module("matplotlib").colormaps["tab20"]
    cells = np.array(labels, dtype=np.float64) % 20
    image = cells[:, None] if vertical else cells[None, :]
    axes.imshow(image, aspect="auto", cmap=colors, vmin=0, vmax=20, interpolation="nearest")
    for start, stop, label in _runs(labels):
        middle = (start + stop - 1) / 2.0
        if stop - start >= 2 or len(labels) <= 40:
            axes.text(0 if vertical else middle, middle if vertical else 0, str(label),
                      ha="center", va="center", fontsize=7, color="black")
    axes.set_xticks([])
    axes.set_yticks([])
    for spine in axes.spines.values():
        spine.set_visible(False)


def _cluster_boxes(axes: Any, labels: Sequence[int]) -> None:
    """An outline around each cluster's block on the diagonal."""
    patches = importlib.import_module("matplotlib.patches")
    for start, stop, _ in _runs(labels):
        axes.add_patch(patches.Rectangle((start - 0.5, start - 0.5), stop - start,
                                         stop - start, fill=False, edgecolor="white",
                                         linewidth=1.6))
        axes.add_patch(patches.Rectangle((start - 0.5, start - 0.5), stop - start,
                                         stop - start, fill=False, edgecolor="black",
                                         linewidth=0.7))


def _colour_range(values: Any, mask: Any, vmin: Optional[float],
                  vmax: Optional[float]) -> Tuple[Optional[float], Optional[float]]:
    """The colour scale: as given, else the span of the cells drawn (the
    masked ones left out)."""
    shown = values[~mask & np.isfinite(values)]
    if shown.size == 0:
        return vmin, vmax
    return (float(shown.min()) if vmin is None else vmin,
            float(shown.max()) if vmax is None else vmax)


def clustermap(frame: Any, *, labels: Optional[Mapping[Any, Any]] = None,
               title: Optional[str] = None, cmap: str = "viridis",
               figsize: Optional[Tuple[float, float]] = None,
               vmin: Optional[float] = None, vmax: Optional[float] = None,
               mask_diagonal: bool = True, n_clusters: Optional[int] = None,
               threshold: Optional[float] = None, linkage: str = "average",
               measure: Optional[str] = None, method: Optional[str] = None) -> Any:
    """A heatmap whose rows and columns are ordered by clustering, with the
    dendrograms beside it, and optionally its clusters marked.

    A frame of sets against themselves (rows and columns the same names in
    the same order, as ``similarity_frame(index, sets)`` gives it) is
    ordered by one tree for both axes: the tree of
    :func:`vantrel_index.cluster` (its distance ``1 - s / m``, `linkage`),
    so the diagonal stays the diagonal and each cluster is a block on it.
    Any other frame has its rows clustered by their score profiles across
    the columns, and its columns by theirs across the rows (average
    linkage, Euclidean distance, NaN counted as 0.0).

    Parameters
    ----------
    frame : pandas.DataFrame
        As for :func:`heatmap`.
    labels, title, cmap, figsize
        As for :func:`heatmap`.
    vmin, vmax : float, optional
        The ends of the colour scale; by default the lowest and highest
        score drawn, the masked cells left out.
    mask_diagonal : bool
        Leave blank (light grey, as NaN cells) every cell whose row and
        column are the same set, so a set's score against itself, often
        the largest, does not stretch the colour scale.
    n_clusters, threshold : optional
        Cut the tree as :func:`vantrel_index.cluster` does (give at most
        one) and mark the clusters: a numbered colour strip along the rows
        and the columns, an outline around each cluster's block, and the
        cut as a dashed line across the dendrograms. Only for a frame of
        sets against themselves.
    linkage : str
        The linkage of the tree of a frame of sets against themselves, as
        for :func:`vantrel_index.cluster`.
    measure, method : str, optional
        What the scores are: the colour bar's label names them with their
        unit.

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
        As :func:`heatmap`; as :func:`vantrel_index.cluster` for the
        clusters; clusters asked of a frame whose rows and columns differ.

    Examples
    --------
    >>> frame = frames.similarity_frame(index, diseases, measure="resnik", method="bma")
    >>> plot.clustermap(frame, labels=disease_names, n_clusters=5,
    ...                 measure="resnik", method="bma").savefig("diseases.png")
    """
    values, rows, columns = _matrix(frame)
    self_frame = rows == columns
    # Scores below 0 make no distance 1 - s / m: such a frame is ordered by
    # its profiles, as any other.
    tree_of_scores = self_frame and not bool((values < 0.0).any())
    marked = n_clusters is not None or threshold is not None
    if marked and not tree_of_scores:
        raise ValueError("clusters are marked on a frame of sets against themselves (rows "
                         "and columns the same names in the same order) with scores of at "
                         "least 0.0")
    clusters_of = None
    if tree_of_scores:
        tree = similarity_linkage(values, linkage) if len(rows) > 1 else None
        row_order = column_order = ([int(leaf) for leaf in _hierarchy().leaves_list(tree)]
                                    if tree is not None else list(range(len(rows))))
        row_linkage = column_linkage = tree
        if marked:
            clusters_of = cluster(values, threshold=threshold, n_clusters=n_clusters,
                                  linkage=linkage)
    else:
        row_order, row_linkage = _profile_order(values)
        column_order, column_linkage = _profile_order(values.T)
    ordered = values[np.ix_(row_order, column_order)]
    ordered_rows = [rows[k] for k in row_order]
    ordered_columns = [columns[k] for k in column_order]
    mask = np.zeros(ordered.shape, dtype=bool)
    if mask_diagonal:
        position = {key: k for k, key in enumerate(ordered_columns)}
        for r, key in enumerate(ordered_rows):
            c = position.get(key)
            if c is not None:
                mask[r, c] = True
    low, high = _colour_range(ordered, mask, vmin, vmax)
    width, height = figsize or _default_size(len(rows), len(columns))
    figure = _figure((width + 1.5, height + 1.5) if figsize is None else (width, height))
    # Dendrogram | (cluster strip) | heatmap (row labels on its right) |
    # colour bar; the column dendrogram (and strip) above the heatmap.
    # Shared grid rows and columns keep leaves, strips and cells aligned.
    if clusters_of is not None:
        grid = figure.add_gridspec(3, 4, width_ratios=(1.2, 0.18, 6.0, 0.25),
                                   height_ratios=(1.2, 0.18, 6.0), wspace=0.0, hspace=0.0)
        heat, bar, row_tree, column_tree = grid[2, 2], grid[2, 3], grid[2, 0], grid[0, 2]
    else:
        grid = figure.add_gridspec(2, 3, width_ratios=(1.2, 6.0, 0.25),
                                   height_ratios=(1.2, 6.0))
        heat, bar, row_tree, column_tree = grid[1, 1], grid[1, 2], grid[1, 0], grid[0, 1]
    axes = figure.add_subplot(heat)
    shown = np.where(mask, np.nan, ordered)
    label = measure_axis(measure, method, None) if measure or method else "score"
    _draw_matrix(figure, axes, shown, ordered_rows, ordered_columns, labels, cmap,
                 colorbar_axes=figure.add_subplot(bar), rows_on_right=True, vmin=low,
                 vmax=high, colorbar_label=label)
    cut = _cut_height(row_linkage, threshold, n_clusters) if clusters_of is not None else None
    _dendrogram(figure.add_subplot(row_tree), row_linkage, "left", cut)
    _dendrogram(figure.add_subplot(column_tree), column_linkage, "top", cut)
    if clusters_of is not None:
        in_order = [int(clusters_of[k]) for k in row_order]
        # Not shared with the heatmap's axes: clearing a strip's ticks would
        # clear the heatmap's labels too. Both span -0.5 to n - 0.5 alike.
        _cluster_strip(figure.add_subplot(grid[2, 1]), in_order, True)
        _cluster_strip(figure.add_subplot(grid[1, 2]), in_order, False)
        _cluster_boxes(axes, in_order)
    if title:
        figure.suptitle(title)
    return figure


def _wrapped(key: Any, names: Mapping[Any, Any]) -> str:
    """A target's label: its name wrapped onto lines of at most
    `_WRAP_CHARS` (never cut), its id after the last line or below it; or
    its id alone."""
    name = names.get(key)
    if name is None or (isinstance(name, float) and math.isnan(name)) or name == "":
        return str(key)
    lines = textwrap.wrap(str(name), _WRAP_CHARS)
    if not lines:
        return str(key)
    if len(lines[-1]) + len(str(key)) + 3 <= _WRAP_CHARS + 12:
        lines[-1] += f" ({key})"
    else:
        lines.append(f"({key})")
    return "\n".join(lines)


def _score_digits(scores: Sequence[float]) -> int:
    """Decimals that tell the drawn scores apart (2 to 6)."""
    finite = sorted(set(score for score in scores if math.isfinite(score)))
    for digits in range(2, 7):
        if len({round(score, digits) for score in finite}) == len(finite):
            return digits
    return 6


def _p_text(value: float) -> str:
    """A p- or q-value in two significant digits, exponents short (3e-5)."""
    if math.isnan(value):
        return "n/a"
    if value >= 0.01:
        return f"{value:.2g}"
    mantissa, exponent = f"{value:.1e}".split("e")
    mantissa = mantissa.rstrip("0").rstrip(".")
    return f"{mantissa}e{int(exponent)}"


def _score_span(scores: Sequence[float]) -> Tuple[float, float]:
    """The score axis' limits: the data's span with a margin. Zero is kept
    only when it is close to the scores; otherwise the axis starts a little
    below the lowest, so that near scores (1.98 and 2.15) look different."""
    finite = [score for score in scores if math.isfinite(score)]
    if not finite:
        return 0.0, 1.0
    low, high = min(finite), max(finite)
    span = high - low
    if span <= 0.0:
        span = max(abs(high) * 0.05, 1e-3)
    if 0.0 <= low <= span:
        return 0.0, high + 0.06 * span
    return low - 0.15 * span, high + 0.06 * span


def _ranking_title(title: Optional[str], query: Any, measure: Optional[str],
                   method: Optional[str], with_p: bool) -> Optional[str]:
    if title is not None:
        return title
    lines = []
    named = query_text(query)
    if named:
        lines.append(f"Query: {named}")
    scoring = measure_title(measure, method)
    if scoring:
        lines.append(scoring + (", empirical p-values (q: Benjamini-Hochberg)" if with_p
                                else ""))
    return "\n".join(lines) or None


def ranking(frame_or_ranking: Any, top: Optional[int] = 20, *,
            labels: Optional[Mapping[Any, Any]] = None, title: Optional[str] = None,
            query: Any = None, measure: Optional[str] = None, method: Optional[str] = None,
            unit: Optional[str] = None, figsize: Optional[Tuple[float, float]] = None) -> Any:
    """One query's best targets as a dot plot, the best at the top.

    Each target is a dot at its score on a line from the left end of the
    axis. The axis spans the scores drawn: it starts at 0 only when 0 is
    close to them, otherwise a little below the lowest (the axis label then
    says it does not start at 0), so close scores are told apart. On the
    right of each row, its score and, for a ranking with p-values, its
    p- and q-value; a dot is filled when its q-value is at most 0.05, hollow
    otherwise (every dot is filled without p-values). Names are wrapped
    onto several lines, never cut, with the target's id after them.

    Parameters
    ----------
    frame_or_ranking : list of tuples, mapping, pandas.Series or DataFrame
        ``index.rank(...)``'s list (``(name, score)`` rows, or with
        ``null=`` ``(name, score, p_value, q_value)``; rows with field
        names are read by name, extra fields ignored), a mapping or Series
        of scores, or a long table of one query's matches
        (``frames.top_matches``: ``object_id`` and the score column, and
        ``p_value``, ``q_value``, ``object_label``, ``subject_id``,
        ``measure`` and ``method`` when present).
    top : int or None
        How many rows: the best ``top`` scores (ties by name order as
        given; ``None`` or a larger int: every score); NaN scores are left
        out. A picture of more than a few dozen rows cannot be read, so
        the default is 20.
    labels : mapping, optional
        Names shown before each target's id (e.g. the disease names
        ``read_hpoa(..., names=True)`` returns).
    title : str, optional
        By default the title names the query and the measure and method.
    query : str or collection of str, optional
        The query for the title: its id or name, or its terms (the first
        three are shown, and how many there are). A table's one
        ``subject_id`` by default.
    measure, method : str, optional
        What the scores are, for the title and the axis label with its
        unit (Resnik and PhenoDigm in bits of IC, the ratios 0 to 1). A
        table's score column or ``measure`` column by default.
    unit : str, optional
        The axis' unit in place of the measure's (e.g. for an intrinsic
        IC, which is a ratio rather than bits).
    figsize : (float, float), optional
        Inches; by default the height grows with the rows and their lines.

    Returns
    -------
    matplotlib.figure.Figure
        ``figure.axes[0]`` holds the dots (targets as y tick labels, best
        first); its ``child_axes[0]``, a second axis on its right, the
        scores and p-values as tick labels.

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
    >>> null = index.null_distribution(diseases, len(patient), "resnik", "bma")
    >>> best = index.rank(patient, diseases, "resnik", "bma", top=20, null=null)
    >>> plot.ranking(best, labels=disease_names, query=patient, measure="resnik",
    ...              method="bma").savefig("rank.png")
    """
    top = check_top(top)
    if top is not None and top < 1:
        raise ValueError(f"top must be None or at least 1, not {top!r}")
    ranked = read_ranking(frame_or_ranking)
    keys, scores = ranked.keys, ranked.scores
    names: Dict[Any, Any] = dict(ranked.labels or {})
    if labels is not None:
        names.update((key, value) for key, value in labels.items() if value is not None)
    kept = [k for k in range(len(keys)) if not math.isnan(scores[k])]
    # A stable sort keeps the given order among equal scores.
    kept.sort(key=lambda k: -scores[k])
    kept = kept[:top]
    texts = [_wrapped(keys[k], names) for k in kept]
    lines = max([text.count("\n") + 1 for text in texts] or [1])
    row_height = 0.15 * lines + 0.13
    title_text = _ranking_title(title, query if query is not None else ranked.query,
                                measure or ranked.measure, method or ranked.method,
                                ranked.p_values is not None)
    height = 1.1 + row_height * max(len(kept), 1) + 0.2 * (title_text or "").count("\n")
    width = 5.6 + 0.062 * max([len(line) for text in texts for line in text.split("\n")] + [8])
    figure = _figure(figsize or (width + (1.9 if ranked.p_values is not None else 0.6),
                                 height))
    axes = figure.add_subplot()
    positions = list(range(len(kept)))
    drawn = [scores[k] for k in kept]
    low, high = _score_span(drawn)
    axes.set_xlim(low, high)
    axes.set_ylim(len(kept) - 0.5, -0.5)  # the best at the top
    axes.hlines(positions, low, drawn, color="0.75", linewidth=1.2, zorder=1)
    significant = [ranked.q_values is None or ranked.q_values[k] <= 0.05 for k in kept]
    axes.scatter(drawn, positions, s=46, zorder=2, linewidths=1.3, edgecolors="#1f4e85",
                 c=["#2f6db5" if filled else "white" for filled in significant])
    axes.set_yticks(positions)
    axes.set_yticklabels(texts, fontsize=8.5, linespacing=1.05)
    axes.grid(axis="x", color="0.92")
    axes.set_axisbelow(True)
    axis_label = measure_axis(measure or ranked.measure, method or ranked.method, unit)
    if low > 0.0:
        axis_label += f"\naxis starts at {low:.{_score_digits(drawn)}f}, not 0"
    axes.set_xlabel(axis_label, fontsize=9)
    # The exact values on a second axis at the right, one row each: a
    # reader compares the numbers there, the positions by eye.
    values = axes.secondary_yaxis("right")
    values.set_yticks(positions)
    digits = _score_digits(drawn)
    value_texts = [f"{scores[k]:.{digits}f}" for k in kept]
    if ranked.p_values is not None:
        value_texts = [f"{text}   p={_p_text(ranked.p_values[k])}"
                       + (f"  q={_p_text(ranked.q_values[k])}"
                          if ranked.q_values is not None else "")
                       for text, k in zip(value_texts, kept)]
    values.set_yticklabels(value_texts, fontsize=8, family="monospace")
    values.tick_params(length=0)
    if ranked.q_values is not None and kept:
        axes.scatter([], [], s=46, c="#2f6db5", edgecolors="#1f4e85", label="q \u2264 0.05")
        axes.scatter([], [], s=46, c="white", edgecolors="#1f4e85", label="q > 0.05")
        figure.legend(loc="outside lower right", fontsize=8, ncols=2, frameon=False)
    if not kept:
        axes.text(0.5, 0.5, "no scores", transform=axes.transAxes, ha="center")
    if title_text:
        axes.set_title(title_text, fontsize=10, loc="left")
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
