"""Fuzzes vantrel_index: building an AncestorIndex from random closure tables,
triples, corpora and serialized bytes, then calling every method with random
arguments (the IC kinds too: per namespace, intrinsic).

Run: python3 fuzz/fuzz_index.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Any outcome but a crash, a
hang or a sanitizer report is acceptable; results are checked for their type.
"""

import math
import os
import sys
import warnings

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from values import Values

from input_forms import written
from vantrel_index import AncestorIndex, _index, _native

EXPECTED = (TypeError, ValueError, KeyError, RuntimeError, OverflowError, UnicodeError)
MEASURES = list(_native.MEASURES) + ["JC", "other"]
METHODS = list(_native.METHODS) + ["rcmax", "other"]


def build(values):
    """An index from one of the sources, or None when the input is refused."""
    kind = values.pick(5)
    predicates = None if values.pick(2) else values.term_set(0)
    try:
        if kind == 0:
            return AncestorIndex.from_closure_table(
                values.nested_map(0, lambda d: values.nested_map(d, values.term_set)), predicates)
        if kind == 1:
            return AncestorIndex.from_triples(values.triples(0), predicates)
        if kind == 2:
            return AncestorIndex.from_closure_table(values.any(), values.any())
        # Serialized bytes of a real index (from triples, or from an OBO
        # file with names, synonyms and obsolete terms) with a few bytes
        # changed.
        if kind == 3:
            index = AncestorIndex.from_triples([(values.text(), "is_a", values.text())
                                                for _ in range(values.pick(6))])
        else:
            index = _native._load(AncestorIndex, written(described_obo(values), "fuzz.obo"),
                                  ontology_kind="obo")
        data = bytearray(index._to_bytes())
        for _ in range(values.pick(4)):
            if data:
                data[values.pick(len(data))] = values.pick(256)
        return _index._restore(AncestorIndex, bytes(data[:len(data) - values.pick(3)]))
    except EXPECTED:
        return None


def described_obo(values):
    """A small OBO file whose ids, names and synonyms are random texts."""
    lines = []
    for i in range(values.pick(5)):
        lines += ["[Term]", f"id: T:{i}", f"name: {values.text()}",
                  f'synonym: "{values.text()}" EXACT []', f"alt_id: A:{i}"]
        if i > 0:
            lines.append(f"is_a: T:{values.pick(i)}")
        if values.pick(2):  # several namespaces, for the IC counted in each
            lines.append(f"namespace: n{values.pick(3)}")
    lines += ["[Term]", "id: O:1", "is_obsolete: true", "replaced_by: T:0", "consider: T:1"]
    if values.pick(2):  # an obsolete frame that is also an alt_id
        lines += ["[Term]", "id: A:0", "is_obsolete: true"]
    return "\n".join(lines).encode("utf-8", "replace")


def navigate(values, index):
    """One metadata, search or navigation call with random arguments."""
    a = term(values, index)
    choice = values.pick(8)
    if choice == 6:
        hits = index.search(values.text() if values.pick(2) else values.any(), values.pick(12))
        assert all(hit.id in index and 0.0 <= hit.score <= 1.0 for hit in hits)
        return
    if choice == 7:
        # Obsolete ids refused or replaced, as every call taking terms does.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)
            ranked = index.rank(values.term_set(0), {"t": values.term_set(0)},
                                obsolete=["raise", "replace", "x"][values.pick(3)])
        assert len(ranked) == 1
        return
    if choice == 0:
        name = index.name(a)
        assert name is None or isinstance(name, str)
        assert index.term(a).id == a or index.term(a).id in index or index.term(a).is_obsolete
    elif choice == 1:
        assert all(found in index or index.term(found).is_obsolete
                   for found in index.find(values.text() if values.pick(2) else values.any()))
    elif choice == 2:
        assert index.parents(a) <= index.ancestors(a)
        assert a in index.descendants(a) or index.term(a).id in index.descendants(a)
    elif choice == 3:
        assert isinstance(index.depth(a), int) and isinstance(index.children(a), frozenset)
    elif choice == 4:
        terms, report = index.resolve(values.term_set(0), ["replace", "keep", "raise", "x"][values.pick(4)],
                                      ["raise", "skip", "x"][values.pick(3)])
        assert isinstance(terms, list) and isinstance(report.changed, bool)
    else:
        assert len(index.terms()) == len(index) and isinstance(index.has_metadata, bool)


