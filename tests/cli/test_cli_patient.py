"""vantrel-compare for one patient's terms against every disease of an HPOA
file: query terms, HPOA sources, a set's own row left out, labels and the
explanation of each row."""

import csv
import io
import math
import re

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
import vantrel_index

from batch_helpers import write
from test_cli_index import compare

OBO = """format-version: 1.2

[Term]
id: X:1
name: root

[Term]
id: X:2
name: organ
is_a: X:1

[Term]
id: X:3
name: heart
is_a: X:2

[Term]
id: X:4
name: heart valve
is_a: X:3

[Term]
id: X:5
name: body part
is_a: X:1

[Term]
id: X:6
name: limb
is_a: X:5
"""

HPOA_HEADER = ("database_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\t"
               "frequency\tsex\tmodifier\taspect\tbiocuration\n")
DISEASES = [("OMIM:1", "Heart disease", "X:4"), ("OMIM:2", "Limb disease", "X:6"),
            ("OMIM:2", "Limb disease", "X:3"), ("ORPHA:3", "Organ disease", "X:2"),
            ("ORPHA:3", "Organ disease", "X:6"), ("DECIPHER:4", "Body disease", "X:5")]


@pytest.fixture
def files(tmp_path):
    obo = write(tmp_path, "tiny.obo", OBO)
    hpoa = write(tmp_path, "tiny.hpoa", HPOA_HEADER + "".join(
        f"{disease}\t{name}\t\t{term}\tPMID:1\tPCS\t\t\t\t\tP\tHPO:t[2025-01-01]\n"
        for disease, name, term in DISEASES))
    return tmp_path, obo, hpoa


def rows_of(out):
    """The table as a list of dicts, empty cells as None."""
    return [{key: value or None for key, value in row.items()}
            for row in csv.DictReader(io.StringIO(out.decode()), delimiter="\t")]


def ok(*argv):
    status, out, err = compare(*argv)
    assert (status, err) == (0, b""), err
    return rows_of(out)


def disease_names(hpoa):
    """The names the HPOA reader gives, or None where it gives none."""
    try:
        return vantrel_index.read_hpoa(hpoa, names=True)[1]
    except TypeError:
        return None


def test_a_patient_from_the_command_line_or_a_file(files):
    directory, obo, hpoa = files
    patient = write(directory, "patient.txt", "# the patient\n\nX:4  # valve\nX:6\nX:4\n")
    by_option = ok(hpoa, "--ontology", obo, "--measure", "resnik",
                   "--query-terms", "X:4, X:6")
    assert by_option == ok(hpoa, "--ontology", obo, "--measure", "resnik",
                           "--query-file", patient)
    # Every disease once, the patient never among them: it takes no row.
    assert sorted(row["object_id"] for row in by_option) == \
        ["DECIPHER:4", "OMIM:1", "OMIM:2", "ORPHA:3"]
    index = vantrel_index.AncestorIndex.from_obo(obo)
    sets = vantrel_index.read_hpoa(hpoa)
    want = sorted(((-index.set_similarity({"X:4", "X:6"}, terms, "resnik", "funsimavg"), name)
                   for name, terms in sets.items()))
    assert [(row["object_id"], float(row["score"])) for row in by_option] == \
        [(name, -score) for score, name in want]
    assert {(row["subject_id"], row["measure"], row["method"], row["ic_source"])
            for row in by_option} == {("query", "resnik", "funsimavg", "ontology")}
    top = ok(hpoa, "--ontology", obo, "--measure", "resnik", "--query-terms", "X:4,X:6",
             "--top", "2")
    assert top == by_option[:2]


