"""Labelled pandas DataFrames of similarity scores (pandas is optional).

`similarity_frame` is the matrix form: rows and columns labelled by the terms
or the collections' names. `top_matches` is the long form, one row per kept
(subject, object) pair with the columns the command line writes.
"""
from __future__ import annotations

import importlib
from collections.abc import Mapping
from typing import Any, Dict, List, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from ._arguments import (check_ranking, check_threads, named_collections, renamed_keywords,
                         type_name)
from ._matches import OBJECT_COLUMN, SUBJECT_COLUMN, iter_matches
from ._native import PreparedSets
from .significance import check_null, ranked_positions
from ._evidence import CONFLICTS, EVIDENCE, evidence_writer
from ._tables import (P_METHOD, RANK, empty_set_frame, index_ic_source, recorded_ic_source,
                      recorded_method, set_frame, shared_ranks)

__all__ = ["enrichment", "explain", "long_form", "reduce_terms", "similarity_frame", "term_pairs",
           "top_matches"]


def _pandas() -> Any:
    try:
        # Imported by name: pandas is optional, and so are its type stubs.
        pandas = importlib.import_module("pandas")
    except ImportError:
        raise ImportError("DataFrame results need pandas: pip install pandas "
                          "(or the package's 'frames' extra)") from None
    return pandas


def _kind(items: Any, what: str) -> Tuple[str, List[Any], List[Any]]:
    """("terms" or "sets", labels, values) of one side of a comparison."""
    if isinstance(items, PreparedSets):
        names, values = named_collections(items, what)
        return "sets", names, values
    if isinstance(items, (str, bytes)):
        raise TypeError(f"{what} must be a sequence of terms, a sequence of term "
                        f"collections or a mapping of named collections, not a single "
                        f"{type_name(items)}")
    names, values = named_collections(items, what)
    if isinstance(items, Mapping):
        return "sets", names, values
    strs = sum(isinstance(value, str) for value in values)
    if strs == len(values):
        return "terms", list(values), values
    if strs == 0:
        # A labelled sequence (a pandas Series) names its collections.
        return "sets", names, values
    raise TypeError(f"{what} mixes terms (str) with term collections")


@renamed_keywords(a="items_a", b="items_b")
def similarity_frame(index: Any, items_a: Any, items_b: Any = None, *,
                     measure: str = "resnik", method: str = "funsimavg",
                     threads: Optional[int] = None, obsolete: str = "raise") -> Any:
    """Scores of everything in `items_a` against everything in `items_b`
    (or `items_a` itself) as a DataFrame whose rows are labelled by
    `items_a` and columns by `items_b`.

    A sequence of terms compares terms (`index.pairwise`); a mapping of named
    term collections, or a sequence of collections, compares collections
    (`index.set_similarity_matrix`) with the rows and columns labelled by the
    mapping's keys (or positions). The axes are named `subject_id` and
    `object_id`. ``frame.attrs`` records ``kind`` (``"terms"`` or
    ``"sets"``), ``measure``, ``method`` (None for terms and for the
    measures of whole sets) and ``ic_source``, as the set-level tables'
    columns do; :func:`long_form` turns a matrix of sets into such a table.

    Parameters
    ----------
    index : AncestorIndex
    items_a, items_b : sequence of str, mapping, sequence or PreparedSets
        Terms (a term matrix) or named term collections (a set matrix);
        both sides of one kind. ``items_b=None`` compares `items_a` with
        itself. (``a=`` and ``b=`` are their old, deprecated keywords.)
    measure, method : str
        As :meth:`AncestorIndex.set_similarity` (`method` unused for terms).
    threads : int or None
        Threads of the kernel (``None``: every available CPU).
    obsolete : {"raise", "replace"}
        As :meth:`AncestorIndex.rank`: an obsolete id raises ``KeyError``,
        or with ``"replace"`` is replaced by its ``replaced_by`` terms (one
        ``UserWarning`` lists the replacements).

    Returns
    -------
    pandas.DataFrame

    Raises
    ------
    TypeError
        Terms on one side and collections on the other, or a single str.
    KeyError
        A term the index does not know, or an obsolete one.

    Examples
    --------
    >>> matrix = similarity_frame(index, {"patient": patient}, diseases, measure="lin")
    >>> matrix.attrs["measure"], matrix.loc["patient"].idxmax()  # doctest: +SKIP
    ('lin', 'OMIM:619340')
    """
    pandas = _pandas()
    threads = check_threads(threads)
    kind_a, labels_a, values_a = _kind(items_a, "items_a")
    if items_b is None:
        kind_b, labels_b, values_b = kind_a, labels_a, None
    else:
        kind_b, labels_b, values_b = _kind(items_b, "items_b")
        # An empty side takes the kind of the other.
        if not values_a:
            kind_a = kind_b
        elif not values_b:
            kind_b = kind_a
    if kind_a != kind_b:
        raise TypeError("items_a and items_b must both hold terms or both hold term "
                        "collections")
    if kind_a == "terms":
        matrix = index.pairwise(values_a, values_b, measure=measure, threads=threads,
                                obsolete=obsolete)
    else:
        matrix = index.set_similarity_matrix(values_a, values_b, measure=measure,
                                             method=method, threads=threads, obsolete=obsolete)
    frame = pandas.DataFrame(matrix, index=pandas.Index(labels_a, name=SUBJECT_COLUMN),
                             columns=pandas.Index(labels_b, name=OBJECT_COLUMN), copy=False)
    # Checked by the call above: only their spelling is normalised here.
    measure, method = check_ranking(measure, method)[:2]
    frame.attrs.update(kind=kind_a, measure=measure,
                       method=None if kind_a == "terms" else recorded_method(measure, method),
                       ic_source=recorded_ic_source(measure, index_ic_source(index)))
    return frame


