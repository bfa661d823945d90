"""Annotation files in: GAF (genes to GO terms), HPOA (diseases to HPO
terms) and the set_id,term associations that ``vantrel.run`` reads. Each is
opened, decompressed (gzip, recognised by content) and parsed natively."""
from typing import Any, Collection, Dict, Iterable, Optional, Set, Tuple

from . import _native
from ._arguments import str_collection
from ._files import PathArg, path_text

_GAF_KEYS = ("symbol", "id")


def _str_choice(value: Iterable[str], name: str) -> Tuple[str, ...]:
    """The distinct str of a collection, sorted."""
    return tuple(sorted(set(str_collection(value, name))))


def gaf_options(aspect: Optional[str] = None, exclude_evidence: Collection[str] = (),
                include_not: bool = False, key: str = "symbol") -> Tuple[Any, ...]:
    """read_gaf's options, checked, as the native reader takes them."""
    if aspect is not None and aspect not in ("P", "F", "C"):
        raise ValueError(f"aspect must be None, 'P', 'F' or 'C', not {aspect!r}")
    excluded = _str_choice(exclude_evidence, "exclude_evidence")
    if key not in _GAF_KEYS:
        raise ValueError(f"key must be 'symbol' or 'id', not {key!r}")
    return (aspect, excluded, bool(include_not), key == "id")


def hpoa_options(exclude_not: bool = True,
                 sources: Optional[Collection[str]] = None) -> Tuple[Any, ...]:
    """read_hpoa's options, checked, as the native reader takes them."""
    return (bool(exclude_not), None if sources is None else _str_choice(sources, "sources"))


def read_gaf(
    path: PathArg,
    aspect: Optional[str] = None,
    exclude_evidence: Collection[str] = (),
    include_not: bool = False,
    key: str = "symbol",
) -> Dict[str, Set[str]]:
    """``{gene: set of GO terms}`` from a GAF 1.0/2.x file (gzip or plain).

    ``aspect`` keeps one ontology (``"P"``, ``"F"`` or ``"C"``);
    ``exclude_evidence`` drops rows with those evidence codes (e.g.
    ``{"IEA"}``); rows qualified ``NOT`` are dropped unless ``include_not``.
    ``key`` is ``"symbol"`` (DB Object Symbol) or ``"id"`` (DB Object ID).
    A line with too few fields raises ``ValueError`` naming file and line.
    """
    return _native._read_annotations(path_text(path), "gaf",
                                     gaf_options(aspect, exclude_evidence, include_not, key))


def read_hpoa(
    path: PathArg,
    exclude_not: bool = True,
    sources: Optional[Collection[str]] = None,
) -> Dict[str, Set[str]]:
    """``{disease id: set of HP terms}`` from a ``phenotype.hpoa`` file.

    Comment lines (``#``) and the column header are skipped. Rows qualified
    ``NOT`` are dropped unless ``exclude_not`` is false. ``sources`` keeps
    the diseases of those databases (e.g. ``{"OMIM"}``, the prefix before
    the colon of ``database_id``). A bad line raises ``ValueError`` naming
    file and line.
    """
    return _native._read_annotations(path_text(path), "hpoa", hpoa_options(exclude_not, sources))


def read_associations(path: PathArg) -> Dict[str, Set[str]]:
    """``{set id: set of terms}`` from the two-column ``set_id,term`` CSV
    that ``vantrel.run`` reads, read by the same reader (gzip or plain).
    A bad record raises ``ValueError`` naming file, record and line."""
    return _native._read_annotations(path_text(path), "csv", ())
