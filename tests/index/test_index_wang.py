"""wang (Wang et al. 2007): semantic values over the ontology's direct edges,
weighted by relation. Checked against a plain-Python reading of the 2007
definition on random DAGs read from OBO text, by hand on a small ontology,
for its weights (validated, stored, pickled, part of the fingerprint), and
for the ValueError of an index without direct edges on every path."""
import json
import math
import pickle
import random
import struct

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel_index
from index_helpers import (DIAMOND, EDGE_MEASURES, edge_index_of, index_of, index_of_obo,
                           obo_of_triples, random_dag_triples, same_float)
from match_data import example_edge_index, example_index, example_sets, example_terms
from vantrel_index import AncestorIndex, _index, _native

DEFAULT = {"is_a": 0.8, "part_of": 0.6}


def semantic_values(edges, weights, term):
    """S_term over `term` and its ancestors as the 2007 paper defines it:
    S(term) = 1; S(x) = max over the children c of x in term's DAG of
    w(edge c -> x) * S(c). `edges`: {child: [(relation, parent)]}, the
    followed relations only; a relation without a weight weighs 0."""
    members = {term}
    stack = [term]
    while stack:
        for _, parent in edges.get(stack.pop(), ()):
            if parent not in members:
                members.add(parent)
                stack.append(parent)
    memo = {term: 1.0}

    def value(x):
        if x not in memo:
            memo[x] = max([weights.get(relation, 0.0) * value(child)
                           for child in members for relation, parent in edges.get(child, ())
                           if parent == x], default=0.0)
        return memo[x]
    return {x: value(x) for x in members}


def wang_reference(edges, weights, a, b):
    """sum over the common ancestors of (S_a + S_b) / (SV(a) + SV(b)), an
    ancestor being in a term's DAG when weighted edges reach it (S > 0)."""
    if a == b:
        return 1.0
    first, second = semantic_values(edges, weights, a), semantic_values(edges, weights, b)
    common = {x for x in first.keys() & second.keys() if first[x] > 0 and second[x] > 0}
    return (sum(first[x] + second[x] for x in common)
            / (sum(first.values()) + sum(second.values())))


def edges_of(triples, relations):
    """The followed edges ({child: [(relation, parent)]}) of `triples`."""
    edges = {}
    for child, relation, parent in triples:
        if relation == "is_a" or relation in relations:
            edges.setdefault(child, []).append((relation, parent))
    return edges


def bits(value):
    return struct.pack("<d", value)


# R is the root; A and B are below it; C is_a A and part_of B; D is_a C and
# part_of B. By hand, with is_a 0.8 and part_of 0.6:
#   S_D: D 1, C 0.8, B max(0.6 (D part_of B), 0.6 * 0.8) = 0.6, A 0.8 * 0.8 = 0.64,
#        R max(0.8 * 0.64, 0.8 * 0.6) = 0.512; SV(D) = 3.552
#   S_C: C 1, A 0.8, B 0.6, R max(0.64, 0.48) = 0.64; SV(C) = 3.04
#   S_A: A 1, R 0.8; SV(A) = 1.8, and S_B likewise.
HAND = [("A", "is_a", "R"), ("B", "is_a", "R"), ("C", "is_a", "A"), ("C", "part_of", "B"),
        ("D", "is_a", "C"), ("D", "part_of", "B")]


@pytest.fixture(scope="module")
def hand():
    return edge_index_of(HAND)


@pytest.mark.parametrize("a, b, expected", [
    ("D", "D", 1.0),
    ("D", "C", ((0.8 + 1) + (0.64 + 0.8) + (0.6 + 0.6) + (0.512 + 0.64)) / (3.552 + 3.04)),
    ("A", "B", (0.8 + 0.8) / (1.8 + 1.8)),
    ("D", "B", ((0.6 + 1) + (0.512 + 0.8)) / (3.552 + 1.8)),
    ("A", "D", ((1 + 0.64) + (0.8 + 0.512)) / (1.8 + 3.552)),
    ("R", "C", (1 + 0.64) / (1 + 3.04)),
])
def test_values_by_hand(hand, a, b, expected):
    for first, second in ((a, b), (b, a)):
        got = hand.wang(first, second)
        assert got == pytest.approx(expected, rel=1e-14), (first, second)
        assert same_float(got, hand.pairwise([first], [second], measure="wang")[0, 0])
        assert same_float(got, hand.set_similarity([first], [second], "wang", "bma"))


