"""Ctrl-C stops a long many-against-many call: the call raises KeyboardInterrupt."""
import os
import subprocess
import sys
import textwrap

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


# A null distribution of 2,000 targets x 20,000 samples (320 MB of scores):
# its first write into the array faults in every page, and the sort of all
# rows takes seconds; both go in pieces, so Ctrl-C is answered at any moment.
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
    # A sanitized build runs every step several times slower.
    bound = 1.0 if os.environ.get("VANTREL_SANITIZED") else 0.3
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
    assert float(done.stdout.split()[1]) < 0.3, done.stdout
