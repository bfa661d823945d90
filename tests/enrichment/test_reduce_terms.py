"""index.reduce_terms against a plain reading of its rule, over the index's
own term measures."""
import math
import random

import pytest

from index_helpers import edge_index_of, random_dag_triples


@pytest.fixture(scope="module")
def dag():
    names, triples = random_dag_triples(11, 80)
    index = edge_index_of(triples, names, relations=("is_a", "part_of"))
    rng = random.Random(5)
    genes = {f"g{i}": set(rng.sample(names, rng.randrange(1, 5))) for i in range(120)}
    return index.with_annotation_ic(genes), names


def similarity(index, measure, a, b):
    if measure == "resnik":
        largest = max(index.information_content(a), index.information_content(b))
        return index.resnik(a, b) / largest if largest > 0 else math.nan
    return getattr(index, measure)(a, b)


def plain_groups(index, terms, scores, measure, threshold):
    """Visit best first; join the first representative similar enough."""
    def key(position):
        value = scores[position] if scores is not None else \
            -index.information_content(terms[position])
        return (math.isnan(value), 0.0 if math.isnan(value) else value, terms[position])
    groups = []
    for position in sorted(range(len(terms)), key=key):
        term = terms[position]
        for group in groups:
            if similarity(index, measure, group[0], term) >= threshold:
                group.append(term)
                break
        else:
            groups.append([term])
    return [(group[0], tuple(group)) for group in groups]


@pytest.mark.parametrize("measure", ["relevance", "lin", "resnik", "wang", "semantic_jaccard"])
@pytest.mark.parametrize("threshold", [0.3, 0.7])
@pytest.mark.parametrize("with_scores", [True, False])
def test_groups_follow_the_rule(dag, measure, threshold, with_scores):
    index, names = dag
    rng = random.Random(threshold)
    terms = rng.sample(names, 40)
    scores = [rng.choice([rng.random(), 0.5, math.nan]) for _ in terms] if with_scores \
        else None
    groups = index.reduce_terms(terms, scores, measure=measure, threshold=threshold)
    assert [(g.representative, g.members) for g in groups] == \
        plain_groups(index, terms, scores, measure, threshold)
    assert sorted(t for g in groups for t in g.members) == sorted(terms)
    if with_scores:
        assert all(g.score is scores[terms.index(g.representative)] for g in groups)
    else:
        assert {g.score for g in groups} == {None}


def test_enrichment_results_reduce_by_their_p_values(dag):
    index, names = dag
    genes = {f"g{i}": {names[(i * 7) % len(names)]} for i in range(60)}
    results = index.enrichment(genes, [f"g{i}" for i in range(0, 60, 3)])
    groups = index.reduce_terms(results)
    assert [(g.representative, g.members) for g in groups] == plain_groups(
        index, [r.term for r in results], [r.p_value for r in results], "relevance", 0.7)
    mapping = {r.term: r.p_value for r in results}
    assert index.reduce_terms(mapping) == groups


@pytest.mark.parametrize("call, error, words", [
    (dict(terms=["T:001", "T:001"]), ValueError, "more than once"),
    (dict(terms=["T:001", "nope"]), KeyError, "nope"),
    (dict(terms=["T:001"], scores=[0.1, 0.2]), ValueError, "2 values for 1 terms"),
    (dict(terms=["T:001"], measure="jiang_conrath_distance"), ValueError, "distance"),
    (dict(terms=["T:001"], measure="simgic"), ValueError, "simgic"),
    (dict(terms=["T:001"], threshold=math.nan), ValueError, "threshold"),
    (dict(terms="T:001"), TypeError, "single str"),
])
def test_bad_arguments_name_what_is_wrong(dag, call, error, words):
    with pytest.raises(error, match=words):
        dag[0].reduce_terms(**call)
