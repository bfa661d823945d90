"""Why a query scores what it does against a target: each query term's best
match among the target's terms, through which common ancestor.

The command line's ``--explain`` table is built from these rows. The rows
come from the index's own ``explain`` method where the index has one, and
are otherwise computed here from ``pairwise`` and ``mica``.
"""
from __future__ import annotations

import math
from typing import Any, Iterable, List, NamedTuple, Optional, Tuple

import numpy as np

from ._arguments import SET_LEVEL_MEASURES
from ._matches import SCORE_COLUMNS

# The term-pair columns of an explanation, as the field's similarity tables
# name them; the measure's own score column follows unless the measure is
# resnik, whose score is the MICA's IC.
PAIR_COLUMNS = ["subject_id", "subject_label", "object_id", "object_label", "ancestor_id",
                "ancestor_label", "ancestor_information_content"]
MEASURE_COLUMNS = {measure: column for measure, column in SCORE_COLUMNS.items()
                   if measure not in SET_LEVEL_MEASURES and column not in PAIR_COLUMNS}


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


def index_order(index: Any, terms: Iterable[str]) -> List[str]:
    """The distinct terms in the index's own order: most informative first,
    ties by id (an unknown IC last)."""
    def key(term: str) -> Tuple[bool, float, str]:
        information_content = index.information_content(term)
        unknown = math.isnan(information_content)
        return unknown, 0.0 if unknown else -information_content, term
    return sorted(set(terms), key=key)


def best_matches(index: Any, query: Iterable[str], target: Iterable[str], measure: str,
                 method: str) -> List[BestMatch]:
    """Each query term's best match in `target`, most informative query term
    first, as ``index.explain(...).forward`` gives them.

    The match is the first target term, most informative first, with the
    best score above 0.0; a term without one has ``match`` None and score
    0.0 (as the set score counts it), or NaN when `target` is empty.

    Parameters
    ----------
    index : AncestorIndex
    query, target : iterable of str
        Term sets, every term known to the index.
    measure : {"resnik", "lin", "semantic_jaccard"}
    method : str
        The set method; it does not change a term's best match, and is
        passed to the index's own ``explain``.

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
    # Without the index's own explain: the same search over pairwise scores.
    rows = index_order(index, query)
    columns = index_order(index, target)
    if not rows:
        return []
    if not columns:
        return [BestMatch(term, None, math.nan, None, 0.0) for term in rows]
    scores = np.asarray(index.pairwise(rows, columns, measure=measure, threads=1))
    matches = []
    for row, term in enumerate(rows):
        best, match = 0.0, None
        for column, value in enumerate(scores[row].tolist()):
            if value > best:  # NaN never is
                best, match = value, columns[column]
        mica, information_content = (None, 0.0) if match is None else index.mica(term, match)
        matches.append(BestMatch(term, match, best, mica, float(information_content)))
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
                 term_label(index, entry.match), entry.mica, term_label(index, entry.mica)]
        if measure in MEASURE_COLUMNS:
            cells += [entry.mica_information_content, entry.score]
        else:
            # For resnik the score is the MICA's IC (and NaN against an empty
            # set): one column holds it.
            cells.append(entry.score)
        rows.append(cells)
    return rows
