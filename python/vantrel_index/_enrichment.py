"""Enrichment of a study set against a population, and the reduction of a
term list to representatives: the argument checks, the population cache and
the records; the counting, the tests and the grouping are native."""
import math
import numbers
import threading
from collections.abc import Mapping
from typing import Any, Dict, Hashable, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from ._native import PreparedSets

ALTERNATIVES = ("greater", "less", "two-sided")
CORRECTIONS = ("fdr_bh", "bonferroni", "holm", None)


class EnrichedTerm(NamedTuple):
    """One tested term: k = ``study_count`` of the n = ``study_size`` study
    items carry it (or a descendant), K = ``population_count`` of the N =
    ``population_size`` population items do."""

    term: str
    name: Optional[str]
    namespace: Optional[str]
    study_count: int
    study_size: int
    population_count: int
    population_size: int
    #: (k / n) / (K / N).
    fold_enrichment: float
    p_value: float
    #: The corrected p-value (the p-value itself with ``correction=None``).
    q_value: float
    #: The study items the term annotates, sorted.
    study_items: Tuple[Any, ...]


class TermGroup(NamedTuple):
    """Terms similar to one representative, as ``reduce_terms`` groups them."""

    representative: str
    #: The group's terms in visiting order, the representative first.
    members: Tuple[str, ...]
    #: The representative's score; None when no scores were given.
    score: Optional[float]


class EnrichmentResults(List[EnrichedTerm]):
    """The list ``enrichment`` returns, with the study items it left out
    (``unknown="skip"``) in ``skipped``, in the order given."""

    skipped: Tuple[Any, ...] = ()


class _Population(NamedTuple):
    index: Any
    annotations: PreparedSets
    key: Optional[Tuple[Any, ...]]
    native: Any
    positions: Dict[Any, int]


# The last population prepared from a PreparedSets: a study after the first
# counts only over its own items.
_last_population: Optional[_Population] = None
_population_lock = threading.Lock()


def _distinct(values: Iterable[Any], what: str) -> List[Any]:
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{what} must be a collection of items, not a single "
                        f"{type(values).__name__}")
    if isinstance(values, Mapping):
        values = list(values)
    try:
        return list(dict.fromkeys(values))
    except TypeError as error:
        raise TypeError(f"{what} must be an iterable of hashable items: {error}") from None


def _sorted(items: List[Any]) -> List[Any]:
    try:
        return sorted(items)
    except TypeError:  # items of mixed types: an order all the same
        return sorted(items, key=lambda item: (type(item).__name__, repr(item)))


def _population(index: Any, annotations: PreparedSets, population: Optional[Iterable[Any]]
                ) -> _Population:
    global _last_population
    key = None if population is None else tuple(_distinct(population, "population"))
    with _population_lock:
        last = _last_population
    if last is not None and last.index is index and last.annotations is annotations \
            and last.key == key:
        return last
    names = annotations.names
    rows = {name: row for row, name in enumerate(names)}
    if key is None:
        items: Sequence[Any] = names
        native = index._enrichment_population(annotations, None)
    else:
        items = key
        native = index._enrichment_population(annotations, [rows.get(item, -1) for item in key])
    prepared = _Population(index, annotations, key, native,
                           {item: position for position, item in enumerate(items)})
    with _population_lock:
        _last_population = prepared
    return prepared


def _check_size(value: Any, name: str) -> None:
    if value is not None and (isinstance(value, bool) or not isinstance(value, numbers.Integral)
                              or value < 0):
        raise ValueError(f"{name} must be a non-negative int or None, not {value!r}")


def enrichment(index: Any, annotations: Any, study: Iterable[Hashable],
               population: Optional[Iterable[Hashable]] = None, *,
               alternative: str = "greater", correction: Optional[str] = "fdr_bh",
               namespace: Optional[str] = None, min_size: int = 1,
               max_size: Optional[int] = None, unknown: str = "raise") -> EnrichmentResults:
    """The body of :meth:`AncestorIndex.enrichment`."""
    if alternative not in ALTERNATIVES:
        raise ValueError(f"alternative must be 'greater', 'less' or 'two-sided', "
                         f"not {alternative!r}")
    if correction not in CORRECTIONS:
        raise ValueError(f"correction must be 'fdr_bh', 'bonferroni', 'holm' or None, "
                         f"not {correction!r}")
    if namespace is not None and not isinstance(namespace, str):
        raise TypeError(f"namespace must be a str or None, not {type(namespace).__name__}")
    _check_size(min_size, "min_size")
    _check_size(max_size, "max_size")
    if min_size is None:
        min_size = 1
    if unknown not in ("raise", "skip"):
        raise ValueError(f"unknown must be 'raise' or 'skip', not {unknown!r}")
    prepared = annotations if isinstance(annotations, PreparedSets) else \
        index.prepare(annotations)
    given = _distinct(study, "study")
    background = _population(index, prepared, population)
    positions = background.positions
    outside = [item for item in given if item not in positions]
    if outside and unknown == "raise":
        shown = ", ".join(repr(item) for item in outside[:5])
        more = f" and {len(outside) - 5} more" if len(outside) > 5 else ""
        raise KeyError(f"study items not in the population: {shown}{more} "
                       f"(unknown='skip' leaves them out)")
    kept = _sorted([item for item in given if item in positions])
    if not kept:
        raise ValueError("the study has no item in the population")
    records = index._enrich(background.native, [positions[item] for item in kept], tuple(kept),
                            alternative, "none" if correction is None else correction,
                            namespace, min_size, max_size, EnrichedTerm)
    results = EnrichmentResults(records)
    results.skipped = tuple(outside)
    return results


def _terms_and_scores(terms: Any, scores: Optional[Sequence[float]]
                      ) -> Tuple[List[str], Optional[List[float]]]:
    """The terms and scores `reduce_terms` was given: a list of terms, a
    mapping of terms to scores, or enrichment results (their p-values)."""
    if isinstance(terms, (str, bytes)):
        raise TypeError(f"terms must be a collection of terms, not a single "
                        f"{type(terms).__name__}")
    if isinstance(terms, Mapping):
        if scores is not None:
            raise TypeError("scores must be None when terms is a mapping of terms to scores")
        return list(terms.keys()), [float(value) for value in terms.values()]
    terms = list(terms)
    if terms and all(isinstance(term, EnrichedTerm) for term in terms):
        given = [term.p_value for term in terms] if scores is None else scores
        return [term.term for term in terms], list(given)
    return terms, None if scores is None else list(scores)


def reduce_terms(index: Any, terms: Any, scores: Optional[Sequence[float]] = None, *,
                 measure: str = "relevance", threshold: float = 0.7) -> List[TermGroup]:
    """The body of :meth:`AncestorIndex.reduce_terms`."""
    if isinstance(threshold, bool) or not isinstance(threshold, numbers.Real) \
            or math.isnan(threshold):
        raise ValueError(f"threshold must be a number, not {threshold!r}")
    names, values = _terms_and_scores(terms, scores)
    groups = index._reduce_terms(names, values, measure, float(threshold))
    return [TermGroup(names[representative], tuple(names[m] for m in members),
                      None if values is None else values[representative])
            for representative, members in groups]
