"""Many-against-many methods of AncestorIndex: pairwise, set_similarity_matrix, rank."""
import math
import os
import random
import struct
import subprocess
import sys

import numpy
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from index_helpers import EDGE_MEASURES, edge_index_of, random_dag_triples
from index_helpers import random_table
from vantrel_index import AncestorIndex, _native

# Term measures (pairwise takes them all), and what set methods take: every
# measure but a distance.
TERM_MEASURES = [m for m in _native.MEASURES if m not in _native.SET_LEVEL_MEASURES]
MEASURES = [m for m in _native.MEASURES if m not in _native.DISTANCE_MEASURES]
METHODS = list(_native.METHODS)
THREADS = [1, 2, 5]


def bits(value):
    return struct.pack("<d", value)


@pytest.fixture(scope="module")
def ontology():
    names, table = random_table(7, 120)
    return names, AncestorIndex.from_closure_table(table)


@pytest.fixture(scope="module")
def edge_ontology():
    """A random DAG of is_a and part_of edges read from OBO: what the
    measures over direct edges (wang) are tested on."""
    names, triples = random_dag_triples(7, 120)
    return names, edge_index_of(triples, names)


def ontology_for(measure, ontology, edge_ontology):
    return edge_ontology if measure in EDGE_MEASURES else ontology


def same_bits(matrix, expected):
    assert matrix.dtype == numpy.float64
    assert matrix.shape == (len(expected), len(expected[0]) if expected else matrix.shape[1])
    got = [[bits(v) for v in row] for row in matrix.tolist()]
    assert got == [[bits(v) for v in row] for row in expected]


@pytest.mark.parametrize("measure", TERM_MEASURES)
@pytest.mark.parametrize("threads", THREADS)
def test_pairwise_equals_single_pair_methods(ontology, edge_ontology, measure, threads):
    names, index = ontology_for(measure, ontology, edge_ontology)
    rng = random.Random(threads)
    # Repeats take the copying path; the last row is a root.
    rows = rng.choices(names, k=40) + [names[0] if measure in EDGE_MEASURES else "owl:Thing"]
    columns = rng.sample(names, 30)
    single = getattr(index, measure)
    same_bits(index.pairwise(rows, columns, measure, threads=threads),
              [[single(a, b) for b in columns] for a in rows])
    same_bits(index.pairwise(rows, measure=measure, threads=threads),
              [[single(a, b) for b in rows] for a in rows])


@pytest.mark.parametrize("measure", MEASURES)
@pytest.mark.parametrize("method", METHODS)
def test_set_matrix_equals_set_similarity(ontology, edge_ontology, measure, method):
    names, index = ontology_for(measure, ontology, edge_ontology)
    rng = random.Random(3)
    sets_a = [rng.sample(names, rng.randrange(8)) for _ in range(12)]
    sets_b = {f"s{i}": set(rng.sample(names, rng.randrange(1, 6))) for i in range(9)}
    expected = [[index.set_similarity(a, b, measure, method) for b in sets_b.values()]
                for a in sets_a]
    for threads in THREADS:
        same_bits(index.set_similarity_matrix(sets_a, sets_b, measure, method, threads=threads),
                  expected)
        same_bits(index.set_similarity_matrix(sets_a, measure=measure, method=method,
                                              threads=threads),
                  [[index.set_similarity(a, b, measure, method) for b in sets_a] for a in sets_a])


@given(seed=st.integers(0, 2**32 - 1), size=st.integers(1, 40), threads=st.sampled_from(THREADS),
       measure=st.sampled_from(MEASURES), method=st.sampled_from(METHODS))
@settings(max_examples=60, deadline=None)
def test_random_ontologies_agree_with_single_calls(seed, size, threads, measure, method):
    if measure in EDGE_MEASURES:
        names, triples = random_dag_triples(seed, size)
        index = edge_index_of(triples, names, relations=() if seed % 3 == 0 else ("part_of",))
    else:
        names, table = random_table(seed, size)
        index = AncestorIndex.from_closure_table(table,
                                                 predicates=["is_a"] if seed % 3 == 0 else None)
    known = [name for name in names if name in index]
    rng = random.Random(seed)
    sets = [rng.sample(known, rng.randrange(min(len(known), 5) + 1)) for _ in range(6)]
    same_bits(index.set_similarity_matrix(sets, measure=measure, method=method, threads=threads),
              [[index.set_similarity(a, b, measure, method) for b in sets] for a in sets])
    if measure in TERM_MEASURES and known:
        single = getattr(index, measure)
        same_bits(index.pairwise(known, measure=measure, threads=threads),
                  [[single(a, b) for b in known] for a in known])


