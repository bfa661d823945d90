"""Fuzzes the compact null distribution: its summary of random scores, its
p-value lookup and its restoration from a pickled state.

Run: python3 fuzz/fuzz_compact_null.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Fuzzed kept scores and tails
(unsorted, NaN, infinities, fits no code would make) reach the native lookup
directly and through a pickle; whatever does not raise must give p-values in
(0, 1] or NaN, and a null summarized from fuzzed scores must give p-values
that never grow with the score.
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

import numpy as np

with atheris.instrument_imports():
    from vantrel_index import _native, significance

EXPECTED_ERRORS = (TypeError, ValueError, BufferError, OverflowError)


def doubles(provider, count):
    raw = provider.ConsumeBytes(8 * count)
    raw += b"\0" * (8 * count - len(raw))
    return list(struct.unpack(f"<{count}d", raw))


def check_range(p):
    for value in np.asarray(p).tolist():
        assert math.isnan(value) or 0.0 < value <= 1.0, value


def fuzzed_state(provider):
    """A pickled state whose arrays hold fuzzed values of the right or a
    wrong shape."""
    targets = provider.ConsumeIntInRange(0, 3)
    samples = provider.ConsumeIntInRange(0, 700)
    columns = len(significance._ranks(samples)) + provider.ConsumeIntInRange(-1, 1) * \
        int(provider.ConsumeBool())
    kept = np.array(doubles(provider, targets * max(columns, 0)), dtype=np.float32)
    if provider.ConsumeBool():
        kept = np.sort(kept)
    kept = kept.reshape(targets, max(columns, 0))
    tails = np.array(doubles(provider, targets * 4)).reshape(targets, 4)
    if provider.ConsumeBool() and targets:
        # A plausible fit with fuzzed fields.
        tails[:, 3] = provider.ConsumeIntInRange(0, 300)
    return (2, tuple(range(targets)), 1, samples, 0, "resnik", "bma", 1, kept, tails,
            None, None, None), samples, kept, tails


def restore(provider):
    state, samples, kept, tails = fuzzed_state(provider)
    observed = np.array(doubles(provider, len(state[1])))
    try:
        p, codes = _native._null_p_values(np.ascontiguousarray(kept), tails, samples, observed)
        check_range(p)
        assert all(code < len(significance.P_METHODS) for code in codes)
    except EXPECTED_ERRORS:
        pass
    try:
        null = pickle.loads(pickle.dumps(significance._restore_null(*state)))
    except EXPECTED_ERRORS:
        return
    check_range(null.p_values(observed))


def summarize(provider):
    samples = provider.ConsumeIntInRange(0, 400)
    # Few distinct values, or any double: ties and tails both.
    if provider.ConsumeBool():
        levels = doubles(provider, 4)
        scores = [levels[provider.ConsumeIntInRange(0, 3)] for _ in range(samples)]
    else:
        scores = doubles(provider, samples)
    null = significance.NullDistribution(["t"], 1, samples, 0, "resnik", "bma", 1,
                                         [sorted(-math.inf if math.isnan(s) else s
                                                 for s in scores)])
    observed = sorted(x for x in doubles(provider, 8) if not math.isnan(x))
    p = [null.p_values([x])[0] for x in observed]
    check_range(p)
    assert all(later <= earlier for earlier, later in zip(p, p[1:])), (observed, p)


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    if provider.ConsumeBool():
        restore(provider)
    else:
        summarize(provider)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
