"""vantrel-compare with obsolete terms in the query or the sets: refused
with their successors named, or replaced with --obsolete replace."""
import pytest

from batch_helpers import write
from test_cli_index import compare
from test_cli_patient import HPOA_HEADER, OBO, rows_of

# X:7 replaced by X:4; X:8 only suggests X:6; "organ" names X:2 and X:9.
OBSOLETE = """
[Term]
id: X:9
name: organ part
synonym: "Organ" EXACT []
is_a: X:2
[Term]
id: X:7
name: old valve
is_obsolete: true
replaced_by: X:4

[Term]
id: X:8
name: old limb
is_obsolete: true
consider: X:6
"""


@pytest.fixture
def files(tmp_path):
    obo = write(tmp_path, "tiny.obo", OBO + OBSOLETE)
    rows = [("OMIM:1", "X:4"), ("OMIM:2", "X:6"), ("OMIM:3", "X:7")]
    for name, kept in (("tiny.hpoa", rows), ("live.hpoa", rows[:2])):
        hpoa = write(tmp_path, name, HPOA_HEADER + "".join(
            f"{disease}\tD\t\t{term}\tPMID:1\tPCS\t\t\t\t\tP\tHPO:t[2025-01-01]\n"
            for disease, term in kept))
    write(tmp_path, "patient.txt", "X:6\nX:8\n")
    return tmp_path, obo, tmp_path / "tiny.hpoa"


@pytest.mark.parametrize("query, message", [
    (["--query-terms", "X:4,X:8"],
     "term 'X:8' is obsolete (consider: X:6 (limb)) (--query-terms)"),
    (["--query-file", "{dir}/patient.txt"],
     "term 'X:8' is obsolete (consider: X:6 (limb)) ({dir}/patient.txt line 2)"),
    (["--query-terms", "X:4"],
     "term 'X:7' is obsolete (replaced by: X:4 (heart valve)) in set 'OMIM:3' of {hpoa}"),
    # consider alone names no successor: replace still refuses.
    (["--query-terms", "X:8", "--obsolete", "replace"], "'X:8' is obsolete (consider"),
])
def test_obsolete_terms_are_refused_with_their_successors(files, query, message):
    directory, obo, hpoa = files
    if "'OMIM:3'" not in message:
        hpoa = directory / "live.hpoa"
    status, out, err = compare(hpoa, "--ontology", obo, *(q.format(dir=directory) for q in query))
    assert (status, out) == (1, b"")
    assert message.format(dir=directory, hpoa=hpoa).encode() in err and err.count(b"\n") == 1


def test_replace_puts_successors_in_place_saying_so_per_term(files):
    directory, obo, hpoa = files
    status, out, err = compare(hpoa, "--ontology", obo, "--measure", "resnik",
                               "--query-terms", "X:7", "--obsolete", "replace")
    assert status == 0
    lines = err.decode().splitlines()
    assert lines == [
        f"vantrel-compare: obsolete term X:7 replaced by X:4 (set 'OMIM:3' of {hpoa})",
        "vantrel-compare: obsolete term X:7 replaced by X:4 (--query-terms)",
    ]
    scores = {row["object_id"]: float(row["score"]) for row in rows_of(out)}
    assert scores["OMIM:3"] == scores["OMIM:1"] > scores["OMIM:2"]


def test_query_names_resolve_through_find(files):
    directory, obo, hpoa = files
    by_names = rows_of(compare(directory / "live.hpoa", "--ontology", obo, "--measure", "resnik",
                               "--query-names", " Heart  valve ;limb")[1])
    by_ids = rows_of(compare(directory / "live.hpoa", "--ontology", obo, "--measure", "resnik",
                             "--query-terms", "X:4,X:6")[1])
    assert by_names == by_ids and by_names


@pytest.mark.parametrize("names, message", [
    ("heart valv", "--query-names: 'heart valv' names no term; closest: X:4 (heart valve)"),
    ("heart;organ", "--query-names: 'organ' names 2 terms (X:2, X:9); closest: X:2 (organ)"),
    (" ; ", "--query-names holds no names"),
])
def test_unknown_query_names_list_suggestions(files, names, message):
    directory, obo, hpoa = files
    status, out, err = compare(directory / "live.hpoa", "--ontology", obo, "--query-names", names)
    assert (status, out) == (1, b"")
    assert message.encode() in err and err.count(b"\n") == 1
