"""Fuzzes the study and population arguments of AncestorIndex.enrichment.

Run: python3 fuzz/fuzz_enrichment.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Fuzzed annotations, study
and population lists (items known and unknown, repeats, non-str items,
unannotated population items) and options reach the method; whatever does
not raise must agree with counting the propagated annotations by hand. Raw
positions and options go straight to the native methods too.
"""

import os
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    # libFuzzer comes preloaded with the sanitizer runtime (scripts/fuzz.sh).
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from vantrel_index import AncestorIndex

EXPECTED_ERRORS = (KeyError, TypeError, ValueError)
TRIPLES = [("B", "is_a", "A"), ("C", "is_a", "A"), ("D", "is_a", "B"), ("D", "is_a", "C"),
           ("E", "is_a", "C")]
INDEX = AncestorIndex.from_triples(TRIPLES)
TERMS = ["A", "B", "C", "D", "E"]
ITEMS = ["i0", "i1", "i2", "i3", "i4", "i5", 7, None, "unknown"]
OPTIONS = [{}, {"alternative": "two-sided"}, {"alternative": "less", "correction": "holm"},
           {"correction": None, "min_size": 2}, {"max_size": 1}, {"alternative": "sideways"},
           {"min_size": -3}, {"unknown": "skip"}]


def pick(provider, values, most):
    return [values[provider.ConsumeIntInRange(0, len(values) - 1)]
            for _ in range(provider.ConsumeIntInRange(0, most))]


def check(provider):
    annotations = {f"i{i}": set(pick(provider, TERMS, 3)) for i in range(provider.ConsumeIntInRange(0, 6))}
    study = pick(provider, ITEMS, 6)
    population = pick(provider, ITEMS, 8) if provider.ConsumeBool() else None
    options = OPTIONS[provider.ConsumeIntInRange(0, len(OPTIONS) - 1)]
    prepared = INDEX.prepare(annotations) if provider.ConsumeBool() else annotations
    try:
        results = INDEX.enrichment(prepared, study, population, **options)
    except EXPECTED_ERRORS:
        return
    background = list(dict.fromkeys(annotations if population is None else population))
    kept = [item for item in dict.fromkeys(study) if item in background]
    def propagated(item):
        return set().union(*(INDEX.ancestors(t) for t in annotations.get(item, ())))
    for record in results:
        assert record.population_size == len(background)
        assert record.study_size == len(kept)
        assert record.population_count == sum(record.term in propagated(i) for i in background)
        assert record.study_count == sum(record.term in propagated(i) for i in kept)
        assert 0.0 <= record.p_value <= 1.0 and 0.0 <= record.q_value <= 1.0


def raw_calls(provider):
    """Positions, tuples and options of any value into the native methods."""
    annotations = INDEX.prepare({f"i{i}": ["D"] for i in range(3)})
    rows = [provider.ConsumeIntInRange(-3, 5) for _ in range(provider.ConsumeIntInRange(0, 4))]
    try:
        population = INDEX._enrichment_population(annotations, rows if provider.ConsumeBool() else None)
        study = [provider.ConsumeIntInRange(-2, 6) for _ in range(provider.ConsumeIntInRange(0, 4))]
        items = tuple(range(len(study) + provider.ConsumeIntInRange(-1, 1)))
        INDEX._enrich(population, study, items, provider.ConsumeUnicodeNoSurrogates(10),
                      "fdr_bh", None, provider.ConsumeIntInRange(-1, 3), None, tuple)
    except EXPECTED_ERRORS:
        pass


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    if provider.ConsumeBool():
        check(provider)
    else:
        raw_calls(provider)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
