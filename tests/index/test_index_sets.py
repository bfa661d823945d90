"""set_similarity: how term scores combine, the set-level measures, and
results that do not depend on order, repeats or the process."""

import math
import os
import subprocess
import sys
import threading

import pytest

from index_helpers import DIAMOND, index_of, same_float

# Resnik on the diamond: X-Y, X-X, Y-Y share P; anything with P shares R;
# R shares nothing.
INDEX = index_of(DIAMOND)
IC_P = -math.log2(2 / 5)
IC_R = -math.log2(3 / 5)


@pytest.mark.parametrize("set1, set2, method, expected", [
    # Rows X, P against column Y: best X-Y = IC_P, best P-Y = IC_R;
    # column Y's best over X, P = IC_P.
    (["X", "P"], ["Y"], "funsimavg", ((IC_P + IC_R) / 2 + IC_P) * 0.5),
    (["X", "P"], ["Y"], "funsimmax", IC_P),
    (["X", "P"], ["Y"], "bma", (IC_P + IC_R + IC_P) / 3),
    (["X", "P"], ["Y"], "max", IC_P),
    (["X", "P"], ["Y"], "avg", (IC_P + IC_R) / 2),
    (["R"], ["X", "Y"], "funsimavg", 0.0),
    (["R"], ["X", "Y"], "max", 0.0),
])
def test_methods_combine_resnik_scores(set1, set2, method, expected):
    assert INDEX.set_similarity(set1, set2, "resnik", method) == pytest.approx(expected, rel=1e-15)
    # Every method but the directional funsimmax is symmetric; funsimmax too.
    assert INDEX.set_similarity(set2, set1, method=method) == pytest.approx(expected, rel=1e-15)


def test_nan_term_scores_never_win_and_count_as_zero_in_avg():
    # Z has no IC (it is no term's ancestor), so lin(X, Z) is NaN.
    index = index_of(DIAMOND + [("Z", "is_a", "X"), ("W", "is_a", "Y")])
    assert math.isnan(index.lin("X", "Z"))
    lin = {m: index.set_similarity(["X"], ["Z", "Y"], "lin", m) for m in
           ("funsimavg", "max", "avg")}
    best = index.lin("X", "Y")
    assert 0 < best < 1
    assert lin["max"] == best
    assert lin["avg"] == pytest.approx(best / 2)
    assert lin["funsimavg"] == pytest.approx((best + best / 2) / 2)


@pytest.mark.parametrize("measure, expected", [
    # Expansions {P, R} and {R}.
    ("jaccard", 0.5),
    ("simgic", IC_R / (IC_P + IC_R)),
])
def test_set_level_measures_ignore_the_method(measure, expected):
    for method in ("funsimavg", "max"):
        assert INDEX.set_similarity(["X", "Y"], ["P"], measure, method) == pytest.approx(expected)
    assert math.isnan(INDEX.set_similarity(["R"], ["R"], measure))  # empty expansions


@pytest.mark.parametrize("measure", ["resnik", "lin", "semantic_jaccard", "jaccard", "simgic"])
@pytest.mark.parametrize("method", ["funsimavg", "funsimmax", "bma", "max", "avg"])
def test_an_empty_collection_gives_nan(measure, method):
    assert math.isnan(INDEX.set_similarity([], ["X"], measure, method))
    assert math.isnan(INDEX.set_similarity(set(), (), measure, method))


def test_argument_errors():
    with pytest.raises(ValueError, match="measure must be one of resnik, lin, .*'cosine'"):
        INDEX.set_similarity(["X"], ["Y"], "cosine")
    with pytest.raises(ValueError, match="method must be one of funsimavg, .*hausdorff, not 'BMA2'"):
        INDEX.set_similarity(["X"], ["Y"], method="BMA2")
    with pytest.raises(ValueError, match="'jiang_conrath_distance' is a distance"):
        INDEX.set_similarity(["X"], ["Y"], "jiang_conrath_distance")
    with pytest.raises(TypeError, match="set_a must be a collection of str, not a single str"):
        INDEX.set_similarity("X", ["Y"])
    with pytest.raises(TypeError, match="unexpected keyword argument 'sets'"):
        INDEX.set_similarity(["X"], ["Y"], sets=1)
    with pytest.raises(TypeError, match="must be str, not int"):
        INDEX.set_similarity(["X"], [1])


# The index's keyword methods bind their arguments as the interpreter's own
# functions do.
@pytest.mark.parametrize("call, message", [
    (lambda: INDEX.set_similarity(["X"]),
     r"set_similarity\(\) missing 1 required positional argument: 'set_b'"),
    (lambda: INDEX.set_similarity(["X"], ["Y"], "resnik", "bma", 1),
     r"set_similarity\(\) takes from 2 to 4 positional arguments but 5 were given"),
    (lambda: INDEX.set_similarity(["X"], ["Y"], set_a=["X"]),
     r"set_similarity\(\) got multiple values for argument 'set_a'"),
    (lambda: INDEX.with_annotation_ic(),
     r"with_annotation_ic\(\) missing 1 required positional argument: 'annotations'"),
    (lambda: INDEX.with_annotation_ic({}, unknown="skip", extra=1),
     r"with_annotation_ic\(\) got an unexpected keyword argument 'extra'"),
])
def test_keyword_methods_bind_like_python_functions(call, message):
    with pytest.raises(TypeError, match=message):
        call()


# Terms with many distinct ICs, so sums and maxima depend on the order of
# additions if the order is not fixed.
WIDE = [(f"T{i}", "is_a", f"A{j}") for i in range(30) for j in range(i % 7, 40, 3)]
WIDE_SETS = ([f"T{i}" for i in range(0, 30, 2)], [f"T{i}" for i in range(1, 30, 3)])

SCRIPT = """
import sys
sys.path[:0] = [{tests!r}, {tests!r} + "/index"]
from index_helpers import index_of
from test_index_sets import WIDE, WIDE_SETS
index = index_of(WIDE)
a, b = WIDE_SETS
for measure in ("resnik", "lin", "semantic_jaccard", "simgic"):
    print(measure, index.set_similarity(set(a), set(b), measure).hex())
print(index._to_bytes().hex())
"""


def test_same_bits_whatever_the_order_repeats_threads_or_process():
    index = index_of(WIDE)
    a, b = WIDE_SETS
    expected = index.set_similarity(a, b, "lin", "bma")
    assert same_float(index.set_similarity(list(reversed(a)) + a, set(b), "lin", "bma"), expected)
    results = []

    def work():
        results.extend(index.set_similarity(a, b, "lin", "bma") for _ in range(200))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(same_float(r, expected) for r in results)

    outputs = set()
    for seed in ("0", "1", "12345"):
        outputs.add(subprocess.run(
            [sys.executable, "-c", SCRIPT.format(tests=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))],
            env={**os.environ, "PYTHONHASHSEED": seed}, capture_output=True, text=True,
            check=True).stdout)
    assert len(outputs) == 1
