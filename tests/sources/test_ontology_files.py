"""OBO and OBO Graphs JSON files into an AncestorIndex."""
import gzip
import json
import pathlib
import pickle

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from vantrel_index import AncestorIndex

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
from helpers import real_data_root  # noqa: E402

HPO = real_data_root() / "hpo"

ROOT, ORGAN, HEART, VALVE, BODY, OLD_HEART, GONE = (f"T:000000{i}" for i in range(1, 8))
HEART_ALT = "T:0000013"

IS_A = {
    ROOT: {ROOT},
    ORGAN: {ORGAN, ROOT},
    HEART: {HEART, ORGAN, ROOT},
    VALVE: {VALVE, ORGAN, ROOT},
    BODY: {BODY, ROOT},
}
WITH_PART_OF = dict(IS_A, **{HEART: {HEART, ORGAN, ROOT, BODY}, VALVE: {VALVE, ORGAN, ROOT, HEART, BODY}})

READERS = [
    pytest.param(AncestorIndex.from_obo, "small.obo", id="obo"),
    pytest.param(AncestorIndex.from_obographs_json, "small.json", id="json"),
]


class Sub(AncestorIndex):
    pass


def closure(index, terms):
    return {term: set(index.ancestors(term)) for term in terms}


@pytest.mark.parametrize("read, name", READERS)
@pytest.mark.parametrize(
    "relations, expected",
    [
        (("is_a",), IS_A),
        ((), IS_A),
        (["part_of"], WITH_PART_OF),
        (("is_a", "BFO:0000050"), WITH_PART_OF),
        (("http://purl.obolibrary.org/obo/BFO_0000050",), WITH_PART_OF),
    ],
)
def test_closure_over_is_a_and_selected_relations(read, name, relations, expected):
    index = read(DATA / name, relations=relations)
    assert len(index) == len(expected)
    assert closure(index, expected) == expected


@pytest.mark.parametrize("read, name", READERS)
def test_alt_ids_resolve_and_obsolete_terms_are_unknown(read, name):
    index = read(DATA / name)
    assert HEART_ALT in index
    assert index.ancestors(HEART_ALT) == index.ancestors(HEART)
    assert index.resnik(HEART_ALT, VALVE) == index.resnik(HEART, VALVE)
    for obsolete in (OLD_HEART, GONE):
        assert obsolete not in index
        with pytest.raises(KeyError, match=obsolete):
            index.ancestors(obsolete)


@pytest.mark.parametrize("read, name", READERS)
def test_annotations_to_replaced_terms_count_for_their_replacement(read, name):
    index = read(DATA / name).with_annotation_ic({"d1": {OLD_HEART}, "d2": {BODY}})
    assert index.information_content(HEART) == 1.0
    assert index.information_content(ROOT) == 0.0
    with pytest.raises(KeyError, match=GONE):
        read(DATA / name).with_annotation_ic({"d1": {GONE}})


@pytest.mark.parametrize("read, name", READERS)
def test_gzip_path_forms_and_subclasses(tmp_path, read, name):
    packed = tmp_path / (name + ".gz")
    packed.write_bytes(gzip.compress((DATA / name).read_bytes()))

    for path in (packed, str(DATA / name)):
        assert closure(read(path), IS_A) == IS_A
    sub = getattr(Sub, read.__name__)(DATA / name)
    assert type(sub) is Sub
    assert closure(pickle.loads(pickle.dumps(sub)), IS_A) == IS_A


OBO_ERRORS = [
    ("[Term]\nid: A:1\nis_a: A:2\n[Term]\nid: A:2\nis_a: A:1\n",
     r"bad\.obo, line 6: cycle A:1 -> A:2 -> A:1"),
    ("[Term]\nid: A:1\nis_a: A:9 ! nine\n", r"bad\.obo, line 3: term A:1 is_a A:9, a term the file does not define"),
    ("[Term]\nid: A:1\nrelationship: part_of A:9\n", None),
    ("[Term]\nid: A:1\nsome junk\n", r"bad\.obo, line 3 \(term A:1\): expected 'tag: value'"),
    ("[Term]\nid: A:1\nis_obsolete: maybe\n", r"bad\.obo, line 3 \(term A:1\): is_obsolete must be"),
    ("[Term]\nid: A:1\nname: a\n[Term]\nid: A:1\nname: b\n",
     r"bad\.obo, line 6 \(term A:1\): a second 'name' \('b'\) where line 3 gives 'a'"),
    ("[Term]\nid: A:1\nis_obsolete: false\n[Term]\nid: A:1\nis_obsolete: true\n",
     r"bad\.obo, line 6 \(term A:1\): a second 'is_obsolete' \('true'\) where line 3"),
]


