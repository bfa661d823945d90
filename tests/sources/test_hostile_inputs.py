"""Every reader of vantrel_index reads its bytes through one native input
layer: gzip recognised by content and inflated as it is read, a byte order
mark skipped, LF, CRLF and CR-only line ends alike, a size limit, Ctrl-C
answered. One table of hostile inputs per reader, each row read in every
form the layer must treat alike (plain, gzip, multi-member gzip, byte order
mark, CRLF, CR-only), and the failures of the one error family."""

import errno
import gzip
import os
import pathlib
import re

import numpy as np
import pytest

import vantrel_index
from vantrel_index import (AncestorIndex, load, read_associations, read_gaf,
                           read_genes_to_phenotype, read_hpoa)

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"


def gzip_members(data, parts=3):
    """`data` as several gzip members back to back (and an empty one)."""
    cut = [len(data) * k // parts for k in range(parts + 1)]
    return gzip.compress(b"") + b"".join(gzip.compress(data[a:b]) for a, b in zip(cut, cut[1:]))


def line_ends(data, end):
    return data.replace(b"\r\n", b"\n").replace(b"\n", end)


# Every form of a file that must read exactly as the plain file reads. Line
# ends are only changed where the file has no line break inside data.
FORMS = {
    "plain": lambda data: data,
    "gzip": gzip.compress,
    "gzip-members": gzip_members,
    "byte-order-mark": lambda data: b"\xef\xbb\xbf" + data,
    "byte-order-mark-gzip": lambda data: gzip.compress(b"\xef\xbb\xbf" + data),
    "crlf": lambda data: line_ends(data, b"\r\n"),
    "cr-only": lambda data: line_ends(data, b"\r"),
    "cr-only-gzip": lambda data: gzip.compress(line_ends(data, b"\r")),
}
JSON_FORMS = ("plain", "gzip", "gzip-members", "byte-order-mark", "byte-order-mark-gzip")


def written(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def outcome(read, path):
    """What reading gives: the result, or (exception type, message)."""
    try:
        return read(path)
    except (ValueError, KeyError, OSError, MemoryError) as error:
        return type(error), str(error).replace(str(path), "PATH")


def index_closure(index):
    return {term: set(index.ancestors(term)) for term in sorted(_terms(index))}


def _terms(index):
    return [term for term in ("A", "B", "C", "D", "T:1", "T:2", "T:3") if term in index]


def expect(result, expected):
    if isinstance(expected, tuple):
        kind, pattern = expected
        assert isinstance(result, tuple) and result[0] is kind, result
        assert re.search(pattern, result[1]), result[1]
        return
    assert result == expected


def check_table(tmp_path, name, read, content, expected, forms):
    results = {}
    for form in forms:
        path = written(tmp_path, f"{form}-{name}", FORMS[form](content))
        result = outcome(read, path)
        if isinstance(result, tuple):
            result = (result[0], result[1].replace(f"{form}-", ""))
        results[form] = result
    for form, result in results.items():
        expect(result, expected)
        # Every form reads the same, messages (line numbers) included; JSON
        # byte offsets count a byte order mark, as the file holds it.
        assert same_outcome(result, results["plain"]), form


def same_outcome(a, b):
    if isinstance(a, tuple) and isinstance(b, tuple):
        return a[0] is b[0] and re.sub(r"byte \d+", "byte N", a[1]) == re.sub(r"byte \d+", "byte N", b[1])
    return a == b


OBO_CASES = [
    (b"[Term]\nid: A\n\n[Term]\nid: B\nis_a: A\n", {"A": {"A"}, "B": {"A", "B"}}),
    (b"format-version: 1.4\n[Term]\nid: A\n[Term]\nid: B\nis_a: A ! comment\n",
     {"A": {"A"}, "B": {"A", "B"}}),
    (b"", {}),
    (b"\n\n\n", {}),
    (b"[Term]\nid: A\nis_a: B\n", (ValueError, r"^PATH, line 3: term A is_a B, a term the file")),
    # A NUL byte stays in the message; the reason after it is kept.
    (b"[Term]\nid: A\nis_a: B\0C\n",
     (ValueError, "^PATH, line 3: term A is_a B\0C, a term the file does not define$")),
    (b"[Term]\nid: A\nis_a: B\n[Term]\nid: B\nis_a: A\n", (ValueError, r"cycle (A -> B -> A|B -> A -> B)$")),
    (b"[Term]\nid: A\n" + b"x" * 100_000 + b"\n",
     (ValueError, r"^PATH, line 3 \(term A\): expected 'tag: value', found 'x{200}\.\.\. \(100000 bytes\)'$")),
    (b"[Term]\nid: " + b"A" * 5000 + b"\nis_a: B\n",
     (ValueError, r"^PATH, line 3: term A{200}\.\.\. \(5000 bytes\) is_a B, a term")),
    (b"[Term\nid: A\n", (ValueError, r"^PATH, line 1: malformed stanza header '\[Term'$")),
    (b"[Term]\nid: A\xff\n", (ValueError, r"^PATH, line 2: 'id' value is not valid UTF-8$")),
]


@pytest.mark.parametrize("content, expected", OBO_CASES)
def test_obo_table(tmp_path, content, expected):
    check_table(tmp_path, "t.obo", lambda path: index_closure(AncestorIndex.from_obo(path)),
                content, expected, FORMS)


def json_graph(nodes, edges=b"[]"):
    return b'{"graphs": [{"nodes": ' + nodes + b', "edges": ' + edges + b"}]}"


A_B_NODES = b'[{"id": "A", "type": "CLASS"}, {"id": "B", "type": "CLASS"}]'
JSON_CASES = [
    (json_graph(A_B_NODES, b'[{"sub": "B", "pred": "is_a", "obj": "A"}]'),
     {"A": {"A"}, "B": {"A", "B"}}),
    (json_graph(A_B_NODES) + b"\n\r\n\t ", {"A": {"A"}, "B": {"B"}}),
    # A raw NUL is never the end of the document: what follows is trailing text.
    (json_graph(A_B_NODES) + b"\0 ] junk",
     (ValueError, r"^PATH: invalid JSON at byte \d+: .*unexpected NUL byte; expected end of input$")),
    (json_graph(A_B_NODES) + b"\0", (ValueError, r"unexpected NUL byte")),
    (json_graph(A_B_NODES) + b" ] junk", (ValueError, r"^PATH: invalid JSON at byte \d+: .*expected end of input")),
    (json_graph(A_B_NODES, b'[{"sub": "B", "pred": "is_a", "obj": "C"}]'),
     (ValueError, r"^PATH, edge B is_a C: term B is_a C, a term the file does not define$")),
    (b"", (ValueError, r"^PATH: invalid JSON at byte \d+: .*unexpected end of input")),
]


@pytest.mark.parametrize("content, expected", JSON_CASES)
def test_obographs_json_table(tmp_path, content, expected):
    check_table(tmp_path, "t.json",
                lambda path: index_closure(AncestorIndex.from_obographs_json(path)),
                content, expected, JSON_FORMS)


CLOSURE_CASES = [
    (b"A,A\nB,B\nB,A\n", {"A": {"A"}, "B": {"A", "B"}}),
    (b"A,A\n\n\nB,B\nB,A", {"A": {"A"}, "B": {"A", "B"}}),
    (b"B,A\nC,B\nC,A\n", {"A": set(), "B": {"A"}, "C": {"A", "B"}}),
    (b"", {}),
    # The shape of an association file: no term its own ancestor, no first
    # column value in the second column.
    (b"set1,T:1\nset1,T:2\nset2,T:3\n",
     (ValueError, r"^PATH: this looks like an association file \(set_id,term\), not a closure file")),
    (b"A\nB\n", (ValueError, r"^record 1 \(line 1\) of PATH has one field; a closure file needs")),
    (b"A,A\nB\n", (ValueError, r"^cannot read the closure file PATH: unequal field count: record 2")),
    (b"A,A\nB,\xff\n", (ValueError, r"^cannot read the closure file PATH: invalid UTF-8 in field 2")),
]


@pytest.mark.parametrize("content, expected", CLOSURE_CASES)
def test_closure_file_table(tmp_path, content, expected):
    check_table(tmp_path, "closure.csv",
                lambda path: index_closure(AncestorIndex.from_closure_file(path)),
                content, expected, FORMS)


GAF_ROW = b"UniProtKB\tP1\tG1\tenables\tGO:1\tref\tIDA\t\tF\tname\t\tprotein\ttaxon:1\t2020\tDB"
HPOA_HEADER = (b"database_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\t"
               b"frequency\tsex\tmodifier\taspect\tbiocuration")
HPOA_ROW = b"OMIM:1\tname\t\tHP:1\tref\tIEA\t\t\t\t\tP\tcurator"

GAF_CASES = [
    (b"!gaf-version: 2.2\n" + GAF_ROW + b"\n", {"G1": {"GO:1"}}),
    (GAF_ROW, {"G1": {"GO:1"}}),
    (b"!only comments\n!\n", {}),
    (b"!gaf-version: 2.2\nG1\tGO:1\n", (ValueError, r"^PATH, line 2: expected at least 15 tab-separated")),
    (b"!x\n" + GAF_ROW.replace(b"G1", b"G\xff") + b"\n", (ValueError, r"^PATH, line 2: not valid UTF-8$")),
]

HPOA_CASES = [
    # The header is recognised after a byte order mark as anywhere else.
    (HPOA_HEADER + b"\n" + HPOA_ROW + b"\n", {"OMIM:1": {"HP:1"}}),
    (b"#comment\n" + HPOA_HEADER + b"\n" + HPOA_ROW + b"\n", {"OMIM:1": {"HP:1"}}),
    (HPOA_HEADER + b"\n" + HPOA_ROW[:20] + b"\n", (ValueError, r"^PATH, line 2: expected 12 tab-separated")),
]

GENES_HEADER = b"ncbi_gene_id\tgene_symbol\thpo_id\thpo_name\tfrequency\tdisease_id"
GENES_CASES = [
    (GENES_HEADER + b"\n10\tNAT2\tHP:1\tx\t-\tOMIM:1\n", {"NCBIGene:10": {"HP:1"}}),
    (GENES_HEADER + b"\n10\tNAT\xff\tHP:1\n", (ValueError, r"^PATH, line 2: not valid UTF-8$")),
    (b"10\tNAT2\tHP:1\n", (ValueError, r"^PATH, line 1: expected the header line")),
]

ASSOCIATION_CASES = [
    (b"s1,a\ns1,b\ns2,a\n", {"s1": {"a", "b"}, "s2": {"a"}}),
    (b"s1,a\ns2\n", (ValueError, r"^PATH: unequal field count")),
    (b"s1\n", (ValueError, r"^PATH, line 1: a record with one field where set_id,term needs two$")),
]


@pytest.mark.parametrize("read, name, content, expected", [
    *[(read_gaf, "a.gaf", content, expected) for content, expected in GAF_CASES],
    *[(read_hpoa, "a.hpoa", content, expected) for content, expected in HPOA_CASES],
    *[(read_associations, "a.csv", content, expected) for content, expected in ASSOCIATION_CASES],
    *[(read_genes_to_phenotype, "genes.txt", content, expected)
      for content, expected in GENES_CASES],
])
def test_annotation_tables(tmp_path, read, name, content, expected):
    check_table(tmp_path, name, read, content, expected, FORMS)


READERS = [
    ("t.obo", AncestorIndex.from_obo),
    ("t.json", AncestorIndex.from_obographs_json),
    ("closure.csv", AncestorIndex.from_closure_file),
    ("a.gaf", read_gaf),
    ("a.hpoa", read_hpoa),
    ("a.csv", read_associations),
    ("genes.txt", read_genes_to_phenotype),
    ("t.obo", load),
]


@pytest.mark.parametrize("name, read", READERS)
def test_paths_that_cannot_be_opened(tmp_path, name, read):
    missing = tmp_path / name
    with pytest.raises(FileNotFoundError) as error:
        read(missing)
    assert (error.value.errno, error.value.filename) == (errno.ENOENT, str(missing))
    directory = tmp_path / ("dir-" + name)
    directory.mkdir()
    with pytest.raises(IsADirectoryError) as error:
        read(directory)
    assert error.value.errno == errno.EISDIR
    # A NUL byte in a path is refused, never cut short to another file.
    (tmp_path / "cut").write_bytes(b"A,A\n")
    with pytest.raises(ValueError, match="path contains a NUL byte"):
        read(str(tmp_path / "cut") + "\0" + name)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file_is_a_permission_error(tmp_path):
    path = written(tmp_path, "a.csv", b"s1,a\n")
    path.chmod(0)
    with pytest.raises(PermissionError):
        read_associations(path)


@pytest.mark.parametrize("name, read", READERS)
def test_damaged_gzip_names_the_file(tmp_path, name, read):
    # Blank lines: content every reader takes, so the damage is what fails.
    whole = gzip.compress(b"\n" * 100_000)
    for damaged, why in [(whole[:40], "ends early"), (whole + b"junk", "incorrect header check"),
                         (whole[:30] + bytes(200) + whole[230:], "")]:
        path = written(tmp_path, name, damaged)
        with pytest.raises(ValueError, match=rf"{re.escape(str(path))}: not a readable gzip file.*{why}"):
            read(path)


def _outcome(read, path):
    """What reading `path` gives: the result (an index by its fingerprint),
    or the error with the file's name taken out."""
    try:
        result = read(path)
    except Exception as error:  # noqa: BLE001 - the outcome is compared, whatever it is
        return type(error), str(error).replace(str(path), "<path>")
    return getattr(result, "fingerprint", result)


@pytest.mark.parametrize("name, read", READERS)
def test_zero_padding_after_the_last_gzip_member_is_skipped(tmp_path, name, read):
    # tar and some downloaders pad a .gz with zeros; gzip -d reads it.
    whole = gzip.compress(b"\n" * 1000)
    plain = _outcome(read, written(tmp_path, name, whole))
    # Short padding, a tar block, and padding across the reader's 128 KiB buffer.
    for padding in (1, 10_240, (1 << 17) + 5):
        assert _outcome(read, written(tmp_path, name, whole + bytes(padding))) == plain, padding
    for tail in (bytes(10) + b"x", bytes(10) + whole):
        with pytest.raises(ValueError, match="not a readable gzip file.*not zero"):
            read(written(tmp_path, name, whole + tail))


def test_input_limit_counts_decompressed_bytes(tmp_path):
    """A small file that inflates far beyond the limit stops at the limit,
    with an error naming the file, long before the content is read."""
    bomb = written(tmp_path, "bomb.gaf", gzip.compress(b"!" * (64 << 20), 9))
    assert bomb.stat().st_size < 100_000
    previous = vantrel_index.set_limits(input_bytes=1 << 20)
    try:
        assert vantrel_index.get_limits()["input_bytes"] == 1 << 20
        with pytest.raises(MemoryError, match=rf"^{re.escape(str(bomb))}: the content is larger "
                                              r"than the input limit of 1048576 bytes once decompressed"):
            read_gaf(bomb)
        with pytest.raises(MemoryError, match="input limit"):
            read_gaf(written(tmp_path, "plain.gaf", b"!" * (2 << 20)))
    finally:
        vantrel_index.set_limits(**previous)
    assert read_gaf(bomb) == {}
    assert vantrel_index.get_limits() == previous


@pytest.mark.parametrize("value, error", [(0, ValueError), (-1, ValueError), (1 << 64, ValueError),
                                          (1.5, TypeError), (True, TypeError), ("1", TypeError),
                                          (np.True_, TypeError), (np.int64(0), ValueError)])
def test_limits_are_positive_ints(value, error):
    with pytest.raises(error):
        vantrel_index.set_limits(input_bytes=value)
    with pytest.raises(error):
        vantrel_index.set_limits(closure_entries=value)


def test_limits_take_numpy_integers():
    previous = vantrel_index.set_limits(input_bytes=np.int64(1 << 30))
    try:
        assert vantrel_index.get_limits()["input_bytes"] == 1 << 30
    finally:
        vantrel_index.set_limits(**previous)


def test_many_gzip_members_read_in_linear_time(tmp_path):
    """120,000 empty members (a few MB) took seconds when each one copied the rest."""
    path = written(tmp_path, "members.csv", gzip.compress(b"") * 120_000 + gzip.compress(b"s,a\n"))
    import time
    started = time.monotonic()
    assert read_associations(path) == {"s": {"a"}}
    assert time.monotonic() - started < 2.0


def test_closure_limit_stops_a_long_chain_fast(tmp_path):
    """A 60,000-term chain (1.4 MB of OBO) has a closure of 1.8 billion
    entries: it stops at the closure limit instead of growing past 6 GB."""
    lines = ["[Term]\nid: C:0\n"] + [f"[Term]\nid: C:{i}\nis_a: C:{i - 1}\n" for i in range(1, 60_000)]
    chain = written(tmp_path, "chain.obo", "".join(lines).encode())
    import time
    started = time.monotonic()
    with pytest.raises(MemoryError, match=r"chain\.obo: the closure has more than 100000000 entries"):
        AncestorIndex.from_obo(chain)
    assert time.monotonic() - started < 10.0
    previous = vantrel_index.set_limits(closure_entries=1000)
    try:
        with pytest.raises(MemoryError, match="more than 1000 entries"):
            AncestorIndex.from_obo(written(tmp_path, "short.obo", "".join(lines[:100]).encode()))
        assert len(AncestorIndex.from_obo(DATA / "small.obo")) == 5
    finally:
        vantrel_index.set_limits(**previous)


def test_from_closure_file_reads_gzip_as_load_does(tmp_path):
    packed = written(tmp_path, "closure.csv.gz", gzip.compress(b"A,A\nB,B\nB,A\n"))
    renamed = written(tmp_path, "closure.txt", gzip.compress(b"A,A\nB,B\nB,A\n"))
    assert AncestorIndex.from_closure_file(packed)._to_bytes() == load(packed)._to_bytes() == \
        AncestorIndex.from_closure_file(renamed)._to_bytes()


def test_unknown_annotation_terms_name_term_item_and_file(tmp_path):
    sets = written(tmp_path, "sets.csv", b"d1,T:0000003\nd2,X:404\n")
    with pytest.raises(KeyError) as error:
        load(DATA / "small.obo", sets)
    assert error.value.args[0] == f"unknown term 'X:404' in the annotations of 'd2' in {sets}"


def test_load_equals_the_python_route(tmp_path):
    """load() resolves and counts natively exactly as with_annotation_ic
    does from the readers' dict: same index, same report."""
    sets = written(tmp_path, "sets.csv", b"d1,T:0000003\nd1,T:0000013\nd1,T:0000013\nd2,X:404\n"
                                        b"d3,X:404\nd3,T:0000004\n")
    for annotations, read in [(sets, read_associations), (DATA / "small.hpoa", read_hpoa),
                              (DATA / "small.gaf", read_gaf)]:
        loaded = load(DATA / "small.obo", annotations, unknown="skip")
        by_hand = AncestorIndex.from_obo(DATA / "small.obo").with_annotation_ic(
            read(annotations), unknown="skip")
        assert loaded._to_bytes() == by_hand._to_bytes()
        assert loaded.load_report == by_hand.load_report


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc")
def test_gzip_is_read_as_a_stream(tmp_path):
    """A 2 MB gzip file that inflates to 1 GiB is read in a fraction of that
    memory: the input layer never holds the whole content, compressed or not."""
    import subprocess
    import sys
    import zlib
    packer = zlib.compressobj(6, zlib.DEFLATED, 31)
    path = tmp_path / "comments.gaf.gz"
    with open(path, "wb") as handle:
        line = b"!" + b" " * 1022 + b"\n"
        block = line * 1024
        for _ in range(1024):
            handle.write(packer.compress(block))
        handle.write(packer.flush())
    # The peak resident size of the child's own memory (ru_maxrss would
    # carry the parent's over the exec).
    code = ("import sys, vantrel_index\n"
            "assert vantrel_index.read_gaf(sys.argv[1]) == {}\n"
            "print([int(line.split()[1]) for line in open('/proc/self/status')\n"
            "       if line.startswith('VmHWM:')][0])")
    done = subprocess.run([sys.executable, "-c", code, str(path)], capture_output=True, text=True,
                          timeout=300, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                          check=True)
    assert int(done.stdout) < 300 * 1024, done.stdout  # KiB
