"""The columns of set-level tables: one row per (subject set, object set).

A set score is not a term-pair quantity, so it never takes a term-level
column name (``ancestor_information_content`` is the MICA's IC of one term
pair): it sits in ``score``, and what it was computed with sits beside it in
``measure``, ``method`` and ``ic_source`` columns. Columns rather than file
or frame metadata, so the command line's TSV, its Parquet, the pandas
frames and the Dask frames all carry them the same way, and they survive
concatenation, filtering and a round trip through any CSV reader.
"""
from __future__ import annotations

from typing import Any, List, Mapping, Optional, Sequence

import numpy as np
from numpy.typing import NDArray

from ._arguments import SET_LEVEL_MEASURES

SUBJECT_ID = "subject_id"
SUBJECT_LABEL = "subject_label"
OBJECT_ID = "object_id"
OBJECT_LABEL = "object_label"
SCORE = "score"
MEASURE = "measure"
METHOD = "method"
IC_SOURCE = "ic_source"
RANK = "rank"
# How each p-value was found (one of significance.P_METHODS).
P_METHOD = "p_method"

# Measures whose scores do not depend on information content: their rows
# record no IC source.
_WITHOUT_IC = ("jaccard", "semantic_jaccard", "wang")


def set_columns(labels: bool) -> List[str]:
    """The columns of a set-level table, in order.

    Parameters
    ----------
    labels : bool
        Include ``subject_label`` and ``object_label``.

    Returns
    -------
    list of str

    Examples
    --------
    >>> set_columns(False)
    ['subject_id', 'object_id', 'score', 'measure', 'method', 'ic_source']
    """
    if labels:
        return [SUBJECT_ID, SUBJECT_LABEL, OBJECT_ID, OBJECT_LABEL, SCORE, MEASURE, METHOD,
                IC_SOURCE]
    return [SUBJECT_ID, OBJECT_ID, SCORE, MEASURE, METHOD, IC_SOURCE]


def recorded_method(measure: str, method: str) -> Optional[str]:
    """The method a row records: None for the measures of whole
    collections, which combine no term scores."""
    return None if measure in SET_LEVEL_MEASURES else method


def recorded_ic_source(measure: str, ic_source: Optional[str]) -> Optional[str]:
    """The IC source a row records: None for measures that use no IC."""
    return None if measure in _WITHOUT_IC else ic_source


def ic_source_label(source: Mapping[str, Any]) -> str:
    """The text a row records for an index's ``ic_source`` dict:
    ``"ontology"`` (counted from the closure), ``"annotations"`` or
    ``"annotations:per_namespace"`` (``with_annotation_ic``), or
    ``"intrinsic:<method>"`` (``with_intrinsic_ic``, e.g.
    ``"intrinsic:seco"``).

    Examples
    --------
    >>> ic_source_label({"kind": "intrinsic", "method": "zhou"})
    'intrinsic:zhou'
    """
    kind = source["kind"]
    if kind == "annotations":
        return "annotations:per_namespace" if source["per_namespace"] else "annotations"
    if kind == "intrinsic":
        return f"intrinsic:{source['method']}"
    return "ontology"


def index_ic_source(index: Any) -> Optional[str]:
    """Where an index's information content comes from, as
    :func:`ic_source_label` words it; None when the index is not at hand
    (a Dask future)."""
    try:
        source = index.ic_source
    except AttributeError:
        return None
    return ic_source_label(source)


def labels_of(names: Optional[Mapping[Any, Any]], ids: Sequence[Any]) -> List[Optional[str]]:
    """The label of each id from `names`; None where it has none."""
    if names is None:
        return [None] * len(ids)
    return [names.get(name) for name in ids]


