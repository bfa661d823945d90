"""Ctrl-C stops every reader and builder of vantrel_index, and the conversion
of large batch arguments, within 0.3 s: the call raises KeyboardInterrupt
and the process goes on (numpy still usable, the next call works)."""

import gzip
import os
import signal
import subprocess
import sys
import textwrap

import pytest

pytestmark = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")

# Runs one long call with SIGALRM (raising KeyboardInterrupt, as Ctrl-C's
# handler does) due after DELAY s, and prints how long past the signal the
# call went on. setitimer delivers the signal whether or not the call holds
# the interpreter lock.
CHILD = textwrap.dedent("""
    import signal, sys, time
    import numpy
    import vantrel_index
    from vantrel_index import AncestorIndex, load, read_associations, read_gaf, read_hpoa

    DELAY = 0.1
    kind, path = sys.argv[1], sys.argv[2]
    signal.signal(signal.SIGALRM, signal.default_int_handler)
    index = AncestorIndex.from_closure_table({"T:%d" % i: {"is_a": {"T:%d" % i, "T:0"}}
                                              for i in range(1000)})
    if kind == "conversion":
        targets = [["T:%d" % (i % 1000)] for i in range(3_000_000)]
    elif kind == "annotation_dict":
        corpus = {"item%d" % i: {"T:%d" % (i % 1000), "T:%d" % (i % 997), "T:%d" % (i % 991)}
                  for i in range(3_000_000)}
    elif kind == "triples":
        triples = [("S%d" % i, "is_a", "O%d" % (i % 5000)) for i in range(4_000_000)]
    calls = {
        "obo": lambda: AncestorIndex.from_obo(path),
        "json": lambda: AncestorIndex.from_obographs_json(path),
        "closure": lambda: AncestorIndex.from_closure_file(path),
        "gaf": lambda: read_gaf(path),
        "hpoa": lambda: read_hpoa(path),
        "associations": lambda: read_associations(path),
        "load": lambda: load(path),
        "conversion": lambda: index.set_similarity_matrix([["T:1"]], targets, threads=1),
        "annotation_dict": lambda: index.with_annotation_ic(corpus),
        "triples": lambda: AncestorIndex.from_triples(triples),
    }
    started = time.monotonic()
    signal.setitimer(signal.ITIMER_REAL, DELAY)
    try:
        calls[kind]()
        signal.setitimer(signal.ITIMER_REAL, 0)
    except KeyboardInterrupt:
        late = time.monotonic() - started - DELAY
        # The process goes on: numpy and the index work.
        assert index.pairwise(["T:1"], ["T:2"]).shape == (1, 1)
        print(f"interrupted {late:.3f} s after the signal")
    else:
        print(f"finished after {time.monotonic() - started:.2f} s")
""")


def repeated_gzip(path, line, total):
    """A file of gzip members, each the same 8 MB of `line`, inflating to
    about `total` bytes: small to write, long to read."""
    member = gzip.compress(line * ((8 << 20) // len(line)), 1)
    with open(path, "wb") as handle:
        for _ in range(max(1, total // (8 << 20))):
            handle.write(member)
    return path


FILES = {
    "obo": ("big.obo", b"! a comment line of an OBO file that no reader keeps\n", 6 << 30),
    "json": ("big.json", b" " * 63 + b"\n", 2 << 30),
    "closure": ("big.csv", b"\n", 6 << 30),
    "gaf": ("big.gaf", b"!gaf comment line\n", 6 << 30),
    "hpoa": ("big.hpoa", b"#hpoa comment line\n", 6 << 30),
    "associations": ("big.csv", b"\n", 6 << 30),
    "load": ("big.obo", b"! a comment line of an OBO file that no reader keeps\n", 6 << 30),
}


@pytest.mark.parametrize("kind", [*FILES, "conversion", "annotation_dict", "triples"])
def test_ctrl_c_stops_the_call_within_0_3_s(tmp_path, kind):
    path = tmp_path / "none"
    if kind in FILES:
        name, line, total = FILES[kind]
        path = repeated_gzip(tmp_path / name, line, total)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", CHILD, kind, str(path)], capture_output=True,
                          text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("interrupted"), done.stdout
    late = float(done.stdout.split()[1])
    # The sanitizer's allocator makes freeing what was read slower.
    assert late < (1.0 if os.environ.get("VANTREL_SANITIZED") else 0.3), done.stdout


def test_numpy_is_imported_with_the_package():
    """A first batch call never imports numpy, so Ctrl-C cannot cut that
    import short and leave numpy unusable for the rest of the process."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    code = "import sys, vantrel_index; print('numpy' in sys.modules)"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120, env=env, check=True)
    assert done.stdout.strip() == "True"


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
def test_interrupted_and_failed_reads_leave_nothing_behind(tmp_path):
    """Readers stopped by Ctrl-C, by a limit or by bad content close their
    file and free what they read: descriptors and resident size stay flat."""
    import vantrel_index
    from vantrel_index import AncestorIndex, read_gaf

    big = repeated_gzip(tmp_path / "big.gaf", b"!gaf comment line\n", 512 << 20)
    bad = tmp_path / "bad.obo"
    bad.write_bytes(b"[Term]\nid: A\n" * 1000 + b"is_a: nowhere\n")

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    def rounds(count):
        previous = signal.signal(signal.SIGALRM, interrupt)
        try:
            for _ in range(count):
                signal.setitimer(signal.ITIMER_REAL, 0.02)
                try:
                    read_gaf(big)
                except KeyboardInterrupt:
                    pass
                signal.setitimer(signal.ITIMER_REAL, 0)
                limits = vantrel_index.set_limits(input_bytes=1 << 20)
                try:
                    with pytest.raises(MemoryError):
                        read_gaf(big)
                finally:
                    vantrel_index.set_limits(**limits)
                with pytest.raises(ValueError):
                    AncestorIndex.from_obo(bad)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)

    rounds(3)
    descriptors, resident = open_descriptors(), resident_bytes()
    rounds(20)
    assert open_descriptors() == descriptors
    if not os.environ.get("VANTREL_SANITIZED"):
        assert resident_bytes() - resident < 8 << 20
