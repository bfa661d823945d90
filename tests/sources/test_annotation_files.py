"""GAF, HPOA and set_id,term association files read into {item: set of terms}."""
import gzip
import pathlib
import re

import pytest

import vantrel_index
from vantrel_index import read_associations, read_gaf, read_hpoa

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"


def gzipped(tmp_path, source):
    target = tmp_path / (source.name + ".gz")
    target.write_bytes(gzip.compress(source.read_bytes()))
    return target


@pytest.mark.parametrize(
    "options, expected",
    [
        ({}, {"HEART1": {"T:0000003", "T:0000005"}, "VALVE2": {"T:0000004", "T:0000013"}}),
        ({"include_not": True},
         {"HEART1": {"T:0000003", "T:0000004", "T:0000005"}, "VALVE2": {"T:0000004", "T:0000013"}}),
        ({"exclude_evidence": {"IEA"}}, {"HEART1": {"T:0000003"}, "VALVE2": {"T:0000004"}}),
        ({"aspect": "C"}, {"VALVE2": {"T:0000004", "T:0000013"}}),
        ({"aspect": "P", "exclude_evidence": ["IEA", "TAS"]}, {}),
        ({"key": "id"}, {"P1": {"T:0000003", "T:0000005"}, "P2": {"T:0000004", "T:0000013"}}),
    ],
)
def test_gaf_filters(options, expected):
    assert read_gaf(DATA / "small.gaf", **options) == expected


@pytest.mark.parametrize(
    "options, expected",
    [
        ({}, {"OMIM:100001": {"T:0000003", "T:0000006"}, "ORPHA:2": {"T:0000004"},
              "DECIPHER:3": {"T:0000005"}}),
        ({"exclude_not": False},
         {"OMIM:100001": {"T:0000003", "T:0000004", "T:0000006"}, "ORPHA:2": {"T:0000004"},
          "DECIPHER:3": {"T:0000005"}}),
        ({"sources": {"OMIM"}}, {"OMIM:100001": {"T:0000003", "T:0000006"}}),
        ({"sources": ("ORPHA", "DECIPHER")}, {"ORPHA:2": {"T:0000004"}, "DECIPHER:3": {"T:0000005"}}),
        ({"sources": ["omim", "Omim"]}, {"OMIM:100001": {"T:0000003", "T:0000006"}}),
    ],
)
def test_hpoa_filters(options, expected):
    assert read_hpoa(DATA / "small.hpoa", **options) == expected


def test_keys_come_in_file_order():
    assert list(read_hpoa(DATA / "small.hpoa")) == ["OMIM:100001", "ORPHA:2", "DECIPHER:3"]


@pytest.mark.parametrize(
    "reader, name",
    [(read_gaf, "small.gaf"), (read_hpoa, "small.hpoa")],
)
def test_gzip_and_path_forms_read_the_same(tmp_path, reader, name):
    plain = reader(DATA / name)
    assert reader(gzipped(tmp_path, DATA / name)) == plain
    assert reader(str(DATA / name)) == plain


def test_crlf_files_read_the_same(tmp_path):
    crlf = tmp_path / "crlf.hpoa"
    crlf.write_bytes((DATA / "small.hpoa").read_bytes().replace(b"\n", b"\r\n"))
    assert read_hpoa(crlf) == read_hpoa(DATA / "small.hpoa")


GAF_ROW = "DB\tP9\tSYM\t\tT:1\tREF\tIDA\t\tP\tname\t\tprotein\ttaxon:1\t20250101\tDB"


@pytest.mark.parametrize(
    "reader, content, message",
    [
        (read_gaf, f"!gaf-version: 2.2\n{GAF_ROW}\nDB\tP9\tSYM\tT:1\n",
         r"bad\.gaf, line 3: expected at least 15 tab-separated fields, found 4"),
        (read_gaf, GAF_ROW.replace("T:1", "") + "\n", r"bad\.gaf, line 1: empty GO ID"),
        (read_gaf, GAF_ROW.replace("SYM", "") + "\n", r"bad\.gaf, line 1: empty DB Object Symbol"),
        (read_hpoa, "#c\ndatabase_id\tqualifier\thpo_id\nOMIM:1\t\tHP:1\nOMIM:1\tHP:2\n",
         r"bad\.hpoa, line 4: expected 3 tab-separated fields, found 2"),
        (read_hpoa, "database_id\tqualifier\nOMIM:1\t\n", r"bad\.hpoa, line 1: header lacks hpo_id"),
        (read_hpoa, "database_id\tqualifier\thpo_id\n\t\tHP:1\n", r"bad\.hpoa, line 2: empty database_id"),
        (read_hpoa, "OMIM:1\tx\t\tHP:1\n", r"bad\.hpoa, line 1: expected 12 tab-separated fields, found 4"),
        (read_hpoa, "database_id\tqualifier\thpo_id\nOMIM:1\t\tHP:1\nOMIM_600171\t\tHP:1\n",
         r"bad\.hpoa, line 3: database_id 'OMIM_600171' has no source prefix"),
    ],
)
def test_bad_lines_name_file_and_line(tmp_path, reader, content, message):
    path = tmp_path / ("bad" + (".gaf" if reader is read_gaf else ".hpoa"))
    path.write_text(content)
    with pytest.raises(ValueError, match=message):
        reader(path)


