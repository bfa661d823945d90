"""How surprising a set score is: the scores of random queries of the same
size against each target, empirical p-values and Benjamini-Hochberg q-values.

Random query `s` of a distribution is drawn by a counter-based generator
(Philox) keyed by ``(seed, s)``, so each draw depends on the seed and the
sample number only, never on how the work is split between threads; the
scores come from the index's matrix kernel, whose cells do not depend on the
thread count either. The same seed therefore gives the same bits everywhere.
"""
from __future__ import annotations

import math
from typing import Any, Iterable, List, Optional, Sequence, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _native
from ._arguments import check_measure, check_method, check_threads, named_collections

__all__ = ["NullDistribution", "benjamini_hochberg", "check_null", "null_distribution"]

# Random queries scored per call of the matrix kernel.
_BLOCK = 256


class NullDistribution:
    """The scores of random queries against each target, sorted per target.

    Immutable and picklable. Made by :meth:`AncestorIndex.null_distribution`;
    passed as ``null=`` to :meth:`AncestorIndex.rank` and
    :func:`vantrel_index.frames.top_matches`.

    Attributes
    ----------
    names : tuple
        The targets' names, in the order given.
    query_size, samples, seed : int
    measure, method : str
        The own names of the measure and method the scores were taken with.
    pool_size : int
        How many terms the random queries were drawn from.

    Examples
    --------
    >>> null = index.null_distribution(diseases, 8, "resnik", "bma", samples=1000)
    >>> index.rank(patient, diseases, "resnik", "bma", top=3, null=null)  # doctest: +SKIP
    [('OMIM:1', 3.1, 0.001, 0.008), ...]
    """

    __slots__ = ("names", "query_size", "samples", "seed", "measure", "method", "pool_size",
                 "_sorted")

    def __init__(self, names: Sequence[Any], query_size: int, samples: int, seed: int,
                 measure: str, method: str, pool_size: int, sorted_scores: NDArray[np.float64]):
        names = tuple(names)
        sorted_scores = np.array(sorted_scores, dtype=np.float64, order="C")
        if sorted_scores.shape != (len(names), samples):
            raise ValueError(f"sorted_scores must have shape ({len(names)}, {samples}), "
                             f"not {sorted_scores.shape}")
        sorted_scores.flags.writeable = False
        for name, value in (("names", tuple(names)), ("query_size", query_size),
                            ("samples", samples), ("seed", seed), ("measure", measure),
                            ("method", method), ("pool_size", pool_size),
                            ("_sorted", sorted_scores)):
            object.__setattr__(self, name, value)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a NullDistribution is immutable")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (NullDistribution, (self.names, self.query_size, self.samples, self.seed,
                                   self.measure, self.method, self.pool_size, self._sorted))

    def __repr__(self) -> str:
        return (f"NullDistribution({len(self.names)} targets, query_size={self.query_size}, "
                f"samples={self.samples}, measure={self.measure!r}, method={self.method!r})")

    def scores(self, target: int) -> NDArray[np.float64]:
        """The random scores of the target at position `target`, ascending
        (a NaN score is kept as -inf: it is never at or above a score).

        Parameters
        ----------
        target : int
            The target's position in `names`.

        Returns
        -------
        numpy.ndarray
            Read-only float64 array of length `samples`.

        Examples
        --------
        >>> null.scores(0)[-1]  # the best random score against the first target  # doctest: +SKIP
        4.2
        """
        return self._sorted[target]

    def p_values(self, observed: Sequence[float]) -> NDArray[np.float64]:
        """Empirical p-values (k + 1) / (samples + 1), k the random scores
        at or above the observed score of each target (NaN stays NaN).

        Parameters
        ----------
        observed : sequence of float
            One score per target, in the order of `names`.

        Returns
        -------
        numpy.ndarray of float64

        Raises
        ------
        ValueError
            `observed` does not hold one score per target.

        Examples
        --------
        >>> null.p_values([10.0] * len(null.names))[0]  # doctest: +SKIP
        9.999e-05
        """
        values = np.ascontiguousarray(observed, dtype=np.float64)
        if values.shape != (len(self.names),):
            raise ValueError(f"observed must hold one score per target ({len(self.names)}), "
                             f"not shape {values.shape}")
        return _native._p_values(self._sorted, values)[0]


def benjamini_hochberg(p_values: Sequence[float]) -> NDArray[np.float64]:
    """Benjamini-Hochberg q-values: q_(i) = min over j >= i of p_(j) m / j,
    capped at 1, over the p-values in ascending order; m counts the p-values
    that are not NaN, and a NaN p-value gives a NaN q-value.

    Parameters
    ----------
    p_values : sequence of float

    Returns
    -------
    numpy.ndarray of float64
        The q-values, in the order of `p_values`.

    Examples
    --------
    >>> benjamini_hochberg([0.01, 0.04, 0.03]).tolist()
    [0.03, 0.04, 0.04]
    """
    p = np.ascontiguousarray(p_values, dtype=np.float64)
    if p.ndim != 1:
        raise ValueError(f"p_values must be one-dimensional, not of shape {p.shape}")
    return _native._benjamini_hochberg(p)[0]


