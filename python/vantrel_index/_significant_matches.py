"""Each query's best targets with their p- and q-values against one null
distribution: `AncestorIndex.top_matches(..., null=)`.

Queries are scored block by block against every target (the p- and
q-values need every target's score), then each row is ranked as
`AncestorIndex.rank(..., null=)` ranks it.
"""
from __future__ import annotations

from typing import Any, Iterator, List, Optional, Sequence, Tuple, cast

import numpy as np
from numpy.typing import NDArray

from . import _native
from ._matches import BLOCK_PAIRS
from ._native import PreparedSets
from .significance import benjamini_hochberg, check_null

__all__ = ["conflicts_of", "distinct_sizes", "matches_with_p_values"]

# One row: (query position, target position, score, p-value, q-value,
# conflicts, how the p-value was found: one of P_METHODS).
Row = Tuple[int, int, float, float, float, int, str]


def distinct_sizes(sets: PreparedSets) -> List[int]:
    """The number of distinct terms of each collection of `sets`.

    Examples
    --------
    >>> distinct_sizes(index.prepare({"a": ["HP:1", "HP:1", "HP:2"]}))  # doctest: +SKIP
    [2]
    """
    # A prepared collection holds each of its terms once; the state gives
    # where each collection's ids end.
    _, (_, _, ends, _) = sets.__reduce__()
    bounds = np.frombuffer(ends, dtype=np.uint64).astype(np.int64)
    sizes: List[int] = np.diff(bounds, prepend=0).tolist()
    return sizes


def matches_with_p_values(index: Any, queries: PreparedSets, targets: PreparedSets,
                          null: Any, measure: str, method: str,
                          top: Optional[int], min_score: Optional[float],
                          threads: Optional[int], excluded: Optional[Sequence[int]] = None,
                          *, ruled_out: Optional[Sequence[Any]] = None,
                          drop_conflicting: bool = False) -> Iterator[Row]:
    """The rows of each query in query order, each query's rows those of
    ``index.rank(query, targets, top=top, min_score=min_score, null=null)``.

    Parameters
    ----------
    index : AncestorIndex
    queries, targets : PreparedSets
    null : NullDistribution
        Taken against `targets` with `measure` and `method` for queries of
        every query's size.
    measure, method, top, min_score, threads
        Checked already.
    excluded : sequence of int, optional
        ``excluded[q]``: a target position never kept for query ``q`` (its
        own row), which takes no place under `top`; -1 for none.
    ruled_out : sequence, optional
        Each query's excluded terms (None: none), as ``ruled_out_by_query``
        gives them.
    drop_conflicting : bool
        Leave out the targets holding a ruled-out term.

    Yields
    ------
    tuple
        ``(query position, target position, score, p_value, q_value,
        conflicts, p_method)``, ``p_method`` the one of
        :data:`~vantrel_index.significance.P_METHODS` that gave the p-value.

    Raises
    ------
    ValueError
        `null` was taken against other targets, or with another measure or
        method, or for queries of another size, naming the query.
    """
    targets = check_null(null, index, targets, measure, method)
    target_names = list(targets.names)
    query_names = list(queries.names)
    sizes = distinct_sizes(queries)
    from ._matches import check_queries_hold_terms
    check_queries_hold_terms(query_names, sizes)
    for q, size in enumerate(sizes):
        if size != null.query_size:
            raise ValueError(f"query {query_names[q]!r} has {size} distinct terms; the null "
                             f"distribution was taken for queries of {null.query_size}")
    rows = max(1, BLOCK_PAIRS // max(1, len(target_names)))
    for start in range(0, len(query_names), rows):
        block = index.set_similarity_matrix(queries[start:start + rows], targets, measure,
                                            method, threads=threads)
        for offset, observed in enumerate(block):
            q = start + offset
            own = -1 if excluded is None else excluded[q]
            p, how = null.p_values_with_methods(observed)
            q_values = benjamini_hochberg(cast(Sequence[float], p))
            terms = None if ruled_out is None else ruled_out[q]
            conflicts, dropped = conflicts_of(index, targets, terms, drop_conflicting)
            wanted = top if top is None or own < 0 else top + 1
            kept = [t for t in _native._ranked_positions(observed, target_names, wanted,
                                                         min_score, dropped)
                    if t != own]
            for t in kept[:top]:
                yield (q, t, float(observed[t]), float(p[t]), float(q_values[t]),
                       int(conflicts[t]), str(how[t]))


def conflicts_of(index: Any, targets: PreparedSets, excluded: Any, drop: bool
                 ) -> Tuple[NDArray[np.uint32], Optional[NDArray[np.uint8]]]:
    """Each target's count of terms `excluded` rules out (the core's count),
    and the targets to drop (those with conflicts) when `drop` is true."""
    if excluded is None:
        return np.zeros(len(targets), dtype=np.uint32), None
    conflicts = np.frombuffer(index._conflict_counts(targets, excluded), dtype=np.uint32)
    return conflicts, (conflicts > 0).astype(np.uint8) if drop else None
