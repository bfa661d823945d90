import math
import random

import pytest

import vantrel
from helpers import Score, Text, copy_str


# The same table and sets in the forms that take different conversion paths;
# every one must give the same results and errors.
def as_given(table, entity1, entity2):
    return table, entity1, entity2


def subclass_keys(table, entity1, entity2):
    return {Text(a): {Text(b): s for b, s in row.items()} for a, row in table.items()}, entity1, entity2


def subclass_members(table, entity1, entity2):
    return table, {Text(t) for t in entity1}, {Text(t) for t in entity2}


def float_objects(table, entity1, entity2):
    return {a: {b: Score(float(s)) for b, s in row.items()} for a, row in table.items()}, entity1, entity2


def copied_keys(table, entity1, entity2):
    # Equal texts in new str objects, rows in reversed order: the table
    # shares no object with the sets and no order with them.
    return {copy_str(a): {copy_str(b): s for b, s in reversed(row.items())} for a, row in reversed(table.items())}, entity1, entity2


FORMS = [as_given, subclass_keys, subclass_members, float_objects, copied_keys]


@pytest.fixture(params=FORMS, ids=lambda form: form.__name__)
def score(request):
    form = request.param

    def call(table, entity1, entity2):
        return vantrel.phenomizer_score(*form(table, entity1, entity2))

    return call


def example_table():
    return {
        "a1": {"b1": 2.0, "b2": 3.0},
        "a2": {"b1": 1.0, "b2": 0.5},
        "b1": {"a1": 2.0, "a2": 1.0},
        "b2": {"a1": 3.0, "a2": 0.5},
    }


E1 = {"a1", "a2"}
E2 = {"b1", "b2"}


def reference(table, entity1, entity2):
    def one_way(from_set, to_set):
        total = 0.0
        for a in from_set:
            best = 0.0
            for b in to_set:
                value = float(table[a][b])
                if value > best:
                    best = value
            total += best
        return total / len(from_set) if from_set else math.nan

    return (one_way(entity1, entity2) + one_way(entity2, entity1)) * 0.5


def test_mean_of_both_directions(score):
    assert score(example_table(), E1, E2) == 2.25


def test_table_is_not_made_symmetric(score):
    table = example_table()
    table["b2"]["a2"] = 9.0
    assert score(table, E1, E2) == 3.75


@pytest.mark.parametrize(
    "remove",
    [
        lambda t: t.pop("b1"),
        lambda t: t["b1"].pop("a1"),
        lambda t: t.pop("a2"),
        lambda t: t["a1"].pop("b2"),
    ],
    ids=["outer-backward", "inner-backward", "outer-forward", "inner-forward"],
)
def test_missing_pair_in_either_direction_panics(score, remove, panic_exception):
    table = example_table()
    remove(table)
    with pytest.raises(panic_exception, match="^a required value was absent$"):
        score(table, E1, E2)


@pytest.mark.parametrize(
    "change",
    [
        lambda t: t.update(b2={Text("a1"): 3.0, "a2": 0.5}),
        lambda t: t.update(b2={"a1": 3.0, "a2": Score(0.5)}),
        lambda t: t.update({Text("b2"): t.pop("b2")}),
    ],
    ids=["inner-subclass-key", "inner-float-object", "outer-subclass-key"],
)
def test_fast_walk_hands_over_midway(change):
    table = example_table()
    change(table)
    assert vantrel.phenomizer_score(table, E1, E2) == 2.25


def test_entries_outside_the_sets_change_nothing(score):
    table = example_table()
    table["zz"] = {"a1": 99.0, "b1": 99.0}
    table["a1"]["zz"] = 99.0
    table["b2"]["q"] = 99.0
    assert score(table, E1, E2) == 2.25


