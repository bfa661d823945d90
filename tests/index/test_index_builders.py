"""Building an AncestorIndex: what each builder accepts, and the errors that
name the offending key, row or term (nothing is built on failure)."""

import errno
import collections
import pathlib

import pytest

from batch_helpers import write
from index_helpers import DIAMOND
from vantrel_index import AncestorIndex


class Table(collections.abc.Mapping):
    """A mapping that is not a dict."""

    def __init__(self, data):
        self._data = data

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


def test_inner_collections_may_be_any_iterable_of_str():
    expected = AncestorIndex.from_triples(DIAMOND)._to_bytes()
    for table in (
        {"X": {"is_a": ["P", "R", "P"]}, "Y": {"is_a": ("P", "R")}, "P": {"is_a": frozenset("R")}},
        Table({"X": Table({"is_a": iter(["R", "P"])}), "Y": {"is_a": {"P": 1, "R": 2}},
               "P": {"is_a": {"R"}}}),
    ):
        assert AncestorIndex.from_closure_table(table)._to_bytes() == expected
    named = collections.namedtuple("Triple", "s p o")
    assert AncestorIndex.from_triples(named(*t) for t in DIAMOND)._to_bytes() == expected
    assert AncestorIndex.from_triples([list(t) for t in DIAMOND])._to_bytes() == expected


@pytest.mark.parametrize("table, error, message", [
    ([("A", "is_a", "B")], TypeError, "closure table must be a mapping, not list"),
    ("A", TypeError, "must be a mapping, not str"),
    ({1: {"is_a": {"B"}}}, TypeError, r"keys must be str, not int \(key 1\)"),
    ({"A": ["B"]}, TypeError, "entry of 'A' must be a mapping"),
    ({"A": {2: {"B"}}}, TypeError, r"predicates of 'A' must be str, not int \(2\)"),
    ({"A": {"is_a": "B"}}, TypeError, "terms of 'A' under 'is_a' must be a collection of str, not a single str"),
    ({"A": {"is_a": 3}}, TypeError, "terms of 'A' under 'is_a' must be a collection of str, not int"),
    ({"A": {"is_a": {"B", None}}}, TypeError, r"terms of 'A' under 'is_a' must be str, not NoneType"),
    ({"A": {"is_a": ["\ud800"]}}, UnicodeEncodeError, "surrogates not allowed"),
])
def test_closure_table_errors(table, error, message):
    with pytest.raises(error, match=message):
        AncestorIndex.from_closure_table(table)


@pytest.mark.parametrize("triples, error, message", [
    ("ABC", TypeError, "triples must be a collection of str, not a single str"),
    (5, TypeError, "triples must be a collection of str, not int"),
    ([("A", "is_a", "B"), "ABC"], TypeError, "triple 1 must be a .* tuple, not str"),
    ([("A", "is_a")], ValueError, r"triple 0 has 2 items, not 3: \('A', 'is_a'\)"),
    ([("A", "is_a", "B", "C")], ValueError, "triple 0 has 4 items"),
    ([("A", "is_a", "B"), ("A", 1, "B")], TypeError, r"predicate of triple 1 must be str, not int \(1\)"),
])
def test_triple_errors(triples, error, message):
    with pytest.raises(error, match=message):
        AncestorIndex.from_triples(triples)


@pytest.mark.parametrize("predicates, message", [
    ("is_a", "predicates must be a collection of str, not a single str"),
    ({"is_a", 1}, "every predicate must be str, not int"),
    (7, "predicates must be a collection of str, not int"),
])
def test_predicate_errors(predicates, message):
    with pytest.raises(TypeError, match=message):
        AncestorIndex.from_triples(DIAMOND, predicates)


def test_predicates_may_be_any_collection_and_report_as_given():
    for predicates in (["is_a"], ("is_a", "is_a"), {"is_a"}, frozenset({"is_a"}), iter(["is_a"])):
        assert AncestorIndex.from_triples(DIAMOND, predicates).predicates == frozenset({"is_a"})


def test_closure_file(tmp_path):
    path = write(tmp_path, "closure.csv", "\ufeffX,P\nX,R\r\nY,P\n\nY,R\nP,R\nX,P\n")
    for given in (path, pathlib.Path(path)):
        index = AncestorIndex.from_closure_file(given)
        assert index._to_bytes() == AncestorIndex.from_triples(DIAMOND)._to_bytes()
        assert index.predicates is None


@pytest.mark.parametrize("content, message", [
    ("\nA\n", r"record 1 \(line 2\) of .* has one field"),
    ("A,B,C\nA,B\n", "cannot read the closure file"),
    (b"A,\xff\n", "cannot read the closure file"),
])
def test_closure_file_errors_name_the_row(tmp_path, content, message):
    with pytest.raises(ValueError, match=message):
        AncestorIndex.from_closure_file(write(tmp_path, "closure.csv", content))


def test_closure_file_that_cannot_be_opened(tmp_path):
    missing = tmp_path / "missing.csv"
    with pytest.raises(FileNotFoundError) as error:
        AncestorIndex.from_closure_file(missing)
    assert (error.value.errno, error.value.filename) == (errno.ENOENT, str(missing))
    with pytest.raises(IsADirectoryError):
        AncestorIndex.from_closure_file(tmp_path)
    with pytest.raises(ValueError, match="path contains a NUL byte"):
        AncestorIndex.from_closure_file(str(missing) + "\0.csv")
    with pytest.raises(TypeError, match="path must be a str"):
        AncestorIndex.from_closure_file(b"closure.csv")


def test_subclasses_build_instances_of_themselves():
    class Mine(AncestorIndex):
        __slots__ = ()

    index = Mine.from_triples(DIAMOND)
    assert type(index) is Mine
    assert type(index.with_annotation_ic({"g": ["X"]})) is Mine


def test_a_table_changed_while_it_is_read_is_refused():
    table = {}

    class Growing:
        def __iter__(self):
            table["B"] = {}
            return iter(["C"])

    table["A"] = {"is_a": Growing()}
    with pytest.raises(RuntimeError, match="the closure table changed size while it was read"):
        AncestorIndex.from_closure_table(table)


def test_errors_raised_while_iterating_pass_through():
    def broken():
        yield "B"
        raise ZeroDivisionError

    with pytest.raises(ZeroDivisionError):
        AncestorIndex.from_closure_table({"A": {"is_a": broken()}})
    with pytest.raises(ZeroDivisionError):
        AncestorIndex.from_triples(("A", "is_a", t) for t in broken())
