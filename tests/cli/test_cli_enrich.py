"""vantrel-enrich end to end: its table against index.enrichment, the options
that shape it, exit statuses and one-line errors; and vantrel-compare's GAF
options."""
import csv
import io
import os
import pathlib
import subprocess
import sys

import pytest
import vantrel_index

REPO = pathlib.Path(__file__).resolve().parents[2]

ONTOLOGY = """format-version: 1.2

[Term]
id: GO:1
name: process
namespace: biological_process

[Term]
id: GO:2
name: growth
namespace: biological_process
is_a: GO:1

[Term]
id: GO:3
name: signalling
namespace: biological_process
is_a: GO:1

[Term]
id: GO:9
name: binding
namespace: molecular_function
"""
# (gene id, symbol, term, evidence, aspect)
LINES = [("1", "A1", "GO:2", "IDA", "P"), ("2", "B2", "GO:2", "IEA", "P"),
         ("3", "C3", "GO:3", "IDA", "P"), ("4", "D4", "GO:3", "ND", "P"),
         ("1", "A1", "GO:9", "IDA", "F"), ("5", "E5", "GO:404", "IDA", "P")]


def gaf_text():
    rows = ["!gaf-version: 2.2"]
    for gene, symbol, term, evidence, aspect in LINES:
        rows.append("\t".join(["NCBIGene", gene, symbol, "", term, "PMID:1", evidence, "",
                               aspect, f"{symbol} name", "", "protein", "taxon:9606",
                               "20220101", "NCBI", "", ""]))
    return "\n".join(rows) + "\n"


@pytest.fixture
def files(tmp_path):
    paths = {"obo": tmp_path / "go.obo", "gaf": tmp_path / "genes.gaf",
             "study": tmp_path / "study.txt"}
    paths["obo"].write_text(ONTOLOGY)
    paths["gaf"].write_text(gaf_text())
    paths["study"].write_text("# two genes\n1\n\n3\n")
    return paths


def run(module, *argv):
    built = pathlib.Path(vantrel_index.__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(built), *sys.path, str(REPO / "python")]))
    done = subprocess.run([sys.executable, "-m", module, *map(str, argv)], capture_output=True,
                          env=env, check=False, timeout=120)
    assert b"Traceback" not in done.stderr, done.stderr.decode()
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def enrich(files, *options):
    return run("vantrel_index._enrich_command", files["study"], "--ontology", files["obo"],
               "--annotations", files["gaf"], *options)


def rows(out):
    return list(csv.DictReader(io.StringIO(out), delimiter="\t"))


def test_the_table_is_the_index_s_enrichment(files):
    status, out, err = enrich(files, "--exclude-evidence", "ND", "--alternative", "two-sided")
    assert status == 0
    assert "1 terms the ontology does not know" in err  # GO:404
    index = vantrel_index.AncestorIndex.from_obo(files["obo"])
    genes = vantrel_index.read_gaf(files["gaf"], exclude_evidence={"ND"}, key="id")
    want = index.enrichment({g: [t for t in ts if t in index] for g, ts in genes.items()},
                            ["1", "3"], alternative="two-sided")
    got = rows(out)
    assert [r["term"] for r in got] == [r.term for r in want]
    for row, record in zip(got, want):
        assert (int(row["study_count"]), int(row["population_count"]),
                int(row["population_size"])) == (record.study_count, record.population_count,
                                                 record.population_size)
        assert float(row["p_value"]) == record.p_value
        assert row["study_items"] == ",".join(record.study_items)


def test_aspect_labels_and_reduce_shape_the_table(files):
    status, out, _ = enrich(files, "--aspect", "P", "--labels", "--reduce", "0.0")
    assert status == 0
    table = rows(out)
    # Threshold 0: every term joins the first representative.
    assert len(table) == 1 and table[0]["group_size"] == "3"
    assert {table[0]["term"], *table[0]["group_members"].split(",")} == {"GO:1", "GO:2", "GO:3"}
    assert table[0]["name"] in {"process", "growth", "signalling"}
    status, out, _ = enrich(files, "--aspect", "P", "--max-q", "0")
    assert (status, rows(out)) == (0, [])


def test_symbols_a_population_and_files_out(files, tmp_path):
    # Parquet and the plot need the optional extras.
    for extra in ("pyarrow", "matplotlib"):
        pytest.importorskip(extra)
    files["study"].write_text("A1\nC3\n")
    population = tmp_path / "population.txt"
    population.write_text("A1\nB2\nC3\nZZ9\n")
    output, plot = tmp_path / "out.parquet", tmp_path / "dots.png"
    status, out, err = enrich(files, "--key", "symbol", "--population", population,
                              "--output", output, "--plot", plot)
    assert (status, out) == (0, "")
    pandas = pytest.importorskip("pandas")
    table = pandas.read_parquet(output)
    assert set(table.population_size) == {4}
    assert plot.stat().st_size > 0
    assert not [name for name in os.listdir(tmp_path) if name.endswith(".part")]


@pytest.mark.parametrize("options, status, words", [
    (["--population", "{study}"], 0, ""),
    (["--population", "{missing}"], 1, "missing.txt"),
    (["--correction", "sidak"], 2, "invalid choice"),
    (["--max-q", "-1"], 2, "--max-q"),
    (["--measure", "lin"], 2, "--measure applies to --reduce"),
    (["--reduce", "0.5", "--measure", "cosine"], 2, "cosine"),
    (["--reduce", "0.5", "--measure", "jiang_conrath_distance"], 2, "distance"),
])
def test_exits_and_one_line_errors(files, options, status, words):
    argv = [option.format(study=files["study"], missing=files["study"].parent / "missing.txt")
            for option in options]
    got, _, err = enrich(files, *argv)
    assert got == status
    assert words in err
    if status == 1:
        errors = [line for line in err.splitlines() if "error:" in line]
        assert len(errors) == 1 and errors[0].startswith("vantrel-enrich: error:")


def test_a_study_item_outside_the_population_is_named(files):
    files["study"].write_text("1\n77\n")
    status, _, err = enrich(files)
    assert status == 1 and "'77'" in err
    status, out, err = enrich(files, "--unknown", "skip")
    assert status == 0 and "left out 1 study items" in err


def test_missing_required_options_are_usage_errors(files):
    status, _, err = run("vantrel_index._enrich_command", files["study"])
    assert status == 2 and "--ontology" in err


def test_compare_keeps_one_aspect_of_a_gaf(files):
    def subjects(*options):
        status, out, err = run("vantrel_compare", files["gaf"], "--ontology", files["obo"],
                               "--all-vs-all", *options)
        assert status == 0, err
        return {row[0] for row in csv.reader(io.StringIO(out), delimiter="\t")} - {"subject_id"}
    assert subjects("--aspect", "F") == {"A1"}  # A1 alone has an F line
    # B2's IEA line alone is left (and GO:404's IDA line no longer fails the run).
    assert subjects("--aspect", "P", "--exclude-evidence", "IDA,ND") == {"B2"}
    csv_sets = files["gaf"].parent / "sets.csv"
    csv_sets.write_text("s,GO:2\n")
    status, _, err = run("vantrel_compare", csv_sets, "--ontology", files["obo"],
                         "--aspect", "P")
    assert status == 2 and "--aspect" in err
