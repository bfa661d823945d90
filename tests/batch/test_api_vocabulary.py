"""One vocabulary and one argument conversion across the index, frames, Dask
and plots: renamed keywords still work with a warning, the ranking
arguments have one default each, numpy scalars and huge ints mean the same
everywhere, and `null=` makes p-values wherever a ranking is made."""

import inspect
import math
import warnings

import numpy as np
import pytest

from match_data import example_index, example_sets


@pytest.fixture(scope="module")
def index():
    return example_index()


@pytest.fixture(scope="module")
def sets():
    return example_sets()


def frames():
    pytest.importorskip("pandas")
    from vantrel_index import frames as module
    return module


def vantrel_dask():
    pytest.importorskip("dask.dataframe")  # run on the synchronous scheduler
    from vantrel_index import dask as module
    return module


def same(got, want):
    if hasattr(want, "equals"):
        return want.equals(got)
    if isinstance(want, float):
        return got == want or (math.isnan(got) and math.isnan(want))
    return got == want


RENAMED = [
    ("set_similarity", lambda ix, s, **kw: ix.set_similarity(**kw), "set1", "set_a"),
    ("explain", lambda ix, s, **kw: ix.explain(**kw).score, "set2", "set_b"),
    ("frames.explain", lambda ix, s, **kw: frames().explain(ix, **kw), "set1", "set_a"),
    ("frames.similarity_frame",
     lambda ix, s, **kw: frames().similarity_frame(ix, **kw), "b", "items_b"),
    ("AncestorIndex.similarity_frame",
     lambda ix, s, **kw: (frames(), ix.similarity_frame(**kw))[1], "a", "items_a"),
]


@pytest.mark.parametrize("call, old, new", [case[1:] for case in RENAMED],
                         ids=[case[0] for case in RENAMED])
def test_old_keywords_warn_naming_the_new_one(index, sets, call, old, new):
    first, second = sets["set1"], sets["set2"]
    if new in ("items_a", "items_b"):
        first, second = {"set1": first}, {"set2": second}
    keywords = {new[:-1] + "a": first, new[:-1] + "b": second}
    want = call(index, sets, **keywords)
    keywords[old] = keywords.pop(new)
    with pytest.warns(DeprecationWarning, match=f"keyword '{old}' is renamed '{new}'"):
        got = call(index, sets, **keywords)
    assert same(got, want)
    with pytest.raises(TypeError), warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        call(index, sets, **keywords, **{new: keywords[old]})  # the old and new name together


def test_rankings_share_their_defaults_and_keyword_only_arguments():
    pytest.importorskip("pandas")
    from vantrel_index import AncestorIndex, frames as frames_module
    functions = [AncestorIndex.rank, AncestorIndex.top_matches, frames_module.top_matches]
    try:
        from vantrel_index import dask as dask_module
    except ImportError:
        pass
    else:
        functions.append(dask_module.top_matches)
    for function in functions:
        parameters = inspect.signature(function).parameters
        assert {name: parameters[name].default for name in ("top", "min_score", "threads",
                                                            "null")} == dict.fromkeys(
            ("top", "min_score", "threads", "null")), function
        assert parameters["threads"].kind is inspect.Parameter.KEYWORD_ONLY, function
        assert parameters["null"].kind is inspect.Parameter.KEYWORD_ONLY, function


def rows_of_index(index, sets, **options):
    return index.top_matches(sets, **options)


def rows_of_frames(index, sets, **options):
    table = frames().top_matches(index, sets, sets, **options)
    return list(zip(table.subject_id, table.object_id, table.score))


def rows_of_dask(index, sets, **options):
    table = vantrel_dask().top_matches(index, sets, sets, **options).compute(scheduler="sync")
    return list(zip(table.subject_id, table.object_id, table.score))


@pytest.mark.parametrize("rows", [rows_of_index, rows_of_frames, rows_of_dask],
                         ids=lambda rows: rows.__name__)
