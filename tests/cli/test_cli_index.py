"""vantrel-compare with the index options, run as a program."""

import csv
import io
import math
import os
import pathlib
import subprocess
import sys

import pytest
import vantrel_index

from batch_helpers import write
from match_data import ASSOCIATIONS, CLOSURE, example_index, example_sets

REPO = pathlib.Path(__file__).resolve().parents[2]


def compare(*argv):
    """(exit status, stdout bytes, stderr bytes) of the command in a subprocess."""
    # The package the tests import comes first; the source tree's command
    # module last, for runs without an installed package.
    built = pathlib.Path(vantrel_index.__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(built), *sys.path, str(REPO / "python")]))
    done = subprocess.run([sys.executable, "-m", "vantrel_compare", *map(str, argv)],
                          capture_output=True, env=env, check=False, timeout=120)
    assert b"Traceback" not in done.stderr, done.stderr.decode()
    return done.returncode, done.stdout, done.stderr


def table(out):
    rows = list(csv.reader(io.StringIO(out.decode()), delimiter="\t"))
    return rows[0], [(row[0], row[1], float(row[2])) for row in rows[1:]]


def test_jaccard_of_the_index_matches_the_batch_run():
    """The default measure and query give the scores and order of the table
    the command has always written, in the long-table columns."""
    status, old, err = compare(ASSOCIATIONS, CLOSURE)
    assert (status, err) == (0, b"")
    status, new, err = compare(ASSOCIATIONS, CLOSURE, "--format", "tsv")
    assert (status, err) == (0, b"")
    header, rows = table(new)
    assert header == ["subject_id", "object_id", "score", "measure", "method", "ic_source",
                      "rank"]
    old_rows = [line.split("\t") for line in old.decode().splitlines()[1:]]
    assert [(row[1], row[2]) for row in rows] == \
        [(set_id, float(score)) for set_id, score, _ in old_rows]
    assert {row[0] for row in rows} == {"set1"}


@pytest.mark.parametrize("options", [
    ["--all-vs-all", "--measure", "resnik"],
    ["--all-vs-all", "--measure", "lin", "--method", "bma", "--top", "2"],
    ["--all-vs-all", "--measure", "simgic", "--min-score", "0.25", "--threads", "1"],
    ["--query", "set7", "--measure", "semantic_jaccard", "--method", "max", "--top", "4"],
    ["--query", "set3", "--top", "0"],
])
def test_rows_are_those_of_the_frame(options):
    frames = pytest.importorskip("vantrel_index.frames")
    pandas = pytest.importorskip("pandas")
    status, out, err = compare(ASSOCIATIONS, CLOSURE, *options)
    assert (status, err) == (0, b"")
    header, rows = table(out)

    def option(name, default=None, kind=str):
        return kind(options[options.index(name) + 1]) if name in options else default

    sets = example_sets()
    queries = sets if "--all-vs-all" in options else \
        {option("--query"): sets[option("--query")]}
    frame = frames.top_matches(example_index(), queries, sets,
                               measure=option("--measure", "jaccard"),
                               method=option("--method", "funsimavg"),
                               top=option("--top", None, int),
                               min_score=option("--min-score", None, float))
    assert header == list(frame.columns)
    # Scores are written as repr(float): they read back to the same bits.
    assert rows == list(frame[["subject_id", "object_id", "score"]].itertuples(
        index=False, name=None))
    cells = [line.split("\t")[3:] for line in out.decode().splitlines()[1:]]
    assert [row[:3] for row in cells] == [
        ["" if pandas.isna(value) else value for value in row] for row in
        frame[["measure", "method", "ic_source"]].itertuples(index=False)]
    assert [int(row[3]) for row in cells] == frame["rank"].tolist()


def test_parquet_reads_back_as_the_tsv(tmp_path):
    parquet = pytest.importorskip("pyarrow.parquet")
    options = ["--all-vs-all", "--measure", "resnik", "--top", "3"]
    status, out, err = compare(ASSOCIATIONS, CLOSURE, *options)
    assert status == 0
    header, rows = table(out)
    target = tmp_path / "scores.parquet"
    status, out, err = compare(ASSOCIATIONS, CLOSURE, *options, "--format", "parquet",
                               "--output", target)
    assert (status, out, err) == (0, b"", b"")
    read = parquet.read_table(target)
    assert read.column_names == header
    assert [str(field.type) for field in read.schema] == \
        ["string", "string", "double", "string", "string", "string", "int64"]
    assert list(zip(*(read.column(name).to_pylist() for name in header[:3]))) == rows
    assert set(zip(*(read.column(name).to_pylist() for name in header[3:6]))) == \
        {("resnik", "funsimavg", "ontology")}


