"""Fuzzes the p-value and q-value arithmetic of vantrel_index.significance.

Run: python3 fuzz/fuzz_significance.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Arrays of fuzzed shape,
dtype, layout and values reach the native lookups; whatever does not raise
must agree with plain counting over the scores as stored (float32).
"""

import math
import os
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

EXPECTED_ERRORS = (TypeError, ValueError, BufferError)


def doubles(provider, count):
    raw = provider.ConsumeBytes(8 * count)
    raw += b"\0" * (8 * count - len(raw))
    return list(struct.unpack(f"<{count}d", raw))


FLOAT32_MOST = float(np.finfo(np.float32).max)


def as_stored(x):
    """x as the null stores and compares it: float32, beyond its range
    infinite."""
    if x > FLOAT32_MOST:
        return math.inf
    if x < -FLOAT32_MOST:
        return -math.inf
    return float(np.float32(x))


def check_p_values(provider):
    targets, samples = provider.ConsumeIntInRange(0, 12), provider.ConsumeIntInRange(0, 12)
    rows = [sorted(-math.inf if math.isnan(v) else v for v in doubles(provider, samples))
            for _ in range(targets)]
    observed = doubles(provider, targets)
    null = significance.NullDistribution(range(targets), 1, samples, 0, "resnik", "bma", 1,
                                         np.array(rows, dtype=np.float64).reshape(targets,
                                                                                  samples))
    got = null.p_values(observed)
    # The null keeps its scores as float32 and compares in float32: count
    # as it does. Too few samples for a fitted tail, so every p is counted.
    for t, score in enumerate(observed):
        if math.isnan(score):
            assert math.isnan(got[t])
        else:
            k = sum(1 for value in rows[t] if as_stored(value) >= as_stored(score))
            assert got[t] == (k + 1) / (samples + 1)
    q = significance.benjamini_hochberg(got)
    assert q.shape == got.shape
    assert all(math.isnan(a) == math.isnan(b) for a, b in zip(q.tolist(), got.tolist()))


def raw_calls(provider):
    """Arrays of any layout straight into the native functions."""
    shape = tuple(provider.ConsumeIntInRange(0, 5) for _ in range(provider.ConsumeIntInRange(0, 3)))
    dtype = [np.float64, np.float32, np.int64, object][provider.ConsumeIntInRange(0, 3)]
    size = int(np.prod(shape)) if shape else 1
    with np.errstate(all="ignore"):
        array = np.array(doubles(provider, size)).astype(dtype).reshape(shape)
    if array.ndim == 2 and provider.ConsumeBool():
        array = array.T  # not C-contiguous
    other = np.array(doubles(provider, provider.ConsumeIntInRange(0, 6)))
    try:
        if provider.ConsumeBool():
            _native._p_values(array, other if provider.ConsumeBool() else array)
        else:
            _native._benjamini_hochberg(array)
    except EXPECTED_ERRORS:
        pass


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    if provider.ConsumeBool():
        check_p_values(provider)
    else:
        raw_calls(provider)


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