def long_form(frame: Any, *, labels: bool = False,
              names: Optional[Mapping[Any, Any]] = None) -> Any:
    """A matrix of set scores from :func:`similarity_frame` as a set-level
    long table, one row per cell.

    Parameters
    ----------
    frame : pandas.DataFrame
        A matrix of named collections against named collections, as
        :func:`similarity_frame` returns it (its ``attrs`` record the
        measure, method and IC source).
    labels : bool
        Add ``subject_label`` and ``object_label``, taken from `names`.
    names : mapping, optional
        Labels of the collections by name.

    Returns
    -------
    pandas.DataFrame
        The columns of :func:`top_matches`, rows in the matrix's order (row
        by row), not ranked.

    Raises
    ------
    ValueError
        `frame` is a matrix of term scores (its long form is a table of term
        pairs, with their MICAs), or not a matrix from
        :func:`similarity_frame`.

    Examples
    --------
    >>> matrix = frames.similarity_frame(index, patients, diseases, measure="lin")
    >>> frames.long_form(matrix).nlargest(5, "score")  # doctest: +SKIP
    """
    pandas = _pandas()
    attrs = getattr(frame, "attrs", {})
    if attrs.get("kind") == "terms":
        raise ValueError("long_form takes a matrix of set scores; a matrix of term scores "
                         "has a term-pair table as its long form")
    if attrs.get("kind") != "sets" or "measure" not in attrs:
        raise ValueError("long_form takes a matrix from similarity_frame (its attrs record "
                         "the measure, method and IC source)")
    if names is not None and not isinstance(names, Mapping):
        raise TypeError(f"names must be a mapping of labels, not {type_name(names)}")
    rows, cols = frame.shape
    subjects = list(np.repeat(np.asarray(frame.index, dtype=object), cols))
    objects = list(np.tile(np.asarray(frame.columns, dtype=object), rows))
    like = empty_set_frame(pandas, list(frame.index), list(frame.columns),
                           measure=attrs["measure"], method=attrs["method"],
                           ic_source=attrs["ic_source"], labels=bool(labels))
    table = set_frame(pandas, subjects, objects, frame.to_numpy(dtype=np.float64).ravel(),
                      measure=attrs["measure"], method=attrs["method"],
                      ic_source=attrs["ic_source"], names=names, labels=bool(labels), like=like)
    return table


