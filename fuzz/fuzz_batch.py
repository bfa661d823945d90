"""Fuzzes AncestorIndex.pairwise, set_similarity_matrix, rank, prepare and
top_matches, the ranking rule over a row (_ranked_positions), and the
rankings' notes (excluded=, drop_conflicting=, _top_matches' evidence,
_conflict_counts, _row_notes).

Run: python3 fuzz/fuzz_batch.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Each input builds a small
index from a fuzzed closure table (or, now and then, from an OBO file whose
direct is_a and part_of edges are that table's, so that wang has edges to
score over) and calls one batch method with mostly
well-shaped, sometimes arbitrary arguments on a fuzzed thread count. Errors
are acceptable outcomes; a result must agree bit for bit with the single
calls it stands for.
"""

import math
import os
import pickle
import struct
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    # libFuzzer comes preloaded with the sanitizer runtime (scripts/fuzz.sh).
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from values import Values

from input_forms import written
from vantrel_index import AncestorIndex, _native

# Every name the index defines, some in other spellings, and names it refuses.
TERM_MEASURES = [m for m in _native.MEASURES if m not in _native.SET_LEVEL_MEASURES]
MEASURES = list(_native.MEASURES) + ["Resnik", "JC", "Rel", ""]
METHODS = list(_native.METHODS) + ["rcmax", "BMA", "best"]
FALLBACK = {"a": {"is_a": {"a", "owl:Thing"}}, "b": {"is_a": {"b", "a"}},
            "c": {"part_of": {"a", "c"}}}
FALLBACK_OBO = ("[Term]\nid: a\n\n[Term]\nid: b\nis_a: a\n\n"
                "[Term]\nid: c\nis_a: b\nrelationship: part_of a\n")
EXPECTED_ERRORS = (TypeError, ValueError, KeyError, OverflowError, UnicodeEncodeError,
                   RuntimeError)
WEIGHTS = [{"is_a": 0.8, "part_of": 0.6}, {"is_a": 1.0}, {"part_of": 0.5, "is_a": 0.25}, {}]


def bits(value):
    # A NaN's sign and payload are no result: every NaN is the same here.
    return b"nan" if math.isnan(value) else struct.pack("<d", value)


def obo_of(table):
    """The table's (subject, predicate, object) entries as the direct edges
    of an OBO file: part_of as a relationship, anything else as is_a."""
    stanzas = {}
    for subject, predicates in table.items():
        lines = stanzas.setdefault(subject, [])
        for predicate, objects in predicates.items():
            for target in objects:
                stanzas.setdefault(target, [])
                lines.append(f"relationship: part_of {target}" if predicate == "part_of"
                             else f"is_a: {target}")
    return "".join(f"[Term]\nid: {term}\n" + "".join(f"{line}\n" for line in lines) + "\n"
                   for term, lines in stanzas.items())


def build_index(values):
    table = values.nested_map(0, lambda d: values.nested_map(d, values.term_set))
    if values.pick(3) == 0:
        weights = WEIGHTS[values.pick(len(WEIGHTS))]
        read = lambda text: AncestorIndex.from_obo(  # noqa: E731
            written(text.encode("utf-8", "surrogatepass"), "fuzz.obo"), ("part_of",), weights)
        try:
            return read(obo_of(table))
        except (*EXPECTED_ERRORS, AttributeError):
            return read(FALLBACK_OBO)
    try:
        return AncestorIndex.from_closure_table(table, None if values.pick(3) else ["is_a"])
    except EXPECTED_ERRORS:
        return AncestorIndex.from_closure_table(FALLBACK)


def terms(values, known):
    """Mostly known terms, now and then anything."""
    if values.pick(10) == 0:
        return values.any()
    out = []
    for _ in range(values.pick(7)):
        out.append(known[values.pick(len(known))] if known and values.pick(6) else values.text())
    return out


def collections(values, known):
    if values.pick(10) == 0:
        return values.any()
    rows = [terms(values, known) for _ in range(values.pick(5))]
    if values.pick(3) == 0:
        return {f"r{i}": row for i, row in enumerate(rows)}
    return rows


def threads(values):
    return [None, 1, 2, 3, 0, -1, 2**70, 1.0, "2"][values.pick(9)]


def check_pairwise(index, terms_a, terms_b, measure, result):
    single = getattr(index, _native._check_measure(measure, True))
    terms_a = list(terms_a)
    columns = terms_a if terms_b is None else list(terms_b)
    assert result.shape == (len(terms_a), len(columns))
    for i, a in enumerate(terms_a):
        for j, b in enumerate(columns):
            assert bits(result[i, j]) == bits(single(a, b)), (a, b)


def reusable(*arguments):
    """Inputs a check can read again (not one-shot iterators)."""
    return all(a is None or isinstance(a, (list, tuple, dict, set, frozenset)) for a in arguments)


def rows_of(sets):
    return list(sets.values()) if isinstance(sets, dict) else list(sets)