def term(values, index):
    return values.text() if values.pick(3) == 0 else values.any()


def exercise(values, index):
    choice = values.pick(12)
    a, b = term(values, index), term(values, index)
    if choice == 0:
        assert isinstance(index.resnik(a, b), float)
    elif choice == 1:
        assert isinstance(index.lin(a, b), float)
    elif choice == 2:
        # Every other term-pair measure by its own name.
        names = [m for m in _native.MEASURES if m not in _native.SET_LEVEL_MEASURES]
        assert isinstance(getattr(index, names[values.pick(len(names))])(a, b), float)
    elif choice == 3:
        found, score = index.mica(a, b)
        assert (found is None or found in index) and not math.isnan(score)
    elif choice == 4:
        assert isinstance(index.ancestors(a), frozenset)
        assert isinstance(index.information_content(a), float)
    elif choice == 5:
        first = values.term_set(0) if values.pick(2) else values.any()
        second = values.term_set(0)
        choices = (MEASURES[values.pick(len(MEASURES))], METHODS[values.pick(len(METHODS))])
        # The sets by position, by keyword, or by the keywords they once had
        # (bound with a DeprecationWarning, here silenced).
        keywords = [("set_a", "set_b"), ("set1", "set2"), ("set1", "set_b"),
                    ("set_a", "set1")][values.pick(4)]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            if values.pick(2):
                score = index.set_similarity(first, second, *choices)
            else:
                score = index.set_similarity(**dict(zip(keywords, (first, second))),
                                             measure=choices[0], method=choices[1])
        assert isinstance(score, float)
    elif choice == 6:
        corpus = values.nested_map(0, values.term_set) if values.pick(2) else values.any()
        per_namespace = [False, True, values.any()][values.pick(3)]
        annotated = index.with_annotation_ic(corpus, "skip" if values.pick(2) else "raise",
                                             per_namespace)
        assert isinstance(annotated.load_report, dict)
        assert annotated.ic_source["kind"] == "annotations"
        assert set(annotated._annotated_terms()) <= set(annotated.terms())
    elif choice == 7:
        assert isinstance(a in index, bool) and len(index) >= 0
        kind = ["seco", "zhou", "sanchez"][values.pick(3)] if values.pick(4) else values.any()
        intrinsic = index.with_intrinsic_ic(kind)
        assert intrinsic.ic_source["kind"] == "intrinsic"
        assert not any(intrinsic.information_content(t) < 0 for t in intrinsic)
    elif choice == 8:
        set1 = values.term_set(0) if values.pick(2) else values.any()
        set2 = values.term_set(0)
        measure = MEASURES[values.pick(len(MEASURES))]
        method = METHODS[values.pick(len(METHODS))]
        result = index.explain(set1, set2, measure, method)
        expected = index.set_similarity(set1, set2, measure, method)
        assert result.score == expected or (math.isnan(result.score) and math.isnan(expected))
        for entry in result.forward + result.backward:
            assert entry.mica is None or entry.mica in index
    elif choice == 9:
        terms_a = list(values.term_set(0)) if values.pick(2) else values.any()
        terms_b = None if values.pick(2) else list(values.term_set(0))
        micas, positions = index.mica_matrix(terms_a, terms_b, threads=1 + values.pick(2))
        assert positions.dtype.name == "int32" and int(positions.max(initial=-1)) < len(micas)
    elif choice == 10:
        navigate(values, index)
    else:
        copy = _index._restore(AncestorIndex, index._to_bytes())
        assert copy._to_bytes() == index._to_bytes()


def test_one_input(data):
    values = Values(atheris.FuzzedDataProvider(data))
    index = build(values)
    if index is None:
        return
    for _ in range(1 + values.pick(4)):
        try:
            exercise(values, index)
        except EXPECTED:
            pass


if __name__ == "__main__":
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()