@pytest.mark.parametrize("given, meant", [
    ({"top": np.int64(2)}, {"top": 2}),
    ({"top": np.uint8(0)}, {"top": 0}),
    ({"top": 2**63}, {"top": None}),
    ({"top": 2**70}, {"top": None}),
    ({"min_score": np.float32(0.5)}, {"min_score": 0.5}),
    ({"threads": 2**70}, {"threads": 1}),
    ({"threads": np.int16(2)}, {"threads": 2}),
], ids=repr)
def test_numpy_scalars_and_huge_ints_mean_the_same_everywhere(index, sets, rows, given,
                                                              meant):
    assert rows(index, sets, **given) == rows(index, sets, **meant)


@pytest.mark.parametrize("call", [
    lambda ix, s, **kw: ix.rank(s["set1"], s, **kw),
    lambda ix, s, **kw: ix.top_matches(s, **kw),
    lambda ix, s, **kw: frames().top_matches(ix, s, s, **kw),
], ids=["rank", "top_matches", "frames.top_matches"])
@pytest.mark.parametrize("bad", [True, np.True_, np.False_])
def test_a_bool_is_no_min_score(index, sets, call, bad):
    with pytest.raises(TypeError, match="min_score must be None or a number, not"):
        call(index, sets, min_score=bad)


@pytest.fixture(scope="module")
def null(index, sets):
    return index.null_distribution(sets, 3, "lin", "bma", samples=60, seed=2)


@pytest.fixture(scope="module")
def sized(sets):
    """The sets of 3 distinct terms: queries the null distribution judges."""
    return {name: terms for name, terms in sets.items() if len(terms) == 3}


@pytest.mark.parametrize("top, min_score, exclude_self", [
    (None, None, False), (2, None, True), (0, None, False), (2**70, 0.3, True)])
def test_top_matches_with_a_null_are_each_querys_ranking(index, sets, null, sized, top,
                                                         min_score, exclude_self):
    assert sized, "the example needs sets of 3 terms"
    got = index.top_matches(sized, sets, "lin", "bma", top, min_score,
                            exclude_self=exclude_self, null=null)
    want = []
    for name, terms in sized.items():
        ranked = index.rank(terms, sets, "lin", "bma", null=null)
        if exclude_self:
            ranked = [row for row in ranked if row[0] != name]
        ranked = [row for row in ranked if min_score is None or row[1] >= min_score]
        want += [(name, *row) for row in ranked[:top]]
    assert got == want
    assert index.top_matches(index.prepare(sized), index.prepare(sets), "lin", "bma", top,
                             min_score, exclude_self=exclude_self, null=null) == got


def test_top_matches_with_a_null_name_the_query_of_another_size(index, sets, null):
    other = next(name for name, terms in sets.items() if len(terms) != 3)
    with pytest.raises(ValueError, match=f"query '{other}' has"):
        index.top_matches({other: sets[other]}, sets, "lin", "bma", null=null)
    with pytest.raises(ValueError, match="measure 'lin' and method 'bma'"):
        index.top_matches(sets, sets, "resnik", "bma", null=null)


@pytest.mark.parametrize("ranking, top, bars", [
    ("plain", 20, 3), ("plain", np.int64(2), 2), ("p_values", 2**70, 3), ("p_values", None, 3),
    ("frame", np.uint16(1), 1),
])
def test_plot_ranking_takes_every_ranking_and_int(index, sets, null, sized, ranking, top,
                                                  bars):
    pytest.importorskip("matplotlib")
    from vantrel_index import plot
    query = next(iter(sized.values()))
    small = dict(list(sets.items())[:3])
    small_null = index.null_distribution(small, 3, "lin", "bma", samples=20)
    rows = {"plain": lambda: index.rank(query, small, "lin", "bma"),
            "p_values": lambda: index.rank(query, small, "lin", "bma", null=small_null),
            "frame": lambda: frames().top_matches(index, {"q": query}, small, null=small_null,
                                                  measure="lin", method="bma")}[ranking]()
    figure = plot.ranking(rows, top=top)
    assert len(figure.axes[0].get_yticks()) == bars


@pytest.mark.parametrize("top, error", [(True, TypeError), (np.True_, TypeError),
                                        (1.0, TypeError), (0, ValueError), (-3, ValueError)])
def test_plot_ranking_refuses_a_bad_top(index, sets, top, error):
    pytest.importorskip("matplotlib")
    from vantrel_index import plot
    with pytest.raises(error, match="top must be None"):
        plot.ranking([("d1", 1.0)], top=top)