def test_no_common_ancestor_scores_0_and_is_a_alone_drops_part_of():
    index = edge_index_of(HAND + [("X", "is_a", "Y")])
    assert index.wang("X", "D") == 0.0 and index.wang("Y", "R") == 0.0
    only_is_a = edge_index_of(HAND, relations=())
    assert only_is_a.wang_weights == {"is_a": 0.8}
    # Without part_of, D's DAG is D, C, A, R: S = 1, 0.8, 0.64, 0.512.
    assert only_is_a.wang("D", "B") == pytest.approx(
        (0.512 + 0.8) / ((1 + 0.8 + 0.64 + 0.512) + 1.8), rel=1e-14)


def test_custom_weights_change_the_score_as_the_formula_says():
    weights = {"is_a": 0.5, "part_of": 0.9}
    index = edge_index_of(HAND, wang_weights=weights)
    default = edge_index_of(HAND)
    assert index.wang_weights == weights and default.wang_weights == DEFAULT
    edges = edges_of(HAND, ("part_of",))
    for a in "ABCDR":
        for b in "ABCDR":
            assert index.wang(a, b) == pytest.approx(wang_reference(edges, weights, a, b),
                                                     rel=1e-12, abs=1e-15)
    assert index.wang("A", "B") == pytest.approx(1 / 3, rel=1e-14)
    assert index.wang("D", "C") != default.wang("D", "C")
    # A relation followed without a weight does not propagate.
    is_a_only = edge_index_of(HAND, wang_weights={"is_a": 0.8})
    # Its weights, as reported, read the same index back.
    assert is_a_only.wang_weights == {"is_a": 0.8}
    assert edge_index_of(HAND, wang_weights=is_a_only.wang_weights).fingerprint == \
        is_a_only.fingerprint
    assert is_a_only.wang("D", "C") == pytest.approx(
        wang_reference(edges, {"is_a": 0.8}, "D", "C"), rel=1e-12)
    # C is an ancestor of D over is_a, but without weights no ancestor is in
    # D's DAG but D: no common ancestor.
    nothing = edge_index_of(HAND, wang_weights={})
    assert nothing.wang("D", "C") == 0.0 and nothing.wang("D", "D") == 1.0


WEIGHTS = [DEFAULT, {"is_a": 0.8}, {"part_of": 0.6}, {"is_a": 0.7, "part_of": 0.7},
           {"is_a": 1.0, "part_of": 0.05}, {}]


@given(seed=st.integers(0, 2**32 - 1), size=st.integers(1, 30),
       weights=st.sampled_from(WEIGHTS), with_part_of=st.booleans(),
       share=st.sampled_from([0.0, 0.3, 0.7]))
@settings(max_examples=80, deadline=None)
def test_wang_follows_the_2007_formula(seed, size, weights, with_part_of, share):
    names, triples = random_dag_triples(seed, size, part_of=share)
    relations = ("part_of",) if with_part_of else ()
    index = edge_index_of(triples, names, relations=relations, wang_weights=weights)
    edges = edges_of(triples, relations)
    for a in names:
        for b in names:
            got = index.wang(a, b)
            assert got == pytest.approx(wang_reference(edges, weights, a, b),
                                        rel=1e-12, abs=1e-15), (a, b)
            assert bits(got) == bits(index.wang(b, a))
    matrix = index.pairwise(names, measure="wang", threads=2)
    assert [[bits(v) for v in row] for row in matrix.tolist()] == \
        [[bits(index.wang(a, b)) for b in names] for a in names]


@given(seed=st.integers(0, 2**32 - 1), threads=st.sampled_from([1, 2, 5]),
       method=st.sampled_from(list(_native.METHODS)))
@settings(max_examples=30, deadline=None)
def test_every_batch_path_gives_the_single_call_bits(seed, threads, method):
    names, triples = random_dag_triples(seed, 60)
    index = edge_index_of(triples, names)
    rng = random.Random(seed)
    sets = {f"s{i}": rng.sample(names, rng.randrange(1, 6)) for i in range(20)}
    single = [[index.set_similarity(a, b, "wang", method) for b in sets.values()]
              for a in sets.values()]
    want = [[bits(v) for v in row] for row in single]
    for targets in (sets, index.prepare(sets)):
        matrix = index.set_similarity_matrix(sets, targets, "wang", method, threads=threads)
        assert [[bits(v) for v in row] for row in matrix.tolist()] == want
    matrix = index.set_similarity_matrix(sets, None, "wang", method, threads=threads)
    assert [[bits(v) for v in row] for row in matrix.tolist()] == want
    query = sets["s0"]
    ranked = index.rank(query, sets, "wang", method, threads=threads)
    assert sorted((name, bits(score)) for name, score in ranked) == \
        sorted((name, bits(single[0][i])) for i, name in enumerate(sets))
    top = index.top_matches(sets, sets, "wang", method, top=None, threads=threads)
    assert sorted((q, t, bits(s)) for q, t, s in top) == sorted(
        (q, t, bits(single[i][j])) for i, q in enumerate(sets) for j, t in enumerate(sets))
    explained = index.explain(query, sets["s1"], "wang", method)
    assert bits(explained.score) == bits(single[0][1])


