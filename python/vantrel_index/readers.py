"""Annotation files in: GAF (genes to GO terms), HPOA (diseases to HPO
terms) and the set_id,term associations that ``vantrel.run`` reads. Each is
opened, decompressed (gzip, recognised by content) and parsed natively."""
from typing import (Any, Collection, Dict, Iterable, Literal, Optional, Set, Tuple, Union,
                    overload)

from . import _native
from ._arguments import str_collection
from ._files import PathArg, path_text

_GAF_KEYS = ("symbol", "id")

Groups = Dict[str, Set[str]]
# {item: its name}, None for an item its file gives no name.
Names = Dict[str, Optional[str]]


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


@overload
def read_gaf(path: PathArg, aspect: Optional[str] = ..., exclude_evidence: Collection[str] = ...,
             include_not: bool = ..., key: str = ..., *,
             names: Literal[False] = ...) -> Groups: ...
@overload
def read_gaf(path: PathArg, aspect: Optional[str] = ..., exclude_evidence: Collection[str] = ...,
             include_not: bool = ..., key: str = ..., *,
             names: Literal[True]) -> Tuple[Groups, Names]: ...
def read_gaf(
    path: PathArg,
    aspect: Optional[str] = None,
    exclude_evidence: Collection[str] = (),
    include_not: bool = False,
    key: str = "symbol",
    *,
    names: bool = False,
) -> Union[Groups, Tuple[Groups, Names]]:
    """``{gene: set of GO terms}`` from a GAF 1.0/2.x file (gzip or plain).

    ``aspect`` keeps one ontology (``"P"``, ``"F"`` or ``"C"``);
    ``exclude_evidence`` drops rows with those evidence codes (e.g.
    ``{"IEA"}``); rows qualified ``NOT`` are dropped unless ``include_not``.
    ``key`` is ``"symbol"`` (DB Object Symbol) or ``"id"`` (DB Object ID).
    A line with too few fields raises ``ValueError`` naming file and line.

    With ``names=True`` the result is the pair ``(groups, names)``:
    ``names`` maps each gene to its DB Object Name (column 10; the first
    non-empty one its rows give, ``None`` when none does), in the same order.

    Examples
    --------
    >>> genes, gene_names = read_gaf("goa_human.gaf.gz", aspect="P", names=True)
    >>> gene_names["TP53"]  # doctest: +SKIP
    'Cellular tumor antigen p53'
    """
    options = gaf_options(aspect, exclude_evidence, include_not, key)
    if names:
        return _native._read_annotations(path_text(path), "gaf", options, True)
    return _native._read_annotations(path_text(path), "gaf", options)


@overload
def read_hpoa(path: PathArg, exclude_not: bool = ..., sources: Optional[Collection[str]] = ...,
              *, names: Literal[False] = ...) -> Groups: ...
@overload
def read_hpoa(path: PathArg, exclude_not: bool = ..., sources: Optional[Collection[str]] = ...,
              *, names: Literal[True]) -> Tuple[Groups, Names]: ...
def read_hpoa(
    path: PathArg,
    exclude_not: bool = True,
    sources: Optional[Collection[str]] = None,
    *,
    names: bool = False,
) -> Union[Groups, Tuple[Groups, Names]]:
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
    names : bool
        Also return each disease's ``disease_name``.

    Returns
    -------
    dict of str to set of str
        Without ``names``. With ``names=True`` the pair ``(groups, names)``:
        ``names`` maps each disease to its ``disease_name`` (the first
        non-empty one its rows give, ``None`` when none does), in the same
        order.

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
    >>> diseases, disease_names = read_hpoa("phenotype.hpoa", sources={"OMIM"}, names=True)
    >>> disease_names["OMIM:619340"]  # doctest: +SKIP
    'Developmental and epileptic encephalopathy 96'
    """
    options = hpoa_options(exclude_not, sources)
    if names:
        return _native._read_annotations(path_text(path), "hpoa", options, True)
    return _native._read_annotations(path_text(path), "hpoa", options)


def read_associations(path: PathArg) -> Dict[str, Set[str]]:
    """``{set id: set of terms}`` from the two-column ``set_id,term`` CSV
    that ``vantrel.run`` reads, read by the same reader (gzip or plain).
    A bad record raises ``ValueError`` naming file, record and line."""
    return _native._read_annotations(path_text(path), "csv", ())
