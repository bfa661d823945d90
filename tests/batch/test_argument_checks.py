"""The batch arguments (measure, method, top, min_score, threads) are checked
alike by the index's native methods, the long-table helpers, the Dask
adapter and the command line: same rules, same exception, same words."""

import pathlib

import numpy as np
import pytest

from helpers import command_line

from match_data import example_index, example_sets
from vantrel_index import _arguments, _matches

REPO = pathlib.Path(__file__).resolve().parents[2]
MEASURE_NAMES = (
    "resnik, lin, semantic_jaccard, jiang_conrath, relevance, ic_coefficient, graphic, "
    "phenodigm, wang, jaccard, simgic")
THREADS = "threads must be None (every available CPU) or a positive int"


@pytest.fixture(scope="module")
def index():
    return example_index()


@pytest.fixture(scope="module")
def sets():
    return example_sets()


def ranked_by_iter_matches(index, sets, **options):
    names, values = list(sets), list(sets.values())
    options = {"measure": "resnik", "method": "funsimavg", **options}
    return list(_matches.iter_matches(index, names[:1], values[:1], names, values, **options))


def ranked_by_frames(index, sets, **options):
    pytest.importorskip("pandas")
    from vantrel_index import frames
    return frames.top_matches(index, sets, sets, **options)


def vantrel_dask():
    pytest.importorskip("dask.dataframe")
    pytest.importorskip("distributed")
    from vantrel_index import dask
    return dask


def ranked_by_dask(index, sets, **options):
    dask = vantrel_dask()
    return dask.top_matches(index, sets, sets, **options).compute(scheduler="sync")


FRONTS = [ranked_by_iter_matches, ranked_by_frames, ranked_by_dask]
BAD = [
    {"top": True}, {"top": 1.5}, {"top": "1"}, {"top": -1}, {"top": np.int64(-2)},
    {"top": np.True_},
    {"min_score": float("nan")}, {"min_score": "0.5"}, {"min_score": True}, {"min_score": 1j},
    {"min_score": np.True_},
    {"threads": 0}, {"threads": False}, {"threads": 2.0}, {"threads": "2"},
    {"threads": np.int32(0)},
    {"measure": "cosine"}, {"measure": 3}, {"method": "mean"}, {"method": None},
    {"measure": "jiang_conrath_distance"}, {"measure": "JC_distance"}, {"method": "rc max"},
    # The first bad argument in the index's order is the one reported.
    {"threads": 0, "top": -1, "method": "mean"},
]


@pytest.mark.parametrize("front", FRONTS, ids=lambda front: front.__name__)
@pytest.mark.parametrize("options", BAD, ids=repr)
def test_bad_arguments_fail_as_the_index_fails(index, sets, front, options):
    with pytest.raises((TypeError, ValueError)) as native:
        index.rank(sets["set1"], sets, **options)
    with pytest.raises(native.type) as raised:
        front(index, sets, **options)
    assert str(raised.value) == str(native.value)


@pytest.mark.parametrize("options, message", [
    ({"top": True}, "top must be None or an int, not bool"),
    ({"top": np.int64(-2)}, "top must be None or at least 0, not np.int64(-2)"),
    ({"min_score": "0.5"}, "min_score must be None or a number, not str"),
    ({"threads": np.int32(0)}, f"{THREADS}, not np.int32(0)"),
    ({"measure": 3}, f"measure must be a str, one of {MEASURE_NAMES}, not int"),
    ({"measure": "Jiang_Conrath_Distance"},
     "measure 'Jiang_Conrath_Distance' is a distance, which has no best match to combine; "
     "use 'jiang_conrath', its similarity form"),
])
def test_the_words_of_the_index(index, sets, options, message):
    with pytest.raises((TypeError, ValueError)) as raised:
        index.rank(sets["set1"], sets, **options)
    assert str(raised.value) == message


def test_numpy_integers_are_ints_and_labelled_sequences_are_collections(index, sets):
    """numpy's integers count as ints everywhere; a pandas Series of term
    collections is a mapping of its labels, a numpy array of terms a
    collection."""
    pandas = pytest.importorskip("pandas")
    from vantrel_index import frames
    want = index.rank(sets["set1"], sets, top=3, threads=1)
    series = pandas.Series(list(sets.values()), index=list(sets))
    query = np.array(sorted(sets["set1"]))
    assert index.rank(query, series, top=np.int64(3), threads=np.int32(1)) == want
    assert np.array_equal(index.set_similarity_matrix(series, threads=np.uint8(1)),
                          index.set_similarity_matrix(sets, threads=1))
    table = frames.top_matches(index, pandas.Series([query], index=["q"]), series,
                               top=np.int64(3), threads=np.uint8(1))
    assert list(zip(table.object_id, table.score)) == want
    frame = frames.similarity_frame(index, series, threads=np.int64(1))
    assert list(frame.index) == list(sets) and list(frame.columns) == list(sets)
    terms = frames.similarity_frame(index, pandas.Series(sorted(sets["set1"])), threads=1)
    assert list(terms.index) == sorted(sets["set1"])


def test_dask_takes_series_and_numpy_integers(index, sets):
    pandas = pytest.importorskip("pandas")
    dask = vantrel_dask()
    series = pandas.Series(list(sets.values()), index=list(sets))
    lazy = dask.top_matches(index, series, series, top=np.int64(2), chunks=np.int64(4))
    got = lazy.compute(scheduler="sync").reset_index(drop=True)
    from vantrel_index import frames
    want = frames.top_matches(index, sets, sets, top=2)
    assert got.equals(want)


@pytest.mark.parametrize("option, text, message", [
    ("--top", "1.5", "top must be None or an int, not '1.5'"),
    ("--top", "-1", "top must be None or at least 0, not -1"),
    ("--threads", "0", f"{THREADS}, not 0"),
    ("--threads", "two", f"{THREADS}, not 'two'"),
    ("--min-score", "nan", "min_score must not be NaN"),
    ("--min-score", "high", "min_score must be None or a number, not 'high'"),
    ("--measure", "cosine", f"measure must be one of {MEASURE_NAMES}, not 'cosine'"),
    ("--method", "mean", "method must be one of funsimavg, funsimmax, bma, max, avg, hausdorff, "
                          "not 'mean'"),
])
def test_the_command_line_words_options_as_the_api(capsys, option, text, message):
    with pytest.raises(SystemExit) as raised:
        command_line().main(["a.csv", "c.csv", option, text])
    assert raised.value.code == 2
    err = capsys.readouterr().err
    assert f"argument {option}: {message}\n" in err, err
    assert "invalid" not in err


@pytest.mark.parametrize("name, text, value", [
    ("top", "0", 0), ("top", " 12 ", 12), ("threads", "3", 3), ("min_score", "-inf", -np.inf),
    ("min_score", "1e-3", 0.001), ("measure", "lin", "lin"), ("method", "bma", "bma"),
])
def test_option_values_read(name, text, value):
    assert _arguments.option_value(name, text) == value
