"""Arguments of every function: binding to parameters, conversion, accepted
types, the exact error texts and which argument an error reports."""

import pathlib

import pytest

import vantrel
from helpers import Text, raises_exactly

A, B = {"a"}, {"b"}


@pytest.mark.parametrize(
    "call, message",
    [
        # Binding, before any conversion.
        (lambda: vantrel.jaccard_similarity(A, B, A),
         "jaccard_similarity() takes 2 positional arguments but 3 were given"),
        # Too many positionals is reported before a bad keyword is looked at.
        (lambda: vantrel.jaccard_similarity(A, B, A, nope=1),
         "jaccard_similarity() takes 2 positional arguments but 3 were given"),
        (lambda: vantrel.mrca_and_score({}, {}),
         "mrca_and_score() takes 1 positional arguments but 2 were given"),
        (lambda: vantrel.semantic_jaccard_similarity({}, "a", "b", None, None),
         "semantic_jaccard_similarity() takes from 3 to 4 positional arguments but 5 were given"),
        (lambda: vantrel.max_information_content({}, "a", "b", None, None),
         "max_information_content() takes from 3 to 4 positional arguments but 5 were given"),
        (lambda: vantrel.jaccard_similarity(A, set1=B),
         "jaccard_similarity() got multiple values for argument 'set1'"),
        (lambda: vantrel.jaccard_similarity(set1=A, set3=B),
         "jaccard_similarity() got an unexpected keyword argument 'set3'"),
        (lambda: vantrel.semantic_jaccard_similarity({}, "a", "b", predicate=None),
         "semantic_jaccard_similarity() got an unexpected keyword argument 'predicate'"),
        (lambda: vantrel.max_information_content({}, "a", "b", predicate=None),
         "max_information_content() got an unexpected keyword argument 'predicate'"),
        (lambda: vantrel.jaccard_similarity(),
         "jaccard_similarity() missing 2 required positional arguments: 'set1' and 'set2'"),
        (lambda: vantrel.jaccard_similarity(set2=B),
         "jaccard_similarity() missing 1 required positional argument: 'set1'"),
        (lambda: vantrel.semantic_jaccard_similarity(),
         "semantic_jaccard_similarity() missing 3 required positional arguments: "
         "'closure_table', 'entity1', and 'entity2'"),
        (lambda: vantrel.max_information_content(),
         "max_information_content() missing 3 required positional arguments: "
         "'closure_table', 'entity1', and 'entity2'"),
        (lambda: vantrel.semantic_jaccard_similarity({}, entity2="b"),
         "semantic_jaccard_similarity() missing 1 required positional argument: 'entity1'"),
        (lambda: vantrel.mrca_and_score(),
         "mrca_and_score() missing 1 required positional argument: 'map'"),
        (lambda: vantrel.run(**{"input_file": "x", "\udcff": 1}),
         "run() got an unexpected keyword argument '\udcff'"),
        (lambda: vantrel.run(), "run() missing 2 required positional arguments: "
         "'input_file' and 'closure_file'"),
        (lambda: vantrel.run("a.csv"), "run() missing 1 required positional argument: 'closure_file'"),
        (lambda: vantrel.run("a.csv", "c.csv", "c.csv"),
         "run() takes 2 positional arguments but 3 were given"),
        (lambda: vantrel.run("a.csv", input_file="a.csv"),
         "run() got multiple values for argument 'input_file'"),
        (lambda: vantrel.run("a.csv", closure="c.csv"),
         "run() got an unexpected keyword argument 'closure'"),
        # Conversion. The closure table's own order of errors is in
        # test_closure_arguments.py.
        (lambda: vantrel.jaccard_similarity(["a"], {"b"}),
         "argument 'set1': 'list' object cannot be converted to 'PySet'"),
        (lambda: vantrel.jaccard_similarity(frozenset({"a"}), {"b"}),
         "argument 'set1': 'frozenset' object cannot be converted to 'PySet'"),
        (lambda: vantrel.jaccard_similarity(None, {"b"}),
         "argument 'set1': 'NoneType' object cannot be converted to 'PySet'"),
        (lambda: vantrel.jaccard_similarity({1}, {"b"}),
         "argument 'set1': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.jaccard_similarity({b"a"}, {"b"}),
         "argument 'set1': 'bytes' object cannot be converted to 'PyString'"),
        # Both wrong: only the first parameter is reported.
        (lambda: vantrel.jaccard_similarity({1}, [2]),
         "argument 'set1': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.jaccard_similarity({"a"}, {"b", 2}),
         "argument 'set2': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.jaccard_similarity({"a", "b", "c"}, {Text("a"), 2.5}),
         "argument 'set2': 'float' object cannot be converted to 'PyString'"),
        (lambda: vantrel.get_intersection({"a"}, ("a",)),
         "argument 'set2': 'tuple' object cannot be converted to 'PySet'"),
        (lambda: vantrel.semantic_jaccard_similarity({}, 1, "b"),
         "argument 'entity1': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.semantic_jaccard_similarity([], 1, "b"),
         "argument 'closure_table': 'list' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.semantic_jaccard_similarity({"a": {"is_a": {"b"}}, "c": {}}, "a", 3),
         "argument 'entity2': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.max_information_content({"a": {"is_a": {1}}}, "a", "b"),
         "argument 'closure_table': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.max_information_content({"a": {"is_a": {"b"}}}, "a", "b",
                                                 frozenset({"is_a"})),
         "argument 'predicates': 'frozenset' object cannot be converted to 'PySet'"),
        (lambda: vantrel.mrca_and_score([("a", 1.0)]),
         "argument 'map': 'list' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.mrca_and_score(None),
         "argument 'map': 'NoneType' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.mrca_and_score({1: 1.0}),
         "argument 'map': 'int' object cannot be converted to 'PyString'"),
        # Entries in order: a bad value before a bad key, a bad key before a bad value.
        (lambda: vantrel.mrca_and_score({"A": 1.0, "B": "x", 3: 1.0}),
         "argument 'map': must be real number, not str"),
        (lambda: vantrel.mrca_and_score({"A": 1.0, 3: "x"}),
         "argument 'map': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.phenomizer_score({"a": 1.0}, {"a"}, {"b"}),
         "argument 'map': 'float' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.phenomizer_score({"a": {"b": 1.0}}, {"a"}, ["b"]),
         "argument 'entity2': 'list' object cannot be converted to 'PySet'"),
        (lambda: vantrel.phenomizer_score([], {"a"}, {"b"}),
         "argument 'map': 'list' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.phenomizer_score({"a": [1]}, {"a"}, {"b"}),
         "argument 'map': 'list' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.phenomizer_score({1: {}}, {"a"}, {"b"}),
         "argument 'map': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.phenomizer_score({"a": {2: 1.0}}, {"a"}, {"b"}),
         "argument 'map': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.phenomizer_score({}, ["a"], {"b"}),
         "argument 'entity1': 'list' object cannot be converted to 'PySet'"),
        (lambda: vantrel.phenomizer_score({}, {"a"}, ("b",)),
         "argument 'entity2': 'tuple' object cannot be converted to 'PySet'"),
        (lambda: vantrel.phenomizer_score({}, frozenset({"a"}), {"b"}),
         "argument 'entity1': 'frozenset' object cannot be converted to 'PySet'"),
        (lambda: vantrel.phenomizer_score({}, {"a", 1}, {"b"}),
         "argument 'entity1': 'int' object cannot be converted to 'PyString'"),
        # The first failing parameter is the one reported.
        (lambda: vantrel.phenomizer_score({"a": {"b": 1.0}, "c": []}, {1}, [2]),
         "argument 'map': 'list' object cannot be converted to 'PyDict'"),
        (lambda: vantrel.phenomizer_score({"a": {"b": 1.0}}, {1}, [2]),
         "argument 'entity1': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.phenomizer_score({"a": {"b": 1.0}}, {"a"}, {"b", 2}),
         "argument 'entity2': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.relationships_to_closure_table([["a", "b", "c"]]),
         "argument 'list_of_tuples': 'list' object cannot be converted to 'PyTuple'"),
        (lambda: vantrel.relationships_to_closure_table({("a", "b", "c")}),
         "argument 'list_of_tuples': 'set' object cannot be converted to 'Sequence'"),
        (lambda: vantrel.relationships_to_closure_table([("a", "b", 3)]),
         "argument 'list_of_tuples': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.relationships_to_closure_table(iter([("a", "b", "c")])),
         "argument 'list_of_tuples': 'list_iterator' object cannot be converted to 'Sequence'"),
        (lambda: vantrel.run(None, "x"),
         "argument 'input_file': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda: vantrel.run(pathlib.Path("a.csv"), "c.csv"),
         "argument 'input_file': 'PosixPath' object cannot be converted to 'PyString'"),
        (lambda: vantrel.run(1, None),
         "argument 'input_file': 'int' object cannot be converted to 'PyString'"),
        (lambda: vantrel.run("a.csv", b"c.csv"),
         "argument 'closure_file': 'bytes' object cannot be converted to 'PyString'"),
    ],
)
def test_argument_errors(call, message):
    raises_exactly(TypeError, message, call)


