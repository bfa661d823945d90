"""The input layer's forms of a fuzzed file: the fuzzed bytes are written in
one form the provider picks (plain, gzip, several gzip members, with a byte
order mark, with CR-only or CRLF line ends, or gzip of those) to a file the
native reader opens, so every fuzz target runs through the one input layer
as the users' files do. `same_forms` says which forms must read exactly as
the plain bytes read."""

import gzip
import os
import re
import tempfile

_DIRECTORY = tempfile.mkdtemp(prefix="vantrel-fuzz-")


def _members(data):
    middle = len(data) // 2
    return gzip.compress(b"", 1) + gzip.compress(data[:middle], 1) + gzip.compress(data[middle:], 1)


FORMS = [
    ("plain", lambda data: data),
    ("gzip", lambda data: gzip.compress(data, 1)),
    ("gzip-members", _members),
    ("byte-order-mark", lambda data: b"\xef\xbb\xbf" + data),
    ("cr-only", lambda data: data.replace(b"\r\n", b"\n").replace(b"\n", b"\r")),
    ("crlf", lambda data: data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")),
    ("cr-only-gzip", lambda data: gzip.compress(data.replace(b"\n", b"\r"), 1)),
]
# Forms whose content is the plain bytes exactly (a byte order mark is taken
# off by the layer): they must give the same result or the same message.
SAME_AS_PLAIN = ("gzip", "gzip-members", "byte-order-mark")


def same_as_plain(form, data):
    """Whether `data` written in `form` must read as the plain bytes read.
    Plain bytes that start as gzip does are read as gzip, as a file of them
    would be; their gzip forms hold them as text, so the two part. Bytes
    that start with a byte order mark lose it when plain, and keep one of
    two in the byte-order-mark form."""
    if data.startswith(b"\x1f\x8b"):
        return False
    if form[0] == "byte-order-mark" and data.startswith(b"\xef\xbb\xbf"):
        return False
    return form[0] in SAME_AS_PLAIN


def pick_form(provider):
    return FORMS[provider.ConsumeIntInRange(0, len(FORMS) - 1)]


def written(data, name, form=FORMS[0]):
    """The path of a file holding `data` in `form`, named `name`."""
    path = os.path.join(_DIRECTORY, name)
    with open(path, "wb") as handle:
        handle.write(form[1](data))
    return path


def outcome(read, path):
    """The reader's result, or ("error", type, message with the path taken
    out). Byte offsets count from the start of the file, a byte order mark
    included, so they are left out of the message."""
    try:
        return read(path)
    except (ValueError, KeyError, MemoryError) as error:
        message = re.sub(r"byte \d+", "byte N", str(error).replace(path, "PATH"))
        return ("error", type(error), message)
