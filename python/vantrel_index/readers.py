"""Annotation files in: GAF (genes to GO terms), HPOA (diseases to HPO
terms) and the set_id,term associations that ``vantrel.run`` reads."""
from typing import Collection, Dict, Iterable, List, Optional, Set

from . import _native
from ._files import PathArg, read_bytes, read_text_lines

# GAF 2.x columns (0-based); GAF 1.0 has the first 15 of the 17.
_GAF_MIN_FIELDS = 15
_GAF_OBJECT_ID, _GAF_SYMBOL, _GAF_QUALIFIER, _GAF_TERM, _GAF_EVIDENCE, _GAF_ASPECT = 1, 2, 3, 4, 6, 8
_GAF_KEYS = {"symbol": _GAF_SYMBOL, "id": _GAF_OBJECT_ID}

# HPOA columns, by the names of its header line.
_HPOA_COLUMNS = ("database_id", "qualifier", "hpo_id")
_HPOA_DEFAULT_HEADER = (
    "database_id", "disease_name", "qualifier", "hpo_id", "reference", "evidence",
    "onset", "frequency", "sex", "modifier", "aspect", "biocuration",
)


def _str_collection(value: Iterable[str], name: str) -> Set[str]:
    """A collection of str as a set; a str itself is refused (it would be
    taken letter by letter)."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be a collection of str, such as ({value!r},), not a str")
    try:
        items = set(value)
    except TypeError:
        raise TypeError(f"{name} must be a collection of str, not {type(value).__name__}") from None
    for item in items:
        if not isinstance(item, str):
            raise TypeError(f"{name} must hold str, not {type(item).__name__}")
    return items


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
    excluded = _str_collection(exclude_evidence, "exclude_evidence")
    if key not in _GAF_KEYS:
        raise ValueError(f"key must be 'symbol' or 'id', not {key!r}")
    key_column = _GAF_KEYS[key]
    lines, name = read_text_lines(path)
    result: Dict[str, Set[str]] = {}
    for number, line in enumerate(lines, 1):
        if not line or line[0] == "!":
            continue
        fields = line.split("\t")
        if len(fields) < _GAF_MIN_FIELDS:
            raise ValueError(
                f"{name}, line {number}: expected at least {_GAF_MIN_FIELDS} tab-separated "
                f"fields, found {len(fields)}"
            )
        term, item = fields[_GAF_TERM], fields[key_column]
        if not term or not item:
            missing = "GO ID" if not term else ("DB Object Symbol" if key == "symbol" else "DB Object ID")
            raise ValueError(f"{name}, line {number}: empty {missing}")
        if aspect is not None and fields[_GAF_ASPECT] != aspect:
            continue
        if fields[_GAF_EVIDENCE] in excluded:
            continue
        if not include_not and "NOT" in fields[_GAF_QUALIFIER].split("|"):
            continue
        terms = result.get(item)
        if terms is None:
            result[item] = {term}
        else:
            terms.add(term)
    return result


def _hpoa_columns(header: List[str], name: str, number: int) -> List[int]:
    try:
        return [header.index(column) for column in _HPOA_COLUMNS]
    except ValueError:
        missing = [column for column in _HPOA_COLUMNS if column not in header]
        raise ValueError(f"{name}, line {number}: header lacks {', '.join(missing)}") from None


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
    kept = None if sources is None else _str_collection(sources, "sources")
    lines, name = read_text_lines(path)
    header: Optional[List[str]] = None
    disease, qualifier, term = _hpoa_columns(list(_HPOA_DEFAULT_HEADER), name, 0)
    needed = len(_HPOA_DEFAULT_HEADER)
    result: Dict[str, Set[str]] = {}
    for number, line in enumerate(lines, 1):
        if not line or line[0] == "#":
            continue
        fields = line.split("\t")
        if header is None and fields[0] == "database_id":
            header = fields
            disease, qualifier, term = _hpoa_columns(fields, name, number)
            needed = len(fields)
            continue
        if len(fields) < needed:
            raise ValueError(
                f"{name}, line {number}: expected {needed} tab-separated fields, found {len(fields)}"
            )
        item, hp_term = fields[disease], fields[term]
        if not item or not hp_term:
            raise ValueError(
                f"{name}, line {number}: empty {'database_id' if not item else 'hpo_id'}"
            )
        if exclude_not and fields[qualifier] == "NOT":
            continue
        if kept is not None and item.partition(":")[0] not in kept:
            continue
        terms = result.get(item)
        if terms is None:
            result[item] = {hp_term}
        else:
            terms.add(hp_term)
    return result


def read_associations(path: PathArg) -> Dict[str, Set[str]]:
    """``{set id: set of terms}`` from the two-column ``set_id,term`` CSV
    that ``vantrel.run`` reads, read by the same reader (gzip or plain).
    A bad record raises ``ValueError`` naming file, record and line."""
    data, name = read_bytes(path)
    return _native._read_associations(data, name)