def test_sources_select_the_diseases_and_the_information_content(files):
    directory, obo, hpoa = files
    rows = ok(hpoa, "--ontology", obo, "--annotations", hpoa, "--sources", "omim",
              "--measure", "lin", "--query-terms", "X:3")
    assert sorted(row["object_id"] for row in rows) == ["OMIM:1", "OMIM:2"]
    omim = vantrel_index.read_hpoa(hpoa, sources={"OMIM"})
    index = vantrel_index.AncestorIndex.from_obo(obo).with_annotation_ic(omim)
    assert {row["object_id"]: float(row["score"]) for row in rows} == \
        {name: index.set_similarity({"X:3"}, terms, "lin", "funsimavg")
         for name, terms in omim.items()}
    assert {row["ic_source"] for row in rows} == {"tiny.hpoa (OMIM)"}
    # The IC of every source differs: the sources reach the IC too.
    every = ok(hpoa, "--ontology", obo, "--annotations", hpoa, "--measure", "lin",
               "--query-terms", "X:3")
    assert {row["object_id"]: row["score"] for row in every if "OMIM" in row["object_id"]} \
        != {row["object_id"]: row["score"] for row in rows}

    status, out, err = compare(hpoa, "--ontology", obo, "--sources", "OMIM,MONDO",
                               "--query-terms", "X:3")
    assert (status, out) == (1, b"") and err.count(b"\n") == 1
    assert b"MONDO" in err and b"DECIPHER" in err and b"ORPHA" in err, err


@pytest.mark.parametrize("top", [None, 1, 2])
def test_exclude_self_takes_no_place(files, top):
    _, obo, hpoa = files
    options = [hpoa, "--ontology", obo, "--measure", "resnik", "--all-vs-all"]
    limit = [] if top is None else ["--top", str(top)]
    every = ok(*options)
    rows = ok(*options, "--exclude-self", *limit)
    assert all(row["subject_id"] != row["object_id"] for row in rows)
    def unranked(row):
        return {column: cell for column, cell in row.items() if column != "rank"}

    for subject in {row["subject_id"] for row in every}:
        others = [unranked(row) for row in every if row["subject_id"] == subject
                  and row["object_id"] != subject]
        kept = [row for row in rows if row["subject_id"] == subject]
        assert [unranked(row) for row in kept] == others[:top]
        # The own row takes no rank either: the first kept row is ranked 1.
        assert not kept or kept[0]["rank"] == "1"


def test_labels_name_the_diseases(files):
    _, obo, hpoa = files
    rows = ok(hpoa, "--ontology", obo, "--query-terms", "X:4", "--labels")
    assert list(rows[0]) == ["subject_id", "subject_label", "object_id", "object_label",
                             "score", "measure", "method", "ic_source", "rank"]
    names = disease_names(hpoa) or {}
    assert [row["object_label"] for row in rows] == \
        [names.get(row["object_id"]) for row in rows]
    assert {row["subject_label"] for row in rows} == {None}


@pytest.mark.parametrize("measure, method", [("resnik", "funsimavg"), ("lin", "bma"),
                                             ("semantic_jaccard", "max")])
def test_explain_gives_each_query_terms_best_match(files, measure, method):
    directory, obo, hpoa = files
    explained = directory / "why.tsv"
    rows = ok(hpoa, "--ontology", obo, "--measure", measure, "--method", method,
              "--query-terms", "X:4,X:6", "--top", "3", "--explain", explained)
    why = rows_of(explained.read_bytes())
    score_column = {"lin": ["lin_similarity"], "semantic_jaccard":
                    ["semantic_jaccard_similarity"]}.get(measure, [])
    assert list(why[0]) == ["subject_set_id", "object_set_id", "subject_id", "subject_label",
                            "object_id", "object_label", "ancestor_id", "ancestor_label",
                            "ancestor_information_content", *score_column]
    # Each written row explained, for each query term, in the table's order.
    assert [(row["subject_set_id"], row["object_set_id"], row["subject_id"])
            for row in why] == [("query", row["object_id"], term)
                                for row in rows for term in ("X:4", "X:6")]
    index = vantrel_index.AncestorIndex.from_obo(obo)
    sets = vantrel_index.read_hpoa(hpoa)
    for row in why:
        # The first target term, most informative first, with the best score
        # above 0.0.
        targets = sorted(sets[row["object_set_id"]],
                         key=lambda term: (-index.information_content(term), term))
        scores = [index.pairwise([row["subject_id"]], [t], measure=measure)[0, 0]
                  for t in targets]
        best = targets[scores.index(max(scores))] if max(scores) > 0 else None
        assert row["object_id"] == best
        mica, information_content = index.mica(row["subject_id"], best) if best else (None, 0)
        assert (row["ancestor_id"], float(row["ancestor_information_content"])) == \
            (mica, information_content)
        if score_column:
            assert float(row[score_column[0]]) == max(scores)
        labels = (row["subject_label"], row["object_label"], row["ancestor_label"])
        if hasattr(index, "name"):
            assert labels == tuple(index.name(term) for term in
                                   (row["subject_id"], row["object_id"], row["ancestor_id"]))
        else:
            assert labels == (None, None, None)