def _matches_table(subjects: List[Any], objects: List[Any], scores: NDArray[Any],
                  measure: str, like: Any = None, *, method: str = "funsimavg",
                  ic_source: Optional[str] = None, names: Optional[Mapping[Any, Any]] = None,
                  labels: bool = False, extra: Optional[Mapping[str, Any]] = None) -> Any:
    """The long table of one block of matches; `like` gives the id column
    types, `extra` the ranking's columns."""
    return set_frame(_pandas(), subjects, objects, scores, measure=measure, method=method,
                     ic_source=ic_source, names=names, labels=labels, like=like, extra=extra)


def _ranking_columns(ranks: NDArray[Any], conflicts: Optional[NDArray[Any]],
                     evidence: Optional[List[str]],
                     p_values: Optional[Tuple[NDArray[Any], NDArray[Any], List[str]]] = None
                     ) -> Dict[str, Any]:
    """The ranking's columns after the set-level ones, in order: ``rank``,
    ``p_value``, ``q_value`` and ``p_method``, ``conflicts``, ``evidence``
    (each where given)."""
    columns: Dict[str, Any] = {RANK: np.asarray(ranks, dtype=np.int64)}
    if p_values is not None:
        columns["p_value"] = np.asarray(p_values[0], dtype=np.float64)
        columns["q_value"] = np.asarray(p_values[1], dtype=np.float64)
        # The type pandas gives text, as the set-level text columns (so a
        # Dask frame keeps every text column as it is).
        pandas = _pandas()
        columns[P_METHOD] = pandas.Series(list(p_values[2]),
                                          dtype=pandas.Series(["text"]).dtype)
    if conflicts is not None:
        columns[CONFLICTS] = np.asarray(conflicts, dtype=np.int64)
    if evidence is not None:
        columns[EVIDENCE] = np.array(evidence, dtype=object)
    return columns


def _empty_matches(query_names: List[Any], target_names: List[Any], measure: str, *,
                  method: str = "funsimavg", ic_source: Optional[str] = None,
                  labels: bool = False, p_values: bool = False, conflicts: bool = False,
                  evidence: bool = False) -> Any:
    """A long table without rows whose column types are those the names give
    (so a table of no matches has the types of one with matches), with the
    ranking's columns (``p_value``, ``q_value`` and ``p_method`` when
    `p_values` is true,
    ``conflicts`` and ``evidence`` when asked for)."""
    frame = empty_set_frame(_pandas(), query_names, target_names, measure=measure,
                            method=method, ic_source=ic_source, labels=labels)
    empty = np.array([], dtype=np.float64)
    for column, values in _ranking_columns(
            np.array([], dtype=np.int64), np.array([], dtype=np.int64) if conflicts else None,
            [] if evidence else None, (empty, empty, []) if p_values else None).items():
        frame[column] = values
    return frame