@pytest.mark.parametrize("content, message", OBO_ERRORS)
def test_obo_errors_name_file_line_and_terms(tmp_path, content, message):
    path = tmp_path / "bad.obo"
    path.write_text(content)
    if message is None:  # an unselected relation's target is not looked up
        assert len(AncestorIndex.from_obo(path)) == 1
        message = r"bad\.obo, line 3: term A:1 part_of A:9, a term the file does not define"
        with pytest.raises(ValueError, match=message):
            AncestorIndex.from_obo(path, relations=("part_of",))
        return
    with pytest.raises(ValueError, match=message):
        AncestorIndex.from_obo(path)


def test_json_errors_name_the_edge(tmp_path):
    path = tmp_path / "bad.json"
    path.write_text('{"graphs": [{"nodes": [{"id": "A:1", "type": "CLASS"}, {"id": "A:2", "type": "CLASS"}],'
                    ' "edges": [{"sub": "A:1", "pred": "is_a", "obj": "A:2"},'
                    ' {"sub": "A:2", "pred": "is_a", "obj": "A:1"}]}]}')
    with pytest.raises(ValueError, match=r"bad\.json, edge A:2 is_a A:1: cycle A:1 -> A:2 -> A:1"):
        AncestorIndex.from_obographs_json(path)
    path.write_text('{"graphs": [{"nodes": [{"id": 7}]}]}')
    with pytest.raises(ValueError, match=r"bad\.json, graphs\[0\]\.nodes\[0\]: 'id' is not a string"):
        AncestorIndex.from_obographs_json(path)
    path.write_text('{"graphs": [')
    with pytest.raises(ValueError, match=r"bad\.json: invalid JSON at byte 12"):
        AncestorIndex.from_obographs_json(path)


A_GRAPH = (b'{"nodes": [{"id": "A:1", "type": "CLASS"}, {"id": "A:2", "type": "CLASS"}],'
           b' "edges": [{"sub": "A:2", "pred": "is_a", "obj": "A:1"}]}')
A_CLOSURE = {"A:1": {"A:1"}, "A:2": {"A:2", "A:1"}}
ONE_TERM = {"A:1": {"A:1"}}


def a_node(field=b"", term=b"A:1"):
    return b'{"graphs": [{"nodes": [{"id": "' + term + b'", "type": "CLASS"' + field + b"}]}]}"


def syntax_error(byte, what, parsing="value"):
    return f"PATH: invalid JSON at byte {byte}: syntax error while parsing {parsing} - {what}"


END_OF_INPUT = "unexpected end of input; expected '[', '{', or a literal"

# Documents where one JSON parser may read or refuse differently from
# another, with the graph read (term -> ancestors) or the message.
JSON_EDGE_CASES = [
    pytest.param(b'{"graphs": [{"nodes": [{"id": "A:9", "type": "CLASS", "id": "A:1"}]}]}', ONE_TERM,
                 id="repeated-name-last-wins"),
    pytest.param(b'{"graphs": [' + A_GRAPH + b'], "graphs": []}', {}, id="repeated-graphs"),
    pytest.param(a_node(b', "meta": {"deprecated": true}, "meta": {}'), ONE_TERM, id="repeated-meta"),
    pytest.param(b'{"gr\\u0061phs": [' + A_GRAPH + b"]}", A_CLOSURE, id="escaped-name"),
    pytest.param(b'\xef\xbb\xbf{"graphs": [' + A_GRAPH + b"]}", A_CLOSURE, id="byte-order-mark"),
    pytest.param(b"\xef\xbb\xbf\xef\xbb\xbf{}", syntax_error(3, "invalid literal"),
                 id="two-byte-order-marks"),
    pytest.param(b'{"graphs": []} {}', syntax_error(15, "unexpected '{'; expected end of input"),
                 id="trailing-document"),
    pytest.param(b'{"graphs": []}\n \t', {}, id="trailing-whitespace"),
    # A NUL does not end the text: from it on, the text is trailing text.
    pytest.param(b'{"graphs": []}\0 ] junk', syntax_error(
        14, "unexpected NUL byte; expected end of input"), id="junk-after-nul"),
    pytest.param(b'{"graphs": []}\0', syntax_error(
        14, "unexpected NUL byte; expected end of input"), id="nul-at-the-end"),
    pytest.param(b"", syntax_error(0, END_OF_INPUT), id="empty"),
    pytest.param(b"[" * 100000, syntax_error(100000, END_OF_INPUT), id="deep-and-open"),
    pytest.param(a_node(b', "n": ' + b"[" * 1100 + b"]" * 1100), ONE_TERM, id="deep-but-closed"),
    pytest.param(a_node(term=b"A\0"), syntax_error(
        32, "invalid string: control character U+0000 (NUL) must be escaped to \\u0000"),
        id="nul-in-string"),
    pytest.param(a_node(term=b"A\\u0000"), {"A\0": {"A\0"}}, id="escaped-nul"),
    pytest.param(a_node(term=b"A\\ud800"), syntax_error(
        38, "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"),
        id="lone-surrogate"),
    pytest.param(a_node(term=b"A\xed\xa0\x80"), syntax_error(33, "invalid string: ill-formed UTF-8 byte"),
                 id="encoded-surrogate"),
    pytest.param(a_node(term=b"A\xff"), syntax_error(32, "invalid string: ill-formed UTF-8 byte"),
                 id="invalid-utf8-in-string"),
    pytest.param(b'{"graphs": []\xff}', syntax_error(13, "invalid literal", parsing="object"),
                 id="invalid-utf8-outside-strings"),
    pytest.param(a_node(b', "n": 1e400'), "PATH: invalid JSON: number overflow parsing '1e400'",
                 id="number-beyond-double"),
    # The reason quotes at most 200 bytes of the input.
    pytest.param(a_node(b', "n": 1' + b"0" * 400),
                 "PATH: invalid JSON: " + ("number overflow parsing '1" + "0" * 400 + "'")[:200]
                 + "... (427 bytes)", id="integer-beyond-double"),
    pytest.param(a_node(b', "n": 123456789012345678901234567890'), ONE_TERM, id="integer-beyond-64-bits"),
]