def _draw(pool_size: int, query_size: int, seed: int, sample: int) -> NDArray[np.int64]:
    """Query `sample`: `query_size` distinct positions among `pool_size`,
    from a Philox generator keyed by (seed, sample)."""
    key = np.array([seed & (2**64 - 1), sample], dtype=np.uint64)
    generator = np.random.Generator(np.random.Philox(key=key))
    return generator.choice(pool_size, size=query_size, replace=False)


def _default_pool(index: Any) -> List[str]:
    """What a random query can hold: the terms that annotate the corpus
    directly when the IC comes from one, else every term with an IC but the
    root."""
    annotated = index._annotated_terms()
    if annotated is not None:
        return sorted(annotated)
    return [term for term in index.terms()
            if term != "owl:Thing" and not math.isnan(index.information_content(term))]


def _check_count(value: Any, name: str, least: int) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if value < least:
        raise ValueError(f"{name} must be at least {least}, not {value!r}")
    return int(value)


def null_distribution(index: Any, targets: Any, query_size: int, measure: str = "resnik",
                      method: str = "funsimavg", samples: int = 10_000, seed: int = 0,
                      threads: Optional[int] = None,
                      terms: Optional[Iterable[str]] = None) -> NullDistribution:
    """The body of :meth:`AncestorIndex.null_distribution`."""
    measure, method = check_measure(measure, index=index), check_method(method)
    threads = check_threads(threads)
    query_size = _check_count(query_size, "query_size", 1)
    samples = _check_count(samples, "samples", 1)
    seed = _check_count(seed, "seed", 0)
    pool = sorted(set(terms)) if terms is not None else _default_pool(index)
    if query_size > len(pool):
        raise ValueError(f"query_size {query_size} is larger than the {len(pool)} terms "
                         "random queries are drawn from")
    names: Sequence[Any]
    if isinstance(targets, _native.PreparedSets):
        names, prepared = list(targets.names), targets
    else:
        names, sets = named_collections(targets, "targets")
        prepared = index.prepare(sets)
    scores = np.empty((len(names), samples), dtype=np.float64)
    pool_array = np.array(pool, dtype=object)
    for start in range(0, samples, _BLOCK):
        stop = min(samples, start + _BLOCK)
        queries = [pool_array[_draw(len(pool), query_size, seed, s)].tolist()
                   for s in range(start, stop)]
        block = index.set_similarity_matrix(queries, prepared, measure, method, threads=threads)
        scores[:, start:stop] = block.T
    np.nan_to_num(scores, copy=False, nan=-math.inf)
    scores.sort(axis=1)
    return NullDistribution(names, query_size, samples, seed, measure, method, len(pool),
                            scores)


def check_null(null: Any, target_names: Sequence[Any], measure: str, method: str) -> None:
    """Raises unless `null` was taken against these targets (in this order)
    with this measure and method."""
    if not isinstance(null, NullDistribution):
        raise TypeError(f"null must be a NullDistribution, not {type(null).__name__}")
    measure, method = check_measure(measure), check_method(method)
    if (measure, method) != (null.measure, null.method):
        raise ValueError(f"the null distribution was taken with measure {null.measure!r} and "
                         f"method {null.method!r}, not {measure!r} and {method!r}")
    if list(target_names) != list(null.names):
        raise ValueError("targets must be the targets of the null distribution, in its order")


def ranked_with_p_values(index: Any, query: Any, targets: Any, null: NullDistribution,
                         measure: str, method: str, top: Optional[int],
                         min_score: Optional[float], threads: Optional[int]
                         ) -> List[Tuple[Any, float, float, float]]:
    """`index.rank` with each target's p- and q-value, both computed over
    every target before `top` and `min_score` cut the list."""
    names = (list(targets.names) if isinstance(targets, _native.PreparedSets)
             else named_collections(targets, "targets")[0])
    check_null(null, names, measure, method)
    if isinstance(query, (str, bytes)):
        raise TypeError("query must be a collection of str, not a single str")
    query = list(query)
    size = len(set(query))
    if size != null.query_size:
        raise ValueError(f"the query has {size} distinct terms; the null distribution was "
                         f"taken for queries of {null.query_size}")
    # The scores in target order, then rank's own rule (the core's) over
    # the kept targets only.
    observed = index.set_similarity_matrix([query], targets, measure, method,
                                           threads=threads)[0]
    p = null.p_values(observed)
    q = benjamini_hochberg(p)
    kept = _native._ranked_positions(observed, names, top, min_score)
    return [(names[t], float(observed[t]), float(p[t]), float(q[t])) for t in kept]