def test_results_do_not_depend_on_thread_count():
    names, table = random_table(11, 600)
    index = AncestorIndex.from_closure_table(table)
    rng = random.Random(5)
    sets = [rng.sample(names, rng.randrange(1, 15)) for _ in range(150)]
    first = None
    for threads in [1, 2, 3, 8, None]:
        result = (index.pairwise(names, measure="lin", threads=threads).tobytes(),
                  index.set_similarity_matrix(sets, threads=threads).tobytes(),
                  index.rank(sets[0], dict(zip(names, sets)), threads=threads))
        assert first is None or result == first
        first = result


def test_mapping_rows_keep_their_order(ontology):
    names, index = ontology
    rows = {"z": names[:3], "a": names[5:9], "m": []}
    matrix = index.set_similarity_matrix(rows, [names[:3]])
    assert matrix[0, 0] == index.set_similarity(names[:3], names[:3])
    assert matrix[1, 0] == index.set_similarity(names[5:9], names[:3])
    assert math.isnan(matrix[2, 0])


@pytest.mark.parametrize("call, shape", [
    (lambda ix, n: ix.pairwise([]), (0, 0)),
    (lambda ix, n: ix.pairwise([], n[:3]), (0, 3)),
    (lambda ix, n: ix.pairwise(n[:2], ()), (2, 0)),
    (lambda ix, n: ix.set_similarity_matrix({}), (0, 0)),
    (lambda ix, n: ix.set_similarity_matrix([[]], [[], n[:1]]), (1, 2)),
])
def test_empty_inputs(ontology, call, shape):
    names, index = ontology
    assert call(index, names).shape == shape


def small_index():
    # r > a > {b, c}; d directly under r.
    return AncestorIndex.from_closure_table({
        "r": {"is_a": {"r"}}, "a": {"is_a": {"a", "r"}}, "b": {"is_a": {"b", "a", "r"}},
        "c": {"is_a": {"c", "a", "r"}}, "d": {"is_a": {"d", "r"}}})


def test_rank_orders_by_score_then_name_with_nan_last():
    index = small_index()
    targets = {"t_b": ["b"], "t_c2": ["c"], "t_c1": ("c",), "t_d": {"d"}, "t_empty": [],
               "t_ab": ["a", "b"]}
    ranking = index.rank(["b"], targets)
    expected = sorted(((name, index.set_similarity(["b"], terms)) for name, terms in targets.items()),
                      key=lambda pair: (math.isnan(pair[1]), -pair[1] if pair[1] == pair[1] else 0,
                                        pair[0]))
    assert [name for name, _ in ranking] == [name for name, _ in expected]
    assert [bits(score) for _, score in ranking] == [bits(score) for _, score in expected]
    assert [name for name, _ in ranking] == ["t_b", "t_ab", "t_c1", "t_c2", "t_d", "t_empty"]
    assert index.rank(["b"], targets, top=3) == ranking[:3]
    assert index.rank(["b"], targets, top=0) == []
    assert index.rank(["b"], targets, min_score=ranking[3][1]) == ranking[:4]
    assert index.rank(["b"], {}) == []


def test_rank_names_of_any_comparable_type():
    index = small_index()
    assert [name for name, _ in index.rank(["b"], {3: ["c"], 1: ["c"], 2: ["b"]})] == [2, 1, 3]
    with pytest.raises(TypeError):
        index.rank(["b"], {3: ["c"], "x": ["c"]})


@pytest.mark.parametrize("call, error, words", [
    (lambda ix: ix.pairwise(["a", "nope"]), KeyError, ["nope"]),
    (lambda ix: ix.pairwise(["a"], ["b", "nope"]), KeyError, ["nope"]),
    (lambda ix: ix.set_similarity_matrix([["a"], ["nope"]]), KeyError, ["nope"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], {"k": ["nope"]}), KeyError, ["nope"]),
    (lambda ix: ix.rank(["nope"], {"k": ["a"]}), KeyError, ["nope"]),
    (lambda ix: ix.rank(["a"], {"k": ["nope"]}), KeyError, ["nope"]),
    (lambda ix: ix.pairwise(["a"], measure="jaccard"), ValueError,
     ["resnik", "lin", "semantic_jaccard"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], measure="resnick"), ValueError,
     ["resnik", "lin", "semantic_jaccard", "jaccard", "simgic"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], method="best"), ValueError,
     ["funsimavg", "funsimmax", "bma", "max", "avg", "hausdorff"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], measure="jiang_conrath_distance"), ValueError,
     ["distance", "'jiang_conrath'"]),
    (lambda ix: ix.rank(["a"], {}, method="mean"), ValueError, ["funsimavg"]),
    (lambda ix: ix.pairwise(["a"], threads=0), ValueError, ["None", "positive int"]),
    (lambda ix: ix.rank(["a"], {}, threads=-3), ValueError, ["None", "positive int"]),
    (lambda ix: ix.pairwise(["a"], threads=1.5), TypeError, ["threads"]),
    (lambda ix: ix.pairwise(["a", 7]), TypeError, ["terms_a[1]", "int"]),
    (lambda ix: ix.pairwise("ab"), TypeError, ["terms_a", "str"]),
    (lambda ix: ix.set_similarity_matrix([["a"], "ab"]), TypeError, ["sets_a[1]"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], [["a", None]]), TypeError, ["sets_b[0]"]),
    (lambda ix: ix.set_similarity_matrix([["a"]], {"k": 5}), TypeError, ["sets_b['k']"]),
    (lambda ix: ix.set_similarity_matrix(5), TypeError, ["sets_a"]),
    (lambda ix: ix.rank(["a"], [["a"]]), TypeError, ["targets", "mapping"]),
    (lambda ix: ix.rank(["a"], {}, top=-1), ValueError, ["top"]),
    (lambda ix: ix.rank(["a"], {}, min_score=float("nan")), ValueError, ["min_score"]),
])
def test_errors_name_the_bad_argument(call, error, words):
    with pytest.raises(error) as raised:
        call(small_index())
    message = str(raised.value)
    for word in words:
        assert word in message


