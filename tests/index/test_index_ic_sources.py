"""Information content per namespace, intrinsic IC and where an index's IC
came from."""

import math
import pathlib
import pickle

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel_index
from vantrel_index import AncestorIndex
from vantrel_index._tables import index_ic_source

from index_helpers import same_float

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"

# Three namespaces: "process" (the default) N:1 > N:2 > N:4 and N:1 > N:3;
# "component" N:10 > N:11, N:12; "function" the lone N:20.
THREE_NAMESPACES = """\
format-version: 1.2
default-namespace: process

[Term]
id: N:1

[Term]
id: N:2
is_a: N:1

[Term]
id: N:3
is_a: N:1

[Term]
id: N:4
alt_id: N:5
is_a: N:2

[Term]
id: N:10
namespace: component

[Term]
id: N:11
namespace: component
is_a: N:10

[Term]
id: N:12
namespace: component
is_a: N:10

[Term]
id: N:20
namespace: function
"""

# Process items: g1, g2, g3; component items: g1, g4; g5 has no term.
CORPUS = {"g1": ["N:5", "N:11"], "g2": ["N:3"], "g3": ["N:2"], "g4": ["N:12"], "g5": []}
# The items at or below each term.
REACHED = {"N:1": 3, "N:2": 2, "N:3": 1, "N:4": 1, "N:10": 2, "N:11": 1, "N:12": 1}
NAMESPACE_ITEMS = {"N:1": 3, "N:2": 3, "N:3": 3, "N:4": 3, "N:10": 2, "N:11": 2, "N:12": 2}


@pytest.fixture(scope="module")
def obo(tmp_path_factory):
    path = tmp_path_factory.mktemp("ic") / "three.obo"
    path.write_text(THREE_NAMESPACES)
    return path


@pytest.fixture(scope="module")
def ontology(obo):
    return AncestorIndex.from_obo(obo)


@pytest.mark.parametrize("per_namespace", [False, True])
def test_annotation_ic_counts_each_namespace_over_its_own_items(ontology, per_namespace):
    annotated = ontology.with_annotation_ic(CORPUS, per_namespace=per_namespace)
    for term, reached in REACHED.items():
        total = NAMESPACE_ITEMS[term] if per_namespace else len(CORPUS)
        assert annotated.information_content(term) == -math.log2(reached / total), term
    assert math.isnan(annotated.information_content("N:20"))
    assert annotated.ic_source == {"kind": "annotations", "items": 5,
                                   "per_namespace": per_namespace}
    # The most informative common ancestor follows the new order.
    assert annotated.mica("N:4", "N:3") == ("N:1", annotated.information_content("N:1"))


@pytest.mark.parametrize("source", ["small.obo", "one namespace"])
def test_one_namespace_gives_the_bits_of_counting_over_all_items(tmp_path, source):
    path = DATA / "small.obo"
    if source == "one namespace":
        path = tmp_path / "one.obo"
        path.write_text("default-namespace: anatomy\n" + (DATA / "small.obo").read_text())
    index = AncestorIndex.from_obo(path, relations=("part_of",))
    corpus = {"a": ["T:0000004"], "b": ["T:0000005"], "c": ["T:0000003"], "d": []}
    split = index.with_annotation_ic(corpus, per_namespace=True)
    whole = index.with_annotation_ic(corpus)
    assert split.ic_source == whole.ic_source  # nothing was split
    for term in index:
        assert same_float(split.information_content(term), whole.information_content(term))
    assert split.fingerprint == whole.fingerprint


def test_load_counts_per_namespace_as_with_annotation_ic_does(ontology, obo, tmp_path):
    sets = tmp_path / "sets.csv"
    sets.write_text("".join(f"{item},{term}\n" for item, terms in CORPUS.items()
                            for term in terms))
    loaded = vantrel_index.load(obo, sets, per_namespace=True)
    # The csv has no row for g5, so it counts one item fewer.
    by_hand = ontology.with_annotation_ic(
        {item: terms for item, terms in CORPUS.items() if terms}, per_namespace=True)
    assert loaded.fingerprint == by_hand.fingerprint
    assert loaded.ic_source == by_hand.ic_source == {"kind": "annotations", "items": 4,
                                                     "per_namespace": True}
    assert loaded._annotated_terms() == by_hand._annotated_terms()
    with pytest.raises(TypeError, match="per_namespace must be a bool, not int"):
        vantrel_index.load(obo, sets, per_namespace=1)
    with pytest.raises(TypeError, match="per_namespace must be a bool, not str"):
        ontology.with_annotation_ic(CORPUS, per_namespace="yes")


LOG3 = math.log2(3)
# Hand-computed from the formulas, each namespace on its own (N 4, 3 and 1;
# leaves 2, 2 and 1; largest depth 2, 1 and 0).
INTRINSIC = {
    "seco": {"N:1": 0.0, "N:2": 0.5, "N:3": 1.0, "N:4": 1.0,
             "N:10": 0.0, "N:11": 1.0, "N:12": 1.0, "N:20": math.nan},
    "zhou": {"N:1": 0.0, "N:2": 0.25 + 0.5 / LOG3, "N:3": 0.5 + 0.5 / LOG3, "N:4": 1.0,
             "N:10": 0.0, "N:11": 1.0, "N:12": 1.0, "N:20": math.nan},
    "sanchez": {"N:1": 0.0, "N:2": 1.0, "N:3": 1.0, "N:4": -math.log2(4 / 9),
                "N:10": 0.0, "N:11": 1.0, "N:12": 1.0, "N:20": 0.0},
}


