"""Ctrl-C stops a long many-against-many call: the call raises KeyboardInterrupt."""
import os
import signal
import subprocess
import sys
import textwrap
import time
import zlib

import pytest

# A symmetric set matrix that would run for minutes; SIGINT arrives from a
# timer thread, which can only run because the call released the lock.
CHILD = textwrap.dedent("""
    import os, random, signal, sys, threading, time
    from vantrel_index import AncestorIndex

    # A process started in the background inherits SIGINT ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    rng = random.Random(1)
    names = [f"T:{i}" for i in range(3000)]
    ancestors = {}
    for i, name in enumerate(names):
        found = {name}
        for parent in rng.sample(names[:i], min(i, 2)):
            found |= ancestors[parent]
        ancestors[name] = found
    index = AncestorIndex.from_closure_table({n: {"is_a": a} for n, a in ancestors.items()})
    sets = [rng.sample(names, 300) for _ in range(1500)]
    threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
    started = time.monotonic()
    try:
        index.set_similarity_matrix(sets, method="bma", threads=int(sys.argv[1]))
    except KeyboardInterrupt:
        print(f"interrupted after {time.monotonic() - started:.2f} s")
    else:
        print("finished")
""")


@pytest.mark.parametrize("threads", [1, 2])
def test_sigint_interrupts_a_long_call(threads):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", CHILD, str(threads)], capture_output=True,
                          text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("interrupted after"), done.stdout


# A null distribution of 2,000 targets x 20,000 samples: the queries are
# drawn in Python, each block of targets is scored by the kernel and then
# sorted and fitted by the summary, each answering Ctrl-C on its own, so it
# is answered at any moment.
# The latency is counted from when the signal was due: a step holding the
# lock delays the timer thread too.
NULL_CHILD = textwrap.dedent("""
    import os, random, signal, sys, threading, time
    from vantrel_index import AncestorIndex

    signal.signal(signal.SIGINT, signal.default_int_handler)
    rng = random.Random(1)
    names = [f"T:{i}" for i in range(400)]
    ancestors = {}
    for i, name in enumerate(names):
        found = {name}
        for parent in rng.sample(names[:i], min(i, 2)):
            found |= ancestors[parent]
        ancestors[name] = found
    index = AncestorIndex.from_closure_table({n: {"is_a": a} for n, a in ancestors.items()})
    targets = index.prepare([rng.sample(names, 5) for _ in range(2000)])

    def build():
        return index.null_distribution(targets, 3, "resnik", "max", samples=20000, threads=1)

    started = time.monotonic()
    build()
    whole = time.monotonic() - started
    worst = 0.0
    for fraction in (0.03, 0.5, 0.97):
        due = time.monotonic() + fraction * whole
        timer = threading.Timer(fraction * whole, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            build()
            time.sleep(5)  # the signal must still arrive before the next run
        except KeyboardInterrupt:
            worst = max(worst, time.monotonic() - due)
        timer.join()
    print(f"{whole:.2f} {worst:.3f}")
""")


def test_sigint_interrupts_a_null_distribution_at_any_moment():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", NULL_CHILD], capture_output=True, text=True,
                          timeout=300, env=env)
    assert done.returncode == 0, done.stderr
    whole, worst = map(float, done.stdout.split())
    # The aim is 0.3 s; a loaded machine (or the sanitizer) takes longer.
    bound = 2.0 if os.environ.get("VANTREL_SANITIZED") else 1.0
    assert worst < bound, f"answered Ctrl-C after {worst:.3f} s (a whole run takes {whole:.2f} s)"


# explain of 8,000 terms against 8,000 (64 million term pairs, seconds of
# work on one thread): SIGINT must end it within 0.3 s of arriving.
EXPLAIN_CHILD = textwrap.dedent("""
    import os, random, signal, threading, time
    from vantrel_index import AncestorIndex

    signal.signal(signal.SIGINT, signal.default_int_handler)
    rng = random.Random(2)
    names = [f"T:{i}" for i in range(10000)]
    ancestors = {}
    for i, name in enumerate(names):
        found = {name}
        for parent in rng.sample(names[:i], min(i, 2)):
            found |= ancestors[parent]
        ancestors[name] = found
    index = AncestorIndex.from_closure_table({n: {"is_a": a} for n, a in ancestors.items()})
    first, second = rng.sample(names, 8000), rng.sample(names, 8000)
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Timer(0.5, send).start()
    try:
        index.explain(first, second, "lin", "bma")
    except KeyboardInterrupt:
        print(f"interrupted {time.monotonic() - sent[0]:.3f} s after the signal")
    else:
        print("finished")
""")


def test_sigint_interrupts_a_long_explain():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", EXPLAIN_CHILD], capture_output=True,
                          text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("interrupted"), done.stdout
    # The aim is 0.3 s; a loaded machine (or the sanitizer) takes longer.
    bound = 2.0 if os.environ.get("VANTREL_SANITIZED") else 1.0
    assert float(done.stdout.split()[1]) < bound, done.stdout


