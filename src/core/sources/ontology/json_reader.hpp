// Reads an OBO Graphs JSON document into an ontology graph: CLASS nodes as
// terms (deprecated ones obsolete; alt_ids, replaced_by, consider and
// namespace from their property values; name, definition, synonyms and
// xrefs from lbl and meta), PROPERTY nodes as relations (IRI and shorthand), and
// every graph's edges. Node and term IRIs under the OBO PURL become CURIEs.
#pragma once

#include <string>
#include <string_view>

#include "core/io/input.hpp"
#include "core/sources/ontology/graph.hpp"

namespace vantrel::ontology {

// The whole document, read from the input layer (opened with its byte
// order mark kept: the parsers skip one, and count byte offsets from the
// start of the file). Malformed JSON or a node or edge of the wrong shape
// is an InputError naming the file and where in it. A raw NUL byte is never
// taken for the end of the document: text from it on is refused as
// trailing text.
OntologyGraph read_obographs_json(io::Input& input);

// The same over a whole document in memory; `source` names it in messages.
OntologyGraph read_obographs_json(std::string_view text, std::string source);

// The same reading with the slower parser that read_obographs_json falls
// back on for every document its fast parser refuses: it decides what else
// is accepted and words the messages. Both give the same result on every
// document; tests compare them.
OntologyGraph read_obographs_json_fallback(std::string_view text, std::string source);

}  // namespace vantrel::ontology
