"""Run many-vs-many comparisons on Dask: threads, a LocalCluster, a cluster.

Needs the `dask` extra (`dask[array,dataframe]` and `distributed`).

Every block of work is one call of the index's own many-vs-many kernel. The
index enters the task graph as a single key that every block depends on, so
a distributed scheduler pickles it once and each worker receives it once,
however many blocks that worker runs; an index already scattered to the
workers (`client.scatter(index, broadcast=True)`) may be passed instead.
Each chunk of collections is one key too, sent once to each worker that
needs it. Blocks are computed exactly as the index computes them in one
process, so the results are the same bits.
"""
from __future__ import annotations

import math
import uuid
from collections.abc import Mapping
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import NDArray

try:
    import dask.array as da
    import dask.dataframe as dd
    from dask.delayed import Delayed, delayed
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("vantrel_index.dask needs Dask: pip install 'dask[array,dataframe]' "
                      "distributed (or the package's 'dask' extra)") from error

from ._arguments import as_int, check_ranking, named_collections
from ._tables import index_ic_source
from ._native import PreparedSets
from .frames import _empty_matches, matches_frame, matches_with_p_values
from .significance import check_null

__all__ = ["set_similarity_matrix", "top_matches"]

Chunks = Union[None, int, Tuple[int, int]]

# Without a chunk size, a side is cut into at least this many chunks (so the
# blocks keep a few workers busy) of at most MAX_CHUNK collections.
MIN_CHUNKS = 4
MAX_CHUNK = 1000


def _key(prefix: str) -> str:
    return f"vantrel-{prefix}-{uuid.uuid4().hex}"


def _is_future(value: Any) -> bool:
    try:
        from distributed import Future
    except ImportError:  # pragma: no cover - distributed is optional for threads
        return False
    return isinstance(value, Future)


def _graph_value(value: Any, prefix: str) -> Any:
    """`value` as one key of the graph, held as it is (not traversed)."""
    if isinstance(value, Delayed) or _is_future(value):
        return value
    return delayed(value, name=_key(prefix), traverse=False)


def _chunk_size(chunk: Optional[int], length: int, what: str) -> int:
    if chunk is None:
        return max(1, min(MAX_CHUNK, math.ceil(length / MIN_CHUNKS)))
    size = as_int(chunk)
    if size is None or size < 1:
        raise ValueError(f"{what} chunk size must be a positive int, not {chunk!r}")
    return size


def _chunk_sizes(chunks: Chunks, rows: int, cols: int) -> Tuple[int, int]:
    if isinstance(chunks, tuple):
        if len(chunks) != 2:
            raise ValueError(f"chunks must be an int or a pair of ints, not {chunks!r}")
        return _chunk_size(chunks[0], rows, "row"), _chunk_size(chunks[1], cols, "column")
    return _chunk_size(chunks, rows, "row"), _chunk_size(chunks, cols, "column")


def _slices(length: int, size: int) -> List[slice]:
    return [slice(start, min(start + size, length)) for start in range(0, length, size)]


def _check_eagerly(index: Any, sets: Sequence[Any], measure: str, method: str) -> None:
    """Unknown terms, measures and methods fail here, before any graph runs:
    one cheap kernel call against an empty collection resolves every term."""
    if isinstance(index, Delayed) or _is_future(index):
        return
    for part in sets:
        # A PreparedSets was checked when prepared; this checks it belongs
        # to this index.
        index.set_similarity_matrix(part, [()], measure=measure, method=method, threads=1)


def _block(index: Any, rows: Sequence[Any], cols: Optional[Sequence[Any]], measure: str,
           method: str, threads: Optional[int]) -> NDArray[Any]:
    return np.asarray(index.set_similarity_matrix(rows, cols, measure=measure, method=method,
                                                  threads=threads))


def _transposed(block: NDArray[Any]) -> NDArray[Any]:
    return np.ascontiguousarray(block.T)


def set_similarity_matrix(index: Any, sets_a: Any, sets_b: Any = None, *,
                          measure: str = "resnik", method: str = "funsimavg",
                          chunks: Chunks = None, threads: Optional[int] = None) -> Any:
    """`index.set_similarity_matrix(sets_a, sets_b, ...)` as a lazy
    `dask.array` of float64, computed block by block.

    `sets_a`, `sets_b`: sequences of term collections, mappings whose
    order gives the rows (columns), or `PreparedSets` (sent to the workers
    as ids, resolved once). `sets_b=None` compares `sets_a` with
    itself and computes only the blocks on and above the diagonal.
    `chunks`: collections per block, an int or a (rows, columns) pair; by
    default each side is cut into a few chunks of at most 1,000.
    `threads`: kernel threads per block (``None``: every CPU the worker's
    process may use, as everywhere in the package). Where Dask already
    runs one block per core (a threaded scheduler, a cluster of one-thread
    workers), ``threads=1`` keeps the cores from being shared.
    """
    measure, method, _, _, threads = check_ranking(measure, method, threads=threads, index=index)
    _, values_a = named_collections(sets_a, "sets_a")
    values_b = None if sets_b is None else named_collections(sets_b, "sets_b")[1]
    _check_eagerly(index, [values_a] if values_b is None else [values_a, values_b],
                   measure, method)
    rows, cols = len(values_a), len(values_a if values_b is None else values_b)
    row_size, col_size = _chunk_sizes(chunks, rows, cols)
    if values_b is None:
        col_size = row_size  # diagonal blocks must be square
    shared = _graph_value(index, "index")
    row_slices, col_slices = _slices(rows, row_size), _slices(cols, col_size)
    row_keys = [_graph_value(values_a[part], "sets") for part in row_slices]
    col_keys = row_keys if values_b is None else \
        [_graph_value(values_b[part], "sets") for part in col_slices]
    compute = delayed(_block, pure=True)
    flip = delayed(_transposed, pure=True)
    blocks: Dict[Tuple[int, int], Any] = {}
    grid: List[List[Any]] = []
    for i, row_part in enumerate(row_slices):
        line = []
        for j, col_part in enumerate(col_slices):
            shape = (row_part.stop - row_part.start, col_part.stop - col_part.start)
            if values_b is None and i == j:
                block = compute(shared, row_keys[i], None, measure, method, threads)
            elif values_b is None and i > j:
                # The mirror of a block above the diagonal: the same scores.
                block = flip(blocks[j, i])
            else:
                block = compute(shared, row_keys[i], col_keys[j], measure, method, threads)
            blocks[i, j] = block
            line.append(da.from_delayed(block, shape, dtype=np.float64))
        grid.append(line)
    if not grid or not grid[0]:
        return da.zeros((rows, cols), dtype=np.float64)
    return da.block(grid)


