"""Limits on the work one call may do, for the whole process."""
from typing import Dict, Optional

from . import _native
from ._arguments import as_int, type_name


def _check(value: Optional[int], name: str) -> Optional[int]:
    if value is None:
        return None
    count = as_int(value)  # numpy's integers are ints; a bool is not
    if count is None:
        raise TypeError(f"{name} must be a positive int or None, not {type_name(value)}")
    if count < 1 or count >= 1 << 64:
        raise ValueError(f"{name} must be a positive int below 2**64, not {value!r}")
    return count


def set_limits(*, input_bytes: Optional[int] = None,
               closure_entries: Optional[int] = None) -> Dict[str, int]:
    """Sets the limits given (``None`` keeps one) for every later call in the
    process, and returns the limits in force before as a dict.

    ``input_bytes``: the most content one file may hold, counted after
    decompression (default 4 GiB); a larger file raises ``MemoryError``
    naming it, without reading further. ``closure_entries``: the most
    (term, ancestor) pairs an ontology's closure may have (default 100
    million, about 400 MB of ids); a larger closure raises ``MemoryError``
    as soon as it gets there.
    """
    before = _native._limits(_check(input_bytes, "input_bytes"),
                             _check(closure_entries, "closure_entries"))
    return {"input_bytes": before[0], "closure_entries": before[1]}


def get_limits() -> Dict[str, int]:
    """The limits in force, as :func:`set_limits` names them."""
    now = _native._limits(None, None)
    return {"input_bytes": now[0], "closure_entries": now[1]}
