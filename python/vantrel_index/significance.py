"""How surprising a set score is: the scores of random queries of the same
size against each target, empirical p-values and Benjamini-Hochberg q-values.

Random query `s` of a distribution is drawn by a counter-based generator
(Philox) keyed by ``(seed, s)``, so each draw depends on the seed and the
sample number only, never on how the work is split between threads; the
scores come from the index's matrix kernel, whose cells do not depend on the
thread count either. The same seed therefore gives the same bits everywhere.
"""
from __future__ import annotations

import hashlib
import math
from typing import Any, Iterable, List, Mapping, Optional, Sequence, Set, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _native
from ._arguments import (_is_mapping, as_int, check_measure, check_method, check_threads,
                         named_collections, str_collection, type_name)

__all__ = ["NullDistribution", "benjamini_hochberg", "check_null", "null_distribution",
           "query_size"]

# Random queries scored per call of the matrix kernel.
_BLOCK = 256
# Scores per numpy call when the result is first written and when it is
# sorted: a few milliseconds each, so that Ctrl-C is answered between them.
_CHUNK_SCORES = 1 << 18
_UINT64_END = 1 << 64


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
    index_fingerprint : int or None
        The ``fingerprint`` of the index the scores were taken on.
    ic_source : dict or None
        That index's ``ic_source``.
    targets_digest : str or None
        A digest of the targets' terms as that index resolved them.

    A distribution is used only with what it was taken on: :meth:`AncestorIndex.rank`,
    the frames and Dask refuse it with another index (other content or IC),
    measure, method, or targets (other names, order or terms). One without
    the three records above (built by hand, or pickled by an older version)
    loads, but is refused there too.

    Examples
    --------
    >>> null = index.null_distribution(diseases, 8, "resnik", "bma", samples=1000)
    >>> index.rank(patient, diseases, "resnik", "bma", top=3, null=null)  # doctest: +SKIP
    [('OMIM:1', 3.1, 0.001, 0.008), ...]
    """

    __slots__ = ("names", "query_size", "samples", "seed", "measure", "method", "pool_size",
                 "index_fingerprint", "ic_source", "targets_digest", "_sorted")

    def __init__(self, names: Sequence[Any], query_size: int, samples: int, seed: int,
                 measure: str, method: str, pool_size: int, sorted_scores: NDArray[np.float64],
                 index_fingerprint: Optional[int] = None,
                 ic_source: Optional[Mapping[str, Any]] = None,
                 targets_digest: Optional[str] = None):
        # Whatever comes in (a pickle included) is checked in one pass before
        # it is kept: the p-values' binary searches need ascending rows.
        names = tuple(names)
        query_size = _check_count(query_size, "query_size", 1)
        samples = _check_count(samples, "samples", 0)
        seed = _check_seed(seed)
        pool_size = _check_count(pool_size, "pool_size", query_size)
        measure, method = check_measure(measure), check_method(method)
        origin = (index_fingerprint, ic_source, targets_digest)
        if any(part is not None for part in origin):
            if any(part is None for part in origin):
                raise ValueError("index_fingerprint, ic_source and targets_digest are given "
                                 "together or not at all")
            index_fingerprint = _check_uint64(index_fingerprint, "index_fingerprint")
            if not isinstance(ic_source, Mapping):
                raise TypeError(f"ic_source must be a dict, not {type_name(ic_source)}")
            ic_source = dict(ic_source)
            if not isinstance(targets_digest, str):
                raise TypeError(f"targets_digest must be a str, not {type_name(targets_digest)}")
        sorted_scores = np.array(sorted_scores, dtype=np.float64, order="C")
        if sorted_scores.shape != (len(names), samples):
            raise ValueError(f"sorted_scores must have shape ({len(names)}, {samples}), "
                             f"not {sorted_scores.shape}")
        if np.isnan(sorted_scores).any():
            raise ValueError("sorted_scores must not hold NaN (a NaN score is kept as -inf)")
        if samples > 1 and (sorted_scores[:, 1:] < sorted_scores[:, :-1]).any():
            raise ValueError("each row of sorted_scores must be in ascending order")
        sorted_scores.flags.writeable = False
        for name, value in (("names", names), ("query_size", query_size),
                            ("samples", samples), ("seed", seed), ("measure", measure),
                            ("method", method), ("pool_size", pool_size),
                            ("index_fingerprint", index_fingerprint), ("ic_source", ic_source),
                            ("targets_digest", targets_digest),
                            ("_sorted", sorted_scores)):
            object.__setattr__(self, name, value)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a NullDistribution is immutable")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        # The arguments of the constructor, which checks them again on
        # loading; a pickle of an older version (without the last three)
        # still loads.
        return (NullDistribution, (self.names, self.query_size, self.samples, self.seed,
                                   self.measure, self.method, self.pool_size, self._sorted,
                                   self.index_fingerprint, self.ic_source, self.targets_digest))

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
    key = np.array([seed, sample], dtype=np.uint64)
    generator = np.random.Generator(np.random.Philox(key=key))
    return generator.choice(pool_size, size=query_size, replace=False)


def _roots(index: Any, terms: Sequence[str]) -> Set[str]:
    """The terms of `terms` without an ancestor but themselves."""
    return {term for term in terms if index.ancestors(term) <= {term}}


def _default_pool(index: Any) -> List[str]:
    """What a random query can hold: the terms that annotate the corpus
    directly when the IC comes from one, else every term with an IC but the
    root (every term without an ancestor but itself, and ``owl:Thing``)."""
    annotated = index._annotated_terms()
    if annotated is not None:
        return sorted(annotated)
    with_ic = [term for term in index.terms()
               if term != "owl:Thing" and not math.isnan(index.information_content(term))]
    roots = _roots(index, with_ic)
    return [term for term in with_ic if term not in roots]


def _check_count(value: Any, name: str, least: int) -> int:
    # The one int rule of every argument (numpy integers are ints, bools
    # are not).
    count = as_int(value)
    if count is None:
        raise TypeError(f"{name} must be an int, not {type_name(value)}")
    value = count
    if value < least:
        raise ValueError(f"{name} must be at least {least}, not {value!r}")
    return int(value)


def _check_uint64(value: Any, name: str) -> int:
    value = _check_count(value, name, 0)
    if value >= _UINT64_END:
        raise ValueError(f"{name} must be below 2**64, not {value!r}")
    return value


def _check_seed(seed: Any) -> int:
    """A seed keys the generator as one 64-bit word: 0 <= seed < 2**64."""
    return _check_uint64(seed, "seed")


def _id_lists(prepared: Any) -> Tuple[NDArray[np.uint64], NDArray[np.uint32]]:
    """The list ends and term ids of a PreparedSets, from its pickled state."""
    _, (_, _, ends, ids) = prepared.__reduce__()
    return np.frombuffer(ends, dtype=np.uint64), np.frombuffer(ids, dtype=np.uint32)


# The last PreparedSets digested and its digest: a patient after a patient
# is ranked against the same prepared targets, whose digest (milliseconds
# for OMIM) then is not taken again. The PreparedSets is held, so its id
# stays its own; it is immutable, so its digest does not change.
_last_digest: Tuple[Any, str] = (None, "")


def _targets_digest(prepared: Any) -> str:
    """A digest of the targets' terms (their ids in the index that prepared
    them, one list per target); with the index's fingerprint it names the
    targets' content."""
    global _last_digest
    held, digest_text = _last_digest
    if held is prepared:
        return digest_text
    digest_text = _digest_of(prepared)
    _last_digest = (prepared, digest_text)
    return digest_text


