"""Groups of alike term sets: hierarchical clustering of a set-by-set
similarity matrix.

Needs scipy (the package's ``plot`` extra). :func:`vantrel_index.plot.clustermap`
marks the same clusters, ordered by the same tree.
"""
from __future__ import annotations

import importlib
import math
from typing import Any, Dict, List, Optional, Tuple

import numpy as np

from ._arguments import as_int, type_name

__all__ = ["LINKAGES", "cluster", "similarity_linkage"]

# The linkages that need no Euclidean coordinates: the distances here are
# derived from scores, not points, so "ward", "centroid" and "median" would
# give trees without meaning.
LINKAGES: Tuple[str, ...] = ("average", "complete", "single", "weighted")


def _hierarchy() -> Any:
    try:
        return importlib.import_module("scipy.cluster.hierarchy")
    except ImportError:
        raise ImportError("clustering needs scipy: pip install scipy "
                          "(or the package's 'plot' extra)") from None


def _square(frame_or_matrix: Any) -> Tuple[Any, Optional[List[Any]]]:
    """(float matrix, names or None) of a square similarity frame or matrix."""
    names: Optional[List[Any]] = None
    if hasattr(frame_or_matrix, "columns") and hasattr(frame_or_matrix, "index"):
        rows, columns = list(frame_or_matrix.index), list(frame_or_matrix.columns)
        if rows != columns:
            raise ValueError("the frame's rows and columns must name the same sets in the "
                             "same order, as similarity_frame(index, sets) gives them; "
                             f"{len(rows)} rows and {len(columns)} columns differ")
        names = rows
        values = frame_or_matrix.to_numpy()
    elif hasattr(frame_or_matrix, "compute") and hasattr(frame_or_matrix, "shape"):
        values = frame_or_matrix.compute()  # a Dask array from dask.set_similarity_matrix
    elif isinstance(frame_or_matrix, np.ndarray):
        values = frame_or_matrix
    else:
        raise TypeError("frame_or_matrix must be a DataFrame (similarity_frame) or a square "
                        "numpy array (set_similarity_matrix), not "
                        f"{type_name(frame_or_matrix)}")
    try:
        values = np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError("the similarity matrix must hold numbers") from None
    if values.ndim != 2 or values.shape[0] != values.shape[1]:
        raise ValueError("the similarity matrix must be square (every set against every set), "
                         f"not shape {values.shape}")
    if values.shape[0] == 0:
        raise ValueError("the similarity matrix has no sets")
    return values, names


def _distances(values: Any) -> Any:
    """The condensed distances 1 - s / m of a square similarity matrix."""
    finite = values[np.isfinite(values)]
    if finite.size and float(finite.min()) < 0.0:
        raise ValueError(f"similarities must be at least 0.0, not {float(finite.min())} "
                         "(a distance measure cannot be clustered as a similarity)")
    # Without a positive score every pair is as far apart as can be.
    largest = float(finite.max()) if finite.size and float(finite.max()) > 0.0 else math.inf
    # funsimmax and hand-made matrices need not be symmetric: each pair is
    # judged by the mean of its two directions.
    symmetric = 0.5 * (values + values.T)
    distance = 1.0 - np.nan_to_num(symmetric, nan=0.0) / largest
    distance = np.clip(distance, 0.0, 1.0)
    np.fill_diagonal(distance, 0.0)
    hierarchy_distance = importlib.import_module("scipy.spatial.distance")
    return hierarchy_distance.squareform(distance, checks=False)


def similarity_linkage(values: Any, linkage: str = "average") -> Any:
    """The scipy linkage of a square similarity matrix, on the distances
    ``1 - s / m`` (see :func:`cluster`); None for a single set.

    Parameters
    ----------
    values : numpy.ndarray
        A square float matrix of similarities.
    linkage : str
        One of :data:`LINKAGES`.

    Returns
    -------
    numpy.ndarray or None
        scipy's ``(n - 1, 4)`` linkage matrix.

    Raises
    ------
    ValueError
        An unknown linkage, or a matrix with a negative score.

    Examples
    --------
    >>> similarity_linkage(np.array([[1.0, 0.9], [0.9, 1.0]])).shape
    (1, 4)
    """
    if not isinstance(linkage, str) or linkage not in LINKAGES:
        raise ValueError(f"linkage must be one of {', '.join(LINKAGES)}, not {linkage!r}")
    hierarchy = _hierarchy()
    condensed = _distances(values)
    if values.shape[0] < 2:
        return None
    return hierarchy.linkage(condensed, method=linkage)


