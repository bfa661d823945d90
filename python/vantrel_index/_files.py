"""Paths as the native readers take them. Every file is opened, recognised
(gzip by its leading bytes, not its name), decompressed and parsed by the
native input layer; nothing here reads a file."""
import os
from typing import Union

PathArg = Union[str, "os.PathLike[str]"]


def path_text(path: PathArg) -> str:
    """The path as a str; a TypeError for anything but a str or PathLike of str."""
    try:
        text = os.fspath(path)
    except TypeError:
        text = path  # type: ignore[assignment]
    if not isinstance(text, str):
        raise TypeError(f"path must be a str or os.PathLike of str, not {type(path).__name__}")
    return text