def top_matches(index: Any, queries: Any, targets: Any, *, measure: str = "resnik",
                method: str = "funsimavg", top: Optional[int] = None,
                min_score: Optional[float] = None, threads: Optional[int] = None,
                labels: bool = False, names: Optional[Mapping[Any, Any]] = None,
                null: Any = None, obsolete: str = "raise", excluded: Any = None,
                drop_conflicting: bool = False, evidence: bool = False) -> Any:
    """Each query's best targets as one long DataFrame.

    Parameters
    ----------
    index : AncestorIndex
    queries, targets : mapping, sequence or PreparedSets
        Named term collections (sequences are named by position). Computed
        by `index.top_matches`: only the kept rows are held.
    measure, method : str
        As :meth:`AncestorIndex.set_similarity`.
    top : int, optional
        Keep each query's `top` best targets.
    min_score : float, optional
        Keep targets scoring at least this.
    threads : int, optional
        Threads to compute on (default: every core).
    labels : bool
        Add ``subject_label`` and ``object_label`` columns, taken from
        `names` (None where it has no entry).
    names : mapping, optional
        Labels of the queries and targets by name, as the readers return
        them (``read_hpoa(..., names=True)``).
    null : NullDistribution, optional
        Random scores of queries of these queries' size against these
        targets (:meth:`AncestorIndex.null_distribution`): the columns
        ``p_value`` and ``q_value`` follow, as ``index.rank(..., null=null)``
        gives them, then ``p_method``: how the p-value was found, one of
        ``"empirical"``, ``"pareto_tail"``, ``"empirical_bound"`` or
        ``"none"`` (a NaN score), as ``null.p_values_with_methods`` tells.
    obsolete : {"raise", "replace"}
        As :meth:`AncestorIndex.top_matches`.
    excluded : iterable of str or mapping, optional
        Phenotypes ruled out, for every query or ``{query name: terms}``,
        as :meth:`AncestorIndex.top_matches` takes them: the ``conflicts``
        column follows.
    drop_conflicting : bool
        Leave out the targets with conflicts.
    evidence : bool
        Add the ``evidence`` column: each query term's best match in the
        target (most informative query term first) and their most informative
        common ancestor, as ``name
        (id)-name (id) via name (id)`` joined by ``"; "`` (ids alone
        without names; no `` via`` part for a pair without a common
        ancestor; a query term with no match left out), then a
        ``conflict: name (id)`` part per ruled-out target term. Of tied
        matches the query term itself wins when the target holds it, else
        the most informative term, then by id (as in
        :meth:`AncestorIndex.explain`). Needs a term-level measure.

    Returns
    -------
    pandas.DataFrame
        Columns ``subject_id`` (the query), ``subject_label``,
        ``object_id`` (the target), ``object_label`` (the labels with
        ``labels=True`` only), ``score`` (the set score), ``measure``,
        ``method`` (None for ``jaccard`` and ``simgic``, which combine no
        term scores), ``ic_source`` (``"annotations"`` or
        ``"ontology"``; None for measures without IC), ``rank`` (from 1
        within each query; rows of equal score share the best rank, 1, 2,
        2, 4), then ``p_value``, ``q_value``, ``p_method``, ``conflicts``
        and ``evidence`` where asked for. Best first within each query, ties
        by target name.

    Raises
    ------
    KeyError
        A term the index does not know, or an obsolete one, or an
        `excluded` key naming no query.
    ValueError, TypeError
        A bad measure, method, `top`, `min_score` or `threads`, an empty
        query, or `evidence` with a set-level measure.

    Examples
    --------
    >>> frame = top_matches(index, {"patient": patient}, diseases, measure="lin",
    ...                     top=10, labels=True, names=disease_names)
    >>> frame[["object_id", "object_label", "score"]]  # doctest: +SKIP
    """
    measure, method, top, min_score, threads = check_ranking(measure, method, top, min_score,
                                                             threads, index)
    if obsolete != "raise":
        # Resolved once here: the blocks and rankings below then meet
        # only live terms.
        from ._matches import prepared
        queries = prepared(index, queries, "queries", obsolete)
        targets = prepared(index, targets, "targets", obsolete)
    query_names, query_sets = named_collections(queries, "queries")
    target_names, target_sets = named_collections(targets, "targets")
    if names is not None and not isinstance(names, Mapping):
        raise TypeError(f"names must be a mapping of labels, not {type_name(names)}")
    ic_source = index_ic_source(index)
    notes = _Notes(excluded, bool(drop_conflicting), bool(evidence))
    if evidence:
        from ._pair_tables import term_level_measure
        term_level_measure(measure)
    if null is not None:
        frame = matches_with_p_values(index, query_names, query_sets, targets, measure, method,
                                      top, min_score, threads, null, ic_source=ic_source,
                                      names=names, labels=bool(labels), notes=notes)
        return frame if len(frame) else _empty_matches(
            query_names, target_names, measure, method=method, ic_source=ic_source,
            labels=bool(labels), p_values=True, conflicts=excluded is not None,
            evidence=bool(evidence))
    like = _empty_matches(query_names, target_names, measure, method=method, ic_source=ic_source,
                         labels=bool(labels), conflicts=excluded is not None,
                         evidence=bool(evidence))
    return matches_frame(index, (query_names, query_sets), (target_names, target_sets),
                         measure, method, top, min_score, threads, like, ic_source=ic_source,
                         names=names, labels=bool(labels), notes=notes)


