"""Ontology files in: OBO, OBO Graphs JSON and closure CSV files, opened,
decompressed and parsed natively into an index."""
from typing import Any, Iterable, Type, TypeVar

from . import _native
from ._arguments import check_wang_weights, str_collection
from ._files import PathArg, path_text

_Index = TypeVar("_Index", bound=_native.AncestorIndexBase)


def index_from_obo(cls: Type[_Index], path: PathArg, relations: Iterable[str],
                   wang_weights: Any) -> _Index:
    names = str_collection(relations, "relations")
    weights = check_wang_weights(wang_weights)
    return _native._read_ontology(cls, path_text(path), "obo", names, weights)


def index_from_obographs_json(cls: Type[_Index], path: PathArg, relations: Iterable[str],
                              wang_weights: Any) -> _Index:
    names = str_collection(relations, "relations")
    weights = check_wang_weights(wang_weights)
    return _native._read_ontology(cls, path_text(path), "json", names, weights)


def index_from_closure_file(cls: Type[_Index], path: PathArg) -> _Index:
    return _native._read_ontology(cls, path_text(path), "csv", (), ())
