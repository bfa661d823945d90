"""Checks of arguments, written once for every layer above the native index.

The native batch methods check `measure`, `method`, `top`, `min_score` and
`threads` in C++; the frames, the Dask adapter and the command line check the
same arguments here with the same rules and the same words, so a bad value
fails alike however it arrives: bool is not an int, integer types that
convert losslessly (numpy's among them) are ints, and a type error names the
type as the interpreter does.
"""
from __future__ import annotations

import functools
import numbers
import operator
import warnings
from collections.abc import Mapping
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple, TypeVar, cast

import numpy

from . import _native

__all__ = ["DISTANCE_MEASURES", "MEASURES", "MEASURE_ALIASES", "METHODS", "METHOD_ALIASES",
           "SET_LEVEL_MEASURES", "check_measure", "check_method", "check_min_score",
           "check_ranking", "check_samples", "check_threads", "check_top",
           "check_wang_weights", "named_collections", "option_value", "renamed_keywords",
           "str_collection", "MOST_SAMPLES", "WANG_WEIGHTS"]

# The names come from the native module, which defines them once: each
# choice's own name in the order messages list them, and the other tools'
# spellings (names also match in any ASCII case).
MEASURES: Tuple[str, ...] = _native.MEASURES
SET_LEVEL_MEASURES: Tuple[str, ...] = _native.SET_LEVEL_MEASURES
DISTANCE_MEASURES: Tuple[str, ...] = _native.DISTANCE_MEASURES
METHODS: Tuple[str, ...] = _native.METHODS
MEASURE_ALIASES: Dict[str, str] = _native.MEASURE_ALIASES
METHOD_ALIASES: Dict[str, str] = _native.METHOD_ALIASES

# The relation weights of Wang et al. 2007, the readers' default.
WANG_WEIGHTS: Dict[str, float] = {"is_a": 0.8, "part_of": 0.6}

# The most random queries a null distribution may hold: a p-value's
# resolution of 1e-7, and beyond it the scores of one target alone (8 bytes
# each) outgrow any memory.
MOST_SAMPLES = 10_000_000

_HEAP_TYPE = 1 << 9  # Py_TPFLAGS_HEAPTYPE
_Function = TypeVar("_Function", bound=Callable[..., Any])
_THREADS = "threads must be None (every available CPU) or a positive int"


def type_name(value: Any) -> str:
    """The name of `value`'s type as the interpreter's own messages give it
    (``numpy.float64``, ``float``, ``Series``), so Python and native checks
    of one argument read the same."""
    kind = type(value)
    if kind.__flags__ & _HEAP_TYPE or kind.__module__ == "builtins":
        return kind.__name__
    return f"{kind.__module__}.{kind.__name__}"


def as_int(value: Any) -> Optional[int]:
    """`value` as an int where it is one, else None.

    Parameters
    ----------
    value : object
        An int, or any type that converts losslessly through ``__index__``
        (numpy's integers); a bool is not an int here.

    Returns
    -------
    int or None

    Examples
    --------
    >>> as_int(True) is None
    True
    """
    # numpy's bool is no int either; older numpy releases (2.2 among them)
    # still give it an index, with only a DeprecationWarning.
    if isinstance(value, (bool, numpy.bool_)):
        return None
    try:
        return operator.index(value)
    except TypeError:
        return None


def check_measure(measure: Any, term_level_only: bool = False, index: Any = None) -> str:
    """The measure's own name, checked as the native methods check it.

    Parameters
    ----------
    measure : str
        One of `MEASURES` in any ASCII case, or a key of `MEASURE_ALIASES`.
    term_level_only : bool
        Check as term-by-term matrices do: refuse the measures of whole
        collections (``jaccard``, ``simgic``) and accept the distances.
        Otherwise check as the set methods do, which refuse a distance.
    index : AncestorIndex, optional
        Check as this index's methods do: also refuse a measure it cannot
        score (``wang`` on an index without direct edges). Anything else
        than an index (a Dask ``Delayed``, a ``Future``) is not looked at.

    Returns
    -------
    str
        The measure's own name (``"JC"`` gives ``"jiang_conrath"``).

    Raises
    ------
    TypeError
        `measure` is not a str.
    ValueError
        `measure` names no measure (of the allowed kind), or one `index`
        cannot score.

    Examples
    --------
    >>> check_measure("Lin")
    'lin'
    """
    if index is not None and not isinstance(index, _native.AncestorIndexBase):
        index = None
    return _native._check_measure(measure, term_level_only, index)


