"""Interleaved timing of vantrel against the Python a user would write."""

import statistics
import time


def time_call(function, repeat_inner):
    start = time.perf_counter()
    for _ in range(repeat_inner):
        function()
    return (time.perf_counter() - start) / repeat_inner


def compare(label, native, python, repeats=15, min_seconds=0.02):
    """Times `native` and `python` alternately; prints medians and the ratio."""
    inner = 1
    while time_call(python, inner) * inner < min_seconds and inner < 1_000_000:
        inner *= 4
    native_times, python_times = [], []
    for _ in range(repeats):
        native_times.append(time_call(native, inner))
        python_times.append(time_call(python, inner))
    native_median = statistics.median(native_times)
    python_median = statistics.median(python_times)
    ratio = python_median / native_median
    print(f"{label:<48} vantrel {format_seconds(native_median):>10}   "
          f"python {format_seconds(python_median):>10}   x{ratio:6.2f}")
    return ratio


def format_seconds(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3f} {unit}"
    return f"{seconds / 1e-9:.1f} ns"


def timed(function, repeats):
    """Wall and CPU seconds of each of `repeats` calls (the CPU time counts
    every thread of the process: on a shared machine it says what the work
    cost when the wall time says how long others kept us waiting)."""
    walls, cpus = [], []
    for _ in range(repeats):
        wall, cpu = time.perf_counter(), time.process_time()
        function()
        walls.append(time.perf_counter() - wall)
        cpus.append(time.process_time() - cpu)
    return walls, cpus


def fmt(seconds):
    """Seconds in a fixed-width column: ms below 10 s."""
    return f"{seconds * 1e3:9.1f} ms" if seconds < 10 else f"{seconds:9.2f} s "
