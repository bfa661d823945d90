"""The whole Gene Ontology and human gene annotations as OBO and GAF files.

Built from two Debian packages into the data folder's go/ (see cache.py), each file written only when missing:

- go.obo (OBO 1.4 syntax, `format-version: 1.2` as GO writes it): every
  term of GO.sqlite (r-bioc-go.db 3.16.0: go-basic 2022-07-01, all three
  namespaces) with its name, namespace, definition, synonyms and alt_ids,
  is_a and `relationship:` lines (part_of, regulates, positively_regulates,
  negatively_regulates) from the three parent tables, and the obsolete terms
  of `go_obsolete` with `is_obsolete: true`. The database keeps no synonym
  scope, so every synonym is RELATED (the OBO default), and no definition
  references, so every `def:` ends in `[]`; the is_a of the three roots to
  the database's pseudo-term "all" is left out.
- human.gaf (GAF 2.2): one line per row of org.Hs.eg.sqlite's go_bp, go_mf
  and go_cc (r-bioc-org.hs.eg.db 3.16.0: NCBI gene2go of 2022-09-12), so a
  gene annotated to one term with two evidence codes has two lines (157,247
  BP lines hold 140,934 distinct gene-term pairs). Column 1 is NCBIGene,
  column 2 the Entrez id, column 3 the symbol (unique among annotated
  genes), column 10 the name from gene_info, column 11 the other symbols
  from `alias`. The database keeps no qualifier, reference or assigner, so
  the qualifier is each aspect's default relation (involved_in, enables,
  located_in), the reference is the gene's own NCBIGene record, the
  assigner NCBI and the date that of the gene2go release.

Both files are read by `AncestorIndex.from_obo` / `read_gaf` and by go3.
The seeded selections the GO benchmarks share (term lists, genes) are here
too. Run as a script to build the files and print their paths.
"""

from __future__ import annotations

import datetime
import random
import sqlite3
import sys
from pathlib import Path
from typing import Dict, Iterable, List, Tuple

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cache import SEED, data_root, debian_file, go_sqlite as _go_sqlite, log  # noqa: E402

ORG_DEB = "r-bioc-org.hs.eg.db"
ORG_SQLITE = "usr/lib/R/site-library/org.Hs.eg.db/extdata/org.Hs.eg.sqlite"

OBO_NAME = "go.obo"
GAF_NAME = "human.gaf"

NAMESPACES = {"BP": "biological_process", "MF": "molecular_function", "CC": "cellular_component"}
ASPECTS = {"BP": "P", "MF": "F", "CC": "C"}
QUALIFIERS = {"BP": "involved_in", "MF": "enables", "CC": "located_in"}
# The parent tables' relation names, as OBO relation ids; None is is_a.
RELATIONS = {"isa": None, "part of": "part_of", "regulates": "regulates",
             "positively regulates": "positively_regulates",
             "negatively regulates": "negatively_regulates"}
TYPEDEFS = (
    ("part_of", "part of", "BFO:0000050", ("is_transitive: true",)),
    ("regulates", "regulates", "RO:0002211", ("transitive_over: part_of",)),
    ("negatively_regulates", "negatively regulates", "RO:0002212", ("is_a: regulates",)),
    ("positively_regulates", "positively regulates", "RO:0002213", ("is_a: regulates",)),
)
TAXON = "taxon:9606"


# ---------------------------------------------------------------- escaping

# OBO 1.4 backslash escapes. In an unquoted value a `!` would start a
# comment and a `{` trailing qualifiers; in a quoted string only the quote
# and the backslash are special. Line breaks and tabs are escaped in both.
_CONTROL = {"\\": "\\\\", "\n": "\\n", "\t": "\\t"}
_UNQUOTED = dict(_CONTROL, **{"!": "\\!", "{": "\\{"})
_QUOTED = dict(_CONTROL, **{'"': '\\"'})


def obo_value(text: str) -> str:
    """`text` as an unquoted OBO tag value (a name)."""
    return "".join(_UNQUOTED.get(c, c) for c in text.strip())


def obo_quoted(text: str) -> str:
    """`text` as an OBO quoted string, quotes included (definitions, synonyms)."""
    return '"' + "".join(_QUOTED.get(c, c) for c in text.strip()) + '"'


# ---------------------------------------------------------------- sources


def _org_sqlite(target: Path) -> Path:
    return debian_file(ORG_DEB, ORG_SQLITE, target / "org.Hs.eg.sqlite")


def go_target() -> Path:
    return data_root() / "go"


