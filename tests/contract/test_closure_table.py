"""relationships_to_closure_table: grouping relation triples."""

import collections
import sys

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel
from helpers import Text
from vantrel import relationships_to_closure_table as build


def grouped(triples):
    table = {}
    for subject, predicate, obj in triples:
        table.setdefault(subject, {}).setdefault(predicate, set()).add(obj)
    return table


def test_groups_by_subject_and_predicate():
    triples = [("A", "is_a", "B"), ("A", "is_a", "C"), ("A", "part_of", "D")]
    assert build(triples) == {"A": {"is_a": {"B", "C"}, "part_of": {"D"}}}


@pytest.mark.parametrize(
    "triples, expected",
    [
        ([], {}),
        ((), {}),
        ([("A", "p", "B"), ("A", "p", "B")], {"A": {"p": {"B"}}}),
        ([("A", "p", "A")], {"A": {"p": {"A"}}}),
        (
            [("A", "p", "B"), ("X", "p", "B"), ("A", "q", "C"), ("X", "p", "Y"), ("A", "p", "D")],
            {"A": {"p": {"B", "D"}, "q": {"C"}}, "X": {"p": {"B", "Y"}}},
        ),
        (
            [("a", "p", "x"), ("A", "p", "x"), ("a ", "p", "x"), ("", "", "")],
            {"a": {"p": {"x"}}, "A": {"p": {"x"}}, "a ": {"p": {"x"}}, "": {"": {""}}},
        ),
        ([("é", "ü", "𝔸"), ("e\u0301", "ü", "x")], {"é": {"ü": {"𝔸"}}, "e\u0301": {"ü": {"x"}}}),
    ],
    ids=["empty-list", "empty-tuple", "repeat", "reflexive", "interleaved", "byte-exact",
         "non-ascii"],
)
def test_grouping_cases(triples, expected):
    assert build(triples) == expected
    # The copying path (str subclasses) gives the same table.
    assert build([tuple(map(Text, t)) for t in triples]) == expected


def test_accepted_sequence_and_item_types():
    Triple = collections.namedtuple("Triple", "subject predicate object")
    expected = {"A": {"p": {"B"}}}
    assert build((("A", "p", "B"),)) == expected
    assert build([Triple("A", "p", "B")]) == expected

    class Triples(collections.abc.Sequence):
        def __len__(self):
            return 1

        def __getitem__(self, index):
            if index:
                raise IndexError(index)
            return ("A", "p", "B")

    assert build(Triples()) == expected

    class Overridden(list):
        def __iter__(self):
            yield ("X", "q", "Y")

    # The sequence is read through its iterator, as the conversion does.
    assert build(Overridden([("A", "p", "B")])) == {"X": {"q": {"Y"}}}


def test_result_is_new_and_shares_one_str_per_text():
    subject, predicate = "GO:0000001", "rdfs:subClassOf"
    triples = [(subject, predicate, f"GO:{n:07d}") for n in range(2, 50)]
    triples += [(f"GO:{n:07d}", predicate, "GO:0000002") for n in range(3, 50)]
    fresh = [tuple(s.encode().decode() for s in t) for t in triples]
    for data in (triples, fresh, [tuple(map(Text, t)) for t in triples]):
        table = build(data)
        assert table == grouped(triples)
        assert all(type(k) is str for k in table)
        predicates = {id(p) for entry in table.values() for p in entry}
        assert len(predicates) == 1
        roots = {id(m) for entry in table.values() for objects in entry.values()
                 for m in objects if m == "GO:0000002"}
        assert len(roots) == 1

    # The caller's objects are untouched and not kept once the result is gone.
    before = [sys.getrefcount(s) for s in triples[0]]
    table = build(triples)
    table["GO:0000001"][predicate].add("new")
    del table
    assert [sys.getrefcount(s) for s in triples[0]] == before
    assert triples[0] == (subject, predicate, "GO:0000002")


@pytest.mark.parametrize(
    "argument, error, message",
    [
        ([("a", "b")], ValueError, "expected tuple of length 3, but got tuple of length 2"),
        ([("a", "b", "c", "d")], ValueError, "expected tuple of length 3, but got tuple of length 4"),
        ([["a", "b", "c"]], TypeError,
         "argument 'list_of_tuples': 'list' object cannot be converted to 'PyTuple'"),
        ([("a", 1, "c")], TypeError,
         "argument 'list_of_tuples': 'int' object cannot be converted to 'PyString'"),
        ({("a", "b", "c")}, TypeError,
         "argument 'list_of_tuples': 'set' object cannot be converted to 'Sequence'"),
        ((t for t in [("a", "b", "c")]), TypeError,
         "argument 'list_of_tuples': 'generator' object cannot be converted to 'Sequence'"),
        (range(2), TypeError,
         "argument 'list_of_tuples': 'int' object cannot be converted to 'PyTuple'"),
        (None, TypeError,
         "argument 'list_of_tuples': 'NoneType' object cannot be converted to 'Sequence'"),
        # The first failing item decides, after any number of good ones.
        ([("a", "b", "c")] * 3 + [("a", "b")] + [["x"]], ValueError,
         "expected tuple of length 3, but got tuple of length 2"),
        ([("a", "b", "c"), (Text("a"), "b", 2), ("a", "b")], TypeError,
         "argument 'list_of_tuples': 'int' object cannot be converted to 'PyString'"),
    ],
)
def test_conversion_errors(argument, error, message):
    with pytest.raises(error) as raised:
        build(argument)
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_str_argument_and_lone_surrogates():
    with pytest.raises(TypeError, match=r"^argument 'list_of_tuples': .*'str'.*list"):
        build("abc")
    with pytest.raises(UnicodeEncodeError):
        build([("a", "b", "c"), ("a", "b", "\ud800")])
    with pytest.raises(UnicodeEncodeError):
        build([(Text("\udfff"), "b", "c")])


def test_round_trip_into_the_closure_measures():
    table = build([("A", "is_a", "B"), ("A", "is_a", "C"), ("X", "is_a", "B"), ("X", "is_a", "D")])
    assert vantrel.semantic_jaccard_similarity(table, "A", "X") == pytest.approx(1 / 3)
    assert vantrel.max_information_content(table, "A", "X") == pytest.approx(1.0)


ids = st.sampled_from(["A", "B", "C", "é", "𝔸", "", "GO:0000001", "owl:Thing"])
triple_lists = st.lists(st.tuples(ids, st.sampled_from(["is_a", "part_of", ""]), ids),
                        max_size=30)


@settings(max_examples=200, deadline=None)
@given(triple_lists, st.data())
def test_any_triples_group_like_python_on_every_path(triples, data):
    expected = grouped(triples)
    assert build(triples) == expected
    assert build(tuple(triples)) == expected
    assert build([tuple(s.encode().decode() for s in t) for t in triples]) == expected
    if triples:
        index = data.draw(st.integers(0, len(triples) - 1))
        mixed = list(triples)
        mixed[index] = tuple(map(Text, mixed[index]))
        assert build(mixed) == expected