def test_large_grids_and_thread_counts_keep_the_bits():
    names, triples = random_dag_triples(3, 400)
    index = edge_index_of(triples, names)
    rows, columns = names[:300], names[100:400]
    first = index.pairwise(rows, columns, "wang", threads=1)
    for threads in (2, 3, 8, None):
        assert index.pairwise(rows, columns, "wang", threads=threads).tobytes() == first.tobytes()
    rng = random.Random(1)
    sample = [(rng.choice(rows), rng.choice(columns)) for _ in range(2000)]
    where = {term: i for i, term in enumerate(rows)}, {term: j for j, term in enumerate(columns)}
    for a, b in sample:
        assert bits(first[where[0][a], where[1][b]]) == bits(index.wang(a, b))


def test_the_example_ontology_from_obo_agrees_with_its_closure_file():
    """The example ontology read from OBO has the closure file's ancestors and
    IC, so every other measure gives the same bits on both."""
    closure, edges = example_index(), example_edge_index()
    terms = example_terms()
    for measure in _native.MEASURES:
        if measure in _native.SET_LEVEL_MEASURES or measure in EDGE_MEASURES:
            continue
        assert closure.pairwise(terms, measure=measure).tobytes() == \
            edges.pairwise(terms, measure=measure).tobytes(), measure
    assert 0.0 < edges.wang(terms[0], terms[-1]) < 1.0


PATHS = ["single", "pairwise", "set_similarity", "set_similarity_matrix", "rank", "rank_prepared",
         "top_matches", "top_matches_none", "explain", "null_distribution", "similarity_frame",
         "frames.top_matches", "frames.explain", "frames.term_pairs", "check_measure"]


def measure_paths(index):
    """Every way to ask `index` for a measure, as calls of (index, measure),
    on terms and collections of its own."""
    from vantrel_index import frames
    terms = sorted(index.terms())[:3]
    sets = {f"s{i}": terms[:i + 1] for i in range(3)}
    query = terms[:1]
    return {
        "single": lambda ix, m: ix.wang(terms[0], terms[-1]),
        "pairwise": lambda ix, m: ix.pairwise(terms, measure=m),
        "set_similarity": lambda ix, m: ix.set_similarity(terms, terms, m),
        "set_similarity_matrix": lambda ix, m: ix.set_similarity_matrix(sets, measure=m),
        "rank": lambda ix, m: ix.rank(query, sets, m),
        "rank_prepared": lambda ix, m: ix.rank(query, ix.prepare(sets), m),
        "top_matches": lambda ix, m: ix.top_matches(sets, measure=m),
        "top_matches_none": lambda ix, m: ix.top_matches({}, sets, measure=m),
        "explain": lambda ix, m: ix.explain(terms, terms, m),
        "null_distribution": lambda ix, m: ix.null_distribution(sets, 2, m, samples=3),
        "similarity_frame": lambda ix, m: frames.similarity_frame(ix, terms, measure=m),
        "frames.top_matches": lambda ix, m: frames.top_matches(ix, {}, sets, measure=m),
        "frames.explain": lambda ix, m: frames.explain(ix, terms, terms, measure=m),
        "frames.term_pairs": lambda ix, m: frames.term_pairs(ix, terms, measure=m),
        "check_measure": lambda ix, m: _native._check_measure(m, False, ix),
    }


@pytest.mark.parametrize("path", PATHS)
@pytest.mark.parametrize("make", [example_index, lambda: index_of(DIAMOND),
                                  lambda: AncestorIndex.from_closure_table(
                                      {"HP:0000001": {"is_a": {"HP:0000001"}}})],
                         ids=["closure file", "triples", "closure table"])