def _digest_of(prepared: Any) -> str:
    _, (_, _, ends, ids) = prepared.__reduce__()
    digest = hashlib.blake2b(digest_size=16)
    digest.update(len(ends).to_bytes(8, "little"))
    digest.update(np.frombuffer(ends, dtype=np.uint64).astype("<u8").tobytes())
    digest.update(np.frombuffer(ids, dtype=np.uint32).astype("<u4").tobytes())
    return digest.hexdigest()


def _check_terms(index: Any, terms: Sequence[str]) -> None:
    """KeyError holding the first term of `terms` the index does not know."""
    for term in terms:
        if term not in index:
            raise KeyError(term)


def query_size(index: Any, query: Any) -> int:
    """The size of a query as a null distribution counts it: its distinct
    terms, an alt_id counted as the term it stands for.

    Parameters
    ----------
    index : AncestorIndex
    query : collection of str

    Returns
    -------
    int

    Raises
    ------
    TypeError
        `query` is a str, or holds something else than str.
    KeyError
        A term the index does not know.

    Examples
    --------
    >>> query_size(index, ["HP:0000118", "HP:0000118"])  # doctest: +SKIP
    1
    """
    terms = str_collection(query, "query")
    _check_terms(index, terms)
    ends, _ = _id_lists(index.prepare([terms]))
    return int(ends[0])


