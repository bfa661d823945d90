"""jaccard_similarity results on both the exact-str and the copying path."""

import math

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel
from helpers import Text


@pytest.mark.parametrize(
    "first, second, expected",
    [
        ({"a", "b"}, {"b", "c"}, 1 / 3),
        ({"a", "b"}, {"a", "b"}, 1.0),
        ({"a"}, {"b"}, 0.0),
        (set(), {"b"}, 0.0),
        ({"A"}, {"a"}, 0.0),
        ({"a"}, {"a "}, 0.0),
        ({"é", "ß"}, {"é"}, 0.5),
        ({"\U0001f600x", "\0"}, {"\0"}, 0.5),
        ({"a", "b", "c", "d"}, {"d"}, 0.25),
    ],
)
def test_jaccard_values(first, second, expected, input_path):
    first, second = input_path(first), input_path(second)
    assert vantrel.jaccard_similarity(first, second) == expected
    assert vantrel.jaccard_similarity(second, first) == expected


def test_two_empty_sets_give_nan():
    assert math.isnan(vantrel.jaccard_similarity(set(), set()))


def test_set_subclass_is_read_by_its_stored_members():
    class Odd(set):
        def __iter__(self):
            return iter(["x", "y", "z"])

    assert vantrel.jaccard_similarity(Odd({"a"}), {"a"}) == 1.0


def test_caller_sets_are_left_alone():
    first, second = {"a", "b"}, {"b", Text("c")}
    vantrel.jaccard_similarity(first, second)
    assert first == {"a", "b"} and second == {"b", "c"}


terms = st.text(alphabet=st.sampled_from("abcé\0\U0001f600"), max_size=3)


@settings(max_examples=300, deadline=None)
@given(st.sets(terms, max_size=12), st.sets(terms, max_size=12), st.booleans())
def test_matches_python_and_both_paths_agree(first, second, subclass_one):
    expected = len(first & second) / len(first | second) if first | second else math.nan
    second_input = {Text(t) for t in second} if subclass_one else second
    result = vantrel.jaccard_similarity(first, second_input)
    if math.isnan(expected):
        assert math.isnan(result)
    else:
        assert result == expected
