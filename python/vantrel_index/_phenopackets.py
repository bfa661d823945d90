"""Patients from GA4GH phenopackets: the observed and excluded phenotypic
features of each packet, read from its JSON form with the standard library.

Versions 1 and 2 of the schema are both read: a feature is excluded when
version 2's ``excluded`` or version 1's ``negated`` is true. Only the
fields this package uses are looked at, and each is checked, so a
malformed packet is refused with the file and the JSON path of the fault
(``patient1.json: $.phenotypicFeatures[2].type.id: missing``) rather than
misread.
"""
from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union, overload

PathArg = Union[str, "os.PathLike[str]"]

# The ontology whose ids are a packet's terms; ids of any other prefix are
# kept apart in `other_terms`, as no HP index can score them.
TERM_PREFIX = "HP:"


@dataclass(frozen=True)
class Phenopacket:
    """One patient's phenotypic features, as a phenopacket gives them.

    Attributes
    ----------
    id : str
        The packet's ``id``.
    subject_id : str or None
        ``subject.id``; None when the packet has no subject or its subject
        no id.
    terms : tuple of str
        The observed HP features (``phenotypicFeatures[].type.id``),
        distinct, in file order.
    excluded : tuple of str
        The HP features marked ``excluded`` (version 2) or ``negated``
        (version 1), distinct, in file order.
    labels : dict of str to str
        Each feature id to the ``type.label`` the file gives it (the first
        one, when several rows give one); ids without a label are absent.
    other_terms : tuple of str
        Feature ids of another ontology than HP (observed or excluded),
        distinct, in file order: they are in neither ``terms`` nor
        ``excluded``, and listed here so that nothing is dropped unseen.
    path : str
        The file the packet was read from.
    """

    id: str
    subject_id: Optional[str]
    terms: Tuple[str, ...]
    excluded: Tuple[str, ...]
    # Left out of the hash (a dict has none), so records can be set members.
    labels: Mapping[str, str] = field(default_factory=dict, hash=False)
    other_terms: Tuple[str, ...] = ()
    path: str = ""


class _Fault(ValueError):
    """A field that is not as the schema says, at a JSON path."""

    def __init__(self, where: str, what: str) -> None:
        super().__init__(f"{where}: {what}")


def _kind(value: Any) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, (int, float)):
        return "a number"
    if isinstance(value, str):
        return "a string"
    return "a list" if isinstance(value, list) else "an object"


def _member(parent: Dict[str, Any], name: str, where: str, kind: type,
            required: bool = False) -> Any:
    """`parent[name]` checked to be of `kind` (None when absent and not
    `required`)."""
    path = f"{where}.{name}"
    if name not in parent:
        if required:
            raise _Fault(path, "missing")
        return None
    value = parent[name]
    if not isinstance(value, kind) or (kind is not bool and isinstance(value, bool)):
        wanted = {str: "a string", bool: "a boolean", dict: "an object", list: "a list"}[kind]
        raise _Fault(path, f"expected {wanted}, not {_kind(value)}")
    if isinstance(value, str) and required and not value.strip():
        raise _Fault(path, "empty")
    return value


def _feature(feature: Any, where: str) -> Tuple[str, Optional[str], bool]:
    """A feature's (id, label, excluded), each field checked."""
    if not isinstance(feature, dict):
        raise _Fault(where, f"expected an object, not {_kind(feature)}")
    kind = _member(feature, "type", where, dict, required=True)
    term = _member(kind, "id", f"{where}.type", str, required=True)
    label = _member(kind, "label", f"{where}.type", str)
    # Version 2 says excluded, version 1 negated; a packet may carry both.
    is_excluded = bool(_member(feature, "excluded", where, bool)) or \
        bool(_member(feature, "negated", where, bool))
    return term, label, is_excluded


def _plain_feature(feature: Any) -> Optional[Tuple[str, Optional[str], bool]]:
    """`_feature`'s result for a feature of the shape nearly every one has,
    taken in one call rather than one per field (the checks per field were
    most of a folder's reading time); None for anything else, which
    `_feature` checks and words."""
    try:
        kind = feature["type"]
        term = kind["id"]
        label = kind.get("label", "")
        excluded = feature.get("excluded", False)
        negated = feature.get("negated", False)
    except (TypeError, KeyError, AttributeError):
        return None
    if type(feature) is dict and type(kind) is dict and type(term) is str and term.strip() \
            and type(label) is str and type(excluded) is bool and type(negated) is bool:
        return term, label, excluded or negated
    return None