@pytest.mark.parametrize("content, expected", JSON_EDGE_CASES)
def test_json_documents_parsers_could_read_differently(tmp_path, content, expected):
    path = tmp_path / "edge.json"
    path.write_bytes(content)
    if isinstance(expected, str):
        with pytest.raises(ValueError) as error:
            AncestorIndex.from_obographs_json(path)
        assert str(error.value) == expected.replace("PATH", str(path))
        return
    index = AncestorIndex.from_obographs_json(path)
    assert len(index) == len(expected)
    assert closure(index, expected) == expected


@pytest.mark.parametrize("read, name", READERS)
@pytest.mark.parametrize(
    "relations, error, message",
    [
        (("part-of",), ValueError, r"unknown relation 'part-of' for .*small\.(obo|json) \(known: "),
        ("part_of", TypeError, r"relations must be a collection of str, such as \('part_of',\)"),
        ((1,), TypeError, "relations must hold str, not int"),
        (None, TypeError, "relations must be a collection of str, not NoneType"),
    ],
)
def test_bad_relation_selections(read, name, relations, error, message):
    with pytest.raises(error, match=message):
        read(DATA / name, relations=relations)


@pytest.mark.parametrize("read", [AncestorIndex.from_obo, AncestorIndex.from_obographs_json])
def test_bad_paths(read, tmp_path):
    with pytest.raises(TypeError):
        read(b"small.obo")
    with pytest.raises(FileNotFoundError):
        read(tmp_path / "missing")


hpo_data = pytest.mark.skipif(not (HPO / "hp.obo").exists(), reason="HPO release files absent")


@pytest.mark.slow
@hpo_data
def test_hp_obo_and_json_match_the_reference_closure():
    """The closure file was derived independently from the same release."""
    expected = {}
    for line in (HPO / "hp_closure.csv").read_text().splitlines():
        term, ancestor = line.split(",")
        expected.setdefault(term, set()).add(ancestor)
    for index in (AncestorIndex.from_obo(HPO / "hp.obo"), AncestorIndex.from_obographs_json(HPO / "hp.json")):
        assert len(index) == len(expected) == 19034
        assert closure(index, expected) == expected


@pytest.mark.slow
@hpo_data
def test_hp_obo_matches_a_reference_parser():
    """fastobo's syntax tree of the same file: live terms, is_a edges and alt_ids."""
    fastobo = pytest.importorskip("fastobo")
    parents, alt_ids, obsolete = {}, {}, set()
    for frame in fastobo.load(str(HPO / "hp.obo")):
        if not isinstance(frame, fastobo.term.TermFrame):
            continue
        term = str(frame.id)
        parents[term] = set()
        for clause in frame:
            if isinstance(clause, fastobo.term.IsAClause):
                parents[term].add(str(clause.term))
            elif isinstance(clause, fastobo.term.AltIdClause):
                alt_ids[str(clause.alt_id)] = term
            elif isinstance(clause, fastobo.term.IsObsoleteClause) and clause.obsolete:
                obsolete.add(term)
    index = AncestorIndex.from_obo(HPO / "hp.obo")
    live = set(parents) - obsolete
    assert len(index) == len(live)
    for term in live:
        strict = index.ancestors(term) - {term}
        assert parents[term] <= strict
        assert set().union(*(index.ancestors(p) for p in parents[term])) == strict
    for alt, term in alt_ids.items():
        if alt in parents:
            # An alt_id with a frame of its own (an obsolete term merged into
            # `term`) keeps its own record, and is no term of the index.
            assert alt in obsolete and alt not in index and index.term(alt).is_obsolete
        elif term not in obsolete:
            assert index.ancestors(alt) == index.ancestors(term)