def check_wang_weights(weights: Any) -> Tuple[Tuple[str, float], ...]:
    """Relation weights of the ``wang`` measure as the readers take them.

    Parameters
    ----------
    weights : mapping of str to float
        Relation name (``is_a``, ``part_of``, a CURIE such as
        ``BFO:0000050`` or an IRI) to its weight, a real number in (0, 1]
        (not a bool). A relation the index follows without a weight does
        not propagate semantic values.

    Returns
    -------
    tuple of (str, float)
        The pairs in the mapping's order.

    Raises
    ------
    TypeError
        `weights` is not a mapping, a key is not a str, or a weight is not
        a real number; the message names the key or value.
    ValueError
        A weight outside (0, 1] (NaN included), or an empty relation name.

    Examples
    --------
    >>> check_wang_weights({"is_a": 0.8, "part_of": 0.6})
    (('is_a', 0.8), ('part_of', 0.6))
    """
    if not isinstance(weights, Mapping):
        raise TypeError("wang_weights must be a dict of relation name to weight, "
                        f"such as {WANG_WEIGHTS!r}, not {type_name(weights)}")
    pairs = []
    for relation, weight in weights.items():
        if not isinstance(relation, str):
            raise TypeError(f"wang_weights keys must be relation names (str), not "
                            f"{type_name(relation)} {relation!r}")
        if not relation:
            raise ValueError("wang_weights keys must be relation names, not ''")
        if isinstance(weight, (bool, numpy.bool_)) or not isinstance(weight, numbers.Real):
            raise TypeError(f"wang_weights[{relation!r}] must be a number in (0, 1], not "
                            f"{type_name(weight)} {weight!r}")
        value = float(weight)
        if not 0.0 < value <= 1.0:
            raise ValueError(f"wang_weights[{relation!r}] must be in (0, 1], not {weight!r}")
        pairs.append((relation, value))
    return tuple(pairs)


def check_method(method: Any) -> str:
    """The own name of the method combining term scores, checked as the
    native methods check it.

    Parameters
    ----------
    method : str
        One of `METHODS` in any ASCII case, or a key of `METHOD_ALIASES`.

    Returns
    -------
    str
        The method's own name (``"rcmax"`` gives ``"funsimmax"``).

    Raises
    ------
    TypeError
        `method` is not a str.
    ValueError
        `method` names no method.

    Examples
    --------
    >>> check_method("BMA")
    'bma'
    """
    return _native._check_method(method)


def check_top(top: Any) -> Optional[int]:
    """How many best targets to keep per query: None for all, else an int of
    at least 0.

    Parameters
    ----------
    top : int or None

    Returns
    -------
    int or None
        `top` as a plain int (None stays None).

    Raises
    ------
    TypeError
        `top` is not None or an int (a bool, a float and a str are not).
    ValueError
        `top` is negative.

    Examples
    --------
    >>> import numpy as np
    >>> check_top(np.int64(3))
    3
    """
    return _native._check_top(top)


def check_min_score(min_score: Any) -> Optional[float]:
    """The lowest score kept: None for no bound, else a number that is not
    NaN.

    Parameters
    ----------
    min_score : float or None
        Any real number (an int, a float, numpy's scalars); not a bool.

    Returns
    -------
    float or None

    Raises
    ------
    TypeError
        `min_score` is not a real number.
    ValueError
        `min_score` is NaN.

    Examples
    --------
    >>> check_min_score(1)
    1.0
    """
    return _native._check_min_score(min_score)


