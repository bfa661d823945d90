// From an ontology graph to the index's input: obsolete terms left out,
// alt_ids resolved, the selected relations' transitive closure (every term
// its own ancestor), cycles and dangling edges rejected.
#pragma once

#include <string>
#include <vector>

#include "core/ontology/graph.hpp"
#include "core/index/closure_input.hpp"

namespace vantrel::ontology {

// `relations` names the relations followed besides is_a, each by its short
// name (part_of), its CURIE (BFO:0000050) or its full IRI. A name neither
// the file nor the common relation vocabulary knows is an OntologyError.
// Fails with OntologyError on a duplicate term, an alt_id claimed twice, an
// edge to an unknown or obsolete term, or a cycle (naming its terms).
// The terms' metadata and the direct edges of the selected relations come
// along (see ClosureInput).
index::ClosureInput build_closure(OntologyGraph graph, const std::vector<std::string>& relations);

// "http://purl.obolibrary.org/obo/HP_0000001" -> "HP:0000001"; any other
// text is returned unchanged.
std::string curie_of(const std::string& iri);

}  // namespace vantrel::ontology