def test_one_input(data):
    values = Values(atheris.FuzzedDataProvider(data))
    index = build_index(values)
    known = sorted(t for t in {"a", "b", "c", "owl:Thing"} if t in index)
    method_kind = values.pick(5)
    measure = MEASURES[values.pick(len(MEASURES))]
    method = METHODS[values.pick(len(METHODS))]
    count = threads(values)
    try:
        if method_kind == 0:
            terms_a = terms(values, known)
            terms_b = None if values.pick(2) else terms(values, known)
            result = index.pairwise(terms_a, terms_b, measure, threads=count)
            if reusable(terms_a, terms_b):
                check_pairwise(index, terms_a, terms_b, measure, result)
        elif method_kind == 1:
            sets_a = collections(values, known)
            sets_b = None if values.pick(2) else collections(values, known)
            result = index.set_similarity_matrix(sets_a, sets_b, measure, method, threads=count)
            if not reusable(sets_a, sets_b, *rows_of(sets_a), *rows_of(sets_b or [])):
                return
            rows = rows_of(sets_a)
            columns = rows if sets_b is None else rows_of(sets_b)
            assert result.shape == (len(rows), len(columns))
            for i, a in enumerate(rows):
                for j, b in enumerate(columns):
                    assert bits(result[i, j]) == bits(index.set_similarity(a, b, measure, method))
        elif method_kind == 3:
            queries = collections(values, known)
            targets = None if values.pick(2) else collections(values, known)
            if values.pick(2):
                queries = index.prepare(queries)
                if values.pick(3) == 0:
                    queries = pickle.loads(pickle.dumps(queries))[::1 + values.pick(2)]
            top = [None, 0, 1, 3, -1, True][values.pick(6)]
            min_score = [None, 0.0, 1.0, math.nan, "x"][values.pick(5)]
            exclude = bool(values.pick(2))
            result = index.top_matches(queries, targets, measure, method, top, min_score,
                                       exclude_self=exclude, threads=count)
            if not isinstance(queries, dict) or not reusable(targets, *queries.values()):
                return
            for name, row in queries.items():
                others = queries if targets is None else targets
                if not isinstance(others, dict):
                    return
                if exclude:
                    others = {k: v for k, v in others.items() if k != name}
                ranked = index.rank(row, others, measure, method, top, min_score)
                # Query names may be str subclasses with an odd equality: match the
                # very key object.
                got = [(t, s) for q, t, s in result if q is name]
                assert [t for t, _ in got] == [t for t, _ in ranked], (got, ranked)
                assert [bits(s) for _, s in got] == [bits(s) for _, s in ranked]
        elif method_kind == 4:
            check_notes(index, values, known, measure, method, count)
        else:
            query = terms(values, known)
            targets = collections(values, known)
            top = [None, 0, 1, 3, -1][values.pick(5)]
            min_score = [None, 0.0, 1.0, math.nan, "x"][values.pick(5)]
            result = index.rank(query, targets, measure, method, top, min_score, threads=count)
            assert isinstance(result, list)
            scores = [score for _, score in result]
            numbers = [s for s in scores if not math.isnan(s)]
            assert numbers == sorted(numbers, reverse=True)
            assert scores[:len(numbers)] == numbers
            if isinstance(targets, dict) and reusable(query, *targets.values()):
                # The ranking rule over a row computed apart (rank with p-values).
                names = list(targets)
                row = index.set_similarity_matrix([query], list(targets.values()), measure,
                                                  method)[0]
                kept = _native._ranked_positions(row, names, top, min_score)
                assert len(kept) == len(result)
                assert all(names[t] is name for t, (name, _) in zip(kept, result))
    except EXPECTED_ERRORS:
        return


def check_notes(index, values, known, measure, method, count):
    """rank with excluded= keeps rank's rows and adds the core's conflict
    counts; _top_matches' evidence and _row_notes name terms of the index."""
    query = terms(values, known)
    targets = collections(values, known)
    excluded = terms(values, known) if values.pick(4) else values.any()
    drop = bool(values.pick(2))
    result = index.rank(query, targets, measure, method, threads=count, excluded=excluded,
                        drop_conflicting=drop)
    if not isinstance(targets, dict) or not reusable(query, excluded, *targets.values()):
        return
    counts = list(memoryview(index._conflict_counts(targets, excluded)).cast("I"))
    names = list(targets)
    plain = index.rank(query, targets, measure, method)
    kept = [row for row in plain if not drop or counts[names.index(row[0])] == 0]
    assert [row[:2] for row in result] == [row[:2] for row in kept] or any(
        isinstance(s, float) and math.isnan(s) for _, s in plain)
    for name, _, conflicts in result:
        assert conflicts == counts[names.index(name)]
    found = index._top_matches([query], list(targets.values()), measure, method, None, None,
                               names, count, excluded=excluded, evidence=bool(values.pick(2)))
    positions = [row[1] for row in found]
    for note in index._row_notes(query, list(targets.values()), positions, measure, excluded):
        for term, match, mica in note[1]:
            assert term in index and match in index and (mica is None or mica in index)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
