"""The fast paths that read the interpreter's own structures: which ones a
build uses, that the public-API path gives the same answers, and that no code
outside the fence reads those structures."""

import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

import vantrel

REPO = pathlib.Path(__file__).resolve().parents[2]

# The fast paths compiled in for each CPython 3 minor version.
EXPECTED = {
    9: ("set_tables", "set_build", "dict_presized"),
    10: ("set_tables", "set_build", "dict_presized"),
    11: ("set_tables", "set_build", "dict_entries", "dict_presized"),
    12: ("set_tables", "set_build", "dict_entries", "dict_presized"),
    13: ("set_tables", "set_build", "dict_entries", "dict_presized"),
}


def test_the_fast_paths_of_this_interpreter():
    # The fallback build of CI sets VANTREL_EXPECT_NO_FAST_PATHS.
    free_threaded = bool(getattr(sys, "_is_gil_enabled", lambda: True)() is False)
    switched_off = os.environ.get("VANTREL_FAST_PATHS") == "0"
    if os.environ.get("VANTREL_EXPECT_NO_FAST_PATHS") or free_threaded or switched_off:
        assert vantrel._fast_paths == ()
    else:
        assert vantrel._fast_paths == EXPECTED.get(sys.version_info.minor, ())


# Every function on inputs that exercise the readers: sets with deleted
# slots, dicts with deleted entries, strs of every kind.
PROBE = textwrap.dedent(
    """
    import json, sys, vantrel
    terms = [f"T{n}" for n in range(60)] + ["é1", "€2", "😀3"]
    a = set(terms[:40]); b = set(terms[20:])
    a.discard("T3"); b.discard("T50")
    table = vantrel.relationships_to_closure_table(
        [(t, p, o) for i, t in enumerate(terms) for p in ("is_a", "part_of")
         for o in terms[i % 7: i % 7 + 5]])
    table.pop("T2"); table["T5"].pop("part_of")
    scores = {x: {y: float(len(x) + len(y)) for y in terms} for x in terms}
    scores["T1"].pop("T1")
    out = {
        "fast_paths": list(vantrel._fast_paths),
        "jaccard": vantrel.jaccard_similarity(a, b),
        "intersection": sorted(vantrel.get_intersection(a, b)),
        "semantic": vantrel.semantic_jaccard_similarity(table, "T1", "T9"),
        "semantic_is_a": vantrel.semantic_jaccard_similarity(table, "T1", "T9", {"is_a"}),
        "max_ic": vantrel.max_information_content(table, "T1", "T9"),
        "phenomizer": vantrel.phenomizer_score(scores, set(terms[2:9]), set(terms[5:30])),
        "mrca": vantrel.mrca_and_score({t: float(i % 11) for i, t in enumerate(terms)}),
        "closure": {s: {p: sorted(o) for p, o in e.items()} for s, e in table.items()},
    }
    print(json.dumps(out, sort_keys=True))
    """
)


def probe(**env):
    result = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True,
                            env=dict(os.environ, **env), check=True)
    return result.stdout


def test_the_public_api_path_gives_the_same_answers():
    fast = probe()
    public = probe(VANTREL_FAST_PATHS="0")
    assert '"fast_paths": []' in public
    assert fast.replace(f'"fast_paths": {list(vantrel._fast_paths)}'.replace("'", '"'),
                        '"fast_paths": []') == public


FENCED = re.compile(r"\bsetentry\b|PySetObject|\bma_keys\b|\bma_values\b|_PySet_NextEntry"
                    r"|PyASCIIObject|PyCompactUnicodeObject|Py_BUILD_CORE|internal/pycore"
                    r"|_PyDict_|\bsmalltable\b")


@pytest.mark.skipif(not (REPO / "src" / "binding").is_dir(), reason="needs the source tree")
def test_interpreter_internals_are_read_only_inside_the_fence():
    offenders = []
    for path in sorted((REPO / "src").rglob("*.[ch]pp")):
        if "internals" in path.relative_to(REPO / "src").parts:
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if FENCED.search(line):
                offenders.append(f"{path.relative_to(REPO)}:{number}: {line.strip()}")
    assert offenders == []
