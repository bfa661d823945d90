"""The TermSetPairwiseSimilarity class that run() results belong to."""

import pytest

import vantrel
from batch_helpers import run_files

ACCESSORS = ["get_set_id", "get_subject_termset", "get_object_termset",
             "get_subject_best_matches", "get_object_best_matches",
             "get_average_score", "get_best_score", "get_metric"]


@pytest.fixture(scope="module")
def record(tmp_path_factory):
    records = run_files(tmp_path_factory.mktemp("record"), "set1,A\nset2,B\n",
                        "A,A\nA,R\nB,B\nB,R\n")
    return records["set2"]


@pytest.fixture(scope="module")
def record_class(record):
    return type(record)


def test_class_surface(record_class):
    assert record_class.__name__ == record_class.__qualname__ == "TermSetPairwiseSimilarity"
    assert record_class.__bases__ == (object,)
    assert record_class.__doc__ is None
    assert not hasattr(vantrel, "TermSetPairwiseSimilarity")
    assert record_class not in vars(vantrel).values()
    methods = [name for name in vars(record_class) if not name.startswith("__")]
    assert methods == ["new", *ACCESSORS]
    assert "__dict__" not in dir(record_class) and "__weakref__" not in dir(record_class)


def test_text_signatures(record_class):
    assert record_class.new.__text_signature__ == "()"
    assert isinstance(vars(record_class)["new"], staticmethod)
    for name in ACCESSORS:
        method = getattr(record_class, name)
        assert method.__text_signature__ == "($self)", name
        assert method.__doc__ is None, name


def test_new_gives_fresh_default_records(record, record_class):
    for made in (record_class.new(), record.new()):
        assert type(made) is record_class
        assert made.get_set_id() == ""
        assert made.get_subject_termset() == set() == made.get_object_termset()
        assert made.get_subject_best_matches() == [] == made.get_object_best_matches()
        assert made.get_average_score() == 0.0 and made.get_best_score() == 0.0
        assert made.get_metric() == "SWO:0000243"
    assert record_class.new() is not record_class.new()


def test_accessors_copy(record):
    assert record.get_subject_termset() == {"A", "R"}
    assert record.get_object_termset() == {"B", "R"}
    for name in ACCESSORS:
        first, second = getattr(record, name)(), getattr(record, name)()
        assert first == second, name
        if isinstance(first, (set, list)):
            assert first is not second, name
    record.get_subject_termset().add("changed")
    record.get_subject_best_matches().append("changed")
    assert record.get_subject_termset() == {"A", "R"}
    assert record.get_subject_best_matches() == []
    assert [type(getattr(record, name)()) for name in ACCESSORS] == \
        [str, set, set, list, list, float, float, str]


def test_no_construction_and_no_subclass(record_class):
    with pytest.raises(TypeError, match="^No constructor defined$"):
        record_class()
    with pytest.raises(TypeError, match="^No constructor defined$"):
        record_class.__new__(record_class)
    with pytest.raises(TypeError):
        type("Sub", (record_class,), {})


def test_no_instance_or_class_attributes(record, record_class):
    with pytest.raises(AttributeError):
        record.x = 1
    with pytest.raises(AttributeError):
        record.get_set_id = None
    with pytest.raises(TypeError):
        record_class.get_set_id = None


@pytest.mark.parametrize("call", [
    lambda r: r.get_set_id(1),
    lambda r: r.get_best_score(x=1),
    lambda r: type(r).new(1),
    lambda r: type(r).get_metric(object()),
    lambda r: type(r).get_subject_termset("not a record"),
])
def test_argument_errors(record, call):
    with pytest.raises(TypeError):
        call(record)


def test_default_object_behaviour(record):
    assert repr(record).startswith("<TermSetPairwiseSimilarity object at ")
    assert record == record and record != record.new()
    assert hash(record) == hash(record)
