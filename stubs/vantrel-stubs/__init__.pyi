# Type information for the vantrel extension module.
#
# TermSetPairwiseSimilarity is not an attribute of the module at run time:
# records only come from run(). Import the name for annotations only, under
# `if typing.TYPE_CHECKING:`.

from collections.abc import Sequence
from typing import SupportsFloat, SupportsIndex, TypeVar, final, overload

__all__ = [
    "run",
    "jaccard_similarity",
    "mrca_and_score",
    "get_intersection",
    "semantic_jaccard_similarity",
    "relationships_to_closure_table",
    "phenomizer_score",
    "max_information_content",
]

__version__: str

# A score: anything the interpreter converts to a float. The functions that
# take scores have a first overload for float values, which lets a literal
# dict that mixes int and float values check, and a second for dicts of any
# one convertible type (dict is invariant in its value type).
_Score = TypeVar("_Score", bound=SupportsFloat | SupportsIndex)

# subject -> predicate -> objects
_ClosureTable = dict[str, dict[str, set[str]]]

@final
class TermSetPairwiseSimilarity:
    @staticmethod
    def new() -> TermSetPairwiseSimilarity: ...
    def get_set_id(self) -> str: ...
    def get_subject_termset(self) -> set[str]: ...
    def get_object_termset(self) -> set[str]: ...
    def get_subject_best_matches(self) -> list[str]: ...
    def get_object_best_matches(self) -> list[str]: ...
    def get_average_score(self) -> float: ...
    def get_best_score(self) -> float: ...
    def get_metric(self) -> str: ...

def run(input_file: str, closure_file: str) -> list[TermSetPairwiseSimilarity]:
    """Compares the term set "set1" with every named set of an association file.

    Each set is expanded to the ancestors its terms have in the closure file,
    and scored by the Jaccard index of the two expansions. Reading and
    comparing run without the interpreter lock; Ctrl-C stops the call.

    Parameters
    ----------
    input_file : str
        Path of a comma-separated file of ``set_id,term`` records, one a line.
    closure_file : str
        Path of a comma-separated file of ``term,ancestor`` records.

    Returns
    -------
    list of TermSetPairwiseSimilarity
        One record per set of the file, "set1" included.

    Raises
    ------
    TypeError
        If an argument is not a str.
    PanicException
        If a file cannot be read or a term has no ancestors in the closure.

    Examples
    --------
    >>> records = run("examples/associations.csv", "examples/closure.csv")  # doctest: +SKIP
    >>> records[0].get_set_id(), records[0].get_average_score()  # doctest: +SKIP
    ('set1', 0.0)
    """
def jaccard_similarity(set1: set[str], set2: set[str]) -> float:
    """The Jaccard index of two term sets.

    Parameters
    ----------
    set1, set2 : set of str
        The term sets.

    Returns
    -------
    float
        ``len(set1 & set2) / len(set1 | set2)``.

    Raises
    ------
    TypeError
        If an argument is not a set of str.
    PanicException
        If both sets are empty.

    Examples
    --------
    >>> jaccard_similarity({"a", "b"}, {"b", "c"})
    0.3333333333333333
    """
@overload
def mrca_and_score(map: dict[str, float]) -> tuple[str, float]:
    """The best-scoring entry of a term-to-score map.

    Parameters
    ----------
    map : dict of str to float
        Scores by term (any value the interpreter converts to a float).

    Returns
    -------
    tuple of (str, float)
        The term with the highest score and that score.

    Raises
    ------
    TypeError
        If ``map`` is not a dict of str to numbers.
    PanicException
        If ``map`` is empty.

    Examples
    --------
    >>> mrca_and_score({"a": 0.5, "b": 1.5})
    ('b', 1.5)
    """
@overload
def mrca_and_score(map: dict[str, _Score]) -> tuple[str, float]: ...
def get_intersection(set1: set[str], set2: set[str]) -> set[str]:
    """The terms two sets share.

    Parameters
    ----------
    set1, set2 : set of str
        The term sets.

    Returns
    -------
    set of str
        ``set1 & set2``.

    Raises
    ------
    TypeError
        If an argument is not a set of str.

    Examples
    --------
    >>> get_intersection({"a", "b"}, {"b", "c"})
    {'b'}
    """