@pytest.mark.parametrize(
    "scores, expected",
    [
        ({("a", "b"): -1.0, ("b", "a"): -2.0}, 0.0),
        ({("a", "b"): math.nan, ("b", "a"): 4.0}, 2.0),
        ({("a", "b"): 3, ("b", "a"): True}, 2.0),
    ],
    ids=["negative", "nan-only", "int-and-bool"],
)
def test_best_starts_at_zero(score, scores, expected):
    table = {"a": {}, "b": {}}
    for (x, y), value in scores.items():
        table[x][y] = value
    assert score(table, {"a"}, {"b"}) == expected


def test_nan_next_to_a_finite_score_is_ignored(score):
    table = {"a": {"b": math.nan, "c": 1.5}, "b": {"a": 1.0}, "c": {"a": math.nan}}
    # forward: best(nan, 1.5) = 1.5; backward: (1.0 + 0.0) / 2
    assert score(table, {"a"}, {"b", "c"}) == (1.5 + 0.5) * 0.5


@pytest.mark.parametrize("entity1, entity2", [({"a"}, set()), (set(), {"a"}), (set(), set())])
def test_an_empty_set_gives_nan_without_look_ups(score, entity1, entity2):
    assert math.isnan(score({}, entity1, entity2))


def test_terms_in_both_sets(score):
    entity1, entity2 = {"x", "y"}, {"y", "z"}
    table = {
        "x": {"y": 1.0, "z": 4.0},
        "y": {"x": 2.0, "y": 5.0, "z": 0.5},
        "z": {"x": 3.0, "y": 1.5},
    }
    assert score(table, entity1, entity2) == pytest.approx(reference(table, entity1, entity2))


def test_matches_a_reference_on_random_tables():
    rng = random.Random(7)
    pool = [f"HP:{n:07d}" for n in range(40)]
    for _ in range(200):
        entity1 = set(rng.sample(pool, rng.randint(1, 12)))
        entity2 = set(rng.sample(pool, rng.randint(1, 12)))
        table = {}
        for a in rng.sample(sorted(entity1 | entity2), len(entity1 | entity2)):
            row = {b: rng.choice([rng.uniform(-2, 10), rng.randint(0, 9), math.nan]) for b in entity1 | entity2}
            row.update({f"extra{n}": 1.0 for n in range(rng.randint(0, 2))})
            table[a] = dict(rng.sample(sorted(row.items(), key=str), len(row)))
        expected = reference(table, entity1, entity2)
        for form in FORMS:
            assert vantrel.phenomizer_score(*form(table, entity1, entity2)) == pytest.approx(
                expected, nan_ok=True
            ), form.__name__


def test_unconvertible_score_names_the_map():
    with pytest.raises(TypeError, match="^argument 'map': ") as error:
        vantrel.phenomizer_score({"a": {"b": "x"}}, {"a"}, {"b"})
    assert type(error.value) is TypeError


@pytest.mark.parametrize(
    "args, error",
    [
        (({"a": {"b": 10**400}}, {"a"}, {"b"}), OverflowError),
        (({"a\ud800": {}}, {"a"}, {"b"}), UnicodeEncodeError),
        (({"a": {"b": 1.0}}, {"a"}, {"b\udc00"}), UnicodeEncodeError),
        # the table is converted in full before the sets are looked at
        (({"a": {"b": 10**400}}, {1}, {"b"}), OverflowError),
    ],
)
def test_other_conversion_errors_pass_unchanged(args, error):
    with pytest.raises(error) as raised:
        vantrel.phenomizer_score(*args)
    assert not str(raised.value).startswith("argument")


def test_a_score_that_changes_the_table_panics(panic_exception):
    table = {"a": {"b": 1.0}, "b": {}}

    class Growing:
        def __float__(self):
            table["b"]["new"] = 1.0
            return 2.0

    table["b"]["a"] = Growing()
    table["b"]["c"] = 1.0
    with pytest.raises(panic_exception, match="^dictionary changed size during iteration$"):
        vantrel.phenomizer_score(table, {"a"}, {"b"})