def _packet(document: Any, path: str) -> Phenopacket:
    if not isinstance(document, dict):
        raise _Fault("$", f"expected a phenopacket (an object), not {_kind(document)}")
    packet_id = _member(document, "id", "$", str, required=True)
    subject = _member(document, "subject", "$", dict)
    subject_id = None if subject is None else _member(subject, "id", "$.subject", str)
    features = _member(document, "phenotypicFeatures", "$", list) or []
    # Each term with the position of its first feature.
    observed: Dict[str, int] = {}
    excluded: Dict[str, int] = {}
    other: Dict[str, None] = {}
    labels: Dict[str, str] = {}
    for position, feature in enumerate(features):
        plain = _plain_feature(feature)
        term, label, is_excluded = plain if plain is not None else \
            _feature(feature, f"$.phenotypicFeatures[{position}]")
        if label and term not in labels:
            labels[term] = label
        if not term.startswith(TERM_PREFIX):
            other.setdefault(term)
            continue
        mine, theirs = (excluded, observed) if is_excluded else (observed, excluded)
        if term in theirs:
            raise _Fault(f"$.phenotypicFeatures[{position}].type.id",
                         f"{term} is {'excluded' if is_excluded else 'observed'} here and "
                         f"{'observed' if is_excluded else 'excluded'} at "
                         f"$.phenotypicFeatures[{theirs[term]}]")
        mine.setdefault(term, position)
    return Phenopacket(packet_id, subject_id, tuple(observed), tuple(excluded), labels,
                       tuple(other), path)


def _read_one(path: str) -> Phenopacket:
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise ValueError(f"{path}: not UTF-8 text (byte {error.start})") from None
    try:
        document = json.loads(text)
    except json.JSONDecodeError as error:
        raise ValueError(f"{path}: not valid JSON (line {error.lineno}, column {error.colno}: "
                         f"{error.msg})") from None
    except RecursionError:
        raise ValueError(f"{path}: not valid JSON (nested too deeply)") from None
    try:
        return _packet(document, path)
    except _Fault as fault:
        raise ValueError(f"{path}: {fault}") from None


def _folder_files(folder: str) -> List[str]:
    files = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                   if name.lower().endswith(".json"))
    files = [name for name in files if os.path.isfile(name)]
    if not files:
        raise ValueError(f"{folder}: a folder without .json files")
    return files


def phenopacket_paths(path: Union[PathArg, Sequence[PathArg]]) -> List[str]:
    """The files :func:`read_phenopacket` reads for `path`: the file, the
    ``.json`` files of a folder sorted by path, or each path of a list."""
    if isinstance(path, (str, os.PathLike)):
        name = os.fspath(path)
        if isinstance(name, bytes):
            raise TypeError("path must be a str or os.PathLike of str, not bytes")
        return _folder_files(name) if os.path.isdir(name) else [name]
    if isinstance(path, (bytes, bytearray)) or not isinstance(path, Iterable):
        raise TypeError(f"path must be a path or a list of paths, not {type(path).__name__}")
    names = []
    for item in path:
        name = os.fspath(item)
        if not isinstance(name, str):
            raise TypeError("path must be a str or os.PathLike of str, not bytes")
        names.append(name)
    return names


@overload
def read_phenopacket(path: Sequence[PathArg]) -> List[Phenopacket]: ...
@overload
def read_phenopacket(path: PathArg) -> Union[Phenopacket, List[Phenopacket]]: ...
def read_phenopacket(
    path: Union[PathArg, Sequence[PathArg]],
) -> Union[Phenopacket, List[Phenopacket]]:
    """A patient's features from a phenopacket file (GA4GH Phenopacket
    Schema version 2, or version 1) in its JSON form.

    Parameters
    ----------
    path : str, os.PathLike, or a list of them
        A packet's ``.json`` file; a folder (its ``.json`` files, not its
        subfolders', sorted by path); or a list of files.

    Returns
    -------
    Phenopacket or list of Phenopacket
        One record for a file; a list, one record per file, for a folder
        or a list. Feature ids of another ontology than HP are in each
        record's ``other_terms``, not in ``terms`` or ``excluded``.

    Raises
    ------
    ValueError
        A file that is not UTF-8 JSON, or a field the packet needs that is
        missing or of the wrong type, naming the file and the JSON path
        (``patient1.json: $.phenotypicFeatures[2].type.id: missing``); a
        feature both observed and excluded; a folder without ``.json``
        files.
    OSError
        A file or folder that cannot be read.
    TypeError
        `path` is not a path or a list of paths.

    Examples
    --------
    >>> patient = read_phenopacket("patient1.json")        # doctest: +SKIP
    >>> patient.terms, patient.excluded                     # doctest: +SKIP
    (('HP:0001250', 'HP:0001263'), ('HP:0000252',))
    >>> [p.id for p in read_phenopacket("packets/")]        # doctest: +SKIP
    ['patient1', 'patient2']
    """
    single = isinstance(path, (str, os.PathLike)) and not os.path.isdir(path)
    packets = [_read_one(name) for name in phenopacket_paths(path)]
    return packets[0] if single else packets