def go_obo() -> Path:
    """go.obo, written from GO.sqlite if missing."""
    target = go_target()
    path = target / OBO_NAME
    if not path.exists():
        sqlite_path = _go_sqlite(target)
        log(f"writing {path} from {sqlite_path}")
        _write_atomically(path, lambda out: write_obo(sqlite_path, out))
    return path


def human_gaf() -> Path:
    """human.gaf, written from org.Hs.eg.sqlite if missing."""
    target = go_target()
    path = target / GAF_NAME
    if not path.exists():
        sqlite_path = _org_sqlite(target)
        log(f"writing {path} from {sqlite_path}")
        _write_atomically(path, lambda out: write_gaf(sqlite_path, out))
    return path


def go_files() -> Tuple[Path, Path]:
    """(go.obo, human.gaf), each built if missing."""
    return go_obo(), human_gaf()


def _write_atomically(path: Path, write) -> None:
    """Writes through a temporary name, so an interrupted run leaves no file
    that a later run would take for a finished one."""
    path.parent.mkdir(parents=True, exist_ok=True)
    partial = path.with_suffix(path.suffix + ".partial")
    with open(partial, "w", encoding="utf-8", newline="\n") as out:
        write(out)
    partial.replace(path)


# ---------------------------------------------------------------- OBO


def _grouped(rows: Iterable[Tuple]) -> Dict[object, List[Tuple]]:
    groups: Dict[object, List[Tuple]] = {}
    for key, *rest in rows:
        groups.setdefault(key, []).append(tuple(rest))
    return groups


def write_obo(sqlite_path: Path, out) -> None:
    """Every live and obsolete term of GO.sqlite as OBO stanzas, by id."""
    db = sqlite3.connect(str(sqlite_path))
    source = dict(db.execute("SELECT name, value FROM metadata"))
    live = {row[0]: row[1:] for row in db.execute(
        "SELECT _id, go_id, term, ontology, definition FROM go_term WHERE ontology IN ('BP', 'MF', 'CC')")}
    go_id = {key: row[0] for key, row in live.items()}
    names = {row[0]: row[1] for row in live.values()}
    synonyms = _grouped(db.execute("SELECT _id, synonym, like_go_id FROM go_synonym ORDER BY rowid"))
    parents: Dict[int, List[Tuple[str, str]]] = {}
    for table in ("go_bp_parents", "go_mf_parents", "go_cc_parents"):
        for child, parent, relation in db.execute(f"SELECT _id, _parent_id, relationship_type FROM {table}"):
            if parent in go_id:  # not the roots' is_a to "all"
                parents.setdefault(child, []).append((RELATIONS[relation], go_id[parent]))
    obsolete = list(db.execute("SELECT go_id, term, ontology, definition FROM go_obsolete"))
    db.close()

    out.write("format-version: 1.2\n")
    out.write(f"data-version: releases/{source['GOSOURCEDATE']}\n")
    out.write("default-namespace: gene_ontology\n")
    out.write(f"remark: written from GO.sqlite (Debian r-bioc-go.db) of {source['GOSOURCEURL']}\n")
    out.write("ontology: go\n")

    stanzas = [(row[0], key) for key, row in live.items()] + [(row[0], row) for row in obsolete]
    for term_id, entry in sorted(stanzas, key=lambda item: item[0]):
        out.write("\n[Term]\n")
        if isinstance(entry, tuple):
            _, name, ontology, definition = entry
            _write_head(out, term_id, name, ontology, definition, ())
            out.write("is_obsolete: true\n")
            continue
        _, name, ontology, definition = live[entry]
        own = synonyms.get(entry, [])
        alt_ids = sorted({text for text, like_id in own if like_id})
        _write_head(out, term_id, name, ontology, definition, alt_ids)
        seen = set()
        for text, like_id in own:
            if not like_id and text not in seen:
                seen.add(text)
                out.write(f"synonym: {obo_quoted(text)} RELATED []\n")
        edges = sorted(set(parents.get(entry, ())), key=lambda e: (e[0] is not None, e[0] or "", e[1]))
        for relation, parent in edges:
            comment = f" ! {obo_value(names[parent])}"
            if relation is None:
                out.write(f"is_a: {parent}{comment}\n")
            else:
                out.write(f"relationship: {relation} {parent}{comment}\n")

    for relation, name, xref, extra in TYPEDEFS:
        out.write(f"\n[Typedef]\nid: {relation}\nname: {name}\nnamespace: external\nxref: {xref}\n")
        out.writelines(f"{line}\n" for line in extra)