def test_nested_class_reports_its_qualified_name():
    class Outer:
        class Inner:
            pass

    raises_exactly(
        TypeError,
        "argument 'set1': 'test_nested_class_reports_its_qualified_name.<locals>.Outer.Inner' "
        "object cannot be converted to 'PySet'",
        lambda: vantrel.jaccard_similarity(Outer.Inner(), set()))


def test_unreadable_type_name():
    class Meta(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                raise RuntimeError("no name")
            return super().__getattribute__(name)

    class Opaque(metaclass=Meta):
        pass

    raises_exactly(
        TypeError,
        "argument 'set1': '<failed to extract type name>' object cannot be converted to 'PySet'",
        lambda: vantrel.jaccard_similarity(Opaque(), set()))


def test_str_is_not_read_as_a_triple_list():
    with pytest.raises(TypeError) as caught:
        vantrel.relationships_to_closure_table("abc")
    assert type(caught.value) is TypeError
    assert str(caught.value).startswith("argument 'list_of_tuples': ")
    assert "'str'" in str(caught.value) and "list" in str(caught.value)


@pytest.mark.parametrize("length", [0, 2, 4])
def test_triple_of_wrong_length_is_a_value_error_without_prefix(length):
    raises_exactly(ValueError, f"expected tuple of length 3, but got tuple of length {length}",
                   lambda: vantrel.relationships_to_closure_table([("a",) * length]))


@pytest.mark.parametrize(
    "call",
    [
        lambda: vantrel.jaccard_similarity({"a", "\udc80"}, set()),
        lambda: vantrel.jaccard_similarity(set(), {Text("\ud800")}),
        lambda: vantrel.semantic_jaccard_similarity({}, "a", "\udfff"),
        lambda: vantrel.mrca_and_score({"\ud83d": 1.0}),
        lambda: vantrel.relationships_to_closure_table([("a", "b", "\udc00")]),
        lambda: vantrel.run("a.csv", "\udcff"),
    ],
)
def test_lone_surrogate_is_a_unicode_encode_error(call):
    with pytest.raises(UnicodeEncodeError):
        call()


class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 7


@pytest.mark.parametrize(
    "value, expected",
    [(1, 1.0), (True, 1.0), (-2.5, -2.5), (FloatLike(), 2.5), (IndexLike(), 7.0), (2**60, 2.0**60)],
)
def test_double_conversion_accepts_what_float_accepts(value, expected):
    term, score = vantrel.mrca_and_score({"a": value})
    assert term == "a" and type(score) is float and score == expected


def test_double_conversion_errors():
    with pytest.raises(TypeError) as caught:
        vantrel.mrca_and_score({"a": "x"})
    assert type(caught.value) is TypeError
    assert str(caught.value).startswith("argument 'map': ")
    assert "str" in str(caught.value)
    with pytest.raises(OverflowError) as caught:
        vantrel.mrca_and_score({"a": 10**400})
    assert not str(caught.value).startswith("argument")


def test_type_error_subclass_and_cause_handling():
    class Refused(TypeError):
        pass

    class RaisesSubclass:
        def __float__(self):
            raise Refused("no float here")

    class RaisesWithCause:
        def __float__(self):
            raise TypeError("outer") from KeyError("root")

    with pytest.raises(Refused, match="^no float here$"):
        vantrel.mrca_and_score({"a": RaisesSubclass()})
    with pytest.raises(TypeError) as caught:
        vantrel.mrca_and_score({"a": RaisesWithCause()})
    assert str(caught.value) == "argument 'map': outer"
    assert isinstance(caught.value.__cause__, KeyError)


def test_dict_changed_size_during_conversion_panics(panic_exception):
    table = {}

    class Grows:
        def __float__(self):
            table["new"] = 1.0
            return 1.0

    table.update({"a": Grows(), "b": 2.0})
    with pytest.raises(panic_exception, match="^dictionary changed size during iteration$"):
        vantrel.mrca_and_score(table)


def test_dict_keys_changed_during_conversion_panics(panic_exception):
    table = {}

    class Swaps:
        def __float__(self):
            del table["a"]
            table["z"] = 1.0
            return 1.0

    table.update({"a": 0.5, "b": Swaps()})
    with pytest.raises(panic_exception, match="^dictionary keys changed during iteration$"):
        vantrel.mrca_and_score(table)


def test_subclasses_of_the_containers_are_accepted():
    class Dict(dict):
        def __iter__(self):
            return iter(["ignored"])

        def items(self):
            return [("ignored", 0.0)]

    class Tuple(tuple):
        pass

    assert vantrel.mrca_and_score(Dict({"a": 1.0})) == ("a", 1.0)
    table = vantrel.relationships_to_closure_table((Tuple(("a", "is_a", "b")),))
    assert table == {"a": {"is_a": {"b"}}}
    assert vantrel.semantic_jaccard_similarity(Dict({"a": Dict({"p": {"b"}})}), Text("a"), "a") == 1.0


def test_keywords_bind_like_positionals_in_any_order():
    a, b = {"a", "b"}, {"b", "c"}
    assert vantrel.jaccard_similarity(set2=b, set1=a) == vantrel.jaccard_similarity(a, b)
    assert vantrel.jaccard_similarity(a, set2=b) == pytest.approx(1 / 3)


def test_keyword_arguments_are_bound_before_any_conversion():
    # The bad value of set1 is never looked at: binding fails first.
    with pytest.raises(TypeError, match="unexpected keyword argument 'other'"):
        vantrel.jaccard_similarity(set1=[1], other=2)
