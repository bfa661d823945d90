"""A file's bytes as the readers take them: whole, and decompressed when the
file is gzip-compressed (recognised by its leading bytes, not its name)."""
import gzip
import os
import zlib
from typing import Tuple, Union

PathArg = Union[str, "os.PathLike[str]"]

_GZIP_MAGIC = b"\x1f\x8b"


def path_text(path: PathArg) -> str:
    """The path as a str; a TypeError for anything but a str or PathLike of str."""
    try:
        text = os.fspath(path)
    except TypeError:
        text = path  # type: ignore[assignment]
    if not isinstance(text, str):
        raise TypeError(f"path must be a str or os.PathLike of str, not {type(path).__name__}")
    return text


def read_bytes(path: PathArg) -> Tuple[bytes, str]:
    """The file's content (decompressed if gzip) and its path as a str."""
    name = path_text(path)
    with open(name, "rb") as file:
        data = file.read()
    if data[:2] == _GZIP_MAGIC:
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as error:
            raise ValueError(f"{name}: not a readable gzip file ({error})") from None
    return data, name