def semantic_jaccard_similarity(
    closure_table: _ClosureTable,
    entity1: str,
    entity2: str,
    predicates: set[str] | None = None,
) -> float:
    """The Jaccard index of two terms' ancestor sets.

    Parameters
    ----------
    closure_table : dict
        ``{term: {predicate: {ancestors}}}``, every term among its own
        ancestors (see relationships_to_closure_table).
    entity1, entity2 : str
        The terms.
    predicates : set of str, optional
        The predicates whose ancestors count; every predicate when omitted.

    Returns
    -------
    float
        ``|A(entity1) & A(entity2)| / |A(entity1) | A(entity2)|``.

    Raises
    ------
    TypeError
        If an argument has the wrong type, anywhere in the table.
    PanicException
        If a term is not in the table.

    Examples
    --------
    >>> table = relationships_to_closure_table(
    ...     [("b", "is_a", "b"), ("b", "is_a", "a"), ("c", "is_a", "c"), ("c", "is_a", "a")])
    >>> semantic_jaccard_similarity(table, "b", "c")
    0.3333333333333333
    """
def relationships_to_closure_table(
    list_of_tuples: Sequence[tuple[str, str, str]],
) -> _ClosureTable:
    """Groups (subject, predicate, object) triples into a closure table.

    Parameters
    ----------
    list_of_tuples : sequence of tuple of (str, str, str)
        The closure's entries: each subject with each of its ancestors.

    Returns
    -------
    dict
        ``{subject: {predicate: {objects}}}``.

    Raises
    ------
    TypeError
        If an entry is not a tuple of three str.

    Examples
    --------
    >>> table = relationships_to_closure_table([("b", "is_a", "a"), ("b", "is_a", "b")])
    >>> sorted(table["b"]["is_a"])
    ['a', 'b']
    """
@overload
def phenomizer_score(
    map: dict[str, dict[str, float]],
    entity1: set[str],
    entity2: set[str],
) -> float:
    """Symmetric best-match average of two term sets over scores you supply.

    The mean of the two directions' averages of each term's best score on the
    other side (funsimavg).

    Parameters
    ----------
    map : dict
        ``{term: {term: score}}``, holding every pair of the two sets in both
        directions.
    entity1, entity2 : set of str
        The term sets.

    Returns
    -------
    float
        The combined score.

    Raises
    ------
    TypeError
        If an argument has the wrong type.
    PanicException
        If a pair is missing from ``map``.

    Examples
    --------
    >>> scores = {"a1": {"b1": 1.0, "b2": 0.0}, "a2": {"b1": 0.5, "b2": 2.0},
    ...           "b1": {"a1": 1.0, "a2": 0.5}, "b2": {"a1": 0.0, "a2": 2.0}}
    >>> phenomizer_score(scores, {"a1", "a2"}, {"b1", "b2"})
    1.5
    """
@overload
def phenomizer_score(
    map: dict[str, dict[str, _Score]],
    entity1: set[str],
    entity2: set[str],
) -> float: ...
def max_information_content(
    closure_table: _ClosureTable,
    entity1: str,
    entity2: str,
    predicates: set[str] | None = None,
) -> float:
    """Information content of two terms' most informative common ancestor (Resnik).

    The IC is counted from the closure table itself: ``-log2(n / N)``, in
    bits, where ``n`` is the number of the table's entries naming the ancestor
    and ``N`` the number of all entries.

    Parameters
    ----------
    closure_table : dict
        ``{term: {predicate: {ancestors}}}`` (see relationships_to_closure_table).
    entity1, entity2 : str
        The terms.
    predicates : set of str, optional
        The predicates whose ancestors count; every predicate when omitted.

    Returns
    -------
    float
        The IC of the most informative common ancestor, in bits.

    Raises
    ------
    TypeError
        If an argument has the wrong type, anywhere in the table.
    PanicException
        If a term is not in the table.

    Examples
    --------
    >>> table = relationships_to_closure_table(
    ...     [("b", "is_a", "b"), ("b", "is_a", "a"), ("a", "is_a", "a")])
    >>> round(max_information_content(table, "b", "b"), 4)
    1.585
    """
