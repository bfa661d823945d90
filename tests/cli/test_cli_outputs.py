"""vantrel-compare's outputs (--output, --explain, --plot) take their places
together or not at all, never name one file twice, and options the parser
accepts never fail inside; --pvalues holds one null distribution at a time."""

import csv
import gc
import io

import pytest

from match_data import ASSOCIATIONS, CLOSURE, example_index, example_sets
from helpers import command_line
from test_cli_index import compare


def table_rows(out):
    return list(csv.reader(io.StringIO(out.decode()), delimiter="\t"))


@pytest.fixture
def old_outputs(tmp_path):
    """--output and --explain files holding an earlier run's text."""
    paths = {"--output": tmp_path / "table.tsv", "--explain": tmp_path / "why.tsv"}
    for path in paths.values():
        path.write_text("earlier run\n")
    return tmp_path, paths


def no_leftovers(directory):
    return not [path.name for path in directory.iterdir() if path.name.endswith(".part")]


@pytest.mark.parametrize("plot_failure", ["unwritable path", "too many sets"])
def test_a_failed_plot_leaves_every_output_as_it_was(old_outputs, monkeypatch, capsys,
                                                     plot_failure):
    pytest.importorskip("matplotlib")
    pytest.importorskip("pandas")
    directory, paths = old_outputs
    plot = directory / "figure.png"
    if plot_failure == "unwritable path":
        plot = directory / "missing" / "figure.png"
    else:
        from vantrel_index import _compare
        monkeypatch.setattr(_compare, "PLOT_MOST_SETS", 2)
    argv = [str(ASSOCIATIONS), str(CLOSURE), "--measure", "lin", "--all-vs-all", "--top", "2",
            *(part for option, path in paths.items() for part in (option, str(path))),
            "--plot", str(plot)]
    assert command_line().main(argv) == 1
    assert "error:" in capsys.readouterr().err
    assert all(path.read_text() == "earlier run\n" for path in paths.values())
    assert not plot.exists() and no_leftovers(directory)


def test_every_output_is_written_when_all_succeed(old_outputs):
    pytest.importorskip("matplotlib")
    pytest.importorskip("pandas")
    directory, paths = old_outputs
    plot = directory / "figure.svg"
    status, out, err = compare(ASSOCIATIONS, CLOSURE, "--measure", "lin", "--query", "set2",
                               "--top", "3", "--output", paths["--output"], "--explain",
                               paths["--explain"], "--plot", plot)
    assert (status, out, err) == (0, b"", b"")
    assert len(table_rows(paths["--output"].read_bytes())) == 4
    assert paths["--explain"].read_text().startswith("subject_set_id")
    assert b"<svg" in plot.read_bytes() and no_leftovers(directory)


@pytest.mark.parametrize("first, second", [
    ("--explain", "--plot"), ("--output", "--plot"), ("--output", "--explain")])
def test_two_outputs_naming_one_file_are_a_usage_error(tmp_path, first, second):
    target = tmp_path / "x.png"
    target.write_bytes(b"kept")
    status, out, err = compare(ASSOCIATIONS, CLOSURE, "--measure", "lin", first, target,
                               second, tmp_path / "." / "x.png")
    assert (status, out) == (2, b"")
    assert f"{first} and {second} name the same file".encode() in err, err
    assert target.read_bytes() == b"kept"


@pytest.mark.parametrize("options, status, message", [
    # "Keep all" is meant: the same table as without --top.
    (["--top", "99999999999999999999999"], 0, b""),
    (["--threads", "99999999999999999999999"], 0, b""),
    (["--pvalues", "99999999999999999999"], 2, b"samples must be from 1 to 10,000,000"),
    (["--pvalues", "0"], 2, b"samples must be from 1 to 10,000,000"),
])
def test_huge_counts_are_clamped_or_refused_as_usage(options, status, message):
    done, out, err = compare(ASSOCIATIONS, CLOSURE, "--measure", "lin", "--all-vs-all",
                             *options)
    assert done == status and message in err, err
    if status == 0:
        assert out == compare(ASSOCIATIONS, CLOSURE, "--measure", "lin", "--all-vs-all")[1]
    else:
        assert b"argument --pvalues" in err and out == b""


def test_p_values_of_many_sizes_hold_one_null_at_a_time(monkeypatch, capsys):
    """Every query's rows are rank(..., null=) with the null of its size, in
    the query order, though the queries are ranked size by size."""
    from vantrel_index import AncestorIndex
    from vantrel_index.significance import NullDistribution
    taken = []
    alive = []
    original = AncestorIndex.null_distribution
    # Nulls other tests keep (module fixtures) are not this run's.
    gc.collect()
    before = {id(item) for item in gc.get_objects() if isinstance(item, NullDistribution)}

    def counting(self, *args, **kwargs):
        gc.collect()
        alive.append(sum(isinstance(item, NullDistribution) and id(item) not in before
                         for item in gc.get_objects()))
        null = original(self, *args, **kwargs)
        taken.append(null.query_size)
        return null

    monkeypatch.setattr(AncestorIndex, "null_distribution", counting)
    argv = [str(ASSOCIATIONS), str(CLOSURE), "--measure", "lin", "--method", "bma",
            "--all-vs-all", "--pvalues", "40", "--top", "3", "--exclude-self"]
    assert command_line().main(argv) == 0
    rows = table_rows(capsys.readouterr().out.encode())
    index, sets = example_index(), example_sets()
    sizes = list(dict.fromkeys(len(terms) for terms in sets.values()))
    assert len(sizes) > 1 and taken == sizes and max(alive) == 0
    want = []
    for name, terms in sets.items():
        null = original(index, sets, len(terms), "lin", "bma", samples=40)
        ranked = [row for row in index.rank(terms, sets, "lin", "bma", null=null)
                  if row[0] != name][:3]
        want += [(name, target, score, p, q) for target, score, p, q in ranked]
    assert rows[0][-3:] == ["p_value", "q_value", "p_method"]
    assert [(row[0], row[1], float(row[2]), float(row[-3]), float(row[-2]))
            for row in rows[1:]] == want
