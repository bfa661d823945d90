"""Ontology files in: OBO and OBO Graphs JSON, parsed natively into an index."""
from typing import Iterable, Type, TypeVar

from . import _native
from ._arguments import str_collection
from ._files import PathArg, read_bytes

_Index = TypeVar("_Index", bound=_native.AncestorIndexBase)


def index_from_obo(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = str_collection(relations, "relations")
    data, name = read_bytes(path)
    return _native._from_obo(cls, data, name, names)


def index_from_obographs_json(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = str_collection(relations, "relations")
    data, name = read_bytes(path)
    return _native._from_obographs_json(cls, data, name, names)
