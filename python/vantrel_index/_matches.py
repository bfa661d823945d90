"""Best matches of many queries among many targets, computed block by block.

The long-table form shared by the command line, the DataFrame helpers and the
Dask adapter: one row per (query, target) pair kept, in the index's ranking
order within each query (best score first, ties by target name, as ``rank``
orders them). Blocks of the score matrix come from the index's many-vs-many
kernel, so each target collection is expanded once per
block, and memory stays bounded by the block size, never by the pair count.
"""
from __future__ import annotations

import os
from typing import Any, Callable, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from ._arguments import _is_mapping, check_measure, check_ranking, named_collections
from ._tables import shared_ranks

__all__ = ["OBJECT_COLUMN", "SCORE_COLUMNS", "SUBJECT_COLUMN", "iter_matches",
           "named_collections", "ruled_out_by_query", "score_column"]
from . import _native
from ._native import PreparedSets

# The score column of long tables, named as the field's tools name it, so a
# table written here reads unchanged wherever those tools' tables are read.
SCORE_COLUMNS = {
    "jaccard": "jaccard_similarity",
    "resnik": "ancestor_information_content",
    "lin": "lin_similarity",
    "semantic_jaccard": "semantic_jaccard_similarity",
    "simgic": "simgic_similarity",
    "jiang_conrath": "jiang_conrath_similarity",
    "relevance": "relevance_similarity",
    "ic_coefficient": "ic_coefficient_similarity",
    "graphic": "graphic_similarity",
    "phenodigm": "phenodigm_score",
    "wang": "wang_similarity",
}
SUBJECT_COLUMN = "subject_id"
OBJECT_COLUMN = "object_id"

# About this many set pairs per call of the kernel: large enough that the
# call's fixed costs vanish, small enough for a progress bar to move.
BLOCK_PAIRS = 1 << 16


def score_column(measure: str) -> str:
    """The name of the score column of `measure` (checked as the index
    checks it)."""
    return SCORE_COLUMNS[check_measure(measure)]


def prepared(index: Any, collections: Any, what: str, obsolete: str = "raise") -> PreparedSets:
    """`collections` as a PreparedSets of `index` (as it is when it is one);
    `obsolete` as the index's methods take it."""
    if isinstance(collections, PreparedSets):
        return collections
    if isinstance(collections, (str, bytes)):
        raise TypeError(f"{what} must be a mapping or a sequence of term collections, "
                        f"not {type(collections).__name__}")
    return _native._prepare(index, collections if _is_mapping(collections) else list(collections),
                            what, obsolete)


def _by_name(names: Sequence[Any], sets: Any) -> Any:
    """Collections keyed by their names where the names are distinct, so
    that a refused term is reported with its collection's name."""
    if isinstance(sets, PreparedSets) or isinstance(names, range):
        return sets
    try:
        keyed = dict(zip(names, sets))
    except TypeError:
        return sets
    return keyed if len(keyed) == len(sets) else sets


def ruled_out_by_query(excluded: Any, query_names: Sequence[Any]
                       ) -> Optional[List[Optional[Any]]]:
    """`excluded=` of many queries as one entry per query (None: nothing
    ruled out): None stays None, a collection of terms serves every query,
    a mapping gives each named query its terms.

    Raises
    ------
    KeyError
        A key of the mapping names no query.
    TypeError
        `excluded` is a single str.
    """
    if excluded is None:
        return None
    if isinstance(excluded, (str, bytes)):
        raise TypeError("excluded must be a collection of terms or a mapping of query names "
                        f"to terms, not a single {type(excluded).__name__}")
    if not _is_mapping(excluded):
        terms = list(excluded)
        return [terms] * len(query_names)
    by_query: List[Optional[Any]] = [None] * len(query_names)
    position = {name: q for q, name in enumerate(query_names)}
    for name, terms in excluded.items():
        if name not in position:
            raise KeyError(f"excluded names {name!r}, which is no query")
        by_query[position[name]] = terms
    return by_query


def check_queries_hold_terms(names: Sequence[Any], sizes: Sequence[int]) -> None:
    """ValueError naming the first query of no term, as the native rankings
    word it."""
    for name, size in zip(names, sizes):
        if size == 0:
            raise ValueError(f"query {name!r} holds no term: an empty query has no score")


def usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


class MatchBlock(NamedTuple):
    """The kept rows of one block of queries, in ranking order per query."""

    subjects: List[Any]
    objects: List[Any]
    scores: NDArray[Any]
    ranks: NDArray[Any]  # int64, from 1 within each query, ties sharing the best
    conflicts: NDArray[Any]  # uint32, the count of ruled-out target terms
    notes: Optional[List[Tuple[Any, Any]]]  # (conflicting terms, evidence) with evidence=True


def iter_matches(index: Any, query_names: Sequence[Any], query_sets: Sequence[Any],
                 target_names: Sequence[Any], target_sets: Sequence[Any], *,
                 measure: str, method: str, top: Optional[int] = None,
                 min_score: Optional[float] = None, threads: Optional[int] = None,
                 progress: Optional[Callable[[int], None]] = None,
                 excluded: Any = None, drop_conflicting: bool = False,
                 evidence: bool = False) -> Iterator[MatchBlock]:
    """The kept rows per block of queries.

    `progress`, when given, is called with the number of set pairs done
    after each kernel call. `excluded` and `drop_conflicting` are those of
    :meth:`AncestorIndex.top_matches`; `evidence` asks each row's notes of
    the core (conflicting terms and best matches).
    """
    measure, method, top, min_score, threads = check_ranking(measure, method, top, min_score,
                                                             threads, index)
    by_query = ruled_out_by_query(excluded, query_names)
    targets = prepared(index, _by_name(target_names, target_sets), "targets")
    queries = prepared(index, _by_name(query_names, query_sets), "queries")
    from ._significant_matches import distinct_sizes
    check_queries_hold_terms(query_names, distinct_sizes(queries))
    n_targets = len(targets)
    rows = max(1, BLOCK_PAIRS // max(1, n_targets), 4 * (threads or usable_cores()))
    for start in range(0, len(queries), rows):
        block = queries[start:start + rows]
        ruled_out = None
        if by_query is not None:
            # The block names its queries as the prepared queries do.
            ruled_out = {name: terms for name, terms in
                         zip(block.names, by_query[start:start + rows]) if terms is not None}
        found = index._top_matches(block, targets, measure, method, top, min_score,
                                   target_names, threads, excluded=ruled_out,
                                   drop_conflicting=drop_conflicting, evidence=evidence)
        if progress is not None:
            progress(len(block) * n_targets)
        subjects = [query_names[start + row[0]] for row in found]
        objects = [target_names[row[1]] for row in found]
        scores = np.fromiter((row[2] for row in found), dtype=np.float64, count=len(found))
        conflicts = np.fromiter((row[3] for row in found), dtype=np.uint32, count=len(found))
        positions = np.fromiter((row[0] for row in found), dtype=np.int64, count=len(found))
        notes = [(row[4], row[5]) for row in found] if evidence else None
        yield MatchBlock(subjects, objects, scores, shared_ranks(positions, scores), conflicts,
                         notes)