def _pool(index: Any, terms: Optional[Iterable[str]]) -> List[str]:
    """The terms random queries are drawn from: `terms`, sorted, one str per
    term of the index (an alt_id stands for its term and joins it), or the
    default pool."""
    if terms is None:
        return _default_pool(index)
    given = sorted(set(str_collection(terms, "terms")))
    _check_terms(index, given)
    if not given:
        return given
    _, ids = _id_lists(index.prepare([[term] for term in given]))
    _, first = np.unique(ids, return_index=True)
    return [given[i] for i in sorted(first.tolist())]


def _sorted_scores(index: Any, prepared: Any, pool: List[str], query_size: int, seed: int,
                   samples: int, measure: str, method: str, threads: Optional[int]
                   ) -> NDArray[np.float64]:
    """Each target's scores against the random queries, ascending (NaN as
    -inf). Built and sorted in pieces of about _CHUNK_SCORES scores: the
    first write into a large array faults in all of its pages, and a sort of
    all rows takes seconds; in pieces, Ctrl-C stops either within
    milliseconds (the kernel answers it on its own)."""
    targets = len(prepared)
    scores = np.empty((targets, samples), dtype=np.float64)
    rows = max(1, _CHUNK_SCORES // max(samples, 1))
    for first in range(0, targets, rows):
        scores[first:first + rows].fill(0.0)
    pool_array = np.array(pool, dtype=object)
    for start in range(0, samples, _BLOCK):
        stop = min(samples, start + _BLOCK)
        queries = [pool_array[_draw(len(pool), query_size, seed, s)].tolist()
                   for s in range(start, stop)]
        block = index.set_similarity_matrix(queries, prepared, measure, method, threads=threads)
        scores[:, start:stop] = block.T
    for first in range(0, targets, rows):
        part = scores[first:first + rows]
        np.nan_to_num(part, copy=False, nan=-math.inf)
        part.sort(axis=1)
    return scores


def null_distribution(index: Any, targets: Any, query_size: int, measure: str = "resnik",
                      method: str = "funsimavg", samples: int = 10_000, seed: int = 0,
                      threads: Optional[int] = None,
                      terms: Optional[Iterable[str]] = None) -> NullDistribution:
    """The body of :meth:`AncestorIndex.null_distribution`."""
    measure, method = check_measure(measure, index=index), check_method(method)
    threads = check_threads(threads)
    query_size = _check_count(query_size, "query_size", 1)
    samples = _check_count(samples, "samples", 1)
    seed = _check_seed(seed)
    pool = _pool(index, terms)
    if query_size > len(pool):
        raise ValueError(f"query_size {query_size} is larger than the {len(pool)} terms "
                         "random queries are drawn from")
    prepared = _prepared_targets(index, targets)
    scores = _sorted_scores(index, prepared, pool, query_size, seed, samples, measure, method,
                            threads)
    return NullDistribution(prepared.names, query_size, samples, seed, measure, method,
                            len(pool), scores, index_fingerprint=index.fingerprint,
                            ic_source=index.ic_source, targets_digest=_targets_digest(prepared))


def _prepared_targets(index: Any, targets: Any) -> Any:
    """`targets` as a PreparedSets of `index`, named as named_collections
    names them."""
    if isinstance(targets, _native.PreparedSets):
        return targets
    _, sets = named_collections(targets, "targets")
    # A mapping (or a Series) names its collections itself; a sequence
    # is named by position, as prepare names it.
    return _native._prepare(index, targets if _is_mapping(targets) else sets, "targets")


def check_null(null: Any, index: Any, targets: Any, measure: str, method: str) -> Any:
    """Raises unless `null` was taken on this index (its content and IC)
    against these targets (the same names in the same order, the same
    terms) with this measure and method; returns the targets prepared.

    Parameters
    ----------
    null : NullDistribution
    index : AncestorIndex
    targets : mapping, sequence or PreparedSets
    measure, method : str

    Returns
    -------
    PreparedSets
        `targets`, resolved by `index`.

    Raises
    ------
    TypeError
        `null` is no NullDistribution.
    ValueError
        Anything `null` was taken on differs, or `null` does not record it.

    Examples
    --------
    >>> prepared = check_null(null, index, diseases, "resnik", "bma")  # doctest: +SKIP
    """
    if not isinstance(null, NullDistribution):
        raise TypeError(f"null must be a NullDistribution, not {type_name(null)}")
    measure, method = check_measure(measure), check_method(method)
    if null.index_fingerprint is None:
        raise ValueError("the null distribution does not record the index, IC and targets it "
                         "was taken on (made by hand, or pickled by an older version); take "
                         "it again with index.null_distribution")
    if (measure, method) != (null.measure, null.method):
        raise ValueError(f"the null distribution was taken with measure {null.measure!r} and "
                         f"method {null.method!r}, not {measure!r} and {method!r}")
    if null.ic_source != index.ic_source:
        raise ValueError(f"the null distribution was taken on an index with IC source "
                         f"{null.ic_source!r}, not this index's {index.ic_source!r}")
    if null.index_fingerprint != index.fingerprint:
        raise ValueError("the null distribution was taken on an index of other content (other "
                         "terms, ancestors or information content): take it on this index")
    prepared = _prepared_targets(index, targets)
    if list(prepared.names) != list(null.names):
        raise ValueError("targets must be the targets of the null distribution, in its order")
    if _targets_digest(prepared) != null.targets_digest:
        raise ValueError("the targets hold other terms than the targets the null distribution "
                         "was taken against")
    return prepared


def ranked_with_p_values(index: Any, query: Any, targets: Any, null: NullDistribution,
                         measure: str, method: str, top: Optional[int],
                         min_score: Optional[float], threads: Optional[int], *,
                         excluded: Any = None, drop_conflicting: bool = False
                         ) -> List[Tuple[Any, ...]]:
    """`index.rank` with each target's p- and q-value, both computed over
    every target before `top` and `min_score` cut the list; with `excluded`
    each row ends with its conflicts."""
    prepared = check_null(null, index, targets, measure, method)
    ranked = ranked_positions(index, query, prepared, null, measure, method, top, min_score,
                              threads, excluded=excluded, drop_conflicting=drop_conflicting)
    names = prepared.names
    if excluded is None:
        return [(names[t], score, p, q) for t, score, p, q, _ in ranked]
    return [(names[t], score, p, q, conflicts) for t, score, p, q, conflicts in ranked]


def ranked_positions(index: Any, query: Any, prepared: Any, null: NullDistribution,
                     measure: str, method: str, top: Optional[int],
                     min_score: Optional[float], threads: Optional[int], *,
                     excluded: Any = None, drop_conflicting: bool = False
                     ) -> List[Tuple[int, float, float, float, int]]:
    """The body of :func:`ranked_with_p_values` against targets `null` was
    checked against (:func:`check_null`'s PreparedSets): ``(target
    position, score, p_value, q_value, conflicts)`` in ranking order."""
    if isinstance(query, (str, bytes)):
        raise TypeError("query must be a collection of str, not a single str")
    query = list(query)
    size = query_size(index, query)
    if size == 0:
        raise ValueError("the query holds no term: an empty query has no score")
    if size != null.query_size:
        raise ValueError(f"the query has {size} distinct terms; the null distribution was "
                         f"taken for queries of {null.query_size}")
    if excluded is not None and _is_mapping(excluded):
        raise TypeError("excluded of one query must be a collection of terms, not a mapping")
    # The scores in target order, then rank's own rule (the core's) over
    # the kept targets only.
    observed = index.set_similarity_matrix([query], prepared, measure, method,
                                           threads=threads)[0]
    p = null.p_values(observed)
    q = benjamini_hochberg(p)
    from ._significant_matches import conflicts_of
    conflicts, dropped = conflicts_of(index, prepared, excluded, drop_conflicting)
    kept = _native._ranked_positions(observed, null.names, top, min_score, dropped)
    return [(t, float(observed[t]), float(p[t]), float(q[t]), int(conflicts[t])) for t in kept]
