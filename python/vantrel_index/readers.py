"""Annotation files in: GAF (genes to GO terms), HPOA (diseases to HPO
terms) and the set_id,term associations that ``vantrel.run`` reads."""
from typing import Collection, Dict, Iterable, Optional, Set, Tuple

from . import _native
from ._arguments import str_collection
from ._files import PathArg, read_bytes

_GAF_KEYS = ("symbol", "id")


def _str_choice(value: Iterable[str], name: str) -> Tuple[str, ...]:
    """The distinct str of a collection, sorted."""
    return tuple(sorted(set(str_collection(value, name))))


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
    if aspect is not None and aspect not in ("P", "F", "C"):
        raise ValueError(f"aspect must be None, 'P', 'F' or 'C', not {aspect!r}")
    excluded = _str_choice(exclude_evidence, "exclude_evidence")
    if key not in _GAF_KEYS:
        raise ValueError(f"key must be 'symbol' or 'id', not {key!r}")
    data, name = read_bytes(path)
    return _native._read_gaf(data, name, aspect, excluded, bool(include_not), key == "id")


def read_hpoa(
    path: PathArg,
    exclude_not: bool = True,
    sources: Optional[Collection[str]] = None,
) -> Dict[str, Set[str]]:
    """``{disease id: set of HP terms}`` from a ``phenotype.hpoa`` file.

    Comment lines (``#``) and the column header are skipped. Rows qualified
    ``NOT`` are dropped unless ``exclude_not`` is false.

    Parameters
    ----------
    path : str or os.PathLike
        The file, plain or gzip.
    exclude_not : bool
        Drop the rows qualified ``NOT`` (the default).
    sources : collection of str, optional
        Keep the diseases of these databases only: the prefix before the
        colon of ``database_id`` (``{"OMIM"}``, ``{"ORPHA", "DECIPHER"}``),
        in any case. None keeps every row.

    Returns
    -------
    dict of str to set of str

    Raises
    ------
    ValueError
        A bad line (too few fields, an empty id, a ``database_id`` without
        a ``SOURCE:`` prefix such as ``OMIM_600171``), naming file and
        line; or a source in ``sources`` that matches no row (an empty
        ``sources`` included), listing the sources the file has.
    TypeError
        ``sources`` is a str or holds something not a str.

    Examples
    --------
    >>> diseases = read_hpoa("phenotype.hpoa", sources={"omim"})
    >>> sorted(diseases)[:1]
    ['OMIM:100050']
    """
    kept = None if sources is None else _str_choice(sources, "sources")
    data, name = read_bytes(path)
    return _native._read_hpoa(data, name, bool(exclude_not), kept)


def read_associations(path: PathArg) -> Dict[str, Set[str]]:
    """``{set id: set of terms}`` from the two-column ``set_id,term`` CSV
    that ``vantrel.run`` reads, read by the same reader (gzip or plain).
    A bad record raises ``ValueError`` naming file, record and line."""
    data, name = read_bytes(path)
    return _native._read_associations(data, name)
