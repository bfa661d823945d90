"""Ontology files in: OBO, OBO Graphs JSON and closure CSV files, opened,
decompressed and parsed natively into an index."""
from typing import Iterable, Type, TypeVar

from . import _native
from ._arguments import str_collection
from ._files import PathArg, path_text

_Index = TypeVar("_Index", bound=_native.AncestorIndexBase)


def index_from_obo(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = str_collection(relations, "relations")
    return _native._read_ontology(cls, path_text(path), "obo", names)


def index_from_obographs_json(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = str_collection(relations, "relations")
    return _native._read_ontology(cls, path_text(path), "json", names)


def index_from_closure_file(cls: Type[_Index], path: PathArg) -> _Index:
    return _native._read_ontology(cls, path_text(path), "csv", ())
