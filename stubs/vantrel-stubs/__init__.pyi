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

def run(input_file: str, closure_file: str) -> list[TermSetPairwiseSimilarity]: ...
def jaccard_similarity(set1: set[str], set2: set[str]) -> float: ...
@overload
def mrca_and_score(map: dict[str, float]) -> tuple[str, float]: ...
@overload
def mrca_and_score(map: dict[str, _Score]) -> tuple[str, float]: ...
def get_intersection(set1: set[str], set2: set[str]) -> set[str]: ...
def semantic_jaccard_similarity(
    closure_table: _ClosureTable,
    entity1: str,
    entity2: str,
    predicates: set[str] | None = None,
) -> float: ...
def relationships_to_closure_table(
    list_of_tuples: Sequence[tuple[str, str, str]],
) -> _ClosureTable: ...
@overload
def phenomizer_score(
    map: dict[str, dict[str, float]],
    entity1: set[str],
    entity2: set[str],
) -> float: ...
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
) -> float: ...
