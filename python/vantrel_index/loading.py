"""load(): an index from an ontology file and, optionally, an annotation
file, each reader picked by the file's name."""
import os
import tempfile
from typing import Any, Callable, Dict, Optional, Tuple

from . import readers
from ._files import PathArg, path_text, read_bytes
from ._index import AncestorIndex

# Options each kind of file takes, passed on to its reader.
_ONTOLOGY_OPTIONS = {".obo": ("relations",), ".json": ("relations",), ".csv": ()}
_ANNOTATION_READERS: Dict[str, Tuple[Callable[..., Dict[str, Any]], Tuple[str, ...]]] = {
    ".gaf": (readers.read_gaf, ("aspect", "exclude_evidence", "include_not", "key")),
    ".hpoa": (readers.read_hpoa, ("exclude_not", "sources")),
    ".csv": (readers.read_associations, ()),
}
_IC_OPTIONS = ("unknown",)


def _kind(path: str, kinds: Dict[str, Any], what: str) -> str:
    """The file's kind by its name: the last suffix, after any .gz."""
    stem = path[:-3] if path.lower().endswith(".gz") else path
    suffix = os.path.splitext(stem)[1].lower()
    if suffix not in kinds:
        accepted = ", ".join(sorted(kinds))
        raise ValueError(f"cannot tell the {what} file kind of {path!r}: expected {accepted} (optionally .gz)")
    return suffix


def _take(options: Dict[str, Any], names: Tuple[str, ...]) -> Dict[str, Any]:
    return {name: options.pop(name) for name in names if name in options}


def _from_closure_file(path: str) -> AncestorIndex:
    """A closure file, decompressed to a temporary file first when gzip."""
    data, name = read_bytes(path)
    with open(name, "rb") as file:
        compressed = file.read(2) == b"\x1f\x8b"
    if not compressed:
        return AncestorIndex.from_closure_file(name)
    with tempfile.TemporaryDirectory() as directory:
        plain = os.path.join(directory, "closure.csv")
        with open(plain, "wb") as file:
            file.write(data)
        try:
            return AncestorIndex.from_closure_file(plain)
        except ValueError as error:
            raise ValueError(str(error).replace(plain, name)) from None


def load(ontology_path: PathArg, annotations_path: Optional[PathArg] = None, **options: Any) -> AncestorIndex:
    """An :class:`AncestorIndex` from an ontology file (``.obo``, OBO Graphs
    ``.json`` or a ``term,ancestor`` closure ``.csv``) and, if given, its
    information content from an annotation file (``.gaf``, ``.hpoa`` or a
    ``set_id,term`` ``.csv``); each may be gzip-compressed (``.gz``).

    ``options`` go to the reader they belong to: ``relations`` to the
    ontology reader; ``aspect``, ``exclude_evidence``, ``include_not`` and
    ``key`` to :func:`read_gaf`; ``exclude_not`` and ``sources`` to
    :func:`read_hpoa`; ``unknown`` to :meth:`AncestorIndex.with_annotation_ic`.
    An option the chosen files do not take is a ``TypeError``.
    """
    ontology = path_text(ontology_path)
    ontology_kind = _kind(ontology, _ONTOLOGY_OPTIONS, "ontology")
    ontology_options = _take(options, _ONTOLOGY_OPTIONS[ontology_kind])
    annotation_reader = None
    annotation_options: Dict[str, Any] = {}
    ic_options: Dict[str, Any] = {}
    if annotations_path is not None:
        annotations = path_text(annotations_path)
        annotation_reader, names = _ANNOTATION_READERS[_kind(annotations, _ANNOTATION_READERS, "annotation")]
        annotation_options = _take(options, names)
        ic_options = _take(options, _IC_OPTIONS)
    if options:
        raise TypeError(f"load() got an option the given files do not take: {sorted(options)[0]!r}")

    if ontology_kind == ".obo":
        index = AncestorIndex.from_obo(ontology, **ontology_options)
    elif ontology_kind == ".json":
        index = AncestorIndex.from_obographs_json(ontology, **ontology_options)
    else:
        index = _from_closure_file(ontology)
    if annotation_reader is None:
        return index
    return index.with_annotation_ic(annotation_reader(annotations, **annotation_options), **ic_options)
