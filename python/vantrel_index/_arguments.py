"""Checks of arguments that several readers share."""
from typing import Iterable, Tuple


def str_collection(value: Iterable[str], name: str) -> Tuple[str, ...]:
    """The collection `value` as a tuple of its str, in its order. A str
    itself is refused (it would be taken letter by letter), and so is any
    item that is not a str; `name` is the parameter the errors name."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be a collection of str, such as ({value!r},), not a str")
    try:
        items = tuple(value)
    except TypeError:
        raise TypeError(f"{name} must be a collection of str, not {type(value).__name__}") from None
    for item in items:
        if not isinstance(item, str):
            raise TypeError(f"{name} must hold str, not {type(item).__name__}")
    return items
