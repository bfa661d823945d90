"""Ontology files in: OBO and OBO Graphs JSON, parsed natively into an index."""
from typing import Iterable, Tuple, Type, TypeVar

from . import _native
from ._files import PathArg, read_bytes

_Index = TypeVar("_Index", bound=_native.AncestorIndexBase)


def relation_names(relations: Iterable[str]) -> Tuple[str, ...]:
    """The relation selection as a tuple of str; a str itself is refused."""
    if isinstance(relations, (str, bytes)):
        raise TypeError(f"relations must be a collection of str, such as ({relations!r},), not a str")
    try:
        names = tuple(relations)
    except TypeError:
        raise TypeError(f"relations must be a collection of str, not {type(relations).__name__}") from None
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"relations must hold str, not {type(name).__name__}")
    return names


def index_from_obo(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = relation_names(relations)
    data, name = read_bytes(path)
    return _native._from_obo(cls, data, name, names)


def index_from_obographs_json(cls: Type[_Index], path: PathArg, relations: Iterable[str]) -> _Index:
    names = relation_names(relations)
    data, name = read_bytes(path)
    return _native._from_obographs_json(cls, data, name, names)
