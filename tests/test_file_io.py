"""The association and closure file format, as run() reads it."""

import pytest

import vantrel
from batch_helpers import run_files, write
from helpers import PanicException

# A closure in which every term is its own only ancestor shows the
# association file's sets unchanged in the records.
def _quoted(text):
    return '"' + text.replace('"', '""') + '"'


REFLEXIVE = "".join(f"{_quoted(t)},{_quoted(t)}\n"
                    for t in ("x", "y", "z", "term", " x", "x ", "", 'x"y', "a,b", "é"))


def object_sets(tmp_path, associations, closure=REFLEXIVE):
    return {set_id: record.get_object_termset()
            for set_id, record in run_files(tmp_path, associations, closure).items()}


@pytest.mark.parametrize("content", [
    "set1,x\nb,y\nset1,z\nset1,x\n",
    "set1,x\r\nb,y\r\nset1,z\r\nset1,x\r\n",
    "set1,x\rb,y\rset1,z\rset1,x",
    "\n\r\nset1,x\n\nb,y\r\r\nset1,z\n\r\n\rset1,x\n\n",
    b"\xef\xbb\xbfset1,x\nb,y\nset1,z\nset1,x\n",
    "set1,x,1\nb,y,2\nset1,z,3\nset1,x,4\n",
], ids=["lf", "crlf", "cr-no-final-terminator", "blank-lines", "byte-order-mark", "three-columns"])
def test_layouts_that_give_the_same_sets(tmp_path, content):
    assert object_sets(tmp_path, content) == {"set1": {"x", "z"}, "b": {"y"}}


@pytest.mark.parametrize("line, key, value", [
    ("set1, x", "set1", " x"),
    ("set1,x ", "set1", "x "),
    ("set1,", "set1", ""),
    (",x", "", "x"),
    ('set1,"a,b"', "set1", "a,b"),
    ('set1,"x""y"', "set1", 'x"y'),
    ('set1,x"y', "set1", 'x"y'),
    ('"set1",é', "set1", "é"),
])
def test_fields_are_taken_as_they_stand(tmp_path, line, key, value):
    assert object_sets(tmp_path, f"set1,x\n{line}\n")[key] >= {value}


def test_quoted_field_may_hold_line_breaks(tmp_path):
    closure = 'set1,set1\n"two\r\nlines",set1\n'
    records = run_files(tmp_path, 'set1,"two\r\nlines"\n', closure)
    assert records["set1"].get_object_termset() == {"set1"}


def test_first_record_is_data(tmp_path):
    assert object_sets(tmp_path, "set_id,term\nset1,x\n") == {"set_id": {"term"}, "set1": {"x"}}


def panic_message(tmp_path, associations, closure=REFLEXIVE):
    with pytest.raises(PanicException) as raised:
        run_files(tmp_path, associations, closure)
    return str(raised.value)


@pytest.mark.parametrize("associations, closure", [
    ("set1\tx\n", REFLEXIVE),
    ("set1\n", REFLEXIVE),
    ("set1,x\n", "x\tx\n"),
])
def test_single_field_records_lack_a_value(tmp_path, associations, closure):
    assert panic_message(tmp_path, associations, closure) == "a required value was absent"


@pytest.mark.parametrize("associations, closure, which, diagnostic", [
    ("set1,x\nset1,y,1\n", REFLEXIVE, "associations.csv",
     "unequal field count: record 2 (line 2, byte 7) has 3 fields, expected 2 as in the first record"),
    ("set1,x\n\nset1\n", REFLEXIVE, "associations.csv",
     "unequal field count: record 2 (line 3, byte 8) has 1 field, expected 2 as in the first record"),
    ("set1,x\n", "x,x\ny,y,y\n", "closure.csv",
     "unequal field count: record 2 (line 2, byte 4) has 3 fields, expected 2 as in the first record"),
    (b"set1,x\nset1,\xff\n", REFLEXIVE, "associations.csv",
     "invalid UTF-8 in field 2 of record 2 (line 2, byte 7)"),
    ("set1,x\n", b"x,x\n\xc3\xa9,\xed\xa0\x80\n", "closure.csv",
     "invalid UTF-8 in field 2 of record 2 (line 2, byte 4)"),
])
def test_reader_errors_name_kind_and_position(tmp_path, associations, closure, which, diagnostic):
    path = tmp_path / which
    assert panic_message(tmp_path, associations, closure) == \
        f"an error result was met while reading {path}: {diagnostic}"


def test_directory_opens_but_cannot_be_read(tmp_path):
    closure = write(tmp_path, "closure.csv", REFLEXIVE)
    with pytest.raises(PanicException) as raised:
        vantrel.run(str(tmp_path), closure)
    assert str(raised.value) == (f"an error result was met while reading {tmp_path}: "
                                 "read error at byte 0: Is a directory")


def test_missing_file(tmp_path):
    missing = str(tmp_path / "missing.csv")
    with pytest.raises(PanicException) as raised:
        vantrel.run(missing, write(tmp_path, "closure.csv", REFLEXIVE))
    assert str(raised.value) == f"Failed to open file: {missing} No such file or directory"


def test_path_with_nul_is_refused_not_cut_short(tmp_path):
    associations = write(tmp_path, "associations.csv", "set1,x\n")
    closure = write(tmp_path, "closure.csv", REFLEXIVE)
    with pytest.raises(PanicException) as raised:
        vantrel.run(associations + "\0ignored", closure)
    assert str(raised.value) == \
        f"Failed to open file: {associations}\0ignored path contains a NUL byte"


def test_empty_and_blank_files_read_as_no_sets(tmp_path):
    # An empty association map is no reader error; run then misses "set1".
    for content in ("", "\r\n\n", b"\xef\xbb\xbf"):
        assert panic_message(tmp_path, content) == "a required value was absent"
