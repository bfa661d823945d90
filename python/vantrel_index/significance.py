"""How surprising a set score is: the scores of random queries of the same
size against each target, kept compactly with a fitted tail, p-values that
reach below 1 / samples, and Benjamini-Hochberg q-values.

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

__all__ = ["NullDistribution", "P_METHODS", "benjamini_hochberg", "check_null", "null_distribution",
           "query_size"]

_UINT64_END = 1 << 64


# The p_method of each code the native lookup returns.
P_METHODS = ("none", "empirical", "empirical_bound", "pareto_tail")
# The four fields of a stored tail: threshold, shape, scale, exceedances.
_TAIL_FIELDS = 4
# Random scores held at once while a null is built: a block of targets
# against every random query (128 MB of float64).
_BLOCK_SCORES = 1 << 24


class NullDistribution:
    """The scores of random queries against each target, kept compactly:
    per target the order statistics p-values need and a fitted tail.

    Immutable and picklable. Made by :meth:`AncestorIndex.null_distribution`;
    passed as ``null=`` to :meth:`AncestorIndex.rank` and
    :func:`vantrel_index.frames.top_matches`.

    What is kept: of each target's ``samples`` random scores, as float32, the
    top ``max(300, samples // 20)`` one by one and about 256 evenly spaced
    order statistics below them (`ranks` says which), plus a generalized
    Pareto fit of the top scores (`p_values` says how each is used). For
    10,000 samples that is 750 floats and 4 doubles a target: 25 MB for
    8,359 targets (a full table of float64 scores would be 670 MB).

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
    ranks : numpy.ndarray
        uint32, the descending rank (1: the largest random score) of each
        kept score of a target, the same for every target.
    nbytes : int
        The bytes the kept scores and tails take.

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
                 "index_fingerprint", "ic_source", "targets_digest", "ranks", "_kept",
                 "_tails")

    def __init__(self, names: Sequence[Any], query_size: int, samples: int, seed: int,
                 measure: str, method: str, pool_size: int, sorted_scores: NDArray[np.float64],
                 index_fingerprint: Optional[int] = None,
                 ic_source: Optional[Mapping[str, Any]] = None,
                 targets_digest: Optional[str] = None):
        # Every random score of every target, ascending per target (the form
        # of older pickles, and of a null made by hand); kept compactly.
        names = tuple(names)
        samples = _check_count(samples, "samples", 0)
        sorted_scores = np.array(sorted_scores, dtype=np.float64, order="C")
        if sorted_scores.shape != (len(names), samples):
            raise ValueError(f"sorted_scores must have shape ({len(names)}, {samples}), "
                             f"not {sorted_scores.shape}")
        if np.isnan(sorted_scores).any():
            raise ValueError("sorted_scores must not hold NaN (a NaN score is kept as -inf)")
        if samples > 1 and (sorted_scores[:, 1:] < sorted_scores[:, :-1]).any():
            raise ValueError("each row of sorted_scores must be in ascending order")
        kept, tails = _summarize(np.ascontiguousarray(sorted_scores.T), len(names), samples, 1)
        self._keep(names, query_size, samples, seed, measure, method, pool_size, kept, tails,
                   index_fingerprint, ic_source, targets_digest)

    def _keep(self, names: Tuple[Any, ...], query_size: Any, samples: int, seed: Any,
              measure: Any, method: Any, pool_size: Any, kept: Any, tails: Any,
              index_fingerprint: Any, ic_source: Any, targets_digest: Any) -> None:
        # Whatever comes in (a pickle included) is checked in one pass before
        # it is kept: the lookups need ascending rows and tails a fit could
        # have made.
        query_size = _check_count(query_size, "query_size", 1)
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
        ranks = _ranks(samples)
        kept, tails = _check_summary(kept, tails, len(names), len(ranks), samples)
        for name, value in (("names", names), ("query_size", query_size),
                            ("samples", samples), ("seed", seed), ("measure", measure),
                            ("method", method), ("pool_size", pool_size),
                            ("index_fingerprint", index_fingerprint), ("ic_source", ic_source),
                            ("targets_digest", targets_digest), ("ranks", ranks),
                            ("_kept", kept), ("_tails", tails)):
            object.__setattr__(self, name, value)

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a NullDistribution is immutable")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        # The kept scores and tails, checked again on loading; a pickle of
        # an older version (every score, through the constructor) still
        # loads.
        return (_restore_null, (_STATE_VERSION, self.names, self.query_size, self.samples,
                                self.seed, self.measure, self.method, self.pool_size,
                                self._kept, self._tails, self.index_fingerprint,
                                self.ic_source, self.targets_digest))

    def __repr__(self) -> str:
        return (f"NullDistribution({len(self.names)} targets, query_size={self.query_size}, "
                f"samples={self.samples}, measure={self.measure!r}, method={self.method!r})")

    @property
    def nbytes(self) -> int:
        return int(self._kept.nbytes + self._tails.nbytes)

    def scores(self, target: int) -> NDArray[np.float32]:
        """The kept random scores of the target at position `target`,
        ascending: the one of descending rank ``ranks[c]`` at position c (a
        NaN score is kept as -inf: it is never at or above a score).

        Parameters
        ----------
        target : int
            The target's position in `names`.

        Returns
        -------
        numpy.ndarray
            Read-only float32 array of length ``len(ranks)`` (every score,
            when `samples` is at most 300).

        Examples
        --------
        >>> null.scores(0)[-1]  # the best random score against the first target  # doctest: +SKIP
        4.2
        """
        return self._kept[target]

    def p_values(self, observed: Sequence[float]) -> NDArray[np.float64]:
        """The p-value of the observed score of each target (NaN stays NaN);
        :meth:`p_values_with_methods` tells how each was found.

        With k the random scores at or above the observed score x (compared
        as float32, which can only count a score as reached, never the
        reverse):

        - ``empirical``: (k + 1) / (samples + 1), where k is known exactly
          (x above the bulk: within the kept top scores) and k >= 10, or
          the target's tail has no accepted fit. Resolution 1 / (samples + 1).
        - ``pareto_tail`` (k < 10 and the tail fitted): (n_exc / samples) *
          S(x - t), S the survival of the generalized Pareto distribution
          fitted to the n_exc top scores over the threshold t (Zhang and
          Stephens' estimator; n_exc tried from 250 down to 50 in tens, the
          threshold midway between the last exceedance and the score below
          it, the first fit that an Anderson-Darling test accepts at 5%; after
          Knijnenburg et al. 2009), its shape floored at -0.05 (the scale
          then the mean excess times 1.05): the end of a bounded fit is its
          least certain part, and random scores land beyond it. Never above 11 / (samples + 1), so a
          higher score never gets a larger p, and never below
          1e-3 / (samples + 1) (1e-7 for 10,000 samples; a score beyond the
          end of a bounded fitted tail gets that floor). From 10,000
          samples it reaches 1e-6 and below; at 1e-5 it is off by a factor
          of a few either way (the fitted shape's error: on HPO with Resnik
          and FunSimAvg, 8 of 17 diseases within a factor of 2 of
          1,000,000 brute-force samples, 13 within 4,
          benchmarks/bench_null_tail.py).
        - ``empirical_bound`` (x within the bulk, between two kept order
          statistics): k is known within the stride between them, and p is
          its largest value (k_max + 1) / (samples + 1), at most stride /
          (samples + 1) (0.004 for 10,000 samples) above the exact empirical
          p-value, and at least samples / 20 / (samples + 1).

        Cost: a binary search over a target's ~750 kept scores, a few
        microseconds for every target; the fits were made once, when the
        distribution was.

        Parameters
        ----------
        observed : sequence of float
            One score per target, in the order of `names`.

        Returns
        -------
        numpy.ndarray of float64
            Each in (0, 1], or NaN.

        Raises
        ------
        ValueError
            `observed` does not hold one score per target.

        Examples
        --------
        >>> null.p_values([10.0] * len(null.names))[0]  # doctest: +SKIP
        9.999e-05
        """
        return self.p_values_with_methods(observed)[0]

    def p_values_with_methods(self, observed: Sequence[float]
                              ) -> Tuple[NDArray[np.float64], NDArray[np.str_]]:
        """The p-values of :meth:`p_values` and how each was found.

        Parameters
        ----------
        observed : sequence of float
            One score per target, in the order of `names`.

        Returns
        -------
        p : numpy.ndarray of float64
        p_method : numpy.ndarray of str
            Per target ``"empirical"``, ``"pareto_tail"``,
            ``"empirical_bound"`` (see :meth:`p_values`), or ``"none"`` where
            the observed score is NaN.

        Raises
        ------
        ValueError
            `observed` does not hold one score per target.

        Examples
        --------
        >>> p, how = null.p_values_with_methods(observed)  # doctest: +SKIP
        >>> how[0]  # doctest: +SKIP
        'pareto_tail'
        """
        values = np.ascontiguousarray(observed, dtype=np.float64)
        if values.shape != (len(self.names),):
            raise ValueError(f"observed must hold one score per target ({len(self.names)}), "
                             f"not shape {values.shape}")
        p, codes = _native._null_p_values(self._kept, self._tails, self.samples, values)
        return p[0], np.array(P_METHODS)[np.frombuffer(codes, dtype=np.uint8)]


