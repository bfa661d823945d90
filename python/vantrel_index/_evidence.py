"""The text of a ranking row's ``evidence`` column, from what the core found.

Each query term with a best match in the target gives one pair,
``term-match via mica``, each part ``name (id)``, or the id alone when the
index has no name for it; pairs most informative query term first (by id),
joined by ``"; "``. A pair
whose terms share no ancestor has no `` via`` part, and a query term
without a match (no score above 0.0) gives no pair. The target's terms that
the query's excluded phenotypes rule out follow, one
``conflict: name (id)`` part each. For example::

    Seizure (HP:0001250)-Focal seizure (HP:0007359) via Seizure (HP:0001250)

The matches follow the tie rule of :meth:`AncestorIndex.explain`: the
query term itself when the target holds it, else the most informative
term, then by id.
"""
from __future__ import annotations

from typing import Any, Callable, Optional, Sequence, Tuple

from .explanation import _term_labeller

__all__ = ["EVIDENCE", "CONFLICTS", "evidence_writer"]

EVIDENCE = "evidence"
CONFLICTS = "conflicts"

# (query term, match, MICA or None), as the native calls give them.
Evidence = Sequence[Tuple[str, str, Optional[str]]]


def evidence_writer(index: Any) -> Callable[[Sequence[str], Evidence], str]:
    """A function writing one row's evidence from its conflicting terms and
    best matches, with `index`'s names.

    Examples
    --------
    >>> write = evidence_writer(index)  # doctest: +SKIP
    >>> write((), [("HP:0001250", "HP:0007359", "HP:0001250")])  # doctest: +SKIP
    'Seizure (HP:0001250)-Focal seizure (HP:0007359) via Seizure (HP:0001250)'
    """
    label = _term_labeller(index)
    shown = {}

    def term(id_: str) -> str:
        text = shown.get(id_)
        if text is None:
            name = label(id_) if label is not None else None
            text = id_ if name is None else f"{name} ({id_})"
            shown[id_] = text
        return text

    def write(conflicts: Sequence[str], evidence: Evidence) -> str:
        parts = [f"{term(query)}-{term(match)}" + ("" if mica is None else f" via {term(mica)}")
                 for query, match, mica in evidence]
        parts += [f"conflict: {term(id_)}" for id_ in conflicts]
        return "; ".join(parts)

    return write
