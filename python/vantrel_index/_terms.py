"""Term records and the resolution of the ids users bring to an index."""
import warnings
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from . import _native
from ._arguments import str_collection

if TYPE_CHECKING:
    from ._native import AncestorIndexBase


class TermRecord(NamedTuple):
    """What the ontology file says about one term (read-only).

    Fields the file does not give are ``None`` (texts) or empty tuples
    (lists). An index built from a closure holds ids only: every record has
    just its ``id``.

    Attributes
    ----------
    id : str
        The term's primary id (an alt_id's record carries its term's id).
    name, definition, namespace : str or None
    synonyms, alt_ids, xrefs : tuple of str
    is_obsolete : bool
    replaced_by, consider : tuple of str
        An obsolete term's successors, as the file names them.

    Examples
    --------
    >>> record = index.term("HP:0001250")        # doctest: +SKIP
    >>> record.name, record.is_obsolete           # doctest: +SKIP
    ('Seizure', False)
    """

    id: str
    name: Optional[str]
    definition: Optional[str]
    synonyms: Tuple[str, ...]
    namespace: Optional[str]
    alt_ids: Tuple[str, ...]
    xrefs: Tuple[str, ...]
    is_obsolete: bool
    replaced_by: Tuple[str, ...]
    consider: Tuple[str, ...]


@dataclass(frozen=True)
class ResolveReport:
    """What :meth:`AncestorIndex.resolve` changed, by the id as given.

    Attributes
    ----------
    alt_ids : dict of str to str
        Secondary ids and the term each stands for.
    replaced : dict of str to tuple of str
        Obsolete ids and the terms that replace them.
    dropped_obsolete : dict of str to tuple of str
        Obsolete ids without a replacement, dropped, with the terms the
        file suggests considering instead.
    kept_obsolete : tuple of str
        Obsolete ids returned as given (``obsolete="keep"``).
    unknown : tuple of str
        Ids the index does not know, dropped (``unknown="skip"``).

    Examples
    --------
    >>> terms, report = index.resolve(["HP:0000001"])  # doctest: +SKIP
    >>> report.unknown                                  # doctest: +SKIP
    ()
    """

    alt_ids: Dict[str, str] = field(default_factory=dict)
    replaced: Dict[str, Tuple[str, ...]] = field(default_factory=dict)
    dropped_obsolete: Dict[str, Tuple[str, ...]] = field(default_factory=dict)
    kept_obsolete: Tuple[str, ...] = ()
    unknown: Tuple[str, ...] = ()

    @property
    def changed(self) -> bool:
        """Whether any id was mapped, replaced, dropped or kept obsolete."""
        return bool(self.alt_ids or self.replaced or self.dropped_obsolete or self.kept_obsolete
                    or self.unknown)


class Resolved(NamedTuple):
    """The terms to use and the report of :meth:`AncestorIndex.resolve`.

    Attributes
    ----------
    terms : list of str
        The index's terms for the ids given, in their order, each once.
    report : ResolveReport
        What was mapped, replaced, kept or dropped on the way.

    Examples
    --------
    >>> terms, report = index.resolve(["HP:0002279"])  # an alt_id  # doctest: +SKIP
    >>> terms, report.alt_ids                           # doctest: +SKIP
    (['HP:0001250'], {'HP:0002279': 'HP:0001250'})
    """

    terms: List[str]
    report: ResolveReport


_OBSOLETE = ("replace", "keep", "raise")
_UNKNOWN = ("raise", "skip")


def _choice(value: object, name: str, choices: Tuple[str, ...]) -> str:
    if not isinstance(value, str) or value not in choices:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, choices))}, not {value!r}")
    return value


class SearchResult(NamedTuple):
    """One match of :meth:`AncestorIndex.search`.

    Attributes
    ----------
    id : str
        The term.
    score : float
        In [0, 1]: 1.0 for the whole name or synonym; above 0.5 for a label
        the text starts; above 0.25 for a label holding every word of the
        text; below 0.25 for a label a few typos away (the fewer, the
        higher).
    label : str
        The name or synonym matched, as the file writes it.

    Examples
    --------
    >>> index.search("Microcefaly")[0]            # doctest: +SKIP
    SearchResult(id='HP:0000252', score=0.208..., label='Microcephaly')
    """

    id: str
    score: float
    label: str


def search(index: "AncestorIndexBase", text: str, limit: int) -> List[SearchResult]:
    """The body of :meth:`AncestorIndex.search`."""
    if not isinstance(text, str):
        raise TypeError(f"text must be str, not {type(text).__name__}")
    if isinstance(limit, bool) or not isinstance(limit, int):
        raise TypeError(f"limit must be an int, not {type(limit).__name__}")
    if limit < 0:
        raise ValueError(f"limit must be at least 0, not {limit}")
    return [SearchResult(*hit) for hit in index._search(text, limit)]


def term_record(index: "AncestorIndexBase", term: str) -> TermRecord:
    """The record of `term` (see :meth:`AncestorIndex.term`)."""
    return TermRecord(*index._term_fields(term))


def resolve(index: "AncestorIndexBase", terms: Iterable[str], obsolete: str,
            unknown: str) -> Resolved:
    """The body of :meth:`AncestorIndex.resolve`: the arguments checked
    here, the ids resolved by the index's core, as annotations are."""
    _choice(obsolete, "obsolete", _OBSOLETE)
    _choice(unknown, "unknown", _UNKNOWN)
    given = str_collection(terms, "terms")
    out, alt_ids, replaced, dropped, kept, missing = _native._resolve_ids(
        index, given, obsolete, unknown)
    return Resolved(out, ResolveReport(alt_ids, replaced, dropped, kept, missing))


def replacement_warning(replaced: Sequence[Tuple[str, Tuple[str, ...]]]) -> Optional[str]:
    """The one warning a call gives for the obsolete ids it replaced, worded
    as the native calls word it; None when nothing was replaced."""
    if not replaced:
        return None
    return "obsolete terms replaced: " + ", ".join(
        f"{given} -> {' and '.join(successors)}" for given, successors in replaced)


def usable_terms(index: "AncestorIndexBase", terms: Iterable[str], what: str,
                 obsolete: str) -> Tuple[List[str], List[Tuple[str, Tuple[str, ...]]]]:
    """The terms a call uses for `terms`, each once in the order given, and
    the obsolete ids replaced (``obsolete="replace"``) with their successors.
    Raises KeyError as the calls do, ending " in `what`"."""
    given = str_collection(terms, what)
    found, replaced = _native._usable_terms(index, given, what, obsolete)
    return found, replaced


def replaced_query(index: "AncestorIndexBase", query: Iterable[str], targets: Any,
                   obsolete: str) -> Tuple[List[str], Any]:
    """A ranking's query and targets with obsolete ids replaced, for the
    paths that pass them on to Python code (``rank(..., null=)``): one
    warning for the query's replacements, one for the targets'."""
    from ._matches import prepared
    found, replaced = usable_terms(index, query, "query", obsolete)
    message = replacement_warning(replaced)
    if message is not None:
        warnings.warn(message, UserWarning, stacklevel=3)
    return found, prepared(index, targets, "targets", obsolete)
