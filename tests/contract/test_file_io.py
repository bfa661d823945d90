"""How run() reports the files it reads. The format itself (terminators,
quoting, field counts, UTF-8, the messages of reader errors) is tested with
the reader, in native_tests/file_io_test.cpp; here, that run() reads both
files with it and reports each file's errors by its own path."""

import pytest

import vantrel
from batch_helpers import run_files, write
from helpers import PanicException

# A closure in which every term is its own only ancestor shows the
# association file's sets unchanged in the records.
REFLEXIVE = "".join(f"{t},{t}\n" for t in ("x", "y", "z", "é", '"a,b"'))


def test_both_files_are_read_with_the_format(tmp_path):
    # Quoting, a byte order mark and CR LF terminators in each file.
    records = run_files(tmp_path, b'\xef\xbb\xbfset1,x\r\nb,"a,b"\r\nset1,z\r\n',
                        b"\xef\xbb\xbf" + REFLEXIVE.replace("\n", "\r\n").encode())
    assert {k: r.get_object_termset() for k, r in records.items()} == \
        {"set1": {"x", "z"}, "b": {"a,b"}}


def panic_message(tmp_path, associations, closure=REFLEXIVE):
    with pytest.raises(PanicException) as raised:
        run_files(tmp_path, associations, closure)
    return str(raised.value)


@pytest.mark.parametrize("associations, closure, which, diagnostic", [
    ("set1,x\nset1,y,1\n", REFLEXIVE, "associations.csv",
     "unequal field count: record 2 (line 2, byte 7) has 3 fields, expected 2 as in the first record"),
    ("set1,x\n", b"x,x\n\xc3\xa9,\xed\xa0\x80\n", "closure.csv",
     "invalid UTF-8 in field 2 of record 2 (line 2, byte 4)"),
])
def test_reader_errors_name_their_file(tmp_path, associations, closure, which, diagnostic):
    path = tmp_path / which
    assert panic_message(tmp_path, associations, closure) == \
        f"an error result was met while reading {path}: {diagnostic}"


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
