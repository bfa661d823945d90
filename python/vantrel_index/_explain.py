"""Why a query scores what it does against a target, as the command line's
``--explain`` table gives it: each query term's best match among the
target's terms, through which common ancestor.

The rows are ``index.explain(...).forward``; the columns are those of every
term-pair table (``_pair_tables``).
"""
from __future__ import annotations

from typing import Any, Iterable, List, NamedTuple, Optional

from ._matches import SCORE_COLUMNS
from ._pair_tables import IC_COLUMN, PAIR_COLUMNS, term_level_measure

# The measure's own score column after the pair columns, for the measures
# whose score is not the ancestor's IC (for resnik the two are one column).
MEASURE_COLUMNS = {measure: column for measure, column in SCORE_COLUMNS.items()
                   if measure not in ("jaccard", "simgic") and column != IC_COLUMN}


class BestMatch(NamedTuple):
    """One query term's best match in a target set."""

    term: str
    match: Optional[str]
    score: float
    mica: Optional[str]
    mica_information_content: float


def pair_columns(measure: str) -> List[str]:
    """The term-pair columns of an explanation under `measure`.

    Examples
    --------
    >>> pair_columns("lin")[-2:]
    ['ancestor_information_content', 'lin_similarity']
    """
    extra = MEASURE_COLUMNS.get(measure)
    return list(PAIR_COLUMNS) + ([extra] if extra else [])


def check_term_level(measure: str) -> None:
    """Refuses the measures of whole sets, which have no per-term matches.

    Raises
    ------
    ValueError
        For ``jaccard`` and ``simgic``.
    """
    term_level_measure(measure)


def best_matches(index: Any, query: Iterable[str], target: Iterable[str], measure: str,
                 method: str) -> List[BestMatch]:
    """Each query term's best match in `target`, most informative query term
    first: ``index.explain(query, target, measure, method).forward``.

    The match is the target term with the best score above 0.0; of several,
    the query term itself when the target holds it, else the most
    informative, then by id; a term without one has ``match`` None and score
    0.0 (as the set score counts it), or NaN when `target` is empty.

    Examples
    --------
    >>> best_matches(index, {"HP:0001250"}, {"HP:0001251"}, "resnik", "bma")[0].mica
    'HP:0012638'
    """
    result = index.explain(query, target, measure=measure, method=method)
    return [BestMatch(entry.term, entry.match, entry.score, entry.mica,
                      entry.mica_information_content) for entry in result.forward]


def explanation_rows(index: Any, query: Iterable[str], target: Iterable[str], measure: str,
                     method: str) -> List[List[Any]]:
    """The term-pair cells of :func:`pair_columns` for one (query, target),
    labelled by the explanation itself."""
    rows = []
    for entry in index.explain(query, target, measure=measure, method=method).forward:
        cells = [entry.term, entry.term_label, entry.match, entry.match_label, entry.mica,
                 entry.mica_label]
        if measure in MEASURE_COLUMNS:
            cells += [entry.mica_information_content, entry.score]
        else:
            # For resnik the score is the MICA's IC (and NaN against an empty
            # set): one column holds it.
            cells.append(entry.score)
        rows.append(cells)
    return rows