def check_threads(threads: Any) -> Optional[int]:
    """The number of threads to compute on: None for every available CPU,
    else a positive int.

    Parameters
    ----------
    threads : int or None

    Returns
    -------
    int or None
        `threads` as a plain int (None stays None).

    Raises
    ------
    TypeError
        `threads` is not None or an int.
    ValueError
        `threads` is below 1.

    Examples
    --------
    >>> check_threads(2)
    2
    """
    return _native._check_threads(threads)


def renamed_keywords(**renamed: str) -> Callable[[_Function], _Function]:
    """A decorator letting a function's parameters still be given by the
    keywords they once had, with a DeprecationWarning naming the new one.

    The native methods bind their old keywords the same way (a table beside
    their signature), with the same words.

    Parameters
    ----------
    **renamed : str
        Old keyword = the parameter's name now.

    Returns
    -------
    callable
        The decorator.

    Raises
    ------
    TypeError
        (From the decorated function) both the old and the new keyword given.

    Examples
    --------
    >>> @renamed_keywords(set1="set_a")
    ... def size(set_a):
    ...     return len(set_a)
    >>> import warnings
    >>> with warnings.catch_warnings():
    ...     warnings.simplefilter("ignore")
    ...     size(set1={"a"})
    1
    """
    def decorate(function: _Function) -> _Function:
        name = function.__qualname__

        @functools.wraps(function)
        def wrapper(*args: Any, **kwargs: Any) -> Any:
            for old in renamed.keys() & kwargs.keys():
                new = renamed[old]
                if new in kwargs:
                    raise TypeError(f"{name}() got values for both '{old}' and '{new}' "
                                    f"('{old}' is its old name)")
                warnings.warn(f"{name}(): keyword '{old}' is renamed '{new}'",
                              DeprecationWarning, stacklevel=2)
                kwargs[new] = kwargs.pop(old)
            return function(*args, **kwargs)
        return cast(_Function, wrapper)
    return decorate


def check_samples(samples: Any) -> int:
    """The number of random queries of a null distribution: an int from 1
    to `MOST_SAMPLES`.

    Parameters
    ----------
    samples : int

    Returns
    -------
    int

    Raises
    ------
    TypeError
        `samples` is not an int (a bool is not).
    ValueError
        `samples` is below 1 or above `MOST_SAMPLES`.

    Examples
    --------
    >>> check_samples(1000)
    1000
    """
    count = as_int(samples)
    if count is None:
        raise TypeError(f"samples must be an int, not {type_name(samples)}")
    if not 1 <= count <= MOST_SAMPLES:
        raise ValueError(f"samples must be from 1 to {MOST_SAMPLES:,}, not {samples!r}")
    return count


def check_ranking(measure: Any, method: Any, top: Any = None, min_score: Any = None,
                  threads: Any = None, index: Any = None
                  ) -> Tuple[str, str, Optional[int], Optional[float], Optional[int]]:
    """The arguments of a ranking of collections, checked in the order the
    native methods check them, so the first bad one is the one reported.

    Parameters
    ----------
    measure, method, top, min_score, threads
        As `check_measure`, `check_method`, `check_top`, `check_min_score`
        and `check_threads` take them.
    index : AncestorIndex, optional
        The index that will score: `measure` is checked against it as
        `check_measure` does.

    Returns
    -------
    tuple
        (measure, method, top, min_score, threads), checked.

    Raises
    ------
    TypeError, ValueError
        As the single checks raise them.

    Examples
    --------
    >>> check_ranking("lin", "bma", top=3)
    ('lin', 'bma', 3, None, None)
    """
    return (check_measure(measure, index=index), check_method(method), check_top(top),
            check_min_score(min_score), check_threads(threads))