def _write_head(out, term_id: str, name: str, ontology: str, definition, alt_ids) -> None:
    out.write(f"id: {term_id}\nname: {obo_value(name)}\nnamespace: {NAMESPACES[ontology]}\n")
    out.writelines(f"alt_id: {alt}\n" for alt in alt_ids)
    if definition:
        out.write(f"def: {obo_quoted(definition)} []\n")


# ---------------------------------------------------------------- GAF


def write_gaf(sqlite_path: Path, out) -> None:
    """One GAF 2.2 line per go_bp/go_mf/go_cc row of org.Hs.eg.sqlite."""
    db = sqlite3.connect(str(sqlite_path))
    source = dict(db.execute("SELECT name, value FROM metadata"))
    genes = {key: (gene_id, symbol, name) for key, gene_id, symbol, name in db.execute(
        "SELECT g._id, g.gene_id, i.symbol, i.gene_name FROM genes g JOIN gene_info i USING (_id)")}
    aliases: Dict[int, List[str]] = {}
    for key, alias in db.execute("SELECT _id, alias_symbol FROM alias ORDER BY rowid"):
        if alias != genes[key][1] and alias not in aliases.setdefault(key, []):
            aliases[key].append(alias)
    # gene2go's date, e.g. 2022-Sep12, as GAF's YYYYMMDD.
    date = datetime.datetime.strptime(source["GOEGSOURCEDATE"], "%Y-%b%d").strftime("%Y%m%d")

    out.write("!gaf-version: 2.2\n")
    out.write(f"!generated-from: org.Hs.eg.sqlite (Debian {ORG_DEB}), "
              f"{source['GOEGSOURCENAME']} {source['GOEGSOURCEDATE']}\n")
    out.write(f"!go-version: {source['GOSOURCEDATE']}\n")
    for ontology in ("BP", "MF", "CC"):
        rows = db.execute(f"SELECT _id, go_id, evidence FROM go_{ontology.lower()} ORDER BY _id, go_id, evidence")
        for key, term, evidence in rows:
            gene_id, symbol, name = genes[key]
            out.write("\t".join((
                "NCBIGene", gene_id, symbol, QUALIFIERS[ontology], term, f"NCBIGene:{gene_id}",
                evidence, "", ASPECTS[ontology], name, "|".join(aliases.get(key, ())), "gene",
                TAXON, date, "NCBI", "", "")) + "\n")
    db.close()


# ---------------------------------------------------------------- shared selections


def bp_terms() -> List[str]:
    """Every live GO biological-process term, sorted."""
    db = sqlite3.connect(str(_go_sqlite(go_target())))
    try:
        return sorted(t for (t,) in db.execute("SELECT go_id FROM go_term WHERE ontology = 'BP'"))
    finally:
        db.close()


def bp_genes() -> Dict[str, List[str]]:
    """{symbol: sorted distinct BP terms} of every gene with a BP line in
    human.gaf, ND lines left out (go3 drops them as it reads), in symbol
    order: the gene sets both tools compare."""
    genes: Dict[str, set] = {}
    with open(human_gaf(), encoding="utf-8") as gaf:
        for line in gaf:
            if line.startswith("!"):
                continue
            fields = line.split("\t")
            if fields[8] == "P" and fields[6] != "ND":
                genes.setdefault(fields[2], set()).add(fields[4])
    return {symbol: sorted(genes[symbol]) for symbol in sorted(genes)}


def term_pair_workload(count: int = 1000, seed: int = SEED) -> Tuple[List[str], List[str]]:
    """Two lists of `count` BP terms, drawn from the terms a gene is annotated
    to directly, so every term has an information content on both sides."""
    rng = random.Random(seed)
    terms = annotated_bp_terms()
    return rng.sample(terms, count), rng.sample(terms, count)


def annotated_bp_terms() -> List[str]:
    """BP terms annotated directly in human.gaf, sorted."""
    return sorted(set().union(*bp_genes().values()))


def gene_sample(count: int = 1000, seed: int = SEED + 4) -> List[str]:
    """`count` gene symbols for the all-against-all workload, sorted."""
    rng = random.Random(seed)
    return sorted(rng.sample(list(bp_genes()), count))


def query_gene(seed: int = SEED + 5) -> str:
    """One gene for the one-against-all workload."""
    return random.Random(seed).choice(list(bp_genes()))


if __name__ == "__main__":
    for built in go_files():
        print(built)
