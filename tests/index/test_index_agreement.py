"""AncestorIndex agrees with the module's functions on the same data: the
same bits for semantic Jaccard and Resnik, phenomizer's score to rounding,
and the batch run's best score for the set-level Jaccard."""

import itertools

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vantrel
from batch_helpers import run_files
from index_helpers import same_float, table_of
from vantrel_index import AncestorIndex

TERMS = ["A", "B", "C", "D", "E", "owl:Thing", "é"]
PREDICATES = ["is_a", "part_of", "has_part"]

triples_strategy = st.lists(
    st.tuples(st.sampled_from(TERMS), st.sampled_from(PREDICATES), st.sampled_from(TERMS)),
    max_size=25,
)
selection_strategy = st.none() | st.sets(st.sampled_from(PREDICATES + ["absent"]))


@settings(max_examples=300, deadline=None)
@given(triples_strategy, selection_strategy)
def test_pair_measures_have_the_module_bits(triples, predicates):
    table = table_of(triples)
    index = AncestorIndex.from_closure_table(table, predicates)
    terms = sorted(t for t in TERMS if t in index)
    for a, b in itertools.product(terms, repeat=2):
        assert same_float(index.semantic_jaccard(a, b),
                          vantrel.semantic_jaccard_similarity(table, a, b, predicates))
        assert same_float(index.resnik(a, b),
                          vantrel.max_information_content(table, a, b, predicates))
        assert index.mica(a, b)[1] == index.resnik(a, b)


@settings(max_examples=200, deadline=None)
@given(triples_strategy, selection_strategy, st.data())
def test_funsimavg_of_resnik_is_the_phenomizer_score(triples, predicates, data):
    table = table_of(triples)
    index = AncestorIndex.from_closure_table(table, predicates)
    terms = sorted(t for t in TERMS if t in index)
    if not terms:
        return
    set1 = data.draw(st.sets(st.sampled_from(terms), min_size=1))
    set2 = data.draw(st.sets(st.sampled_from(terms), min_size=1))
    scores = {a: {b: vantrel.max_information_content(table, a, b, predicates) for b in terms}
              for a in terms}
    assert index.set_similarity(set1, set2) == pytest.approx(
        vantrel.phenomizer_score(scores, set1, set2), rel=1e-12, abs=0.0)


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(st.sampled_from(TERMS[:5]), st.sampled_from(TERMS[:5])), min_size=1),
       st.data())
def test_set_jaccard_is_the_batch_runs_best_score(tmp_path_factory, rows, data):
    directory = tmp_path_factory.mktemp("run")
    keys = sorted({term for term, _ in rows})
    set1 = data.draw(st.sets(st.sampled_from(keys), min_size=1))
    set2 = data.draw(st.sets(st.sampled_from(keys), min_size=1))
    closure = "".join(f"{term},{ancestor}\n" for term, ancestor in rows)
    associations = "".join(f"set1,{t}\n" for t in set1) + "".join(f"set2,{t}\n" for t in set2)
    records = run_files(directory, associations, closure)
    if not {term for term, _ in rows} & {ancestor for _, ancestor in rows}:
        # The shape of an association file: the index refuses it as one.
        with pytest.raises(ValueError, match="looks like an association file"):
            AncestorIndex.from_closure_file(directory / "closure.csv")
        return
    index = AncestorIndex.from_closure_file(directory / "closure.csv")
    assert same_float(index.set_similarity(set1, set2, "jaccard"), records["set2"].get_best_score())


def test_a_table_and_its_triples_build_the_same_index():
    triples = [("A", "is_a", "B"), ("A", "part_of", "B"), ("A", "is_a", "B"), ("B", "is_a", "C")]
    from_triples = AncestorIndex.from_triples(triples)
    from_table = AncestorIndex.from_closure_table(table_of(triples))
    assert from_triples._to_bytes() == from_table._to_bytes()
    # One object under two predicates is two triples for the IC, as in the module.
    assert from_table.resnik("A", "A") == vantrel.max_information_content(table_of(triples), "A", "A")