def _check_cut(threshold: Any, n_clusters: Any, sets: int) -> None:
    if (threshold is None) == (n_clusters is None):
        raise ValueError("give exactly one of threshold and n_clusters")
    if n_clusters is not None:
        count = as_int(n_clusters)
        if count is None:
            raise TypeError(f"n_clusters must be an int, not {type_name(n_clusters)}")
        if not 1 <= count <= sets:
            raise ValueError(f"n_clusters must be between 1 and the {sets} sets, not {count}")
        return
    if isinstance(threshold, bool) or not isinstance(threshold, (int, float, np.floating)):
        raise TypeError(f"threshold must be a float, not {type_name(threshold)}")
    if not 0.0 <= float(threshold) <= 1.0:
        raise ValueError(f"threshold is a distance 1 - s / m between 0.0 and 1.0, not "
                         f"{threshold!r}")


def cluster(frame_or_matrix: Any, threshold: Optional[float] = None,
            n_clusters: Optional[int] = None, linkage: str = "average") -> Any:
    """Each set's cluster, by hierarchical clustering of their similarities.

    The distance between sets i and j is ``1 - s / m``: s the mean of the
    scores ``S[i, j]`` and ``S[j, i]`` (a NaN counted as 0.0), m the largest
    finite score of the matrix (the diagonal included; without a positive
    score every distance is 1.0). Distances therefore
    run from 0.0 (as alike as the most alike pair) to 1.0 (nothing in
    common), for measures with no upper bound (Resnik, in bits) as for
    those bounded by 1, and `threshold` reads as a fraction of the best
    score. The tree is scipy's (:func:`scipy.cluster.hierarchy.linkage`),
    cut by :func:`scipy.cluster.hierarchy.fcluster`.

    Parameters
    ----------
    frame_or_matrix : pandas.DataFrame or numpy.ndarray
        Every set against every set: ``frames.similarity_frame(index, sets)``
        (rows and columns the same names), or the square array of
        ``index.set_similarity_matrix(sets)`` or of
        ``dask.set_similarity_matrix(index, sets)`` (computed here).
    threshold : float, optional
        Cut the tree at this distance (0.0 to 1.0): sets joined below it
        share a cluster. With average linkage, 0.5 keeps together sets
        whose mean score is above half the best.
    n_clusters : int, optional
        Cut the tree into at most this many clusters (fewer when merges
        tie). Exactly one of `threshold` and `n_clusters` is given.
    linkage : str
        ``"average"`` (UPGMA, the default), ``"complete"``, ``"single"`` or
        ``"weighted"``.

    Returns
    -------
    pandas.Series or numpy.ndarray
        For a DataFrame, a Series of ints indexed by the set names; for an
        array, an int array in row order. Clusters are numbered from 0 in
        the order their first set appears, so the numbers depend only on
        the data.

    Raises
    ------
    ImportError
        Without scipy.
    TypeError
        Something that is neither a DataFrame nor an array, or an
        `n_clusters` that is not an int.
    ValueError
        Both or neither of `threshold` and `n_clusters`; a threshold
        outside 0.0 to 1.0; `n_clusters` outside 1 to the number of sets;
        an unknown linkage; a frame whose rows and columns differ; a matrix
        that is not square, is empty, or has a negative score.

    Examples
    --------
    >>> frame = frames.similarity_frame(index, diseases, measure="lin")  # doctest: +SKIP
    >>> vantrel_index.cluster(frame, n_clusters=4)                       # doctest: +SKIP
    """
    values, names = _square(frame_or_matrix)
    _check_cut(threshold, n_clusters, values.shape[0])
    tree = similarity_linkage(values, linkage)
    if tree is None:
        labels = np.zeros(1, dtype=np.int64)
    else:
        hierarchy = _hierarchy()
        if n_clusters is not None:
            raw = hierarchy.fcluster(tree, t=as_int(n_clusters), criterion="maxclust")
        else:
            assert threshold is not None  # _check_cut: exactly one is given
            raw = hierarchy.fcluster(tree, t=float(threshold), criterion="distance")
        labels = _numbered_by_first_set(raw)
    if names is None:
        return labels
    pandas = importlib.import_module("pandas")
    return pandas.Series(labels, index=names, name="cluster")


def _numbered_by_first_set(raw: Any) -> Any:
    """scipy's cluster labels renumbered 0, 1, ... in order of first set."""
    numbers: Dict[int, int] = {}
    return np.array([numbers.setdefault(int(label), len(numbers)) for label in raw],
                    dtype=np.int64)
