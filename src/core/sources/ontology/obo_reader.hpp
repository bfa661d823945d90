// Reads an OBO 1.2/1.4 flat file into an ontology graph: the [Term] stanzas'
// id, alt_id, is_a, relationship, is_obsolete, replaced_by, consider, name,
// def, synonym, xref and namespace tags (default-namespace from the header)
// and the [Typedef] stanzas' id and xrefs. Other tags and stanzas are
// skipped. Frames that share an id are one term; escapes read as OBO says.
#pragma once

#include <string>
#include <string_view>

#include "core/io/line_reader.hpp"
#include "core/sources/ontology/graph.hpp"

namespace vantrel::ontology {

// The lines of an OBO file, from the input layer. A malformed line is an
// InputError naming the file, the line and the term.
OntologyGraph read_obo(io::LineReader& lines);

// The same over a whole file in memory; `source` names it in messages.
OntologyGraph read_obo(std::string_view text, std::string source);

}  // namespace vantrel::ontology
