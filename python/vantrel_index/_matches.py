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
from typing import Any, Callable, Iterator, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from ._arguments import _is_mapping, check_measure, check_ranking, named_collections

__all__ = ["OBJECT_COLUMN", "SCORE_COLUMNS", "SUBJECT_COLUMN", "iter_matches",
           "named_collections", "score_column"]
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


def usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


def iter_matches(index: Any, query_names: Sequence[Any], query_sets: Sequence[Any],
                 target_names: Sequence[Any], target_sets: Sequence[Any], *,
                 measure: str, method: str, top: Optional[int] = None,
                 min_score: Optional[float] = None, threads: Optional[int] = None,
                 progress: Optional[Callable[[int], None]] = None,
                 ) -> Iterator[Tuple[List[Any], List[Any], NDArray[Any]]]:
    """(subject names, object names, scores) per block of queries.

    `progress`, when given, is called with the number of set pairs done
    after each kernel call.
    """
    measure, method, top, min_score, threads = check_ranking(measure, method, top, min_score,
                                                             threads, index)
    targets = prepared(index, _by_name(target_names, target_sets), "targets")
    queries = prepared(index, _by_name(query_names, query_sets), "queries")
    n_targets = len(targets)
    rows = max(1, BLOCK_PAIRS // max(1, n_targets), 4 * (threads or usable_cores()))
    for start in range(0, len(queries), rows):
        block = queries[start:start + rows]
        found = index._top_matches(block, targets, measure, method, top, min_score,
                                   target_names, threads)
        if progress is not None:
            progress(len(block) * n_targets)
        subjects = [query_names[start + q] for q, _, _ in found]
        objects = [target_names[t] for _, t, _ in found]
        scores = np.fromiter((score for _, _, score in found), dtype=np.float64,
                             count=len(found))
        yield subjects, objects, scores