def test_annotations_give_the_information_content(tmp_path):
    # Two items, one annotated deep in the example ontology: IC of a term is
    # -log2 of the share of items that reach it.
    corpus = write(tmp_path, "corpus.csv", "g1,HP:0001250\ng2,HP:0000118\ng3,HP:0000001\n")
    status, out, err = compare(ASSOCIATIONS, CLOSURE, "--annotations", corpus,
                               "--measure", "resnik", "--query", "set2")
    assert (status, err) == (0, b"")
    _, rows = table(out)
    annotated = example_index().with_annotation_ic(
        {"g1": {"HP:0001250"}, "g2": {"HP:0000118"}, "g3": {"HP:0000001"}})
    sets = example_sets()
    want = {name: annotated.set_similarity(sets["set2"], terms, "resnik", "funsimavg")
            for name, terms in sets.items()}
    assert {name: score for _, name, score in rows} == want
    assert max(want.values()) <= math.log2(3)


@pytest.mark.parametrize("options, ic_source", [
    (["--annotations", "{dir}/corpus.csv", "--per-namespace"], "corpus.csv:per_namespace"),
    (["--annotations", "{dir}/corpus.csv"], "corpus.csv"),
    (["--intrinsic-ic", "zhou"], "intrinsic:zhou"),
])
def test_the_ic_options_give_the_index_s_scores_and_source(tmp_path, options, ic_source):
    obo = write(tmp_path, "two.obo", "format-version: 1.2\ndefault-namespace: p\n\n"
                "[Term]\nid: X:1\n\n[Term]\nid: X:2\nis_a: X:1\n\n"
                "[Term]\nid: X:3\nis_a: X:1\n\n"
                "[Term]\nid: Y:1\nnamespace: c\n\n[Term]\nid: Y:2\nnamespace: c\nis_a: Y:1\n")
    write(tmp_path, "corpus.csv", "g1,X:2\ng2,X:3\ng3,Y:2\n")
    sets = write(tmp_path, "sets.csv", "set1,X:2\nset2,X:2\nset3,Y:2\n")
    status, out, err = compare(sets, "--ontology", obo, "--measure", "resnik",
                               *(option.format(dir=tmp_path) for option in options))
    assert (status, err) == (0, b"")
    index = vantrel_index.AncestorIndex.from_obo(obo)
    if "--intrinsic-ic" in options:
        index = index.with_intrinsic_ic("zhou")
    else:
        index = index.with_annotation_ic({"g1": ["X:2"], "g2": ["X:3"], "g3": ["Y:2"]},
                                         per_namespace="--per-namespace" in options)
    rows = list(csv.reader(io.StringIO(out.decode()), delimiter="\t"))[1:]
    assert {row[5] for row in rows} == {ic_source}
    assert {(row[1], float(row[2])) for row in rows} == {
        (name, index.set_similarity(["X:2"], [term], "resnik"))
        for name, term in (("set1", "X:2"), ("set2", "X:2"), ("set3", "Y:2"))}


def test_an_obo_ontology_in_place_of_the_closure(tmp_path):
    if not hasattr(vantrel_index.AncestorIndex, "from_obo"):
        pytest.skip("no OBO reader in this build")
    obo = write(tmp_path, "tiny.obo", "format-version: 1.2\n\n"
                "[Term]\nid: X:1\nname: root\n\n"
                "[Term]\nid: X:2\nname: a\nis_a: X:1\n\n"
                "[Term]\nid: X:3\nname: b\nis_a: X:1\n\n"
                "[Term]\nid: X:4\nname: c\nis_a: X:2\nis_a: X:3\n")
    sets = write(tmp_path, "sets.csv", "set1,X:4\nset2,X:2\nset3,X:1\n")
    status, out, err = compare(sets, "--ontology", obo, "--measure", "jaccard")
    assert (status, err) == (0, b"")
    # Ancestors with the term itself: {4,2,3,1}, {2,1}, {1}.
    assert table(out)[1] == [("set1", "set1", 1.0), ("set1", "set2", 0.5),
                             ("set1", "set3", 0.25)]