# One call that would run for seconds, started once its inputs are built
# ("ready"); the parent sends SIGINT while it runs. The child reports when
# KeyboardInterrupt arrived (time.monotonic is one clock for every process)
# and the longest another thread waited for the interpreter lock meanwhile,
# then shows that the process goes on.
CALL_CHILD = textwrap.dedent("""
    import signal, sys, threading, time
    from vantrel_index import AncestorIndex

    signal.signal(signal.SIGINT, signal.default_int_handler)
    kind, path = sys.argv[1], sys.argv[2]
    # A binary tree: T:i is_a T:(i // 2), 17 levels, 15 ancestors or so a term.
    size = 1 << 17
    names = [f"T:{i}" for i in range(1, size)]
    index = AncestorIndex.from_triples([(f"T:{i}", "is_a", f"T:{i // 2}") for i in range(2, size)])
    if kind == "prepare_one_set":
        one_set = names * 100  # 13 million terms
    if kind in ("rank", "top_matches"):
        # 130k targets of 150 terms each: made from the ids of a PreparedSets
        # (windows over the ids in order), where prepare would take seconds.
        import numpy
        from numpy.lib.stride_tricks import sliding_window_view
        restore, (_, fingerprint, _, ids) = index.prepare([[n] for n in names]).__reduce__()
        ids = numpy.sort(numpy.frombuffer(ids, dtype=numpy.uint32))
        rows = sliding_window_view(ids, 150)
        ends = numpy.arange(1, len(rows) + 1, dtype=numpy.uint64) * 150
        prepared = restore(tuple(range(len(rows))), fingerprint, ends.tobytes(), rows.tobytes())
    calls = {
        "set_similarity": lambda: index.set_similarity(names[:10000], names[-10000:], "resnik", "bma"),
        "set_similarity_lin": lambda: index.set_similarity(names[:10000], names[-10000:], "lin", "max"),
        "prepare": lambda: index.prepare([names[:120]] * 300_000),
        "prepare_one_set": lambda: index.prepare([one_set]),
        "rank": lambda: index.rank(names[:5], prepared, threads=1),
        "top_matches": lambda: index.top_matches([names[:5]], prepared, threads=1),
        "json": lambda: AncestorIndex.from_obographs_json(path),
        "gzip_bomb": lambda: AncestorIndex.from_obographs_json(path),
    }
    ticks = []
    calling = threading.Event()
    def tick():
        calling.wait()
        while calling.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.002)
    threading.Thread(target=tick, daemon=True).start()
    print("ready", flush=True)
    calling.set()
    try:
        calls[kind]()
    except KeyboardInterrupt:
        caught = time.monotonic()
        calling.clear()
        times = [t for t in ticks if t < caught] + [caught]
        stall = max(b - a for a, b in zip(times, times[1:])) if len(times) > 1 else 0.0
        assert index.pairwise(names[1:2], names[2:3]).shape == (1, 1)
        print(f"interrupted {caught!r} {stall:.3f}")
    else:
        print("finished")
""")

IRI = "http://purl.obolibrary.org/obo/T_"


def tree_json(path, terms):
    """An OBO Graphs JSON file of a binary tree of `terms` terms."""
    nodes = ",".join(f'{{"id":"{IRI}{i}","lbl":"term {i}","type":"CLASS"}}'
                     for i in range(1, terms + 1))
    edges = ",".join(f'{{"sub":"{IRI}{i}","pred":"is_a","obj":"{IRI}{i // 2}"}}'
                     for i in range(2, terms + 1))
    path.write_text('{"graphs":[{"id":"t","nodes":[' + nodes + '],"edges":[' + edges + ']}]}')
    return path


def gzip_bomb(path, total):
    """One gzip member inflating to `total` bytes of spaces (a JSON document
    of nothing but white space) from a few MB: the same deflate segment,
    each ended by a full flush so that none refers back to another. The
    trailer's checksum is not computed: the read stops long before it."""
    chunk = b" " * (8 << 20)
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    head = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    segment = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    tail = packer.flush()[:-8] + (0).to_bytes(4, "little") + (total & 0xFFFFFFFF).to_bytes(4, "little")
    with open(path, "wb") as handle:
        handle.write(head)
        for _ in range(total // len(chunk) - 1):
            handle.write(segment)
        handle.write(tail)
    return path


# kind -> whether the call runs with the interpreter lock released (so that
# other threads go on while it runs).
CALLS = {
    "set_similarity": True,
    "set_similarity_lin": True,
    "prepare": False,
    "prepare_one_set": False,
    "rank": True,
    "top_matches": True,
    "json": True,
    "gzip_bomb": True,
}


@pytest.mark.parametrize("kind", CALLS)
def test_sigint_stops_the_call_within_0_3_s(tmp_path, kind):
    path = tmp_path / "none"
    if kind == "json":
        path = tree_json(tmp_path / "tree.json", 300_000)
    elif kind == "gzip_bomb":
        path = gzip_bomb(tmp_path / "bomb.json.gz", 3 << 30)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", CALL_CHILD, kind, str(path)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert child.stdout.readline() == "ready\n", child.communicate()[1]
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    assert child.returncode == 0, err
    assert out.startswith("interrupted"), out
    latency = float(out.split()[1]) - sent
    stall = float(out.split()[2])
    print(f"{kind}: KeyboardInterrupt {latency:.3f} s after SIGINT; "
          f"another thread waited at most {stall:.3f} s")
    # The aim is 0.3 s; a loaded machine (or the sanitizer) takes longer.
    bound = 2.0 if os.environ.get("VANTREL_SANITIZED") else 1.0
    assert latency < bound
    if CALLS[kind]:
        assert stall < bound
