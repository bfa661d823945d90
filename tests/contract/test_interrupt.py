"""Ctrl-C during long calls: run() and the closure-table build stop at once
with the signal handler's exception, and keep nothing of the work done."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

import vantrel
from batch_helpers import write

pytestmark = pytest.mark.skipif(not hasattr(signal, "setitimer"),
                                reason="needs interval timers")


class Str(str):
    """Sends the closure-table build down its copying path."""


@pytest.fixture(scope="module")
def batch_files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("interrupt")
    rows = [f"set{n % 20_000},T{n % 5_000}" for n in range(200_000)]
    rows.append("set1,T1")
    closure = [f"T{n},A{(n * 31 + k) % 997}" for n in range(5_000) for k in range(40)]
    return (write(directory, "associations.csv", "\n".join(rows) + "\n"),
            write(directory, "closure.csv", "\n".join(closure) + "\n"))


def triples(kind, count=200_000):
    return [(kind(f"T{n % 20_000}"), kind(f"p{n % 3}"), kind(f"A{n}")) for n in range(count)]


LONG_CALLS = ["run", "closure table in place", "closure table copied"]


@pytest.fixture(scope="module")
def long_calls(batch_files):
    plain, subclassed = triples(str), triples(Str)
    return {
        "run": lambda: vantrel.run(*batch_files),
        "closure table in place": lambda: vantrel.relationships_to_closure_table(plain),
        "closure table copied": lambda: vantrel.relationships_to_closure_table(subclassed),
    }


class ticking:
    """Context: a timer that calls `handler` after `delay` s, then every
    `interval` s if that is given."""

    def __init__(self, handler, delay, interval=0.0):
        self.handler, self.delay, self.interval = handler, delay, interval

    def __enter__(self):
        self.previous = signal.signal(signal.SIGALRM, self.handler)
        signal.setitimer(signal.ITIMER_REAL, self.delay, self.interval)

    def __exit__(self, *exc):
        # The handler may raise here too, until the timer is off.
        while True:
            try:
                signal.setitimer(signal.ITIMER_REAL, 0)
                signal.signal(signal.SIGALRM, self.previous)
                return
            except KeyboardInterrupt:
                pass


def interrupt(*_):
    raise KeyboardInterrupt


@pytest.mark.parametrize("name", LONG_CALLS)
def test_signal_handlers_run_while_the_call_works(name, long_calls):
    # A handler that returns normally lets the call go on; one that runs
    # only once the call returns would be counted once at most, however many
    # times the timer fired.
    call = long_calls[name]
    during = []
    finished = []
    with ticking(lambda *_: during.append(not finished), 0.002, 0.002):
        result = call()
        finished.append(True)
    assert sum(during) >= 2, during
    assert len(result) > 0


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc")
@pytest.mark.skipif(bool(os.environ.get("VANTREL_SANITIZED")),
                    reason="the sanitizer's allocator keeps freed memory")
def test_interrupted_calls_leave_memory_flat(long_calls):
    def interrupted_calls(times):
        for _ in range(times):
            for call in long_calls.values():
                try:
                    with ticking(interrupt, 0.01):
                        call()
                except KeyboardInterrupt:
                    pass

    interrupted_calls(3)
    before = resident_bytes()
    interrupted_calls(10)
    assert resident_bytes() - before < 16 * 1024 * 1024


CHILD = textwrap.dedent(
    """
    import signal, sys, vantrel
    # A shell starts background jobs with SIGINT ignored; Python then leaves
    # it so.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    class Str(str):
        pass

    kind, files = sys.argv[1], sys.argv[2:]
    if kind == "run":
        call = lambda: vantrel.run(*files)
    else:
        text = Str if kind == "closure table copied" else str
        data = [(text(f"T{n % 20000}"), text(f"p{n % 3}"), text(f"A{n}"))
                for n in range(200000)]
        call = lambda: vantrel.relationships_to_closure_table(data)
    try:
        print("calling", flush=True)
        while True:
            call()
    except KeyboardInterrupt:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        print("KeyboardInterrupt", flush=True)
    # The module is usable at once, and a new call's result is whole.
    print(vantrel.jaccard_similarity({"a"}, {"a", "b"}), len(call()) > 0, flush=True)
    """
)


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_ends_the_call_with_keyboard_interrupt(name, batch_files):
    child = subprocess.Popen([sys.executable, "-c", CHILD, name, *batch_files],
                             stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "calling\n"
        out = ""
        # Again until it lands: a KeyboardInterrupt raised inside a finalizer
        # that a collection runs is printed and dropped by the interpreter.
        for _ in range(50):
            child.send_signal(signal.SIGINT)
            try:
                out, _ = child.communicate(timeout=2)
                break
            except subprocess.TimeoutExpired:
                continue
    finally:
        child.kill()
    assert out.split() == ["KeyboardInterrupt", "0.5", "True"]
    assert child.returncode == 0
