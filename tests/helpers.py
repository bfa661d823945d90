"""Shared test inputs: the str subclass and the __float__ score that steer
calls off their in-place paths, the three input paths of a case, the panic
exception, and exact error checks."""

import importlib.util
import pathlib

import pytest

import vantrel


class Text(str):
    """A str subclass: its keys and members take the copying conversions."""


class TextWithOwnEquality(str):
    """A str subclass whose equality and hashing are Python methods
    (consistent with str's), so comparing it runs Python code."""

    def __eq__(self, other):
        return str.__eq__(self, other)

    def __hash__(self):
        return str.__hash__(self)


class Score:
    """A score converted through __float__, which runs Python code."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


def copy_str(text):
    """An exact str equal to `text` in a new object (the interpreter shares
    only the empty and one-character strs)."""
    return ("x" + text)[1:]


def recast(value, make_str):
    """`value` with every str in it (dict keys, set members, tuple and list
    items, nested) replaced by make_str(str); other values unchanged."""
    if isinstance(value, str):
        return make_str(value)
    if isinstance(value, dict):
        return {recast(k, make_str): recast(v, make_str) for k, v in value.items()}
    if isinstance(value, (set, frozenset)):
        return type(value)(recast(m, make_str) for m in value)
    if isinstance(value, (list, tuple)):
        return type(value)(recast(m, make_str) for m in value)
    return value


def exact(value):
    return value


def subclass(value):
    return recast(value, Text)


def copies(value):
    return recast(value, copy_str)


# The ways an argument reaches the native code: the caller's exact strs read
# in place, str subclasses through the copying conversions, and exact strs
# that equal but are not the objects met elsewhere in the call (so matches
# are found by text, not identity).
INPUT_PATHS = [exact, subclass, copies]


def _panic_exception():
    try:
        vantrel.mrca_and_score({})
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("mrca_and_score({}) did not fail")


# The module's PanicException class, which it does not export.
PanicException = _panic_exception()


def raises_exactly(exception_type, message, call):
    """Runs `call`, which must raise exactly `exception_type` with `message`."""
    with pytest.raises(exception_type) as caught:
        call()
    assert type(caught.value) is exception_type
    assert str(caught.value) == message
    return caught.value


def real_data_root() -> pathlib.Path:
    """The folder the real releases are fetched into (the user's cache folder,
    as benchmarks/data_builders/cache.py decides: $VANTREL_DATA, else
    $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel)."""
    path = pathlib.Path(__file__).resolve().parents[1] / "benchmarks" / "data_builders" / "cache.py"
    spec = importlib.util.spec_from_file_location("_vantrel_data_cache", path)
    cache = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(cache)
    return cache.data_root()


def command_line():
    """The vantrel_compare module: the installed one, else the source tree's."""
    try:
        import vantrel_compare
    except ImportError:  # not installed: the source tree's copy
        import sys
        sys.path.append(str(pathlib.Path(__file__).resolve().parents[1] / "python"))
        import vantrel_compare
    return vantrel_compare
