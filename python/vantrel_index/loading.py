"""load(): an index from an ontology file and, optionally, an annotation
file, each reader picked by the file's name. Everything after the choice of
readers runs natively in one call: the ontology read and closed, the index
built, the annotations read, resolved and counted, with no Python object in
between."""
import errno
import os
from typing import Any, Dict, Optional, Tuple

from . import _native
from ._arguments import WANG_WEIGHTS, check_wang_weights, str_collection
from ._files import PathArg, path_text
from ._index import AncestorIndex
from .readers import gaf_options, hpoa_options

# Options each kind of file takes, passed on to its reader.
_ONTOLOGY_KINDS = {".obo": "obo", ".json": "json", ".csv": "csv"}
_ONTOLOGY_OPTIONS = {"obo": ("relations", "wang_weights"), "json": ("relations", "wang_weights"),
                     "csv": ()}
_ANNOTATION_KINDS = {".gaf": "gaf", ".hpoa": "hpoa", ".csv": "csv"}
_ANNOTATION_OPTIONS = {
    "gaf": ("aspect", "exclude_evidence", "include_not", "key"),
    "hpoa": ("exclude_not", "sources"),
    "csv": (),
}
_IC_OPTIONS = ("unknown", "per_namespace")


def _check_exists(path: str) -> None:
    """FileNotFoundError naming `path` when nothing is there: a mistyped
    name is told as such, before its suffix is judged."""
    try:
        os.stat(path)
    except FileNotFoundError:
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path) from None
    except (OSError, ValueError):
        pass  # anything else is the reader's to report, as it opens the file


def _kind(path: str, kinds: Dict[str, str], what: str) -> str:
    """The file's kind by its name: the last suffix, after any .gz."""
    stem = path[:-3] if path.lower().endswith(".gz") else path
    suffix = os.path.splitext(stem)[1].lower()
    if suffix not in kinds:
        accepted = ", ".join(sorted(kinds))
        raise ValueError(f"cannot tell the {what} file kind of {path!r}: expected {accepted} (optionally .gz)")
    return kinds[suffix]


def _take(options: Dict[str, Any], names: Tuple[str, ...]) -> Dict[str, Any]:
    return {name: options.pop(name) for name in names if name in options}


def _annotation_options(kind: str, options: Dict[str, Any]) -> Tuple[Any, ...]:
    if kind == "gaf":
        return gaf_options(**options)
    if kind == "hpoa":
        return hpoa_options(**options)
    return ()


def _ic_options(unknown: str = "raise", per_namespace: bool = False) -> Tuple[bool, bool]:
    """(skip_unknown, per_namespace) from the options of the IC count."""
    if unknown not in ("raise", "skip"):
        raise ValueError(f"unknown must be 'raise' or 'skip', not {unknown!r}")
    if not isinstance(per_namespace, bool):
        raise TypeError(f"per_namespace must be a bool, not {type(per_namespace).__name__}")
    return unknown == "skip", per_namespace


def load_files(ontology: str, ontology_kind: str, annotations: Optional[str],
               annotation_kind: Optional[str], options: Dict[str, Any]) -> AncestorIndex:
    """The index of `ontology` read as `ontology_kind` ("obo", "json",
    "csv") and, if `annotations` is given, its IC from that file read as
    `annotation_kind` ("gaf", "hpoa", "csv"); `options` as :func:`load`
    takes them (the dict is emptied). The command line reads its files
    through this, so it reads them exactly as load() does."""
    ontology_options = _take(options, _ONTOLOGY_OPTIONS[ontology_kind])
    relations = str_collection(ontology_options.get("relations", ("is_a",)), "relations")
    weights = check_wang_weights(ontology_options.get("wang_weights", WANG_WEIGHTS)) \
        if ontology_kind != "csv" else ()
    reader_options: Tuple[Any, ...] = ()
    skip_unknown = per_namespace = False
    if annotations is not None:
        assert annotation_kind is not None
        reader_options = _annotation_options(
            annotation_kind, _take(options, _ANNOTATION_OPTIONS[annotation_kind]))
        skip_unknown, per_namespace = _ic_options(**_take(options, _IC_OPTIONS))
    if options:
        raise TypeError(f"load() got an option the given files do not take: {sorted(options)[0]!r}")
    return _native._load(AncestorIndex, ontology, ontology_kind, relations, annotations,
                         annotation_kind, reader_options, skip_unknown, per_namespace,
                         weights)


def load(ontology_path: PathArg, annotations_path: Optional[PathArg] = None, **options: Any) -> AncestorIndex:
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
        ``.gaf``, ``.hpoa`` or a ``set_id,term`` ``.csv``; without it the IC
        is counted from the closure.
    **options
        Each goes to the reader it belongs to: ``relations`` and
        ``wang_weights`` (default ``{"is_a": 0.8, "part_of": 0.6}``; see
        :meth:`AncestorIndex.from_obo`) to the OBO and OBO Graphs JSON
        reader; ``aspect``, ``exclude_evidence``, ``include_not``
        and ``key`` to :func:`read_gaf`; ``exclude_not`` and ``sources`` to
        :func:`read_hpoa`; ``unknown`` and ``per_namespace`` to
        :meth:`AncestorIndex.with_annotation_ic`.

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
        A file kind the name does not tell, or bad content (naming file and
        line).
    KeyError
        An annotation to an unknown term with ``unknown="raise"``.
    FileNotFoundError
        A path where there is no file (before its kind is judged).
    OSError
        A file that cannot be opened.

    Examples
    --------
    >>> go = load("go-basic.obo", "goa_human.gaf", exclude_evidence={"ND"},
    ...           unknown="skip", per_namespace=True)          # doctest: +SKIP
    >>> go.ic_source["per_namespace"]                          # doctest: +SKIP
    True
    """
    ontology = path_text(ontology_path)
    _check_exists(ontology)
    ontology_kind = _kind(ontology, _ONTOLOGY_KINDS, "ontology")
    annotations = annotation_kind = None
    if annotations_path is not None:
        annotations = path_text(annotations_path)
        _check_exists(annotations)
        annotation_kind = _kind(annotations, _ANNOTATION_KINDS, "annotation")
    return load_files(ontology, ontology_kind, annotations, annotation_kind, dict(options))