# The layout of a pickled NullDistribution's state.
_STATE_VERSION = 2


def _restore_null(version: Any, names: Any, query_size: Any, samples: Any, seed: Any,
                  measure: Any, method: Any, pool_size: Any, kept: Any, tails: Any,
                  index_fingerprint: Any, ic_source: Any, targets_digest: Any
                  ) -> NullDistribution:
    """A NullDistribution from its pickled state, checked as it is kept."""
    if version != _STATE_VERSION:
        raise ValueError(f"a NullDistribution of state version {version!r} cannot be read "
                         f"(this version reads {_STATE_VERSION})")
    if not isinstance(names, tuple):
        raise TypeError(f"names must be a tuple, not {type_name(names)}")
    null = NullDistribution.__new__(NullDistribution)
    null._keep(names, query_size, _check_count(samples, "samples", 0), seed, measure, method,
               pool_size, kept, tails, index_fingerprint, ic_source, targets_digest)
    return null


def _ranks(samples: int) -> NDArray[np.uint32]:
    ranks = np.frombuffer(_native._null_ranks(samples), dtype=np.uint32)
    return ranks


def _summarize(scores: NDArray[np.float64], targets: int, samples: int,
               threads: Optional[int]) -> Tuple[NDArray[np.float32], NDArray[np.float64]]:
    """The kept scores and tails of a samples x targets block of scores."""
    kept, tails = _native._summarize_null(scores, threads)
    return (np.frombuffer(kept, dtype=np.float32).reshape(targets, len(_ranks(samples))),
            np.frombuffer(tails, dtype=np.float64).reshape(targets, _TAIL_FIELDS))