def _matches_part(index: Any, query_names: List[Any], query_sets: List[Any],
                  targets: Tuple[List[Any], List[Any]], measure: str, method: str,
                  top: Optional[int], min_score: Optional[float], threads: Optional[int],
                  meta: Any, ic_source: Optional[str], names: Optional[Mapping[Any, Any]],
                  labels: bool, null: Any = None) -> Any:
    if null is None:
        return matches_frame(index, (query_names, query_sets), targets, measure, method, top,
                             min_score, threads, meta, ic_source=ic_source, names=names,
                             labels=labels)
    target_names, target_sets = targets
    named_targets = (target_sets if isinstance(target_sets, PreparedSets)
                     else dict(zip(target_names, target_sets)))
    frame = matches_with_p_values(index, query_names, query_sets, named_targets, measure,
                                  method, top, min_score, threads, null, ic_source=ic_source,
                                  names=names, labels=labels)
    return frame if len(frame) else meta


def top_matches(index: Any, queries: Any, targets: Any, *, measure: str = "resnik",
                method: str = "funsimavg", top: Optional[int] = None,
                min_score: Optional[float] = None, chunks: Optional[int] = None,
                threads: Optional[int] = None, labels: bool = False,
                names: Optional[Mapping[Any, Any]] = None, null: Any = None) -> Any:
    """Each query's best targets as a lazy Dask DataFrame, one partition per
    chunk of queries.

    `queries`, `targets`: mappings of named term collections (or sequences,
    named by position, or `PreparedSets`). Columns as `vantrel_index.frames.top_matches`:
    `subject_id` (the query), `object_id` (the target), `score`, `measure`,
    `method` and `ic_source`, with `subject_label` and `object_label` from
    the `names` mapping when `labels` is true; best first within each
    query, ties by target name. With a `null` distribution
    (:meth:`AncestorIndex.null_distribution` of these targets) the columns
    `p_value`, `q_value` and `p_method` follow, as `frames.top_matches(..., null=)`
    gives them; a query of another size than the distribution's fails when
    its partition is computed. The targets (and `names`, `null`) travel to
    each worker once, the queries once per chunk. `top`, `min_score` and
    `threads` as in :meth:`AncestorIndex.top_matches` (`threads` per block,
    as in :func:`set_similarity_matrix`).

    Examples
    --------
    >>> lazy = top_matches(index, patients, diseases, measure="lin", top=10, chunks=100)
    >>> lazy.compute()[["subject_id", "object_id", "score"]]  # doctest: +SKIP
    """
    measure, method, top, min_score, threads = check_ranking(measure, method, top, min_score,
                                                             threads, index)
    query_names, query_sets = named_collections(queries, "queries")
    target_names, target_sets = named_collections(targets, "targets")
    _check_eagerly(index, [query_sets, target_sets], measure, method)
    if names is not None and not isinstance(names, Mapping):
        raise TypeError(f"names must be a mapping of labels, not {type(names).__name__}")
    if null is not None:
        # Checked here, not first in a partition; the workers get the
        # targets as the distribution's index resolved them.
        target_sets = check_null(null, index, targets, measure, method)
    ic_source = index_ic_source(index)
    meta = _empty_matches(query_names, target_names, measure, method=method, ic_source=ic_source,
                         labels=bool(labels), p_values=null is not None)
    shared = _graph_value(index, "index")
    shared_null = None if null is None else _graph_value(null, "null")
    shared_names = None if names is None or not labels else _graph_value(names, "names")
    shared_targets = _graph_value((target_names, target_sets), "targets")
    size = _chunk_size(chunks, len(query_sets), "query")
    part = delayed(_matches_part, pure=True)
    parts = [part(shared, query_names[piece], query_sets[piece], shared_targets, measure,
                  method, top, min_score, threads, meta, ic_source, shared_names, bool(labels),
                  shared_null)
             for piece in _slices(len(query_sets), size)]
    if not parts:
        return dd.from_pandas(meta, npartitions=1)
    return dd.from_delayed(parts, meta=meta, verify_meta=False)