def test_explain_in_parquet_beside_the_table(files):
    parquet = pytest.importorskip("pyarrow.parquet")
    directory, obo, hpoa = files
    table, why = directory / "table.parquet", directory / "why.parquet"
    status, out, err = compare(hpoa, "--ontology", obo, "--measure", "lin", "--query-terms",
                               "X:4", "--format", "parquet", "--output", table,
                               "--explain", why)
    assert (status, out, err) == (0, b"", b"")
    read = parquet.read_table(why)
    assert read.num_rows == parquet.read_table(table).num_rows
    types = {field.name: str(field.type) for field in read.schema}
    assert types["ancestor_information_content"] == types["lin_similarity"] == "double"
    assert types["ancestor_id"] == "string"


@pytest.mark.parametrize("query, message", [
    (["--query-terms", "X:4,X:99"], "unknown term 'X:99' (--query-terms)"),
    (["--query-file", "{dir}/patient.txt"], "unknown term 'X:99' ({dir}/patient.txt line 3)"),
    (["--query-file", "{dir}/two.txt"], "{dir}/two.txt line 1: expected one term per line"),
    (["--query-file", "{dir}/empty.txt"], "{dir}/empty.txt holds no terms"),
    (["--query-file", "{dir}/missing.txt"], "{dir}/missing.txt: file does not exist"),
    (["--query-terms", "X:4,,X:6"], "--query-terms: expected comma-separated terms"),
])
def test_bad_queries_name_the_term_and_where_it_came_from(files, query, message):
    directory, obo, hpoa = files
    write(directory, "patient.txt", "X:4\n# a comment\nX:99\n")
    write(directory, "two.txt", "X:4 X:6\n")
    write(directory, "empty.txt", "# nothing\n\n")
    output = directory / "out.tsv"
    status, out, err = compare(hpoa, "--ontology", obo, "--output", output,
                               *(part.format(dir=directory) for part in query))
    assert (status, out) == (1, b"")
    expected = f"vantrel-compare: error: {message.format(dir=directory)}".encode()
    assert err.startswith(expected) and err.count(b"\n") == 1, err
    assert not output.exists()


@pytest.mark.parametrize("options, message", [
    (["--query-terms", "X:4", "--explain", "why.tsv"],
     b"'jaccard' compares whole ancestor expansions"),
    (["--query-terms", "X:4", "--measure", "simgic", "--explain", "why.tsv"],
     b"'simgic' compares whole ancestor expansions"),
    (["--query-terms", "X:4", "--exclude-self"], b"--exclude-self applies to"),
    (["--query-terms", "X:4", "--measure", "lin", "--output", "same.tsv", "--explain",
      "./same.tsv"], b"the same file"),
    (["--query-terms", "X:4", "--query", "OMIM:1"], b"not allowed with"),
    (["--query-file", "p.txt", "--all-vs-all"], b"not allowed with"),
])
def test_options_that_do_not_fit_give_usage(files, options, message):
    _, obo, hpoa = files
    status, out, err = compare(hpoa, "--ontology", obo, *options)
    assert (status, out) == (2, b"")
    assert message in err, err


def test_sources_need_an_hpoa_file(tmp_path):
    sets = write(tmp_path, "sets.csv", "set1,A\n")
    closure = write(tmp_path, "closure.csv", "A,A\n")
    status, out, err = compare(sets, closure, "--sources", "OMIM")
    assert (status, out) == (2, b"") and b"--sources applies to an HPOA file" in err