class _Notes:
    """What a ranking table says beyond scores: `excluded` as given, whether
    conflicting targets are dropped, whether the evidence is written."""

    def __init__(self, excluded: Any, drop_conflicting: bool, evidence: bool) -> None:
        self.excluded = excluded
        self.drop_conflicting = drop_conflicting
        self.evidence = evidence


def matches_with_p_values(index: Any, query_names: List[Any], query_sets: Any, targets: Any,
                           measure: str, method: str, top: Optional[int],
                           min_score: Optional[float], threads: Optional[int], null: Any, *,
                           ic_source: Optional[str], names: Optional[Mapping[Any, Any]],
                           labels: bool, notes: Optional[_Notes] = None) -> Any:
    """top_matches with p- and q-values: one ranking per query, in the
    set-level table's columns with the ranking's columns after them."""
    from ._matches import ruled_out_by_query
    pandas = _pandas()
    notes = notes or _Notes(None, False, False)
    # The distribution is checked against the index and targets before any
    # query (there may be none), and the targets are resolved once.
    targets = check_null(null, index, targets, measure, method)
    by_query = ruled_out_by_query(notes.excluded, query_names)
    write = evidence_writer(index) if notes.evidence else None
    target_names = targets.names
    rows: List[Tuple[Any, ...]] = []
    groups: List[int] = []
    texts: List[str] = []
    for q, (name, terms) in enumerate(zip(query_names, query_sets)):
        ruled_out = None if by_query is None else by_query[q]
        terms = list(terms)
        matches = ranked_positions(index, terms, targets, null, measure, method, top,
                                   min_score, threads, excluded=ruled_out,
                                   drop_conflicting=notes.drop_conflicting)
        rows += [(name, target_names[t], *rest) for t, *rest in matches]
        groups += [q] * len(matches)
        if write is not None:
            found = index._row_notes(terms, targets, [match[0] for match in matches], measure,
                                     ruled_out)
            texts += [write(conflicts, evidence) for conflicts, evidence in found]
    scores = np.array([row[2] for row in rows], dtype=np.float64)
    extra = _ranking_columns(
        shared_ranks(np.array(groups, dtype=np.int64), scores),
        None if by_query is None else np.array([row[5] for row in rows], dtype=np.int64),
        texts if write is not None else None,
        (np.array([row[3] for row in rows], dtype=np.float64),
         np.array([row[4] for row in rows], dtype=np.float64), [row[6] for row in rows]))
    return set_frame(pandas, [row[0] for row in rows], [row[1] for row in rows], scores,
                     measure=measure, method=method, ic_source=ic_source, names=names,
                     labels=labels, extra=extra)


def matches_frame(index: Any, queries: Tuple[List[Any], List[Any]],
                  targets: Tuple[List[Any], List[Any]], measure: str, method: str,
                  top: Optional[int], min_score: Optional[float], threads: Optional[int],
                  like: Any, *, ic_source: Optional[str] = None,
                  names: Optional[Mapping[Any, Any]] = None, labels: bool = False,
                  notes: Optional[_Notes] = None) -> Any:
    """The matches of named queries against named targets (each a pair of
    names and term collections or a PreparedSets, checked) as one DataFrame
    shaped as `like`, which is returned when nothing matches."""
    pandas = _pandas()
    notes = notes or _Notes(None, False, False)
    write = evidence_writer(index) if notes.evidence else None
    blocks = [_matches_table(
        block.subjects, block.objects, block.scores, measure, like=like, method=method,
        ic_source=ic_source, names=names, labels=labels, extra=_ranking_columns(
            block.ranks, block.conflicts if notes.excluded is not None else None,
            None if write is None or block.notes is None else
            [write(conflicts, evidence) for conflicts, evidence in block.notes]))
        for block in iter_matches(
            index, *queries, *targets, measure=measure, method=method, top=top,
            min_score=min_score, threads=threads, excluded=notes.excluded,
            drop_conflicting=notes.drop_conflicting, evidence=notes.evidence)]
    if not blocks:
        return like
    return pandas.concat(blocks, ignore_index=True) if len(blocks) > 1 else blocks[0]