def _peer_check():
    """The agreement check against the peer, when its data and its own
    environment are already there (never installed from a test)."""
    import sys

    benchmarks = pathlib.Path(__file__).resolve().parents[2] / "benchmarks"
    sys.path.insert(0, str(benchmarks))
    try:
        from data_builders import cache
    except ImportError:
        pytest.skip("benchmarks/data_builders absent")
    finally:
        sys.path.remove(str(benchmarks))
    if not (cache.venv_root() / "hpo3" / "bin" / "python").exists():
        pytest.skip("the peer's environment is absent")
    sys.path.insert(0, str(benchmarks))
    try:
        import check_peer_agreement
    finally:
        sys.path.remove(str(benchmarks))
    return check_peer_agreement


@pytest.mark.slow
@hpo_data
def test_lin_and_resnik_agree_with_the_peer():
    """Resnik = peer / ln 2 and Lin equal, to the peer's float32 rounding;
    pairs where a term has no OMIM disease are NaN here (no IC), 0-based there."""
    figures = _peer_check().compare()
    assert figures["pairs"] == 1000
    assert figures["resnik_max_abs"] < 1e-6
    assert figures["lin_max_abs"] < 1e-6
    assert figures["lin_other"] == []


def write_obo(path, terms, edges):
    stanzas = []
    for term in terms:
        lines = ["[Term]", f"id: {term}"]
        lines += [f"is_a: {o} ! parent" if r == "is_a" else f"relationship: {r} {o}"
                  for s, r, o in edges if s == term]
        stanzas.append("\n".join(lines))
    path.write_text("format-version: 1.2\n\n" + "\n\n".join(stanzas) + "\n")


def write_json(path, terms, edges):
    iri = "http://purl.obolibrary.org/obo/{}".format
    nodes = [{"id": iri(t.replace(":", "_")), "type": "CLASS"} for t in terms]
    preds = {"is_a": "is_a", "part_of": iri("BFO_0000050")}
    path.write_text(json.dumps({"graphs": [{"nodes": nodes, "edges": [
        {"sub": iri(s.replace(":", "_")), "pred": preds[r], "obj": iri(o.replace(":", "_"))}
        for s, r, o in edges]}]}))


def reference_closure(terms, edges, relations):
    parents = {t: [o for s, r, o in edges if s == t and r in relations] for t in terms}
    result = {}
    for term in terms:  # parents come before children
        result[term] = {term}.union(*(result[p] for p in parents[term]))
    return result



@st.composite
def dags(draw):
    count = draw(st.integers(1, 25))
    terms = [f"R:{i:03d}" for i in range(count)]
    edges = []
    for child in range(1, count):
        for parent in draw(st.sets(st.integers(0, child - 1), max_size=3)):
            edges.append((terms[child], draw(st.sampled_from(["is_a", "part_of"])), terms[parent]))
    return terms, edges


@settings(max_examples=60, deadline=None)
@given(dags(), st.sampled_from([("is_a",), ("part_of",)]))
def test_random_dags_close_as_a_reference_does(tmp_path_factory, dag, relations):
    terms, edges = dag
    directory = tmp_path_factory.mktemp("dag")
    write_obo(directory / "r.obo", terms, edges)
    write_json(directory / "r.json", terms, edges)
    expected = reference_closure(terms, edges, {"is_a", *relations})
    for index in (AncestorIndex.from_obo(directory / "r.obo", relations),
                  AncestorIndex.from_obographs_json(directory / "r.json", relations)):
        assert closure(index, terms) == expected


def test_messages_quoting_undecodable_lines_stay_readable(tmp_path):
    path = tmp_path / "bad.obo"
    path.write_bytes(b"[Term]\nid: A:1\njunk \xff here\n")
    with pytest.raises(ValueError, match="line 3 \\(term A:1\\): expected 'tag: value', found 'junk \ufffd here'"):
        AncestorIndex.from_obo(path)
