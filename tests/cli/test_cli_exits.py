"""How vantrel-compare ends when it cannot finish: never with a traceback.
Ctrl-C exits 130 and leaves no output file; a closed standard output is one
line and status 1; a failed run leaves the previous output as it was."""

import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest
import vantrel_index

from batch_helpers import write
from match_data import ASSOCIATIONS, CLOSURE

REPO = pathlib.Path(__file__).resolve().parents[2]
CLOSED = b"vantrel-compare: error: standard output was closed before the table was written\n"

CHILD = textwrap.dedent(
    """
    import signal
    import sys

    # A shell starts background jobs with SIGINT ignored; Python then leaves
    # it so.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import vantrel_compare
    sys.exit(vantrel_compare.main(sys.argv[1:]))
    """
)


def environment():
    built = pathlib.Path(vantrel_index.__file__).resolve().parent.parent
    return dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(built), *sys.path, str(REPO / "python")]))


def command(*argv):
    return [sys.executable, "-c", CHILD, *map(str, argv)]


@pytest.fixture(scope="module")
def many_sets(tmp_path_factory):
    """Sets enough that comparing all against all takes many seconds."""
    directory = tmp_path_factory.mktemp("many")
    rows = [f"set{n},T{(n * 7 + k * 13) % 2000}" for n in range(6000) for k in range(10)]
    closure = [f"T{n},T{n}" for n in range(2000)]
    closure += [f"T{n},T{(n * 31 + k) % 200}" for n in range(2000) for k in range(8)]
    return (write(directory, "associations.csv", "\n".join(rows) + "\n"),
            write(directory, "closure.csv", "\n".join(closure) + "\n"))


@pytest.mark.skipif(not hasattr(signal, "SIGINT"), reason="needs SIGINT")
def test_ctrl_c_exits_130_and_removes_the_partial_output(tmp_path, many_sets):
    output = tmp_path / "out.tsv"
    child = subprocess.Popen(
        command(*many_sets, "--all-vs-all", "--measure", "resnik", "--top", "1",
                "--threads", "1", "--output", output),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())
    try:
        # Interrupted once the table is being written: its temporary file
        # exists beside the target.
        deadline = time.monotonic() + 60
        while not any(tmp_path.iterdir()) and child.poll() is None:
            assert time.monotonic() < deadline, "the output was never opened"
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
    finally:
        child.kill()
    assert (child.returncode, out, err) == (130, b"", b"vantrel-compare: interrupted\n")
    assert list(tmp_path.iterdir()) == []


def closed_stdout():
    os.close(1)


def test_interrupted_in_process_leaves_nothing(monkeypatch, tmp_path, capsys):
    from test_cli import vantrel_compare

    def interrupted(*args):
        raise KeyboardInterrupt

    monkeypatch.setattr(vantrel_compare, "write_table", interrupted)
    output = tmp_path / "out.tsv"
    assert vantrel_compare.main([str(ASSOCIATIONS), str(CLOSURE), "--output", str(output)]) == 130
    assert capsys.readouterr() == ("", "vantrel-compare: interrupted\n")
    assert list(tmp_path.iterdir()) == []


def test_interrupted_while_the_output_opens_is_still_130(monkeypatch, tmp_path, capsys):
    # Ctrl-C inside os.fdopen, after the file object took the descriptor and
    # closed it again on its way out.
    from test_cli import vantrel_compare

    def fdopen_interrupted(descriptor, *args, **kwargs):
        os.close(descriptor)
        raise KeyboardInterrupt

    monkeypatch.setattr(vantrel_compare.os, "fdopen", fdopen_interrupted)
    output = tmp_path / "out.tsv"
    assert vantrel_compare.main([str(ASSOCIATIONS), str(CLOSURE), "--output", str(output)]) == 130
    assert capsys.readouterr() == ("", "vantrel-compare: interrupted\n")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("options", [[], ["--measure", "lin"], ["--format", "parquet"]],
                         ids=["plain", "index", "parquet"])
@pytest.mark.parametrize("how", ["closed", "reader gone"])
def test_a_closed_standard_output_is_one_line_and_status_1(options, how):
    if "parquet" in options:
        pytest.importorskip("pyarrow")
    argv = command(ASSOCIATIONS, CLOSURE, *options)
    if how == "closed":
        done = subprocess.run(argv, stderr=subprocess.PIPE, preexec_fn=closed_stdout,
                              env=environment(), timeout=120, check=False)
    else:
        read_end, write_end = os.pipe()
        os.close(read_end)  # as `| head -0` does
        try:
            done = subprocess.run(argv, stdout=write_end, stderr=subprocess.PIPE,
                                  env=environment(), timeout=120, check=False)
        finally:
            os.close(write_end)
    assert (done.returncode, done.stderr) == (1, CLOSED)


def test_a_failed_run_keeps_the_previous_output_and_a_run_replaces_it(tmp_path, capsys):
    from test_cli import vantrel_compare
    output = pathlib.Path(write(tmp_path, "out.tsv", "old\n"))
    output.chmod(0o640)
    unknown = write(tmp_path, "unknown.csv", "set1,HP:NOPE\n")
    argv = ["--measure", "lin", "--output", str(output)]
    assert vantrel_compare.main([str(unknown), str(CLOSURE), *argv]) == 1
    assert "HP:NOPE" in capsys.readouterr().err
    assert output.read_text() == "old\n"
    assert vantrel_compare.main([str(ASSOCIATIONS), str(CLOSURE), *argv]) == 0
    assert output.read_text().startswith(
        "subject_id\tobject_id\tscore\tmeasure\tmethod\tic_source\trank\n")
    assert oct(output.stat().st_mode & 0o777) == oct(0o640)
    assert sorted(path.name for path in tmp_path.iterdir()) == ["out.tsv", "unknown.csv"]


@pytest.mark.parametrize("target, message", [
    ("missing/out.tsv", "cannot write {dir}/missing/out.tsv: No such file or directory"),
    (".", "cannot write {dir}/.: Is a directory"),
])
def test_an_unwritable_output_is_one_line(tmp_path, capsys, target, message):
    from test_cli import vantrel_compare
    argv = [str(ASSOCIATIONS), str(CLOSURE), "--measure", "lin", "--output",
            f"{tmp_path}/{target}"]
    assert vantrel_compare.main(argv) == 1
    assert capsys.readouterr() == ("", f"vantrel-compare: error: {message.format(dir=tmp_path)}\n")
