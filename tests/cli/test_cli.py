"""The vantrel-compare command line."""

import os
import pathlib
import subprocess
import sys

import pytest

from batch_helpers import write

REPO = pathlib.Path(__file__).resolve().parents[2]
try:
    import vantrel_compare
except ImportError:  # not installed: the source tree's copy
    # Appended, so the built vantrel_index keeps precedence over its sources.
    sys.path.append(str(REPO / "python"))
    import vantrel_compare

EXAMPLES = REPO / "examples"


def run_main(capsys, *argv):
    status = vantrel_compare.main([str(arg) for arg in argv])
    out, err = capsys.readouterr()
    return status, out, err


def test_example_table(capsys):
    status, out, err = run_main(capsys, EXAMPLES / "associations.csv", EXAMPLES / "closure.csv")
    assert (status, err) == (0, "")
    rows = [line.split("\t") for line in out.splitlines()]
    assert rows[0] == ["set_id", "score", "expanded_size"]
    # Best first; set1 and set9 hold the same terms and tie, ordered by id.
    assert [row[0] for row in rows[1:]] == \
        ["set1", "set9", "set2", "set3", "set8", "set7", "set6", "set5", "set4"]
    assert rows[1] == ["set1", "1.0", "12"] and rows[3] == ["set2", "0.7142857142857143", "12"]
    scores = [float(row[1]) for row in rows[1:]]
    assert scores == sorted(scores, reverse=True)


def test_top_and_output_file(tmp_path, capsys):
    target = tmp_path / "table.tsv"
    status, out, err = run_main(capsys, EXAMPLES / "associations.csv", EXAMPLES / "closure.csv",
                                "--top", "2", "--output", target)
    assert (status, out, err) == (0, "", "")
    assert target.read_text() == "set_id\tscore\texpanded_size\nset1\t1.0\t12\nset9\t1.0\t12\n"


def test_set_ids_that_hold_tabs_or_line_breaks_are_quoted(tmp_path, capsys):
    a = write(tmp_path, "a.csv", 'set1,A\n"tab\there",A\n"two\nlines",B\n')
    c = write(tmp_path, "c.csv", "A,A\nB,B\n")
    status, out, _ = run_main(capsys, a, c)
    assert status == 0
    assert out == ('set_id\tscore\texpanded_size\n'
                   'set1\t1.0\t1\n"tab\there"\t1.0\t1\n"two\nlines"\t0.0\t1\n')


@pytest.mark.parametrize("associations, closure, message", [
    ("missing.csv", "c.csv", "Failed to open file: {dir}/missing.csv No such file or directory"),
    ("a.csv", "bad.csv", "an error result was met while reading {dir}/bad.csv: unequal field "
                         "count: record 2 (line 2, byte 4) has 3 fields, expected 2 as in the "
                         "first record"),
    ("no-set1.csv", "c.csv", "a required value was absent"),
    ("a.csv", "c\nnew.csv", "Failed to open file: {dir}/c\\nnew.csv No such file or directory"),
])
def test_bad_input_gives_one_line(tmp_path, capsys, associations, closure, message):
    write(tmp_path, "a.csv", "set1,A\n")
    write(tmp_path, "no-set1.csv", "set2,A\n")
    write(tmp_path, "c.csv", "A,A\n")
    write(tmp_path, "bad.csv", "A,A\nB,B,B\n")
    status, out, err = run_main(capsys, tmp_path / associations, tmp_path / closure)
    assert (status, out) == (1, "")
    assert err == f"vantrel-compare: error: {message.format(dir=tmp_path)}\n"


def test_unwritable_output(tmp_path, capsys):
    status, out, err = run_main(capsys, EXAMPLES / "associations.csv", EXAMPLES / "closure.csv",
                                "--output", tmp_path)
    assert (status, out) == (1, "")
    assert err == f"vantrel-compare: error: cannot write {tmp_path}: Is a directory\n"


def test_usage_errors_exit_with_2(capsys):
    for argv in ([], ["a.csv"], ["a.csv", "c.csv", "--top", "-1"]):
        with pytest.raises(SystemExit) as raised:
            vantrel_compare.main(argv)
        assert raised.value.code == 2
    assert "usage: vantrel-compare" in capsys.readouterr().err


def test_interrupts_are_not_swallowed(monkeypatch, capsys):
    def interrupted(*args):
        raise KeyboardInterrupt

    monkeypatch.setattr(vantrel_compare.vantrel, "run", interrupted)
    assert vantrel_compare.main(["a.csv", "c.csv"]) == 130
    assert capsys.readouterr() == ("", "vantrel-compare: interrupted\n")


def test_as_a_program(tmp_path):
    # The built package first (options are checked by vantrel_index), the
    # source tree's command module last.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [*sys.path, str(REPO / "python")]))
    ok = subprocess.run([sys.executable, "-m", "vantrel_compare", EXAMPLES / "associations.csv",
                         EXAMPLES / "closure.csv", "--top", "1"],
                        capture_output=True, env=env, check=False)
    assert (ok.returncode, ok.stdout, ok.stderr) == \
        (0, b"set_id\tscore\texpanded_size\nset1\t1.0\t12\n", b"")
    # Undecodable file name bytes reach Python as lone surrogates.
    for bad in (tmp_path / "missing.csv", os.fsencode(tmp_path) + b"/\xff.csv"):
        failed = subprocess.run([sys.executable, "-m", "vantrel_compare", bad,
                                 EXAMPLES / "closure.csv"],
                                capture_output=True, env=env, check=False)
        assert failed.returncode == 1 and failed.stdout == b""
        assert failed.stderr.startswith(b"vantrel-compare: error: ")
        assert failed.stderr.count(b"\n") == 1, failed.stderr


def test_a_count_that_is_not_a_number_is_named_as_such(capsys):
    with pytest.raises(SystemExit) as raised:
        vantrel_compare.main(["a.csv", "c.csv", "--top", "x"])
    assert raised.value.code == 2
    err = capsys.readouterr().err
    assert "argument --top: top must be None or an int, not 'x'" in err
    assert "invalid" not in err
