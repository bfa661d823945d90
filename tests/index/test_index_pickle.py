"""Pickling an AncestorIndex: a compact binary form that loads as it was."""

import copy
import pickle
import random
import struct

import pytest

from index_helpers import DIAMOND, index_of, same_float
from vantrel_index import AncestorIndex, _index


def annotated_index():
    index = index_of(DIAMOND + [("Z", "is_a", "P"), ("É", "part_of", "X")], {"is_a", "part_of"})
    return index.with_annotation_ic({"g": ["X", "unknown"], "h": ["Z"]}, unknown="skip")


def test_a_loaded_index_answers_as_the_original():
    index = annotated_index()
    for protocol in (2, pickle.HIGHEST_PROTOCOL):
        loaded = pickle.loads(pickle.dumps(index, protocol))
        assert type(loaded) is AncestorIndex
        assert loaded._to_bytes() == index._to_bytes()
        assert loaded.predicates == index.predicates == frozenset({"is_a", "part_of"})
        assert loaded.load_report == index.load_report
        terms = ["X", "Y", "Z", "P", "R", "É"]
        for a in terms:
            assert loaded.ancestors(a) == index.ancestors(a)
            assert same_float(loaded.information_content(a), index.information_content(a))
            for b in terms:
                assert loaded.mica(a, b) == index.mica(a, b)
                assert same_float(loaded.lin(a, b), index.lin(a, b))
    assert copy.copy(index) is index and copy.deepcopy([index])[0] is index


def test_the_form_is_compact():
    triples = [(f"GO:{i:07d}", "is_a", f"GO:{j:07d}") for i in range(2000) for j in range(i % 50)]
    data = pickle.dumps(index_of(triples))
    # About 4 bytes per ancestor entry, plus names and a few tables per term.
    assert len(data) < 4 * len(triples) + 60 * 2000


def test_damaged_data_is_refused_never_misread():
    data = annotated_index()._to_bytes()
    for end in range(len(data)):
        with pytest.raises(ValueError, match="not an index of this version, or it is damaged|"
                                             "malformed|different sizes|out of range"):
            _index._restore(AncestorIndex, data[:end])
    with pytest.raises(ValueError):
        _index._restore(AncestorIndex, data + b"\0")
    with pytest.raises(TypeError, match="index data must be bytes"):
        _index._restore(AncestorIndex, bytearray(data))
    # Flipped bytes either load (names or ICs changed) or are refused.
    generator = random.Random(7)
    for _ in range(2000):
        damaged = bytearray(data)
        damaged[generator.randrange(len(data))] ^= 1 << generator.randrange(8)
        try:
            index = _index._restore(AncestorIndex, bytes(damaged))
        except ValueError:
            continue
        for term in ("X", "Y"):
            if term in index:
                index.set_similarity([term], [term], "simgic")
                index.mica(term, term)


def information_content_at(data):
    """Where the stored IC values start and how many there are: after the
    magic, the version and the name table (bytes, then ends)."""
    offset = 8
    for width in (1, 8):
        (count,) = struct.unpack_from("<Q", data, offset)
        offset += 8 + count * width
    (count,) = struct.unpack_from("<Q", data, offset)
    return offset + 8, count


@pytest.mark.parametrize(
    "position, value",
    [(0, -5.0), (0, float("nan")), (0, float("inf")), (1, 1e9), (-1, 1.0), (-1, -0.5)],
    ids=["negative", "nan-among-candidates", "infinite", "out-of-order", "ic-where-order-says-none",
         "negative-last"],
)
def test_tampered_information_content_is_refused(position, value):
    index = AncestorIndex.from_triples(DIAMOND + [("Z", "is_a", "X")])
    data = index._to_bytes()
    start, count = information_content_at(data)
    values = struct.unpack_from(f"<{count}d", data, start)
    assert list(values[:3]) == [index.information_content(t) for t in ("X", "P", "R")]
    damaged = bytearray(data)
    struct.pack_into("<d", damaged, start + 8 * (position % count), value)
    with pytest.raises(ValueError, match="information content"):
        _index._restore(AncestorIndex, bytes(damaged))


def test_data_of_the_older_forms_still_loads():
    index = annotated_index()
    data = index._to_bytes()
    # Version 3 ends with the IC's source: kind (annotations), method, the
    # per-namespace and known flags, then the directly annotated ids.
    source = 4 + 8 + 4 * len(index._annotated_terms())
    assert data[4:8] == struct.pack("<I", 3) and data[-source:-source + 4] == bytes([1, 0, 0, 1])
    # Before it: the (here empty) edge tables (three empty arrays, an empty
    # string table), the relation weights (an empty array), the metadata
    # flag. Version 2 has no weights; version 1 neither edges nor metadata.
    body = data[8:-source]
    assert body.endswith(bytes(6 * 8 + 1))
    for version, older in ((2, body[:-(8 + 1)] + bytes(1)), (1, body[:-(6 * 8 + 1)])):
        loaded = _index._restore(AncestorIndex, data[:4] + struct.pack("<I", version) + older)
        # The source is read from the report; the annotating terms were not kept.
        assert loaded._to_bytes() == data[:8] + body + bytes([1, 0, 0, 0]) + bytes(8)
        assert loaded.ic_source == index.ic_source and loaded._annotated_terms() is None
        assert not loaded.has_metadata and loaded.parents("X") == index.parents("X")