def _check_summary(kept: Any, tails: Any, targets: int, columns: int, samples: int
                   ) -> Tuple[NDArray[np.float32], NDArray[np.float64]]:
    """`kept` and `tails` as read-only arrays, or ValueError or TypeError
    naming what is wrong: kept scores of shape (targets, columns), no NaN,
    ascending per target; tails of shape (targets, 4), each without a fit
    (exceedances 0) or a fit this version could have made."""
    for value, name, dtype in ((kept, "kept scores", np.float32), (tails, "tails", np.float64)):
        if not isinstance(value, np.ndarray) or value.dtype != dtype:
            raise TypeError(f"{name} must be a numpy array of {np.dtype(dtype).name}, "
                            f"not {type_name(value)}")
    if kept.shape != (targets, columns):
        raise ValueError(f"kept scores must have shape ({targets}, {columns}), not {kept.shape}")
    if tails.shape != (targets, _TAIL_FIELDS):
        raise ValueError(f"tails must have shape ({targets}, {_TAIL_FIELDS}), not {tails.shape}")
    if np.isnan(kept).any():
        raise ValueError("kept scores must not hold NaN (a NaN score is kept as -inf)")
    if columns > 1 and (kept[:, 1:] < kept[:, :-1]).any():
        raise ValueError("each target's kept scores must be in ascending order")
    threshold, shape, scale, exceedances = tails.T
    fitted = exceedances != 0
    # The lookup itself ignores a tail beyond the kept top scores.
    most = min(250, columns - 1)
    fields_ok = (np.isfinite(threshold) & np.isfinite(shape) & np.isfinite(scale)
                 & (scale > 0) & (exceedances >= 50) & (exceedances <= most)
                 & (exceedances == np.floor(exceedances)))
    bad = np.flatnonzero(fitted & ~fields_ok)
    if len(bad):
        raise ValueError(f"the tail of target {int(bad[0])} is no fit (threshold, shape, "
                         f"scale, exceedances: {tails[bad[0]].tolist()})")
    # Arrays the caller may still write to are copied; the build's own
    # read-only arrays are kept as they are.
    if kept.flags.writeable or not kept.flags.c_contiguous:
        kept = np.array(kept, order="C")
    if tails.flags.writeable or not tails.flags.c_contiguous:
        tails = np.array(tails, order="C")
    kept.flags.writeable = False
    tails.flags.writeable = False
    return kept, tails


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