@pytest.mark.parametrize("sources, message", [
    ({"OMIN"}, "no rows from the source 'OMIN'; the file has rows from DECIPHER, OMIM, ORPHA"),
    ((), "sources names no source; the file has rows from DECIPHER, OMIM, ORPHA"),
])
def test_a_source_choice_that_matches_no_row_lists_the_files_sources(sources, message):
    with pytest.raises(ValueError, match=re.escape(f"small.hpoa: {message}")):
        read_hpoa(DATA / "small.hpoa", sources=sources)


def test_undecodable_and_broken_gzip_files_are_value_errors(tmp_path):
    path = tmp_path / "latin.hpoa"
    path.write_bytes(b"#ok\nOMIM:1\t\xe9t\xe9\n")
    with pytest.raises(ValueError, match=r"latin\.hpoa, line 2: not valid UTF-8"):
        read_hpoa(path)
    broken = tmp_path / "broken.gaf.gz"
    broken.write_bytes(gzip.compress(b"!gaf-version: 2.2\n" * 100)[:30])
    with pytest.raises(ValueError, match=r"broken\.gaf\.gz: not a readable gzip file"):
        read_gaf(broken)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: read_gaf(DATA / "small.gaf", aspect="X"), ValueError),
        (lambda: read_gaf(DATA / "small.gaf", key="name"), ValueError),
        (lambda: read_gaf(DATA / "small.gaf", exclude_evidence="IEA"), TypeError),
        (lambda: read_gaf(DATA / "small.gaf", exclude_evidence=[1]), TypeError),
        (lambda: read_hpoa(DATA / "small.hpoa", sources="OMIM"), TypeError),
        (lambda: read_hpoa(b"small.hpoa"), TypeError),
        (lambda: read_associations(3), TypeError),
        (lambda: read_hpoa(DATA / "missing.hpoa"), FileNotFoundError),
    ],
)
def test_bad_arguments(call, error):
    with pytest.raises(error):
        call()


def test_a_choice_that_is_not_str_is_named_even_when_unhashable():
    with pytest.raises(TypeError, match="exclude_evidence must hold str, not list"):
        read_gaf(DATA / "small.gaf", exclude_evidence=[["IEA"]])


def test_associations_read_what_run_reads(tmp_path):
    path = tmp_path / "sets.csv"
    path.write_bytes(b"\xef\xbb\xbfs1,T:1\r\n\ns2,\"T:2\"\ns1,T:3,extra\n")
    with pytest.raises(ValueError, match="unequal field count: record 3 \\(line 4"):
        read_associations(path)
    path.write_bytes(b"\xef\xbb\xbfs1,T:1\r\n\ns2,\"T:2\"\ns1,T:3\ns1,T:1\n")
    assert read_associations(path) == {"s1": {"T:1", "T:3"}, "s2": {"T:2"}}
    assert read_associations(gzipped(tmp_path, path)) == read_associations(path)


@pytest.mark.parametrize(
    "content, message",
    [
        (b"s1\ns2\n", r"sets\.csv, line 1: a record with one field"),
        (b"s1,T:1\ns2,\xff\n", r"sets\.csv: invalid UTF-8 in field 2 of record 2 \(line 2"),
    ],
)
def test_associations_bad_records(tmp_path, content, message):
    path = tmp_path / "sets.csv"
    path.write_bytes(content)
    with pytest.raises(ValueError, match=message):
        read_associations(path)


def test_associations_agree_with_the_batch_run(tmp_path):
    """The sets read here are the sets vantrel.run compares."""
    import vantrel

    sets = tmp_path / "sets.csv"
    sets.write_bytes(b"set1,T:1\r\nset1,T:2\n\nb,\"T:2\"\nc,T:1\n")
    closure = tmp_path / "closure.csv"
    closure.write_text("T:1,T:1\nT:2,T:2\n")
    read = read_associations(sets)
    records = vantrel.run(str(sets), str(closure))
    assert {record.get_set_id(): set(record.get_object_termset()) for record in records} == read


@pytest.mark.parametrize("reader, name, options, expected", [
    (read_hpoa, "small.hpoa", {}, {"OMIM:100001": "Disease one", "ORPHA:2": "Disease two",
                                   "DECIPHER:3": "Disease three"}),
    (read_hpoa, "small.hpoa", {"sources": {"ORPHA"}}, {"ORPHA:2": "Disease two"}),
    (read_gaf, "small.gaf", {}, {"HEART1": "heart protein", "VALVE2": "valve protein"}),
    (read_gaf, "small.gaf", {"key": "id"}, {"P1": "heart protein", "P2": "valve protein"}),
])
def test_names_come_with_the_groups(reader, name, options, expected):
    groups, names = reader(DATA / name, names=True, **options)
    assert groups == reader(DATA / name, **options)
    assert names == expected and list(names) == list(groups)


def test_names_missing_or_given_late(tmp_path):
    # A header without disease_name; then a disease named only on its second row.
    path = tmp_path / "named.hpoa"
    path.write_text("database_id\tqualifier\thpo_id\nOMIM:1\t\tT:1\n")
    assert read_hpoa(path, names=True) == ({"OMIM:1": {"T:1"}}, {"OMIM:1": None})
    row = "OMIM:2\t{}\t\tT:{}\tPMID:1\tPCS\t\t\t\t\tP\tHPO:t\n"
    path.write_text(row.format("", 1) + row.format("Late", 2) + row.format("Other", 3))
    assert read_hpoa(path, names=True)[1] == {"OMIM:2": "Late"}
