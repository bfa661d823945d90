"""One query's terms given on the command line or in a file, each checked
against the index with where it came from, so an unknown term is reported
as the place the user can fix."""
from __future__ import annotations

import gzip
import io
import os
import zlib
from typing import Any, Dict, List, Optional, Tuple

# The most bytes a query file may hold.
_MOST_BYTES = 1 << 20

# Where a term came from: a description a message can end with.
Origin = str
Term = Tuple[str, Origin]


class QueryError(ValueError):
    """A query that cannot be compared: no terms, a malformed line or a term
    the index does not know, named with its origin."""


def terms_from_option(text: str, option: str = "--query-terms") -> List[Term]:
    """The terms of a comma-separated option value, each with its origin.

    Parameters
    ----------
    text : str
        ``"HP:0001250,HP:0001263"``; spaces around a term are ignored.
    option : str
        The option's name, for messages.

    Returns
    -------
    list of (str, str)
        (term, origin) pairs in the order given.

    Raises
    ------
    QueryError
        An empty term (``"HP:1,,HP:2"``) or no term at all.

    Examples
    --------
    >>> terms_from_option("HP:0001250, HP:0001263")
    [('HP:0001250', '--query-terms'), ('HP:0001263', '--query-terms')]
    """
    terms = [term.strip() for term in text.split(",")]
    if not any(terms):
        raise QueryError(f"{option} holds no terms")
    if not all(terms):
        raise QueryError(f"{option}: expected comma-separated terms, not {text!r}")
    return [(term, option) for term in terms]


def terms_from_file(path: str) -> List[Term]:
    """The terms of a file, one per line (plain or gzip).

    Blank lines are skipped, and so is everything from a ``#`` to the end of
    its line.

    Parameters
    ----------
    path : str
        The file.

    Returns
    -------
    list of (str, str)
        (term, origin) pairs in file order; the origin names the file and
        the line.

    Raises
    ------
    FileNotFoundError
        The file does not exist (the message says so).
    QueryError
        A line holding more than one term, a line that is not UTF-8, or a
        file without terms.

    Examples
    --------
    >>> terms_from_file("patient.txt")  # "# seizures\\nHP:0001250\\n"
    [('HP:0001250', 'patient.txt line 2')]
    """
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path}: file does not exist")
    # A patient's terms: a few lines, read whole (a query file larger than
    # a megabyte is not a list of one patient's terms).
    with open(path, "rb") as file:
        data = file.read(_MOST_BYTES + 1)
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.GzipFile(fileobj=io.BytesIO(data)).read(_MOST_BYTES + 1)
        except (OSError, EOFError, zlib.error) as error:
            raise QueryError(f"{path}: not a readable gzip file ({error})") from None
    if len(data) > _MOST_BYTES:
        raise QueryError(f"{path}: larger than {_MOST_BYTES} bytes; expected one term per line")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return terms_from_bytes(data, path)


def terms_from_bytes(data: bytes, path: str) -> List[Term]:
    """The terms of a query file's content, as :func:`terms_from_file`
    reads them; `path` names the file in origins and messages.

    Examples
    --------
    >>> terms_from_bytes(b"HP:0001250 # seizure\\n", "patient.txt")
    [('HP:0001250', 'patient.txt line 1')]
    """
    terms = []
    # Lines end at \n (a \r before it is blank space): the line numbers are
    # those an editor shows.
    for number, line in enumerate(data.split(b"\n"), start=1):
        origin = f"{path} line {number}"
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            raise QueryError(f"{origin}: not UTF-8 text") from None
        text = text.split("#", 1)[0].strip()
        if not text:
            continue
        if len(text.split()) > 1:
            raise QueryError(f"{origin}: expected one term per line, not {text!r}")
        terms.append((text, origin))
    if not terms:
        raise QueryError(f"{path} holds no terms")
    return terms


def checked_terms(index: Any, terms: List[Term], obsolete: str = "raise",
                  replaced: Optional[List[Tuple[str, Tuple[str, ...], Origin]]] = None
                  ) -> List[str]:
    """The distinct terms, in first-seen order, once every one is usable.

    Parameters
    ----------
    index : AncestorIndex
    terms : list of (str, str)
        (term, origin) pairs.
    obsolete : {"raise", "replace"}
        As the index's methods take it: ``"replace"`` puts an obsolete
        term's ``replaced_by`` terms in its place.
    replaced : list, optional
        Receives ``(term, successors, origin)`` for each term replaced.

    Returns
    -------
    list of str

    Raises
    ------
    QueryError
        The first term the index does not know, or an obsolete one (with
        its ``replaced_by`` and ``consider`` terms), with its origin.

    Examples
    --------
    >>> checked_terms(index, [("HP:0001250", "--query-terms")])
    ['HP:0001250']
    """
    from ._terms import usable_terms
    seen: Dict[str, Origin] = {}
    for term, origin in terms:
        try:
            found, swapped = usable_terms(index, [term], origin, obsolete)
        except KeyError as error:
            raise QueryError(_with_origin(str(error.args[0]), origin)) from None
        if replaced is not None:
            replaced.extend((given, successors, origin) for given, successors in swapped)
        for found_term in found:
            seen.setdefault(found_term, origin)
    return list(seen)


def _with_origin(message: str, origin: Origin) -> str:
    """The index's refusal ("... in ORIGIN") with the origin in parentheses,
    as the command line's other messages give it."""
    suffix = f" in {origin}"
    if message.endswith(suffix):
        message = message[:-len(suffix)]
    return f"{message} ({origin})"


def terms_from_names(index: Any, text: str, option: str = "--query-names") -> List[Term]:
    """The terms of a ';'-separated list of names, each found by
    ``index.find`` (a name or synonym; case and blanks forgiven).

    Parameters
    ----------
    index : AncestorIndex
    text : str
        ``"Seizure;Microcephaly"``.
    option : str
        The option's name, for messages.

    Returns
    -------
    list of (str, str)
        (term, origin) pairs in the order given.

    Raises
    ------
    QueryError
        No name at all, or a name that is unknown or names several live
        terms, with the closest names ``index.search`` suggests.

    Examples
    --------
    >>> terms_from_names(index, "Seizure; Microcephaly")  # doctest: +SKIP
    [('HP:0001250', "--query-names 'Seizure'"), ('HP:0000252', "--query-names 'Microcephaly'")]
    """
    names = [name.strip() for name in text.split(";")]
    if not any(names):
        raise QueryError(f"{option} holds no names")
    terms = []
    for name in filter(None, names):
        found = [term for term in index.find(name) if term in index]
        if len(found) == 1:
            terms.append((found[0], f"{option} {name!r}"))
            continue
        hits = index.search(name, limit=5)
        suggestions = ", ".join(f"{hit.id} ({hit.label})" for hit in hits) or "none"
        what = "names no term" if not found else f"names {len(found)} terms ({', '.join(found)})"
        raise QueryError(f"{option}: {name!r} {what}; closest: {suggestions}")
    return terms