def set_frame(pandas: Any, subjects: Sequence[Any], objects: Sequence[Any],
              scores: NDArray[Any], *, measure: str, method: str, ic_source: Optional[str],
              names: Optional[Mapping[Any, Any]] = None, labels: bool = False,
              like: Any = None, extra: Optional[Mapping[str, Any]] = None) -> Any:
    """A set-level table as a pandas DataFrame.

    Parameters
    ----------
    pandas : module
        The pandas module (imported by the caller, which owns the message
        when it is missing).
    subjects, objects : sequence
        The ids of each row's two sets.
    scores : numpy.ndarray
        Each row's set score.
    measure, method : str
        What the scores were computed with (checked by the caller).
    ic_source : str or None
        Where the information content came from.
    names : mapping, optional
        Item labels by id, for ``labels=True``.
    labels : bool
        Add ``subject_label`` and ``object_label``; a label, method or IC
        source that does not apply is missing (None, or NaN in pandas' str
        type).
    like : pandas.DataFrame, optional
        An empty table whose id column types the new one takes.
    extra : mapping, optional
        Columns after those of :func:`set_columns`, in order (a ranking's
        own: the frame is built once with them).

    Returns
    -------
    pandas.DataFrame
        The columns of :func:`set_columns`, then `extra`'s.

    Examples
    --------
    >>> set_frame(pandas, ["q"], ["d"], np.array([0.5]), measure="lin",
    ...           method="bma", ic_source="ontology").score.tolist()
    [0.5]
    """
    count = len(scores)

    def ids(values: Sequence[Any], column: str) -> Any:
        return pandas.Series(values, dtype=None if like is None else like[column].dtype)

    # Text columns take the type pandas gives text (str, or object before
    # pandas 3), missing values its missing marker, so that a Dask frame,
    # which turns object columns into its own string type, keeps them as
    # they are.
    text = pandas.Series(["text"]).dtype

    def constant(value: Optional[str]) -> Any:
        return pandas.Series([value] * count, dtype=text)

    columns = {SUBJECT_ID: ids(subjects, SUBJECT_ID), OBJECT_ID: ids(objects, OBJECT_ID),
               SCORE: np.asarray(scores, dtype=np.float64),
               MEASURE: constant(measure), METHOD: constant(recorded_method(measure, method)),
               IC_SOURCE: constant(recorded_ic_source(measure, ic_source))}
    if labels:
        columns[SUBJECT_LABEL] = pandas.Series(labels_of(names, subjects), dtype=text)
        columns[OBJECT_LABEL] = pandas.Series(labels_of(names, objects), dtype=text)
    ordered = {column: columns[column] for column in set_columns(labels)}
    ordered.update(extra or {})
    return pandas.DataFrame(ordered)


def empty_set_frame(pandas: Any, subjects: Sequence[Any], objects: Sequence[Any], *,
                    measure: str, method: str, ic_source: Optional[str],
                    labels: bool = False) -> Any:
    """A set-level table without rows whose id columns have the types the
    given ids give (so a table of no matches has the types of one with
    matches)."""
    like = {SUBJECT_ID: pandas.Series(list(subjects[:1])).iloc[:0],
            OBJECT_ID: pandas.Series(list(objects[:1])).iloc[:0]}
    return set_frame(pandas, like[SUBJECT_ID], like[OBJECT_ID], np.empty(0), measure=measure,
                     method=method, ic_source=ic_source, labels=labels, like=like)


def shared_ranks(groups: NDArray[Any], scores: NDArray[Any]) -> NDArray[np.int64]:
    """The ``rank`` column of a ranking table: within each group of rows
    (one query's rows, consecutive and best first), the place counting from
    1, a row scoring as the row before it (NaN as NaN) sharing that row's
    rank (1, 2, 2, 4).

    Parameters
    ----------
    groups : numpy.ndarray
        Each row's query position; a query's rows are consecutive.
    scores : numpy.ndarray
        Each row's score, in ranking order within a query.

    Returns
    -------
    numpy.ndarray of int64

    Examples
    --------
    >>> shared_ranks(np.array([0, 0, 0, 1]), np.array([3.0, 2.0, 2.0, 1.0])).tolist()
    [1, 2, 2, 1]
    """
    groups = np.asarray(groups)
    scores = np.asarray(scores, dtype=np.float64)
    count = len(scores)
    rows = np.arange(count)
    same_group = np.zeros(count, dtype=bool)
    same_group[1:] = groups[1:] == groups[:-1]
    tie = np.zeros(count, dtype=bool)
    both_nan = np.isnan(scores[1:]) & np.isnan(scores[:-1])
    tie[1:] = same_group[1:] & ((scores[1:] == scores[:-1]) | both_nan)
    group_start = np.maximum.accumulate(np.where(same_group, 0, rows)) if count else rows
    run_start = np.maximum.accumulate(np.where(tie, 0, rows)) if count else rows
    return (run_start - group_start + 1).astype(np.int64)
