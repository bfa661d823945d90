"""Why a query scores what it does against a target: each query term's best
match among the target's terms, through which common ancestor.

The command line's ``--explain`` table is built from these rows. The rows
come from the index's own ``explain`` method where the index has one, and
are otherwise computed here from ``pairwise`` and ``mica``.
"""
from __future__ import annotations

import math
from typing import Any, Iterable, List, NamedTuple, Optional

import numpy as np

from ._arguments import SET_LEVEL_MEASURES

# The term-pair columns of an explanation, as the field's similarity tables
# name them; the measure's own score column follows unless the measure is
# resnik, whose score is the MICA's IC.
PAIR_COLUMNS = ["subject_id", "subject_label", "object_id", "object_label", "ancestor_id",
                "ancestor_label", "ancestor_information_content"]
MEASURE_COLUMNS = {"lin": "lin_similarity", "semantic_jaccard": "semantic_jaccard_similarity"}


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
    return PAIR_COLUMNS + ([extra] if extra else [])


def check_term_level(measure: str) -> None:
    """Refuses the measures of whole sets, which have no per-term matches.

    Raises
    ------
    ValueError
        For ``jaccard`` and ``simgic``.
    """
    if measure in SET_LEVEL_MEASURES:
        raise ValueError(f"{measure} scores whole sets and has no per-term best matches: "
                         "explanations need resnik, lin or semantic_jaccard")


def best_matches(index: Any, query: Iterable[str], target: Iterable[str], measure: str,
                 method: str) -> List[BestMatch]:
    """Each query term's best match in `target`, in sorted term order.

    Ties go to the smallest target term; a term without a scorable match
    (an empty target, or NaN scores only) has ``match`` None.

    Parameters
    ----------
    index : AncestorIndex
    query, target : iterable of str
        Term sets, every term known to the index.
    measure : {"resnik", "lin", "semantic_jaccard"}
    method : str
        The set method; it does not change a term's best match, and is
        passed to the index's own ``explain`` where it has one.

    Returns
    -------
    list of BestMatch

    Examples
    --------
    >>> best_matches(index, {"HP:0001250"}, {"HP:0001251"}, "resnik", "bma")[0].mica
    'HP:0012638'
    """
    native = getattr(index, "explain", None)
    if native is not None:
        result = native(query, target, measure=measure, method=method)
        return [BestMatch(entry.term, entry.match, entry.score, entry.mica,
                          entry.mica_information_content) for entry in result.forward]
    rows = sorted(set(query))
    columns = sorted(set(target))
    if not rows:
        return []
    if not columns:
        return [BestMatch(term, None, math.nan, None, math.nan) for term in rows]
    scores = np.asarray(index.pairwise(rows, columns, measure=measure, threads=1))
    matches = []
    for row, term in enumerate(rows):
        line = scores[row]
        if np.isnan(line).all():
            matches.append(BestMatch(term, None, math.nan, None, math.nan))
            continue
        best = int(np.nanargmax(line))  # the first of the ties: the smallest term
        mica, information_content = index.mica(term, columns[best])
        matches.append(BestMatch(term, columns[best], float(line[best]), mica,
                                 float(information_content)))
    return matches


def term_label(index: Any, term: Optional[str]) -> Optional[str]:
    """The index's name for `term`; None where it has none (an index built
    from a closure holds ids only)."""
    name = getattr(index, "name", None)
    if term is None or name is None:
        return None
    try:
        label = name(term)
    except KeyError:
        return None
    return label if isinstance(label, str) else None


def explanation_rows(index: Any, query: Iterable[str], target: Iterable[str], measure: str,
                     method: str) -> List[List[Any]]:
    """The term-pair cells of :func:`pair_columns` for one (query, target)."""
    rows = []
    for entry in best_matches(index, query, target, measure, method):
        cells = [entry.term, term_label(index, entry.term), entry.match,
                 term_label(index, entry.match), entry.mica, term_label(index, entry.mica),
                 entry.mica_information_content]
        if measure in MEASURE_COLUMNS:
            cells.append(entry.score)
        rows.append(cells)
    return rows