def test_unknown_term_is_reported_before_any_work(monkeypatch):
    # Bad input anywhere fails before the numpy output is even allocated.
    index = small_index()
    allocations = []
    real_empty = numpy.empty
    monkeypatch.setattr(numpy, "empty", lambda *a, **k: allocations.append(a) or real_empty(*a, **k))
    with pytest.raises(KeyError):
        index.set_similarity_matrix([["a"]] * 1000 + [["typo"]])
    assert allocations == []


def test_inputs_may_be_any_iterables():
    index = small_index()
    by_list = index.set_similarity_matrix([["a", "b"], ["c"]], [["d"], ["b"]])
    by_iterators = index.set_similarity_matrix(iter([iter(["a", "b"]), ("c",)]),
                                               (frozenset(s) for s in [["d"], ["b"]]))
    assert by_list.tobytes() == by_iterators.tobytes()
    assert index.pairwise(iter(["a", "b"])).tobytes() == index.pairwise(["a", "b"]).tobytes()


TYPED_USE = '''
from typing import Dict, List, Set, Tuple

import numpy
import numpy.typing

from vantrel_index import AncestorIndex

index = AncestorIndex.from_closure_table({"a": {"is_a": {"b"}}})
matrix: numpy.typing.NDArray[numpy.float64] = index.pairwise(["a"], ("b",), "lin", threads=2)
matrix = index.set_similarity_matrix([{"a"}, ["b"]], {"x": {"a"}}, "simgic", threads=None)
targets: Dict[int, Set[str]] = {1: {"a"}}
ranking: List[Tuple[int, float]] = index.rank(["a"], targets, top=3, min_score=0.5)
index.pairwise(["a"], threads="2")
'''


def test_batch_methods_are_typed(tmp_path):
    pytest.importorskip("mypy")
    (tmp_path / "use.py").write_text(TYPED_USE)
    package_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "python")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--follow-imports=silent", "--cache-dir", str(tmp_path / "cache"),
         "use.py"],
        cwd=tmp_path, env={**os.environ, "MYPYPATH": package_root},
        capture_output=True, text=True, check=False)
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert [line.split(": error: ")[0] for line in errors] == ["use.py:14"], result.stdout
    assert '"threads" to "pairwise"' in errors[0]


SEEDED_CHILD = '''
import hashlib, random, sys
sys.path.insert(0, sys.argv[1])
from index_helpers import random_table
from vantrel_index import AncestorIndex
names, table = random_table(4, 200)
index = AncestorIndex.from_closure_table(table)
rng = random.Random(2)
sets = {name: set(rng.sample(names, 6)) for name in rng.sample(names, 60)}
digest = hashlib.sha256(index.set_similarity_matrix(sets, method="avg").tobytes())
digest.update(index.pairwise(names[:50], measure="lin").tobytes())
digest.update(repr(index.rank(set(names[:5]), sets)).encode())
print(digest.hexdigest())
'''


def test_results_do_not_depend_on_hash_seeds():
    tests_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    digests = set()
    for seed in ["0", "1", "12345"]:
        env = dict(os.environ, PYTHONHASHSEED=seed, PYTHONPATH=os.pathsep.join(sys.path))
        done = subprocess.run([sys.executable, "-c", SEEDED_CHILD, tests_dir], env=env,
                              capture_output=True, text=True, timeout=120, check=True)
        digests.add(done.stdout)
    assert len(digests) == 1
