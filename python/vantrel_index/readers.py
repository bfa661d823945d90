"""Files in: ontologies (OBO, OBO Graphs JSON, closure CSV) into an index,
annotation files (GAF, HPOA, HPO's genes_to_phenotype.txt, the set_id,term
CSV that ``vantrel.run`` reads) into item -> terms groups, and :func:`load`, both in one call.

Nothing here reads a file or checks an option: each function hands its
path and its options by name to the native module, which tells each file's
kind, checks every option, and opens, decompresses (gzip, recognised by
content) and parses the files without the interpreter lock."""
import os
from typing import (Any, Collection, Dict, Literal, Optional, Set, Tuple, Union,
                    overload)

from . import _native
from ._index import AncestorIndex

PathArg = Union[str, "os.PathLike[str]"]
Groups = Dict[str, Set[str]]
# {item: its name}, None for an item its file gives no name.
Names = Dict[str, Optional[str]]


def load(ontology_path: PathArg, annotations_path: Optional[PathArg] = None,
         **options: Any) -> AncestorIndex:
    """An :class:`AncestorIndex` from an ontology file and, if given, its
    information content from an annotation file, in one native call.

    Reading, building and counting run without the interpreter lock, in one
    call that Ctrl-C interrupts. Each file may be gzip-compressed
    (recognised by its content; a ``.gz`` suffix is looked past to find the
    kind).

    Parameters
    ----------
    ontology_path : str or os.PathLike
        ``.obo``, OBO Graphs ``.json`` or a ``term,ancestor`` closure
        ``.csv``.
    annotations_path : str or os.PathLike, optional
        ``.gaf``, ``.hpoa``, a ``set_id,term`` ``.csv``, or HPO's
        ``genes_to_phenotype.txt`` (told by its header line, whatever its
        name); without it the IC is counted from the closure.
    **options
        Each goes to the reader it belongs to: ``relations`` and
        ``wang_weights`` (default ``{"is_a": 0.8, "part_of": 0.6}``; see
        :meth:`AncestorIndex.from_obo`) to the OBO and OBO Graphs JSON
        reader; ``aspect``, ``exclude_evidence``, ``include_not``
        and ``key`` to :func:`read_gaf` (``key`` also to
        :func:`read_genes_to_phenotype`); ``exclude_not`` and ``sources`` to
        :func:`read_hpoa`; ``unknown`` and ``per_namespace`` to
        :meth:`AncestorIndex.with_annotation_ic`. ``ontology_kind``
        (``"obo"``, ``"json"`` or ``"csv"``) and ``annotation_kind``
        (``"gaf"``, ``"hpoa"``, ``"csv"`` or ``"genes_to_phenotype"``) name
        a file's kind where its name (or header) does not tell it.

    Returns
    -------
    AncestorIndex
        Its ``ic_source`` and ``load_report`` are those
        :meth:`AncestorIndex.with_annotation_ic` gives for the same corpus.

    Raises
    ------
    TypeError
        An option the chosen files do not take, or of the wrong type.
    ValueError
        A file kind the name does not tell, a bad option value, or bad
        content (naming file and line).
    KeyError
        An annotation to an unknown term with ``unknown="raise"``.
    OSError
        A file that cannot be opened.

    Examples
    --------
    >>> go = load("go-basic.obo", "goa_human.gaf", exclude_evidence={"ND"},
    ...           unknown="skip", per_namespace=True)          # doctest: +SKIP
    >>> go.ic_source["per_namespace"]                          # doctest: +SKIP
    True
    """
    return _native._load(AncestorIndex, ontology_path, annotations_path, **options)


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
    return _native._read_annotations(path, names=names, annotation_kind="gaf", aspect=aspect,
                                     exclude_evidence=exclude_evidence,
                                     include_not=include_not, key=key)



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
    return _native._read_annotations(path, names=names, annotation_kind="hpoa",
                                     exclude_not=exclude_not, sources=sources)


def read_associations(path: PathArg) -> Dict[str, Set[str]]:
    """``{set id: set of terms}`` from the two-column ``set_id,term`` CSV
    that ``vantrel.run`` reads, read by the same reader (gzip or plain).
    A bad record raises ``ValueError`` naming file, record and line."""
    return _native._read_annotations(path, annotation_kind="csv")


@overload
def read_genes_to_phenotype(path: PathArg, names: Literal[False] = ...,
                            key: str = ...) -> Groups: ...
@overload
def read_genes_to_phenotype(path: PathArg, names: Literal[True],
                            key: str = ...) -> Tuple[Groups, Names]: ...
def read_genes_to_phenotype(
    path: PathArg,
    names: bool = False,
    key: str = "id",
) -> Union[Groups, Tuple[Groups, Names]]:
    """``{gene: set of HP terms}`` from HPO's ``genes_to_phenotype.txt``.

    The first line names the columns (``ncbi_gene_id``, ``gene_symbol``,
    ``hpo_id``, ...; the older ``#Format: entrez-gene-id ...`` line is read
    too); a gene's terms are those of every row it has, over all its
    diseases.

    Parameters
    ----------
    path : str or os.PathLike
        The file, plain or gzip.
    names : bool
        Also return each gene's ``gene_symbol``.
    key : {"id", "symbol"}
        Key genes by NCBI gene id (``"NCBIGene:2260"``, the default) or by
        symbol (``"FGFR1"``).

    Returns
    -------
    dict of str to set of str
        Without ``names``, genes in the order the file first names them.
        With ``names=True`` the pair ``(groups, names)``: ``names`` maps
        each gene to its symbol, in the same order.

    Raises
    ------
    ValueError
        A file without the header line before its rows, a header lacking a
        column, or a row with too few fields or an empty id, symbol or term,
        naming file and line; a ``key`` other than ``"id"`` or ``"symbol"``.

    Examples
    --------
    >>> genes, symbols = read_genes_to_phenotype("genes_to_phenotype.txt", names=True)
    >>> symbols["NCBIGene:2260"]                                # doctest: +SKIP
    'FGFR1'
    >>> "FGFR1" in read_genes_to_phenotype("genes_to_phenotype.txt", key="symbol")
    True
    """
    return _native._read_annotations(path, names=names, annotation_kind="genes_to_phenotype",
                                     key=key)