def test_best_matches_ties_and_empty_targets():
    from match_data import example_index
    from vantrel_index._explain import best_matches
    index = example_index()
    terms = sorted(index.ancestors("HP:0001250"))
    # A term against a set holding it: itself, the most informative match.
    for entry in best_matches(index, ["HP:0001250"], terms, "resnik", "bma"):
        assert (entry.match, entry.mica) == ("HP:0001250", "HP:0001250")
    # Query terms most informative first.
    entries = best_matches(index, terms, ["HP:0001250"], "resnik", "bma")
    assert [entry.term for entry in entries] == \
        sorted(terms, key=lambda term: (-index.information_content(term), term))
    entry, = best_matches(index, ["HP:0001250"], [], "lin", "bma")
    assert entry.match is None and math.isnan(entry.score)


def test_best_matches_ties_go_to_the_most_informative_target(files):
    from vantrel_index._explain import best_matches
    directory, _, _ = files
    # X:7 under X:2 beside X:3 and its child X:4: against both, the MICA is
    # X:2, the same score; X:4 is the more informative.
    obo = write(directory, "lung.obo", OBO + "\n[Term]\nid: X:7\nname: lung\nis_a: X:2\n"
                "\n[Term]\nid: X:8\nname: elsewhere\n")
    index = vantrel_index.AncestorIndex.from_obo(obo)
    entry, = best_matches(index, ["X:7"], ["X:3", "X:4"], "resnik", "bma")
    assert (entry.match, entry.mica) == ("X:4", "X:2")
    assert entry.score == index.information_content("X:2") > 0
    # No ancestor in common: no score above 0.0, no match.
    entry, = best_matches(index, ["X:8"], ["X:3", "X:4"], "lin", "bma")
    assert (entry.match, entry.score, entry.mica, entry.mica_information_content) == \
        (None, 0.0, None, 0.0)


@settings(max_examples=300, deadline=None)
@given(st.lists(st.one_of(st.binary(max_size=12), st.sampled_from(
    [b"HP:0001250", b"#", b" ", b"\t", b"\r", b"\n", b"\xff", "\u00e9\u2028".encode()])),
    max_size=12))
def test_query_file_content_gives_terms_or_one_error(pieces):
    """Any content: terms that are whole words without comments, at the line
    an editor shows, or a QueryError; never another failure."""
    from vantrel_index._query import QueryError, terms_from_bytes
    data = b"".join(pieces)
    try:
        terms = terms_from_bytes(data, "p.txt")
    except QueryError as error:
        assert str(error).startswith("p.txt")
        return
    lines = data.split(b"\n")
    for term, origin in terms:
        assert term and term.split() == [term] and "#" not in term
        number = int(origin.rsplit(" ", 1)[1])
        assert term.encode() in lines[number - 1]


def test_labels_and_explain_labels_come_from_the_readers_names(files, monkeypatch, capsys):
    """A reader that returns names (``names=True``) fills the set labels of
    the table and of the explanation."""
    from test_cli import vantrel_compare
    directory, obo, hpoa = files
    plain = vantrel_index.read_hpoa

    def named(path, *args, names=False, **options):
        sets = plain(path, *args, **options)
        return (sets, {name: f"name of {name}" for name in sets}) if names else sets
    monkeypatch.setattr(vantrel_index, "read_hpoa", named)
    explained = directory / "why.tsv"
    assert vantrel_compare.main([hpoa, "--ontology", obo, "--measure", "resnik", "--sources",
                                 "ORPHA", "--all-vs-all", "--labels", "--explain",
                                 str(explained)]) == 0
    rows = rows_of(capsys.readouterr().out.encode())
    assert [(row["subject_label"], row["object_label"]) for row in rows] == \
        [("name of ORPHA:3", "name of ORPHA:3")]
    why = rows_of(explained.read_bytes())
    assert {(row["subject_set_label"], row["object_set_label"]) for row in why} == \
        {("name of ORPHA:3", "name of ORPHA:3")}
    assert sorted(row["subject_id"] for row in why) == ["X:2", "X:6"]