def test_an_index_without_direct_edges_refuses_wang_on_every_path(path, make):
    pytest.importorskip("pandas")
    index = make()
    assert index.wang_weights is None
    paths = measure_paths(index)
    assert sorted(paths) == sorted(PATHS)
    with pytest.raises(ValueError, match=r"'wang' needs the ontology's direct edges.*from_obo"):
        paths[path](index, "Wang")
    # Unpickled, it still has none; the index with edges answers every path.
    with pytest.raises(ValueError, match="direct edges"):
        paths[path](pickle.loads(pickle.dumps(index)), "wang")
    edge = example_edge_index()
    measure_paths(edge)[path](edge, "Wang")


def test_dask_refuses_wang_without_edges_before_any_graph_runs():
    pytest.importorskip("dask.dataframe")
    pytest.importorskip("distributed")
    from vantrel_index import dask
    index, sets = example_index(), example_sets()
    with pytest.raises(ValueError, match="direct edges"):
        dask.set_similarity_matrix(index, sets, measure="wang")
    with pytest.raises(ValueError, match="direct edges"):
        dask.top_matches(index, {}, sets, measure="wang")
    edge = example_edge_index()
    lazy = dask.set_similarity_matrix(edge, sets, measure="wang", chunks=4)
    assert lazy.compute(scheduler="sync").tobytes() == \
        edge.set_similarity_matrix(sets, measure="wang").tobytes()


@pytest.mark.parametrize("weights, error, words", [
    ([("is_a", 0.8)], TypeError, "wang_weights must be a dict of relation name to weight"),
    ({1: 0.8}, TypeError, "wang_weights keys must be relation names (str), not int 1"),
    ({"": 0.8}, ValueError, "wang_weights keys must be relation names, not ''"),
    ({"is_a": "0.8"}, TypeError, "wang_weights['is_a'] must be a number in (0, 1], not str '0.8'"),
    ({"is_a": True}, TypeError, "wang_weights['is_a'] must be a number in (0, 1], not bool True"),
    ({"is_a": None}, TypeError, "wang_weights['is_a'] must be a number"),
    ({"part_of": 0}, ValueError, "wang_weights['part_of'] must be in (0, 1], not 0"),
    ({"part_of": -0.5}, ValueError, "wang_weights['part_of'] must be in (0, 1], not -0.5"),
    ({"part_of": 1.5}, ValueError, "wang_weights['part_of'] must be in (0, 1], not 1.5"),
    ({"part_of": math.nan}, ValueError, "wang_weights['part_of'] must be in (0, 1], not nan"),
    ({"is_a": 0.8, "part-of": 0.6}, ValueError, "wang_weights: unknown relation 'part-of'"),
    ({"part_of": 0.6, "BFO:0000050": 0.5}, ValueError,
     "wang_weights: 'part_of' and 'BFO:0000050' name the same relation"),
])
def test_bad_weights_are_refused_naming_the_key_or_value(tmp_path, weights, error, words):
    path = tmp_path / "t.obo"
    path.write_text(obo_of_triples(HAND))
    for read in (lambda: AncestorIndex.from_obo(path, ("part_of",), weights),
                 lambda: vantrel_index.load(path, relations=("part_of",), wang_weights=weights)):
        with pytest.raises(error) as raised:
            read()
        assert words in str(raised.value)


def test_weights_are_accepted_in_every_spelling_of_a_relation(tmp_path):
    path = tmp_path / "t.obo"
    path.write_text(obo_of_triples(HAND))
    reference = AncestorIndex.from_obo(path, ("part_of",), {"is_a": 0.7, "part_of": 0.4})
    for relations, weights in [
            (("BFO:0000050",), {"rdfs:subClassOf": 0.7, "part_of": 0.4}),
            (("part_of",), {"is_a": np.float32(0.7).item(), "BFO:0000050": 0.4}),
            (("http://purl.obolibrary.org/obo/BFO_0000050",),
             {"is_a": 0.7, "http://purl.obolibrary.org/obo/BFO_0000050": np.float64(0.4)})]:
        index = AncestorIndex.from_obo(path, relations, weights)
        assert list(index.wang_weights.values()) == pytest.approx([0.7, 0.4])
        assert index.wang("D", "C") == pytest.approx(reference.wang("D", "C"), rel=1e-7)
    # A weight of a relation not followed is unused; an int weight is a number.
    index = AncestorIndex.from_obo(path, (), {"is_a": 1, "regulates": 0.5})
    assert index.wang_weights == {"is_a": 1.0}


