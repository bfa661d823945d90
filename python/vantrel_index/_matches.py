"""Best matches of many queries among many targets, computed block by block.

The long-table form shared by the command line, the DataFrame helpers and the
Dask adapter: one row per (query, target) pair kept, best score first within
each query, ties by target name. Blocks of the score matrix come from the
index's many-vs-many kernel, so each target collection is expanded once per
block, and memory stays bounded by the block size, never by the pair count.
"""
from __future__ import annotations

import os
from typing import Any, Callable, Iterator, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from ._arguments import check_measure, check_ranking, named_collections

__all__ = ["OBJECT_COLUMN", "SCORE_COLUMNS", "SUBJECT_COLUMN", "iter_matches",
           "named_collections", "score_column"]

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


def name_order(names: Sequence[Any]) -> NDArray[Any]:
    """Each name's position in sorted order: the tie-break of a ranking."""
    order = sorted(range(len(names)), key=names.__getitem__)
    ranks = np.empty(len(names), dtype=np.int64)
    ranks[order] = np.arange(len(names), dtype=np.int64)
    return ranks


def rank_row(scores: NDArray[Any], tie_ranks: NDArray[Any], top: Optional[int],
             min_score: Optional[float]) -> NDArray[Any]:
    """Positions of the kept targets: best first, ties by name, NaN never kept
    ahead of a number (and dropped when a minimum score is given)."""
    candidates: NDArray[Any] = np.arange(scores.shape[0])
    if min_score is not None:
        candidates = candidates[scores >= min_score]
    if top is not None and top < candidates.shape[0]:
        if top == 0:
            return candidates[:0]
        # Only scores at least the top-th best can be kept; ties at that
        # score all stay candidates so the name order decides among them.
        values = scores[candidates]
        finite = ~np.isnan(values)
        if np.count_nonzero(finite) >= top:
            kth = np.partition(values[finite], -top)[-top]
            candidates = candidates[finite & (values >= kth)]
    order = np.lexsort((tie_ranks[candidates], -scores[candidates]))
    kept = candidates[order]
    return np.asarray(kept if top is None else kept[:top])


def usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


def block_shape(n_queries: int, n_targets: int, threads: Optional[int]) -> Tuple[int, int]:
    """(queries, targets) per kernel call: about BLOCK_PAIRS pairs, with
    enough rows to keep every thread busy where there are enough queries,
    and the targets split when there are not (one query against many)."""
    rows = max(1, BLOCK_PAIRS // max(1, n_targets), 4 * (threads or usable_cores()))
    rows = min(rows, max(1, n_queries))
    return rows, max(1, BLOCK_PAIRS // rows)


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
                                                             threads)
    tie_ranks = name_order(target_names)
    n_targets = len(target_sets)
    rows, cols = block_shape(len(query_sets), n_targets, threads)
    for start in range(0, len(query_sets), rows):
        queries = query_sets[start:start + rows]
        pieces = []
        for col in range(0, n_targets, cols):
            targets = target_sets[col:col + cols]
            pieces.append(index.set_similarity_matrix(
                queries, targets, measure=measure, method=method, threads=threads))
            if progress is not None:
                progress(len(queries) * len(targets))
        block = (np.hstack(pieces) if len(pieces) > 1 else pieces[0]) if pieces \
            else np.empty((len(queries), 0))
        subjects: List[Any] = []
        objects: List[Any] = []
        scores = []
        for row, name in enumerate(query_names[start:start + rows]):
            kept = rank_row(block[row], tie_ranks, top, min_score)
            subjects.extend([name] * kept.shape[0])
            objects.extend(target_names[position] for position in kept)
            scores.append(block[row, kept])
        yield subjects, objects, (np.concatenate(scores) if scores else np.empty(0))