def _summarized_scores(index: Any, prepared: Any, pool: List[str], query_size: int,
                       seed: int, samples: int, measure: str, method: str,
                       threads: Optional[int]
                       ) -> Tuple[NDArray[np.float32], NDArray[np.float64]]:
    """Each target's kept scores and fitted tail against the random queries.

    The queries are drawn and prepared once; the targets are scored against
    all of them a block at a time (about _BLOCK_SCORES scores, the block
    summarized natively and dropped), so the full table of scores never
    exists at once. The kernel and the summary answer Ctrl-C on their own."""
    queries = index.prepare([[pool[i] for i in _draw(len(pool), query_size, seed, s)]
                             for s in range(samples)])
    targets = len(prepared)
    rows = max(1, _BLOCK_SCORES // samples)
    kept_parts, tail_parts = [], []
    for first in range(0, targets, rows):
        block = index.set_similarity_matrix(queries, prepared[first:first + rows], measure,
                                            method, threads=threads)
        kept, tails = _summarize(block, block.shape[1], samples, threads)
        del block
        kept_parts.append(kept)
        tail_parts.append(tails)
    columns = len(_ranks(samples))
    if not kept_parts:
        return (np.empty((0, columns), dtype=np.float32),
                np.empty((0, _TAIL_FIELDS), dtype=np.float64))
    if len(kept_parts) == 1:
        return kept_parts[0], tail_parts[0]
    return np.concatenate(kept_parts), np.concatenate(tail_parts)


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
    kept, tails = _summarized_scores(index, prepared, pool, query_size, seed, samples, measure,
                                     method, threads)
    null = NullDistribution.__new__(NullDistribution)
    null._keep(tuple(prepared.names), query_size, samples, seed, measure, method, len(pool),
               kept, tails, index.fingerprint, index.ic_source, _targets_digest(prepared))
    return null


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
        return [(names[t], score, p, q) for t, score, p, q, _, _ in ranked]
    return [(names[t], score, p, q, conflicts) for t, score, p, q, conflicts, _ in ranked]


def ranked_positions(index: Any, query: Any, prepared: Any, null: NullDistribution,
                     measure: str, method: str, top: Optional[int],
                     min_score: Optional[float], threads: Optional[int], *,
                     excluded: Any = None, drop_conflicting: bool = False
                     ) -> List[Tuple[int, float, float, float, int, str]]:
    """The body of :func:`ranked_with_p_values` against targets `null` was
    checked against (:func:`check_null`'s PreparedSets): ``(target
    position, score, p_value, q_value, conflicts, p_method)`` in ranking
    order, ``p_method`` the one of :data:`P_METHODS` that gave the p-value."""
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
    p, how = null.p_values_with_methods(observed)
    q = benjamini_hochberg(p)
    from ._significant_matches import conflicts_of
    conflicts, dropped = conflicts_of(index, prepared, excluded, drop_conflicting)
    kept = _native._ranked_positions(observed, null.names, top, min_score, dropped)
    return [(t, float(observed[t]), float(p[t]), float(q[t]), int(conflicts[t]), str(how[t]))
            for t in kept]
