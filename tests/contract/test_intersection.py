import random

import pytest

import vantrel
from helpers import copies


@pytest.mark.parametrize(
    "set1, set2, expected",
    [
        ({"a", "b", "c"}, {"b", "c", "d"}, {"b", "c"}),
        ({"a", "b"}, {"c", "d"}, set()),
        (set(), {"a"}, set()),
        ({"a"}, set(), set()),
        (set(), set(), set()),
        ({"a", "b", "c"}, {"b"}, {"b"}),
        ({"b"}, {"a", "b", "c"}, {"b"}),
        ({"A"}, {"a"}, set()),
        ({"a"}, {"a "}, set()),
        ({"", "é", "中", "\U0001f600"}, {"", "é", "中", "\U0001f600", "x"}, {"", "é", "中", "\U0001f600"}),
    ],
)
def test_common_terms(set1, set2, expected, input_path):
    for first, second in ((set1, set2), (set2, set1)):
        result = vantrel.get_intersection(input_path(first), second)
        assert result == expected
        assert type(result) is set
        assert all(type(term) is str for term in result)


def test_result_is_a_new_set():
    terms = {"a", "b"}
    result = vantrel.get_intersection(terms, terms)
    assert result == terms and result is not terms
    result.add("c")
    assert terms == {"a", "b"}


def test_matches_python_on_random_sets():
    rng = random.Random(11)
    for size in [1, 5, 40, 300, 5000]:
        pool = [f"HP:{n:07d}" for n in range(3 * size)]
        for _ in range(20):
            set1 = set(rng.sample(pool, rng.randint(0, size)))
            set2 = copies(set(rng.sample(pool, rng.randint(0, size))))
            # deleted members leave marks in a set's table
            for term in rng.sample(sorted(set1), len(set1) // 4):
                set1.discard(term)
            assert vantrel.get_intersection(set1, set2) == set1 & set2


@pytest.mark.parametrize("shared", [0, 1, 3, 4, 5, 19, 20, 500, 40_000])
def test_result_is_a_working_set(shared):
    # Look-ups, growth and removal all go through the result's own table.
    common = [f"GO:{n:07d}" for n in range(shared)]
    set1 = set(common) | {f"A:{n}" for n in range(shared + 3)}
    set2 = copies(set(common)) | {f"B:{n}" for n in range(7)}
    result = vantrel.get_intersection(set1, set2)
    assert len(result) == shared
    assert all(term in result for term in common)
    assert not any(term in result for term in set1 - set(common))
    extra = [f"X:{n}" for n in range(shared + 10)]
    result.update(extra)
    assert all(term in result for term in common + extra)
    for term in common:
        result.remove(term)
    assert result == set(extra) and set(extra) == result
    while result:
        result.pop()


def test_set_subclass_is_read_by_its_members():
    class Odd(set):
        def __iter__(self):
            return iter(["z"])

    assert vantrel.get_intersection(Odd({"a", "b"}), {"a", "z"}) == {"a"}


@pytest.mark.parametrize(
    "set1, set2, message",
    [
        (["a"], {"b"}, "argument 'set1': 'list' object cannot be converted to 'PySet'"),
        ({"a"}, frozenset({"b"}), "argument 'set2': 'frozenset' object cannot be converted to 'PySet'"),
        (None, None, "argument 'set1': 'NoneType' object cannot be converted to 'PySet'"),
        ({1}, {"b"}, "argument 'set1': 'int' object cannot be converted to 'PyString'"),
        ({"a"}, {"b", 2}, "argument 'set2': 'int' object cannot be converted to 'PyString'"),
        # the first failing parameter is reported, whichever set is walked
        ({1, "a", "b", "c"}, {2}, "argument 'set1': 'int' object cannot be converted to 'PyString'"),
        ({1}, {2, "a", "b", "c"}, "argument 'set1': 'int' object cannot be converted to 'PyString'"),
        ({"a"}, {2, "a", "b", "c"}, "argument 'set2': 'int' object cannot be converted to 'PyString'"),
        ({"a", "b", "c"}, {2}, "argument 'set2': 'int' object cannot be converted to 'PyString'"),
        ({"a", "b", "c"}, {("a",)}, "argument 'set2': 'tuple' object cannot be converted to 'PyString'"),
        (set(), {3}, "argument 'set2': 'int' object cannot be converted to 'PyString'"),
        ({3}, set(), "argument 'set1': 'int' object cannot be converted to 'PyString'"),
    ],
)
def test_argument_errors(set1, set2, message):
    with pytest.raises(TypeError) as error:
        vantrel.get_intersection(set1, set2)
    assert str(error.value) == message


@pytest.mark.parametrize("set1, set2", [({"a\ud800"}, {"a"}), ({"a", "b"}, {"\udc00"}), (set(), {"\ud800"})])
def test_unencodable_member(set1, set2):
    with pytest.raises(UnicodeEncodeError):
        vantrel.get_intersection(set1, set2)


def test_member_with_its_own_equality_is_never_compared():
    class Loud:
        def __hash__(self):
            return hash("a")

        def __eq__(self, other):
            raise AssertionError("compared")

    with pytest.raises(TypeError, match="^argument 'set2': '.*Loud' object"):
        vantrel.get_intersection({"a"}, {Loud(), "b", "c"})