@pytest.mark.parametrize("options, suffix, kind", [
    (["--query-terms", "X:4,X:6"], ".png", "ranking"),
    (["--query-terms", "X:4,X:6", "--pvalues", "50"], ".svg", "ranking"),
    (["--all-vs-all", "--labels"], ".svg", "heatmap"),
])
def test_plot_draws_the_table(files, options, suffix, kind):
    pytest.importorskip("matplotlib")
    pytest.importorskip("pandas")
    directory, obo, hpoa = files
    figure = directory / f"{kind}{suffix}"
    rows = ok(hpoa, "--ontology", obo, "--measure", "resnik", *options, "--plot", figure)
    assert rows
    data = figure.read_bytes()
    assert data.startswith(b"\x89PNG") if suffix == ".png" else b"<svg" in data
    if kind == "heatmap":
        # The heatmap's labels are the diseases' names from the HPOA file.
        assert any(name.encode() in data for _, name, _ in DISEASES if name)
    elif suffix == ".svg":
        # The ranking's title names the query's terms and the measure, each
        # row its p-value.
        assert b"X:4, X:6" in data and b"Resnik" in data and b"p=" in data
        # p-values, not the rank column beside them (no p above 1).
        assert not re.search(rb"p=[2-9](?![.e\d])", data)


@pytest.mark.parametrize("plot, message", [
    ("table.pdf", b"--plot writes a .png or .svg file"),
    ("table.png", b"--output and --plot name the same file"),
])
def test_plot_refuses_what_it_cannot_write(files, plot, message):
    directory, obo, hpoa = files
    status, out, err = compare(hpoa, "--ontology", obo, "--query-terms", "X:4", "--output",
                               directory / "table.png", "--plot", directory / plot)
    assert (status, out) == (2, b"") and message in err, err


@pytest.mark.parametrize("pvalues", [[], ["--pvalues", "20"]])
def test_excluded_terms_and_evidence_columns(files, pvalues):
    _, obo, hpoa = files
    options = [hpoa, "--ontology", obo, "--measure", "resnik", "--query-terms", "X:4,X:6",
               *pvalues]
    rows = ok(*options, "--excluded-terms", "X:3", "--evidence")
    assert list(rows[0])[-2:] == ["conflicts", "evidence"]
    # X:4 (heart valve) lies below the excluded X:3 (heart); X:2 above it.
    assert {row["object_id"]: row["conflicts"] for row in rows} == \
        {"OMIM:1": "1", "OMIM:2": "1", "ORPHA:3": "0", "DECIPHER:4": "0"}
    evidence = {row["object_id"]: row["evidence"] for row in rows}
    assert evidence["OMIM:1"] == ("heart valve (X:4)-heart valve (X:4) via heart valve (X:4); "
                                  "limb (X:6)-heart valve (X:4) via root (X:1); "
                                  "conflict: heart valve (X:4)")
    kept = ok(*options, "--excluded-terms", "X:3", "--drop-conflicting")
    assert [row["object_id"] for row in kept] == \
        [row["object_id"] for row in rows if row["conflicts"] == "0"]
    assert [row["rank"] for row in kept][:1] == ["1"]


@pytest.mark.parametrize("options, message", [
    (["--drop-conflicting"], b"--drop-conflicting applies to --excluded-terms"),
    (["--evidence", "--measure", "jaccard"], b"--evidence"),
])
def test_evidence_and_conflict_usage_errors(files, options, message):
    _, obo, hpoa = files
    status, out, err = compare(hpoa, "--ontology", obo, "--query-terms", "X:4", *options)
    assert status == 2 and message in err


def test_an_unknown_excluded_term_is_named(files):
    _, obo, hpoa = files
    status, out, err = compare(hpoa, "--ontology", obo, "--query-terms", "X:4",
                               "--excluded-terms", "X:99")
    assert status == 1 and b"X:99" in err and b"--excluded-terms" in err