def test_wang_over_an_obo_ontology_is_the_frame_of_its_index(tmp_path):
    frames = pytest.importorskip("vantrel_index.frames")
    pytest.importorskip("pandas")
    from match_data import example_edge_index, example_obo
    obo = write(tmp_path, "example.obo", example_obo())
    status, out, err = compare(ASSOCIATIONS, "--ontology", obo, "--measure", "wang",
                               "--method", "bma", "--all-vs-all", "--top", "3")
    assert (status, err) == (0, b"")
    header, rows = table(out)
    assert header == ["subject_id", "object_id", "score", "measure", "method", "ic_source",
                      "rank"]
    sets = example_sets()
    want = frames.top_matches(example_edge_index(), sets, sets, measure="wang", method="bma",
                              top=3)
    assert rows == list(want[["subject_id", "object_id", "score"]].itertuples(index=False,
                                                                              name=None))
    # wang reads no IC: the rows record no IC source.
    assert {line.split("\t")[5] for line in out.decode().splitlines()[1:]} == {""}


def test_relations_and_unknown_annotation_terms(tmp_path):
    obo = write(tmp_path, "tiny.obo", "format-version: 1.2\n\n"
                "[Typedef]\nid: part_of\nname: part of\n\n"
                "[Term]\nid: X:1\nname: root\n\n"
                "[Term]\nid: X:2\nname: a\nis_a: X:1\n\n"
                "[Term]\nid: X:3\nname: b\nrelationship: part_of X:2\n")
    sets = write(tmp_path, "sets.csv", "set1,X:3\nset2,X:2\n")
    corpus = write(tmp_path, "corpus.csv", "g1,X:3\ng2,X:9\ng3,X:2\ng3,X:8\ng4,X:9\n")
    base = (sets, "--ontology", obo, "--measure", "jaccard")
    # is_a alone leaves X:3 apart; part_of joins it to X:2 and the root.
    assert table(compare(*base)[1])[1][1] == ("set1", "set2", 0.0)
    status, out, err = compare(*base, "--relations", "part_of")
    assert (status, err) == (0, b"")
    assert table(out)[1][1] == ("set1", "set2", 2 / 3)

    status, out, err = compare(*base, "--annotations", corpus)
    assert status == 1 and (b"X:8" in err or b"X:9" in err), err
    status, out, err = compare(*base, "--annotations", corpus, "--unknown", "skip")
    assert status == 0
    assert err == b"vantrel-compare: skipped 3 annotations to 2 terms the ontology does not know\n"


@pytest.mark.parametrize("files, options, message", [
    (("a.csv", "missing.csv"), ["--measure", "lin"], "missing.csv"),
    (("missing.csv", "c.csv"), ["--measure", "lin"], "missing.csv"),
    (("unknown.csv", "c.csv"), ["--measure", "lin"], "unknown term 'HP:NOPE' in set 'set2'"),
    (("unknown.csv", "c.csv"), ["--all-vs-all"], "HP:NOPE"),
    (("a.csv", "c.csv"), ["--query", "set7"], "set7"),
    (("a.csv", "c.csv"), ["--annotations", "{dir}/unknown.csv"], "HP:NOPE"),
    (("a.csv",), ["--ontology", "{dir}/bad.csv", "--measure", "lin"], "bad.csv"),
    # A closure has no direct edges for wang to score over.
    (("a.csv", "c.csv"), ["--measure", "Wang"], "'wang' needs the ontology's direct edges"),
])
def test_bad_files_and_terms_give_one_line_and_status_1(tmp_path, files, options, message):
    write(tmp_path, "a.csv", "set1,A\nset2,B\n")
    write(tmp_path, "unknown.csv", "set1,A\nset2,HP:NOPE\n")
    write(tmp_path, "c.csv", "A,A\nB,B\nB,A\n")
    write(tmp_path, "bad.csv", "A,A\nB,B,B\n")
    output = tmp_path / "out.tsv"
    status, out, err = compare(*(tmp_path / name for name in files),
                               *(option.format(dir=tmp_path) for option in options),
                               "--output", output)
    assert (status, out) == (1, b"")
    assert err.startswith(b"vantrel-compare: error: ") and err.count(b"\n") == 1, err
    assert message.encode() in err
    assert not output.exists()  # nothing written on failure


@pytest.mark.parametrize("options", [
    ["--measure", "cosine"],
    ["--method", "mean"],
    ["--threads", "0"],
    ["--min-score", "nan"],
    ["--min-score", "high"],
    ["--format", "csv"],
    ["--query", "set1", "--all-vs-all"],
    ["--ontology", "other.obo"],  # as well as CLOSURE
    ["--relations", "part_of"],  # a closure file has no relations to choose
    ["--unknown", "skip"],  # without --annotations
    ["--unknown", "ignore", "--annotations", "a.csv"],
    ["--pvalues", "0"], ["--pvalues", "many"],
    ["--per-namespace"],  # without --annotations
    ["--intrinsic-ic", "seco", "--annotations", "a.csv"],
    ["--intrinsic-ic", "resnik"],
])
def test_bad_options_give_usage_and_status_2(options):
    status, out, err = compare(ASSOCIATIONS, CLOSURE, *options)
    assert (status, out) == (2, b"")
    assert err.startswith(b"usage: vantrel-compare") and b"error: " in err


