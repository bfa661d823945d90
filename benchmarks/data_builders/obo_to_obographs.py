"""Converts an OBO file to OBO Graphs JSON with fastobo (run in its own venv).

Usage: python obo_to_obographs.py IN.obo OUT.json

fastobo's graph writer leaves every node's `deprecated` flag false, so
obsolete terms (`is_obsolete: true`) are marked afterwards, as the JSON
files published by ontology maintainers mark them.
"""

import json
import sys

import fastobo

OBO_PURL = "http://purl.obolibrary.org/obo/"


def iri(term_id):
    prefix, _, local = term_id.partition(":")
    return f"{OBO_PURL}{prefix}_{local}"


def obsolete_ids(doc):
    found = set()
    for frame in doc:
        if isinstance(frame, fastobo.term.TermFrame):
            for clause in frame:
                if isinstance(clause, fastobo.term.IsObsoleteClause) and clause.obsolete:
                    found.add(iri(str(frame.id)))
    return found


def main(source, target):
    doc = fastobo.load(source)
    obsolete = obsolete_ids(doc)
    fastobo.dump_graph(doc, target)
    with open(target, encoding="utf-8") as handle:
        graphs = json.load(handle)
    marked = 0
    for graph in graphs["graphs"]:
        for node in graph["nodes"]:
            if node["id"] in obsolete:
                node["meta"] = node.get("meta") or {}
                node["meta"]["deprecated"] = True
                marked += 1
    if marked != len(obsolete):
        sys.exit(f"marked {marked} obsolete nodes, expected {len(obsolete)}")
    with open(target, "w", encoding="utf-8") as handle:
        json.dump(graphs, handle)
    print(f"{target}: {marked} obsolete terms marked deprecated", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