# Each argument read from text: how the text is read, the check, and what
# the argument must be (for text that does not read); the checks above word
# every other failure.
_OPTIONS: Dict[str, Tuple[Callable[[str], Any], Callable[[Any], Any], str]] = {
    "top": (int, check_top, "top must be None or an int"),
    "min_score": (float, check_min_score, "min_score must be None or a number"),
    "threads": (int, check_threads, _THREADS),
    "samples": (int, lambda value: check_samples(value), "samples must be an int"),
    "measure": (str, check_measure, ""),
    "method": (str, check_method, ""),
}


def option_value(name: str, text: str) -> Any:
    """An argument given as text (as on the command line), read and checked
    with the words of the Python API.

    Parameters
    ----------
    name : str
        ``"top"``, ``"min_score"``, ``"threads"``, ``"measure"`` or
        ``"method"``.
    text : str
        The value as written.

    Returns
    -------
    int, float or str
        The value, checked.

    Raises
    ------
    ValueError
        The text is not a value of the kind the argument takes (a number
        where one is needed, a known name), or is out of range.

    Examples
    --------
    >>> option_value("threads", "4")
    4
    """
    read, check, expected = _OPTIONS[name]
    try:
        value = read(text)
    except ValueError:
        raise ValueError(f"{expected}, not {text!r}") from None
    return check(value)


def _is_mapping(value: Any) -> bool:
    """A mapping, or a labelled sequence with the mapping's ``keys`` and
    ``items`` (a pandas Series: labels to values)."""
    if isinstance(value, Mapping):
        return True
    if isinstance(value, (str, bytes, list, tuple)):
        return False
    return callable(getattr(value, "keys", None)) and callable(getattr(value, "items", None))


def named_collections(collections: Any, what: str) -> Tuple[List[Any], Any]:
    """(names, collections) of named term collections.

    Parameters
    ----------
    collections : mapping, pandas Series, sequence or PreparedSets
        A mapping (or a Series) of names to term collections, whose order
        gives the collections' order; or a sequence of term collections (a
        list, a tuple, a numpy array...), named by position; or a
        PreparedSets, which is returned as it is with its own names.
    what : str
        The parameter the errors name.

    Returns
    -------
    tuple of (list, list)
        The names and the collections, in order.

    Raises
    ------
    TypeError
        `collections` is a str or bytes, or not iterable.

    Examples
    --------
    >>> named_collections({"d1": {"HP:1"}}, "targets")
    (['d1'], [{'HP:1'}])
    """
    # A PreparedSets stays itself: its names are its own. Imported here, as
    # this module is read before the native module is needed.
    from ._native import PreparedSets
    if isinstance(collections, PreparedSets):
        return list(collections.names), collections
    if _is_mapping(collections):
        pairs = list(collections.items())
        return [name for name, _ in pairs], [value for _, value in pairs]
    if isinstance(collections, (str, bytes)):
        raise TypeError(f"{what} must be a mapping or a sequence of term collections, "
                        f"not {type_name(collections)}")
    try:
        values = list(collections)
    except TypeError:
        raise TypeError(f"{what} must be a mapping or a sequence of term collections, "
                        f"not {type_name(collections)}") from None
    return list(range(len(values))), values


def str_collection(value: Iterable[str], name: str) -> Tuple[str, ...]:
    """The collection `value` as a tuple of its str, in its order.

    Parameters
    ----------
    value : collection of str
        Any iterable of str; a str itself is refused (it would be taken
        letter by letter).
    name : str
        The parameter the errors name.

    Returns
    -------
    tuple of str

    Raises
    ------
    TypeError
        `value` is a str, is not iterable, or holds something not a str.

    Examples
    --------
    >>> str_collection({"OMIM"}, "sources")
    ('OMIM',)
    """
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be a collection of str, such as ({value!r},), not a str")
    try:
        items = tuple(value)
    except TypeError:
        raise TypeError(f"{name} must be a collection of str, not {type_name(value)}") from None
    for item in items:
        if not isinstance(item, str):
            raise TypeError(f"{name} must hold str, not {type_name(item)}")
    return items