@renamed_keywords(set1="set_a", set2="set_b")
def explain(index: Any, set_a: Any, set_b: Any, *, measure: str = "resnik",
            method: str = "funsimavg", obsolete: str = "raise") -> Any:
    """:meth:`AncestorIndex.explain` as a long DataFrame, one row per term.

    Parameters
    ----------
    index : AncestorIndex
    set_a, set_b : iterable of str
        The two term collections.
    measure : {"resnik", "lin", "semantic_jaccard"}
    method : {"funsimavg", "funsimmax", "bma", "max", "avg"}
    obsolete : {"raise", "replace"}
        As :meth:`AncestorIndex.explain`.

    Returns
    -------
    pandas.DataFrame
        Columns ``direction`` (``"forward"``: a term of `set_a` and its best
        match in `set_b`; ``"backward"``: the other way), ``subject_id``,
        ``subject_label``, ``object_id`` (the best match, None without one),
        ``object_label``, ``ancestor_id`` (the pair's MICA),
        ``ancestor_label``, ``ancestor_information_content`` and, for
        ``lin`` and ``semantic_jaccard``, the measure's score column (for
        ``resnik`` the MICA's IC is the score). Labels are None where the
        index has no names. ``frame.attrs`` holds ``score`` (the combined
        score, as ``set_similarity`` gives it), ``measure`` and ``method``.

    Raises
    ------
    ValueError
        For a set-level measure (``"jaccard"``, ``"simgic"``).

    Examples
    --------
    >>> frame = frames.explain(index, patient, disease, measure="lin")
    >>> frame[["subject_id", "object_id", "ancestor_id", "lin_similarity"]]  # doctest: +SKIP
    """
    from ._pair_tables import pair_table, term_level_measure

    term_level_measure(measure)
    pandas = _pandas()
    result = index.explain(set_a, set_b, measure=measure, method=method, obsolete=obsolete)
    entries = result.forward + result.backward
    direction = ["forward"] * len(result.forward) + ["backward"] * len(result.backward)
    table = pair_table(pandas, index, [entry.term for entry in entries],
                       [entry.match for entry in entries], [entry.mica for entry in entries],
                       [entry.mica_information_content for entry in entries],
                       [entry.score for entry in entries], measure,
                       leading={"direction": pandas.Series(direction, dtype=object)},
                       labels=[[entry.term_label for entry in entries],
                               [entry.match_label for entry in entries],
                               [entry.mica_label for entry in entries]])
    table.attrs.update(score=result.score, measure=measure, method=method)
    return table