def test_load_and_the_json_reader_take_weights_and_a_closure_file_does_not(tmp_path):
    obo = tmp_path / "t.obo"
    obo.write_text(obo_of_triples(HAND))
    weights = {"is_a": 0.9, "part_of": 0.3}
    direct = AncestorIndex.from_obo(obo, ("part_of",), weights)
    loaded = vantrel_index.load(obo, relations=("part_of",), wang_weights=weights)
    assert loaded.wang_weights == weights and loaded._to_bytes() == direct._to_bytes()
    assert vantrel_index.load(obo, relations=("part_of",)).wang_weights == DEFAULT
    graph = tmp_path / "t.json"
    preds = {"is_a": "is_a", "part_of": "http://purl.obolibrary.org/obo/BFO_0000050"}
    terms = sorted({t for s, _, o in HAND for t in (s, o)})
    graph.write_text(json.dumps({"graphs": [{
        "nodes": [{"id": t, "type": "CLASS"} for t in terms],
        "edges": [{"sub": s, "pred": preds[r], "obj": o} for s, r, o in HAND]}]}))
    from_json = AncestorIndex.from_obographs_json(graph, ("part_of",), weights)
    assert from_json.wang_weights == weights
    assert [[bits(from_json.wang(a, b)) for b in terms] for a in terms] == \
        [[bits(direct.wang(a, b)) for b in terms] for a in terms]
    closure = tmp_path / "closure.csv"
    closure.write_text("A,A\nA,R\nR,R\n")
    with pytest.raises(TypeError, match="wang_weights"):
        vantrel_index.load(closure, wang_weights=weights)


def test_weights_survive_pickling_and_enter_the_fingerprint(hand):
    loaded = pickle.loads(pickle.dumps(hand))
    assert loaded.wang_weights == hand.wang_weights == DEFAULT
    assert loaded.fingerprint == hand.fingerprint and loaded._to_bytes() == hand._to_bytes()
    assert bits(loaded.wang("D", "C")) == bits(hand.wang("D", "C"))
    other = edge_index_of(HAND, wang_weights={"is_a": 0.8, "part_of": 0.5})
    assert pickle.loads(pickle.dumps(other)).wang_weights == {"is_a": 0.8, "part_of": 0.5}
    assert other.fingerprint != hand.fingerprint
    # Prepared sets of one belong to it and its copies, not to the other.
    prepared = hand.prepare({"x": ["D"]})
    assert loaded.rank(["C"], prepared, "wang") == hand.rank(["C"], prepared, "wang")
    with pytest.raises(ValueError):
        other.rank(["C"], prepared, "wang")


def test_data_of_version_2_loads_with_the_default_weights(hand):
    data = hand._to_bytes()
    assert data[4:8] == struct.pack("<I", 3)
    # Version 3 added the weights array after the relation names (its count
    # and one float64 per relation) and the IC's source at the end (here
    # the closure's: four bytes and an empty id array).
    stored = struct.pack("<Q", 2) + struct.pack("<2d", 0.8, 0.6)
    assert data.count(stored) == 1 and data.endswith(bytes(4 + 8))
    version_2 = data[:4] + struct.pack("<I", 2) + data[8:-(4 + 8)].replace(stored, b"")
    loaded = _index._restore(AncestorIndex, version_2)
    assert loaded._to_bytes() == data and loaded.wang_weights == DEFAULT
    # A stored weight outside [0, 1] is refused.
    damaged = data.replace(stored, struct.pack("<Q", 2) + struct.pack("<2d", 0.8, 1.5))
    with pytest.raises(ValueError, match="relation weight .* out of range"):
        _index._restore(AncestorIndex, damaged)


def test_annotation_ic_keeps_the_edges_weights_and_scores(hand):
    annotated = hand.with_annotation_ic({"g1": {"D"}, "g2": {"B"}, "g3": {"A"}})
    assert annotated.wang_weights == hand.wang_weights
    for a in "ABCDR":
        for b in "ABCDR":
            assert bits(annotated.wang(a, b)) == bits(hand.wang(a, b))


def test_explain_reports_best_matches_and_their_mica(hand):
    result = hand.explain(["D", "A"], ["C", "B"], "wang", "bma")
    assert result.measure == "wang"
    by_term = {m.term: m for m in result.forward}
    assert by_term["D"].match == "C" and by_term["D"].score == hand.wang("D", "C")
    # Wang has no MICA of its own: the entry names the pair's most
    # informative common ancestor, as for every measure.
    assert (by_term["D"].mica, by_term["D"].mica_information_content) == hand.mica("D", "C")
