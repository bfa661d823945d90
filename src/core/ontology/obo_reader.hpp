// Reads an OBO 1.2/1.4 flat file into an ontology graph: the [Term] stanzas'
// id, alt_id, is_a, relationship, is_obsolete, replaced_by, consider, name,
// def, synonym, xref and namespace tags (default-namespace from the header)
// and the [Typedef] stanzas' id and xrefs. Other tags and stanzas are
// skipped. Frames that share an id are one term; escapes read as OBO says.
#pragma once

#include <string>
#include <string_view>

#include "core/ontology/graph.hpp"

namespace vantrel::ontology {

// `text` is the whole file; `source` names it in messages. A malformed line
// is an OntologyError naming the file, the line and the term.
OntologyGraph read_obo(std::string_view text, std::string source);

}  // namespace vantrel::ontology