@pytest.mark.parametrize("options, message", [
    (["--ontology", "x.obo", "--relations", "part_of,"], b"expected comma-separated names"),
    (["--ontology", "x.csv", "--relations", "part_of"], b"--relations applies to an OBO"),
])
def test_relations_need_names_and_an_ontology_file_with_relations(options, message):
    status, out, err = compare(ASSOCIATIONS, *options)
    assert (status, out) == (2, b"")
    assert message in err


def test_an_ontology_is_required():
    status, out, err = compare(ASSOCIATIONS, "--measure", "lin")
    assert (status, out) == (2, b"")
    assert b"CLOSURE (or --ontology FILE)" in err


class Terminal(io.StringIO):
    def isatty(self):
        return True


def test_a_progress_bar_only_on_a_terminal(monkeypatch, capsys):
    pytest.importorskip("tqdm")
    try:
        import vantrel_compare
    except ImportError:  # not installed: the source tree's copy
        sys.path.append(str(REPO / "python"))
        import vantrel_compare
    from vantrel_index import _compare, _matches
    monkeypatch.setattr(_compare, "PROGRESS_DELAY", 0.0)  # show it at once
    monkeypatch.setattr(_matches, "BLOCK_PAIRS", 10)
    argv = [str(ASSOCIATIONS), str(CLOSURE), "--all-vs-all", "--threads", "1"]
    assert vantrel_compare.main(argv) == 0
    quiet_out, quiet_err = capsys.readouterr()
    assert quiet_err == ""
    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    assert vantrel_compare.main(argv) == 0
    # 9 sets against 9: 81 pairs, counted as the blocks finish.
    assert "/81.0" in terminal.getvalue() and "pairs" in terminal.getvalue()
    assert capsys.readouterr().out == quiet_out


def test_gzip_closure_reads_as_load_reads_it(tmp_path):
    """--ontology closure.csv.gz (and a gzipped CLOSURE) read through load()'s
    route: the same table as the plain file."""
    import gzip
    packed = tmp_path / "closure.csv.gz"
    packed.write_bytes(gzip.compress(pathlib.Path(CLOSURE).read_bytes()))
    status, plain, err = compare(ASSOCIATIONS, "--ontology", CLOSURE, "--all-vs-all")
    assert (status, err) == (0, b"")
    for argv in (["--ontology", packed], [packed]):
        status, out, err = compare(ASSOCIATIONS, *argv, "--all-vs-all")
        assert (status, err) == (0, b""), err
        assert out == plain


def test_p_values_are_those_of_rank():
    status, out, _ = compare(ASSOCIATIONS, CLOSURE, "--measure", "Lin", "--method", "rcmax",
                             "--query", "set2", "--pvalues", "150", "--top", "4")
    assert status == 0
    rows = list(csv.reader(io.StringIO(out.decode()), delimiter="\t"))
    assert rows[0][-3:] == ["p_value", "q_value", "p_method"] and rows[0][2] == "score"
    index, sets = example_index(), example_sets()
    null = index.null_distribution(sets, len(sets["set2"]), "lin", "funsimmax", samples=150)
    want = index.rank(sets["set2"], sets, "lin", "funsimmax", top=4, null=null)
    assert [(r[1], float(r[2]), float(r[-3]), float(r[-2])) for r in rows[1:]] == want
    observed = index.set_similarity_matrix([sets["set2"]], sets, "lin", "funsimmax")[0]
    how = dict(zip(null.names, null.p_values_with_methods(observed)[1].tolist()))
    assert [r[-1] for r in rows[1:]] == [how[name] for name, *_ in want]


def test_plotted_ranking_shows_the_tables_p_and_q_values(tmp_path):
    pytest.importorskip("matplotlib")
    from vantrel_index.plot import _p_text
    figure = tmp_path / "ranking.svg"
    status, out, _ = compare(ASSOCIATIONS, CLOSURE, "--measure", "Lin", "--method", "bma",
                             "--query", "set2", "--pvalues", "50", "--top", "4", "--plot",
                             figure)
    assert status == 0
    rows = list(csv.DictReader(io.StringIO(out.decode()), delimiter="\t"))
    drawn = figure.read_text()
    for row in rows:
        text = f"p={_p_text(float(row['p_value']))}  q={_p_text(float(row['q_value']))}"
        assert text in drawn, text
