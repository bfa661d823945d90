import math

import pytest

import vantrel
from helpers import INPUT_PATHS, Score, Text


def float_objects(scores):
    return {k: Score(float(v)) for k, v in scores.items()}


FORMS = [*INPUT_PATHS, float_objects]


@pytest.fixture(params=FORMS, ids=lambda form: form.__name__)
def mrca(request):
    return lambda scores: vantrel.mrca_and_score(request.param(scores))


@pytest.mark.parametrize(
    "scores, expected",
    [
        ({"A": 1.5, "B": 2.5}, ("B", 2.5)),
        ({"A": 0.0}, ("A", 0.0)),
        ({"A": -3.0, "B": 2.0}, ("A", -3.0)),
        ({"A": 2.0, "B": -1.0, "C": 0.5}, ("A", 2.0)),
        ({"A": 1, "B": 7}, ("B", 7.0)),
        ({"A": True, "B": 0}, ("A", 1.0)),
    ],
)
def test_largest_magnitude_with_its_sign(mrca, scores, expected):
    result = mrca(scores)
    assert result == expected
    assert type(result) is tuple
    assert type(result[0]) is str and type(result[1]) is float


@pytest.mark.parametrize(
    "scores, nan_terms",
    [
        ({"A": math.nan, "B": 5.0}, {"A"}),
        ({"A": 5.0, "B": math.nan, "C": -1e300}, {"B"}),
        ({"A": math.nan, "B": 1.0, "C": math.nan}, {"A", "C"}),
    ],
)
def test_nan_ranks_above_every_number(mrca, scores, nan_terms):
    term, score = mrca(scores)
    assert term in nan_terms and math.isnan(score)


@pytest.mark.parametrize("scores", [{"A": 2.0, "B": 2.0}, {"A": 2.0, "B": -2.0}, {"A": -0.0, "B": 0.0}])
def test_ties_return_one_entry_with_its_own_score(mrca, scores):
    term, score = mrca(scores)
    assert math.copysign(1.0, score) == math.copysign(1.0, scores[term])
    assert score == scores[term]


def test_fast_walk_hands_over_midway():
    # plain entries first, then ones that need the copying conversion
    assert vantrel.mrca_and_score({"a": 1.0, "b": 2.0, Text("c"): 5.0, "d": 0.5}) == ("c", 5.0)
    assert vantrel.mrca_and_score({"a": 1.0, "b": Score(-7.0), "c": 3.0}) == ("b", -7.0)


def test_many_entries(mrca):
    scores = {f"GO:{n:07d}": float(n % 997) - 500.0 for n in range(5000)}
    scores["GO:best"] = -600.0
    assert mrca(scores) == ("GO:best", -600.0)


def test_empty_map_panics(panic_exception):
    with pytest.raises(panic_exception, match="^a required value was absent$"):
        vantrel.mrca_and_score({})
    # the module stays usable
    assert vantrel.mrca_and_score({"A": 1.0}) == ("A", 1.0)


def test_subclass_keys_with_one_text_collapse_into_one_entry():
    class Distinct(str):
        # equal texts stay separate dict keys
        __hash__ = object.__hash__
        __eq__ = object.__eq__

    scores = {Distinct("a"): 9.0, Distinct("a"): 1.0, "b": 2.0}
    assert len(scores) == 3
    # the native map keeps one entry per text, the later value
    assert vantrel.mrca_and_score(scores) == ("b", 2.0)


@pytest.mark.parametrize(
    "argument, error",
    [({"A": 1.0, "B": 10**400}, OverflowError), ({"A\udfff": 1.0}, UnicodeEncodeError)],
)
def test_other_conversion_errors_pass_unchanged(argument, error):
    with pytest.raises(error) as raised:
        vantrel.mrca_and_score(argument)
    assert not str(raised.value).startswith("argument")


@pytest.mark.parametrize(
    "change, message",
    [("grow", "dictionary changed size during iteration"), ("replace", "dictionary keys changed during iteration")],
)
def test_a_score_that_changes_the_map_panics(change, message, panic_exception):
    scores = {}

    class Changing:
        def __float__(self):
            if change == "grow":
                scores["new"] = 1.0
            else:  # an entry already taken gives way to a new one
                del scores["A"]
                scores["D"] = 1.0
            return 2.0

    scores.update({"A": 9.0, "B": 1.0, "C": Changing()})
    with pytest.raises(panic_exception, match=f"^{message}$"):
        vantrel.mrca_and_score(scores)
