"""Binding of arguments to parameters and the binding error texts."""

import pytest

import vantrel

A, B = {"a"}, {"b"}


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: vantrel.jaccard_similarity(A, B, A),
         "jaccard_similarity() takes 2 positional arguments but 3 were given"),
        # Too many positionals is reported before a bad keyword is looked at.
        (lambda: vantrel.jaccard_similarity(A, B, A, nope=1),
         "jaccard_similarity() takes 2 positional arguments but 3 were given"),
        (lambda: vantrel.mrca_and_score({}, {}),
         "mrca_and_score() takes 1 positional arguments but 2 were given"),
        (lambda: vantrel.semantic_jaccard_similarity({}, "a", "b", None, None),
         "semantic_jaccard_similarity() takes from 3 to 4 positional arguments but 5 were given"),
        (lambda: vantrel.jaccard_similarity(A, set1=B),
         "jaccard_similarity() got multiple values for argument 'set1'"),
        (lambda: vantrel.jaccard_similarity(set1=A, set3=B),
         "jaccard_similarity() got an unexpected keyword argument 'set3'"),
        (lambda: vantrel.jaccard_similarity(),
         "jaccard_similarity() missing 2 required positional arguments: 'set1' and 'set2'"),
        (lambda: vantrel.jaccard_similarity(set2=B),
         "jaccard_similarity() missing 1 required positional argument: 'set1'"),
        (lambda: vantrel.semantic_jaccard_similarity(),
         "semantic_jaccard_similarity() missing 3 required positional arguments: "
         "'closure_table', 'entity1', and 'entity2'"),
        (lambda: vantrel.semantic_jaccard_similarity({}, entity2="b"),
         "semantic_jaccard_similarity() missing 1 required positional argument: 'entity1'"),
        (lambda: vantrel.mrca_and_score(),
         "mrca_and_score() missing 1 required positional argument: 'map'"),
        (lambda: vantrel.run(**{"input_file": "x", "\udcff": 1}),
         "run() got an unexpected keyword argument '\udcff'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert type(caught.value) is TypeError
    assert str(caught.value) == message


def test_keywords_bind_like_positionals_in_any_order():
    a, b = {"a", "b"}, {"b", "c"}
    assert vantrel.jaccard_similarity(set2=b, set1=a) == vantrel.jaccard_similarity(a, b)
    assert vantrel.jaccard_similarity(a, set2=b) == pytest.approx(1 / 3)


def test_keyword_arguments_are_bound_before_any_conversion():
    # The bad value of set1 is never looked at: binding fails first.
    with pytest.raises(TypeError, match="unexpected keyword argument 'other'"):
        vantrel.jaccard_similarity(set1=[1], other=2)
