"""Why two term collections score what they score: the record types of
:meth:`AncestorIndex.explain` and the labels they carry."""
from __future__ import annotations

from typing import Any, Callable, NamedTuple, Optional, Tuple

from . import _native

__all__ = ["Explanation", "TermMatch"]


class TermMatch(NamedTuple):
    """One term's best match on the other side of an explained comparison.

    Attributes
    ----------
    term : str
        The term (an alt_id given by the caller appears as its primary id).
    match : str or None
        The other side's term with the best score above 0.0; of several,
        the term itself when the other side holds it, else the most
        informative, then by id; ``None``
        when no term of the other side scores above 0.0 (the best match then
        counts as 0.0) or the other side is empty.
    score : float
        The pair's score under the measure; ``0.0`` without a match, NaN
        when the other side is empty.
    mica : str or None
        The most informative common ancestor of ``term`` and ``match``.
    mica_information_content : float
        The MICA's information content; 0.0 without a MICA (as
        ``index.mica`` gives it).
    term_label, match_label, mica_label : str or None
        The terms' names, where the index has names (as ``index.name``
        gives them).

    Examples
    --------
    >>> first = index.explain({"HP:0001250"}, {"HP:0001263"}).forward[0]
    >>> first.term, first.match, first.mica  # doctest: +SKIP
    ('HP:0001250', 'HP:0001263', 'HP:0000707')
    """

    term: str
    match: Optional[str]
    score: float
    mica: Optional[str]
    mica_information_content: float
    term_label: Optional[str] = None
    match_label: Optional[str] = None
    mica_label: Optional[str] = None


class Explanation(NamedTuple):
    """The score of two term collections and the best matches it is made of.

    Attributes
    ----------
    score : float
        Equal, to the bit, to ``index.set_similarity(set1, set2, measure,
        method)``.
    forward : tuple of TermMatch
        One entry per distinct term of ``set1``, most informative term first.
    backward : tuple of TermMatch
        One entry per distinct term of ``set2``, in the same order.
    measure, method : str
        What was explained.
    conflicts : tuple of str
        With ``explain(..., excluded=...)``: the terms of ``set2`` that are
        an excluded term or one of its descendants, most informative
        first; empty otherwise.

    Examples
    --------
    >>> result = index.explain(patient, disease, measure="resnik")
    >>> result.score == index.set_similarity(patient, disease)
    True
    >>> [(m.term, m.match, m.score) for m in result.forward]  # doctest: +SKIP
    """

    score: float
    forward: Tuple[TermMatch, ...]
    backward: Tuple[TermMatch, ...]
    measure: str
    method: str
    conflicts: Tuple[str, ...] = ()


def _term_labeller(index: Any) -> Optional[Callable[[Optional[str]], Optional[str]]]:
    """A function giving a term's name from ``index.name``, or ``None`` when
    the index keeps no names.

    Parameters
    ----------
    index : AncestorIndex
        Any index; one without a ``name`` method gives ``None``.

    Returns
    -------
    callable or None
        ``label(term)``: the term's name, ``None`` for ``None`` or a term the
        index has no name for.

    Examples
    --------
    >>> label = _term_labeller(index)
    >>> label("HP:0001250") if label else None  # doctest: +SKIP
    'Seizure'
    """
    name = getattr(index, "name", None)
    if name is None:
        return None

    def label(term: Optional[str]) -> Optional[str]:
        if term is None:
            return None
        try:
            found = name(term)
        except (KeyError, ValueError, LookupError):
            # An index without names for its terms (one built from a closure)
            # labels nothing.
            return None
        return found if isinstance(found, str) else None

    return label


# The native explain builds these records itself, in one call.
_native._explanation_records(Explanation, TermMatch)