@pytest.mark.parametrize("kind", sorted(INTRINSIC))
def test_intrinsic_ic_judges_each_namespace_on_its_own(ontology, kind):
    intrinsic = ontology.with_intrinsic_ic(kind)
    for term, expected in INTRINSIC[kind].items():
        got = intrinsic.information_content(term)
        assert (math.isnan(got) and math.isnan(expected)) or got == pytest.approx(expected), term
        assert not math.copysign(1.0, got) < 0, term  # never -0.0
    assert intrinsic.ic_source == {"kind": "intrinsic", "method": kind}
    assert intrinsic.load_report is None
    assert intrinsic.with_intrinsic_ic(kind.upper()).fingerprint == intrinsic.fingerprint


@pytest.mark.parametrize("kind, error, message", [
    ("resnik", ValueError, "unknown intrinsic IC kind 'resnik'; the kinds are 'seco', 'zhou', "
                           "'sanchez'"),
    ("seco\ud800", ValueError, "unknown intrinsic IC kind"),
    (b"seco", TypeError, "kind must be a str, not bytes"),
])
def test_a_bad_intrinsic_kind_is_refused(ontology, kind, error, message):
    with pytest.raises(error, match=message):
        ontology.with_intrinsic_ic(kind)


def reference(edges, count, kind):
    """Each formula in plain Python over a DAG of one namespace."""
    parents = {t: {p for c, p in edges if c == t} for t in range(count)}
    ancestors = {}

    def up(t):
        if t not in ancestors:
            ancestors[t] = {t}.union(*(up(p) for p in parents[t]))
        return ancestors[t]

    depth = {}

    def down(t):
        if t not in depth:
            depth[t] = max((down(p) + 1 for p in parents[t]), default=0)
        return depth[t]

    below = {t: {s for s in range(count) if t in up(s)} for t in range(count)}
    leaves = {t for t in range(count) if below[t] == {t}}
    deepest = max(down(t) for t in range(count))
    result = {}
    for t in range(count):
        seco = 1 - math.log(len(below[t])) / math.log(count) if count > 1 else math.nan
        if kind == "seco":
            result[t] = seco
        elif kind == "zhou":
            result[t] = (0.5 * seco + 0.5 * math.log(down(t) + 1) / math.log(deepest + 1)
                         if deepest else math.nan)
        else:
            share = (len(below[t] & leaves) / len(up(t)) + 1) / (len(leaves) + 1)
            result[t] = -math.log2(share)
    return result, up


@settings(max_examples=120, deadline=None)
@given(st.integers(1, 9).flatmap(lambda count: st.tuples(
    st.just(count),
    st.lists(st.tuples(st.integers(0, count - 1), st.integers(0, count - 1))
             .filter(lambda edge: edge[0] > edge[1]), max_size=14))),
    st.sampled_from(sorted(INTRINSIC)))
def test_intrinsic_ic_matches_the_formulas_on_random_dags(dag, kind):
    count, edges = dag
    expected, up = reference(edges, count, kind)
    # A closure: every ancestor listed (the term itself too), by triples.
    triples = [(f"T{t}", "is_a", f"T{a}") for t in range(count) for a in up(t)]
    index = AncestorIndex.from_triples(triples).with_intrinsic_ic(kind)
    for t in range(count):
        got = index.information_content(f"T{t}")
        assert (math.isnan(got) and math.isnan(expected[t])) or \
            got == pytest.approx(expected[t], abs=1e-12), (t, got, expected[t])


def test_ic_source_and_annotated_terms_survive_pickling(ontology):
    kinds = {
        "ontology": ontology,
        "annotations": ontology.with_annotation_ic(CORPUS),
        "annotations:per_namespace": ontology.with_annotation_ic(CORPUS, per_namespace=True),
        "intrinsic:sanchez": ontology.with_intrinsic_ic("sanchez"),
    }
    for label, index in kinds.items():
        copy = pickle.loads(pickle.dumps(index))
        assert copy.ic_source == index.ic_source
        assert copy._annotated_terms() == index._annotated_terms()
        assert index_ic_source(copy) == label
    assert kinds["ontology"].ic_source == {"kind": "closure"}
    # Terms the corpus names directly, an alt_id counted for its term.
    assert sorted(kinds["annotations"]._annotated_terms()) == \
        ["N:11", "N:12", "N:2", "N:3", "N:4"]
    assert kinds["ontology"]._annotated_terms() is None


def test_random_queries_come_from_the_annotating_terms(ontology):
    annotated = ontology.with_annotation_ic(CORPUS, per_namespace=True)
    targets = {"a": ["N:4"], "b": ["N:11", "N:3"]}
    null = annotated.null_distribution(targets, 2, samples=50, seed=3)
    assert null.pool_size == 5
    # terms= still overrides; an index without a corpus draws from every
    # term with an IC but the roots (N:1, N:10 and the lone N:20).
    assert annotated.null_distribution(targets, 2, samples=5, terms=["N:1", "N:2"]).pool_size == 2
    assert ontology.with_intrinsic_ic("sanchez").null_distribution(
        targets, 2, samples=5).pool_size == 5
