"""Long tables whose rows are term pairs, with the columns the field's
similarity tables carry: ids and labels of subject, object and their most
informative common ancestor, the ancestor's IC and the measure's score."""
from __future__ import annotations

from typing import Any, Dict, List, Optional, Sequence

import numpy as np

from ._arguments import SET_LEVEL_MEASURES, check_measure
from ._matches import SCORE_COLUMNS, score_column
from .explanation import _term_labeller

PAIR_COLUMNS = ("subject_id", "subject_label", "object_id", "object_label", "ancestor_id",
                "ancestor_label", "ancestor_information_content")
IC_COLUMN = "ancestor_information_content"


def _labels(index: Any, terms: Sequence[Optional[str]]) -> List[Optional[str]]:
    """Each term's name (None without one), each distinct term asked once."""
    label = _term_labeller(index)
    if label is None:
        return [None] * len(terms)
    known: Dict[Optional[str], Optional[str]] = {}
    return [known[term] if term in known else known.setdefault(term, label(term))
            for term in terms]


def pair_table(pandas: Any, index: Any, subjects: Sequence[str],
               objects: Sequence[Optional[str]], ancestors: Sequence[Optional[str]],
               ancestor_ic: Any, scores: Any, measure: str,
               leading: Optional[Dict[str, Any]] = None,
               labels: Optional[Sequence[Sequence[Optional[str]]]] = None) -> Any:
    """The DataFrame of term pairs: `leading` columns first, then
    PAIR_COLUMNS, then the measure's score column unless it is the
    ancestor's IC (for resnik the two are the same number). `labels`, when
    given, are the subjects', objects' and ancestors' labels; otherwise
    they are looked up."""
    column = score_column(measure)
    data: Dict[str, Any] = dict(leading or {})
    data["subject_id"] = pandas.Series(list(subjects), dtype=object)
    if labels is None:
        labels = [_labels(index, subjects), _labels(index, objects), _labels(index, ancestors)]
    data["subject_label"] = pandas.Series(list(labels[0]), dtype=object)
    data["object_id"] = pandas.Series(list(objects), dtype=object)
    data["object_label"] = pandas.Series(list(labels[1]), dtype=object)
    data["ancestor_id"] = pandas.Series(list(ancestors), dtype=object)
    data["ancestor_label"] = pandas.Series(list(labels[2]), dtype=object)
    # For resnik the score is the ancestor's IC (0.0 without an ancestor, NaN
    # against an empty collection): one column holds it.
    if column == IC_COLUMN:
        data[IC_COLUMN] = np.asarray(scores, dtype=np.float64)
    else:
        data[IC_COLUMN] = np.asarray(ancestor_ic, dtype=np.float64)
        data[column] = np.asarray(scores, dtype=np.float64)
    return pandas.DataFrame(data)


def term_level_measure(measure: str) -> str:
    """`measure` when it scores term pairs; ValueError otherwise."""
    score_column(measure)
    if check_measure(measure) in SET_LEVEL_MEASURES:
        raise ValueError(f"measure {measure!r} compares whole ancestor expansions and has no "
                         "per-term scores; use a measure of term pairs such as 'resnik'")
    return measure


__all__ = ["PAIR_COLUMNS", "SCORE_COLUMNS", "pair_table", "term_level_measure"]
