"""explain: the best matches a set score is made of; mica_matrix: the MICA of
every term pair."""

import math
import random

import numpy as np
import pytest

from explain_fixtures import RANDOM_EDGE_INDEX, RANDOM_INDEX, TERMS, named_diamond
from index_helpers import DIAMOND, EDGE_MEASURES, index_of, same_float
from vantrel_index import _native

# The measures with best matches: every term measure but a distance.
TERM_MEASURES = [m for m in _native.MEASURES
                 if m not in _native.SET_LEVEL_MEASURES + _native.DISTANCE_MEASURES]
METHODS = list(_native.METHODS)




def first_best(index, measure, term, others):
    """The best match of `term` among `others` (score above 0.0) and its
    score: of several, `term` itself when `others` holds it, else the first
    of `others` (they come most informative first)."""
    best, match = 0.0, None
    for other in others:
        value = getattr(index, measure)(term, other)
        if value > best:
            best, match = value, other
    if match is not None and term in others and getattr(index, measure)(term, term) == best:
        match = term
    return match, best


@pytest.mark.parametrize("measure", TERM_MEASURES)
def test_score_has_set_similarity_bits_and_matches_are_the_best(measure):
    index = RANDOM_EDGE_INDEX if measure in EDGE_MEASURES else RANDOM_INDEX
    rng = random.Random(measure)
    for _ in range(15):
        set1 = rng.sample(TERMS, rng.randint(1, 10))
        set2 = rng.sample(TERMS, rng.randint(1, 25))
        for method in METHODS:
            result = index.explain(set1, set2, measure, method)
            assert same_float(result.score, index.set_similarity(set1, set2, measure, method))
            assert (result.measure, result.method) == (measure, method)
        # Each side's entries come in the order the other side is searched in.
        assert sorted(m.term for m in result.forward) == sorted(set(set1))
        assert sorted(m.term for m in result.backward) == sorted(set(set2))
        for own, other in ((result.forward, result.backward), (result.backward, result.forward)):
            order = [m.term for m in other]
            for entry in own:
                match, best = first_best(index, measure, entry.term, order)
                assert (entry.match, entry.score) == (match, best)
                mica, mica_ic = (index.mica(entry.term, match) if match is not None
                                 else (None, 0.0))
                assert (entry.mica, entry.mica_information_content) == (mica, mica_ic)
                assert entry.term_label is entry.match_label is entry.mica_label is None


def test_diamond_by_hand():
    index = index_of(DIAMOND)
    result = index.explain({"X", "R"}, ["Y", "Y"])
    by_term = {m.term: m for m in result.forward}
    ic_p = index.information_content("P")
    assert by_term["X"][:5] == ("X", "Y", ic_p, "P", ic_p)
    # R shares no candidate ancestor with Y: no match, and it counts as 0.0.
    assert by_term["R"][:5] == ("R", None, 0.0, None, 0.0)
    assert [m[:4] for m in result.backward] == [("Y", "X", ic_p, "P")]
    assert result.score == pytest.approx(((ic_p + 0.0) / 2 + ic_p) / 2, rel=1e-15)


def test_empty_side_gives_nan_without_matches():
    result = RANDOM_INDEX.explain(["T3", "T5"], [])
    assert math.isnan(result.score) and result.backward == ()
    assert all(m.match is None and math.isnan(m.score) for m in result.forward)


@pytest.mark.parametrize("args, error, words", [
    ((["T1"], ["T2"], "jaccard"), ValueError, "no term has a best match"),
    ((["T1"], ["T2"], "simgic"), ValueError, "no term has a best match"),
    ((["T1"], ["T2"], "cosine"), ValueError, "measure must be one of"),
    ((["T1"], ["T2"], "lin", "median"), ValueError, "method must be one of"),
    ((["T1"], ["nope"]), KeyError, "nope"),
    ((["T1"], "T2"), TypeError, "set_b"),
    ((["T1"], [3]), TypeError, "must be str"),
])
def test_errors_name_the_cause(args, error, words):
    with pytest.raises(error, match=words):
        RANDOM_INDEX.explain(*args)


# The diamond as an ontology file with names for X, Y and P (R has none).


def test_labels_and_names_come_with_the_explanation(tmp_path):
    index = named_diamond(tmp_path)
    result = index.explain(["X", "R", "Z"], ["Y"], measure="RESNIK", method="BMA")
    by_term = {m.term: m for m in result.forward}
    assert by_term["X"][5:] == ("ex", "why", "pee") == tuple(
        index.name(t) for t in ("X", "Y", "P"))
    # R, the root, has no name: matched through itself, with Y.
    assert by_term["R"].mica == "R" and by_term["R"][5:] == (None, "why", None)
    assert by_term["Z"][5:] == ("z\u00e9d", "why", None)
    assert (result.measure, result.method) == ("resnik", "bma")
    assert type(result).__name__ == "Explanation" and type(by_term["X"]).__name__ == "TermMatch"


@pytest.mark.parametrize("symmetric", [False, True])
def test_mica_matrix_names_every_pairs_mica(symmetric):
    rng = random.Random(8)
    rows = rng.sample(TERMS, 30) + ["T7"]
    columns = None if symmetric else rng.sample(TERMS, 17)
    micas, positions = RANDOM_INDEX.mica_matrix(rows, columns, threads=2)
    columns = rows if symmetric else columns
    assert positions.dtype == np.int32 and positions.shape == (len(rows), len(columns))
    for r, row in enumerate(rows):
        for c, column in enumerate(columns):
            position = positions[r, c]
            assert (micas[position] if position >= 0 else None) == \
                RANDOM_INDEX.mica(row, column)[0]
    # Every listed ancestor is used, most informative first.
    assert sorted(set(positions[positions >= 0].tolist())) == list(range(len(micas)))
    ics = [RANDOM_INDEX.information_content(term) for term in micas]
    assert ics == sorted(ics, reverse=True)


def test_mica_matrix_edges_and_errors():
    micas, positions = index_of(DIAMOND).mica_matrix(["R", "X"], ["R", "Y"])
    assert micas == ["P"] and positions.tolist() == [[-1, -1], [-1, 0]]
    micas, positions = RANDOM_INDEX.mica_matrix([], ["T1"])
    assert micas == [] and positions.shape == (0, 1)
    with pytest.raises(KeyError, match="nope"):
        RANDOM_INDEX.mica_matrix(["T1"], ["nope"])
    with pytest.raises(TypeError, match=r"terms_a\[1\]"):
        RANDOM_INDEX.mica_matrix(["T1", 2])
    with pytest.raises(ValueError):
        RANDOM_INDEX.mica_matrix(["T1"], threads=0)