def term_pairs(index: Any, terms_a: Any, terms_b: Any = None, *, measure: str = "resnik",
               threads: Optional[int] = None) -> Any:
    """Every term of `terms_a` against every term of `terms_b` (or
    `terms_a` itself) as a long DataFrame, one row per pair, row-major.

    Parameters
    ----------
    index : AncestorIndex
    terms_a, terms_b : sequence of str
    measure : {"resnik", "lin", "semantic_jaccard"}
    threads : int, optional
        Threads for the score and MICA matrices (default: every usable CPU).

    Returns
    -------
    pandas.DataFrame
        ``subject_id``, ``subject_label``, ``object_id``, ``object_label``,
        ``ancestor_id`` (the MICA, None where the pair has none),
        ``ancestor_label``, ``ancestor_information_content`` (0.0 without a
        MICA) and, for ``lin`` and ``semantic_jaccard``, the score column.

    Raises
    ------
    ValueError
        For a set-level measure. ``KeyError`` for an unknown term.

    Examples
    --------
    >>> frames.term_pairs(index, ["HP:0001250", "HP:0001263"])  # doctest: +SKIP
    """
    from ._pair_tables import pair_table, term_level_measure

    term_level_measure(measure)
    pandas = _pandas()
    rows = list(terms_a)
    columns = rows if terms_b is None else list(terms_b)
    other = None if terms_b is None else columns
    scores = index.pairwise(rows, other, measure=measure, threads=threads)
    micas, positions = index.mica_matrix(rows, other, threads=threads)
    # Position -1 (no MICA) picks the last entry: None, IC 0.0.
    flat = positions.ravel()
    ancestors = np.array(list(micas) + [None], dtype=object)[flat]
    ancestor_ic = np.array([index.information_content(term) + 0.0 for term in micas] + [0.0],
                           dtype=np.float64)[flat]
    subjects = np.repeat(np.array(rows, dtype=object), len(columns))
    objects = np.tile(np.array(columns, dtype=object), len(rows))
    return pair_table(pandas, index, list(subjects), list(objects), list(ancestors),
                      ancestor_ic, scores.ravel(), measure)


def enrichment(index: Any, annotations: Any, study: Any, population: Any = None,
               **options: Any) -> Any:
    """:meth:`AncestorIndex.enrichment` as a DataFrame, one row per tested term.

    Parameters
    ----------
    index : AncestorIndex
    annotations, study, population
        As :meth:`AncestorIndex.enrichment`.
    **options
        Its keyword options (``alternative``, ``correction``, ``namespace``,
        ``min_size``, ``max_size``, ``unknown``).

    Returns
    -------
    pandas.DataFrame
        The columns of :class:`EnrichedTerm` in its order, rows by p-value
        then term id; ``study_items`` holds tuples. ``frame.attrs["skipped"]``
        lists the study items left out (``unknown="skip"``).

    Examples
    --------
    >>> table = frames.enrichment(go, genes, study, namespace="biological_process")  # doctest: +SKIP
    >>> table[table.q_value < 0.05][["term", "name", "fold_enrichment"]]  # doctest: +SKIP
    """
    from ._enrichment import EnrichedTerm

    pandas = _pandas()
    results = index.enrichment(annotations, study, population, **options)
    table = pandas.DataFrame.from_records(results, columns=list(EnrichedTerm._fields))
    table.attrs["skipped"] = results.skipped
    return table


def reduce_terms(index: Any, terms: Any, scores: Any = None, *, measure: str = "relevance",
                 threshold: float = 0.7) -> Any:
    """:meth:`AncestorIndex.reduce_terms` as a DataFrame, one row per term.

    Parameters
    ----------
    index : AncestorIndex
    terms, scores, measure, threshold
        As :meth:`AncestorIndex.reduce_terms`.

    Returns
    -------
    pandas.DataFrame
        ``representative``, ``representative_name``, ``term``, ``name``,
        ``score`` (the term's; None without scores) and ``group_size``,
        groups in the order they were started, each group's terms in
        visiting order (the representative first). Names are None where
        the index has none.

    Examples
    --------
    >>> frames.reduce_terms(go, results[:100], threshold=0.7)  # doctest: +SKIP
    """
    from ._enrichment import _terms_and_scores

    pandas = _pandas()
    names, values = _terms_and_scores(terms, scores)
    score_of = {} if values is None else dict(zip(names, values))
    from .explanation import _term_labeller

    labeller = _term_labeller(index)
    label = labeller if labeller is not None else (lambda term: None)
    rows = []
    for group in index.reduce_terms(names, values, measure=measure, threshold=threshold):
        for term in group.members:
            rows.append((group.representative, label(group.representative), term, label(term),
                         score_of.get(term), len(group.members)))
    return pandas.DataFrame.from_records(rows, columns=[
        "representative", "representative_name", "term", "name", "score", "group_size"])

