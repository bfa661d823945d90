"""Fuzzes the state every picklable type is restored from: PreparedSets,
NullDistribution and AncestorIndex. A real object's state is taken, mutated
(bytes flipped, cut or grown, ids and ends overwritten with extreme values,
fields swapped for other types) and restored; whatever is accepted is then
used against the index.

Run: python3 fuzz/fuzz_state.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Any outcome but a crash, a
hang or a sanitizer report is acceptable.
"""

import os
import pickle
import struct
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    import atheris_no_libfuzzer as atheris
else:
    import atheris

import numpy as np

with atheris.instrument_imports():
    from vantrel_index import AncestorIndex, _native, significance

EXPECTED = (TypeError, ValueError, KeyError, RuntimeError, OverflowError, UnicodeError,
            IndexError, pickle.UnpicklingError, EOFError, AttributeError, MemoryError)

TRIPLES = [("B", "is_a", "A"), ("C", "is_a", "A"), ("D", "is_a", "B"), ("D", "is_a", "C"),
           ("E", "is_a", "D"), ("F", "is_a", "C")]
INDEX = AncestorIndex.from_triples(TRIPLES)
TARGETS = {"t1": {"B", "E"}, "t2": {"F"}, "t3": set(), "t4": {"A", "C", "D"}}
PREPARED = INDEX.prepare(TARGETS)
NULL = INDEX.null_distribution(PREPARED, 2, "resnik", "bma", samples=8)
EXTREMES = [0, 1, 2, 5, 6, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF, 1 << 32, 1 << 63, (1 << 64) - 1]


def mutated_bytes(provider, data):
    """`data` with a few bytes changed, cut short, grown, or a word set to
    an extreme value."""
    data = bytearray(data)
    for _ in range(provider.ConsumeIntInRange(0, 4)):
        kind = provider.ConsumeIntInRange(0, 4)
        if kind == 0 and data:
            data[provider.ConsumeIntInRange(0, len(data) - 1)] = provider.ConsumeIntInRange(0, 255)
        elif kind == 1:
            del data[provider.ConsumeIntInRange(0, len(data)):]
        elif kind == 2:
            data += provider.ConsumeBytes(provider.ConsumeIntInRange(0, 16))
        elif kind == 3 and len(data) >= 4:
            at = provider.ConsumeIntInRange(0, len(data) - 4)
            data[at:at + 4] = struct.pack("<I", EXTREMES[provider.ConsumeIntInRange(0, 7)])
        elif kind == 4 and len(data) >= 8:
            at = provider.ConsumeIntInRange(0, len(data) - 8)
            data[at:at + 8] = struct.pack("<Q", EXTREMES[provider.ConsumeIntInRange(0, 10)])
    return bytes(data)


def any_value(provider):
    return [None, -1, 1 << 64, 1.5, "x", b"", (), [], {}, float("nan"),
            np.zeros((2, 2)), ("t1",)][provider.ConsumeIntInRange(0, 11)]


def use(prepared_or_null, provider):
    """Every call that reads the restored object."""
    query = ["B", "F"]
    if isinstance(prepared_or_null, significance.NullDistribution):
        null = prepared_or_null
        calls = [lambda: INDEX.rank(query, PREPARED, "resnik", "bma", null=null),
                 lambda: INDEX.rank(query, TARGETS, "resnik", "bma", null=null),
                 lambda: null.p_values([1.0] * len(null.names)),
                 lambda: null.scores(0), lambda: repr(null)]
    else:
        prepared = prepared_or_null
        calls = [lambda: INDEX.rank(query, prepared), lambda: INDEX.set_similarity_matrix(prepared),
                 lambda: INDEX.set_similarity_matrix(prepared, PREPARED, "lin", "max"),
                 lambda: INDEX.top_matches(prepared, top=2),
                 lambda: INDEX.rank(query, prepared, "resnik", "bma", null=NULL),
                 lambda: prepared[::-1].names, lambda: pickle.loads(pickle.dumps(prepared)),
                 lambda: repr(prepared)]
    for call in calls:
        if provider.ConsumeBool():
            try:
                call()
            except EXPECTED:
                pass


def fuzz_prepared(provider):
    restore, (names, fingerprint, ends, ids) = PREPARED.__reduce__()
    state = [names, fingerprint, mutated_bytes(provider, ends), mutated_bytes(provider, ids)]
    if provider.ConsumeBool():
        state[0] = names[:provider.ConsumeIntInRange(0, len(names))]
    if provider.ConsumeIntInRange(0, 7) == 0:
        state[provider.ConsumeIntInRange(0, 3)] = any_value(provider)
    try:
        prepared = restore(*state)
    except EXPECTED:
        return
    use(prepared, provider)


def fuzz_null(provider):
    restore, args = NULL.__reduce__()
    args = list(args)
    field = provider.ConsumeIntInRange(0, len(args) - 1)
    if field in (8, 9):  # the kept scores (float32) and the tails (float64)
        array = args[field]
        raw = mutated_bytes(provider, array.tobytes())
        raw = raw[:len(raw) // array.itemsize * array.itemsize]
        args[field] = np.frombuffer(raw, dtype=array.dtype).copy()
        if provider.ConsumeBool() and args[field].size == array.size:
            args[field] = args[field].reshape(array.shape)
    elif provider.ConsumeBool():
        args[field] = any_value(provider)
    else:
        args[field] = EXTREMES[provider.ConsumeIntInRange(0, 10)]
    try:
        null = restore(*args)
    except EXPECTED:
        return
    use(null, provider)


def fuzz_index(provider):
    data = mutated_bytes(provider, INDEX._to_bytes())
    try:
        index = _native._from_bytes(AncestorIndex, data)
    except EXPECTED:
        return
    for call in (lambda: index.set_similarity_matrix(TARGETS), lambda: index.prepare(TARGETS),
                 lambda: index.null_distribution(TARGETS, 1, samples=4),
                 lambda: index.rank(["B"], PREPARED), lambda: index.pairwise(sorted(index.terms())),
                 lambda: pickle.loads(pickle.dumps(index))):
        if provider.ConsumeBool():
            try:
                call()
            except EXPECTED:
                pass


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    [fuzz_prepared, fuzz_null, fuzz_index][provider.ConsumeIntInRange(0, 2)](provider)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
