// From an ontology graph to the index's input: obsolete terms left out,
// alt_ids resolved, the selected relations' transitive closure (every term
// its own ancestor), cycles and dangling edges rejected.
#pragma once

#include <string>
#include <vector>

#include "core/index/closure_input.hpp"
#include "core/sources/ontology/graph.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::ontology {

// `relations` names the relations followed besides is_a, each by its short
// name (part_of), its CURIE (BFO:0000050) or its full IRI. A name neither
// the file nor the common relation vocabulary knows is an InputError.
// Fails with InputError on a duplicate term, an alt_id claimed twice, an
// edge to an unknown or obsolete term, or a cycle (naming its terms).
// The terms' metadata and the direct edges of the selected relations come
// along (see ClosureInput). A closure of more entries than
// current_limits().closure_entries stops with ResourceLimit as soon as it
// gets there (a long chain's closure grows with the square of its length).
// `poll` (may be null) is ticked per term. `wang_weights` gives relations
// their weight in Wang's measure (ClosureInput::relation_weights), each
// relation named as in `relations`; a relation followed without a weight
// gets 0.0 (its edges do not propagate), a weight of a relation not
// followed is unused. An unknown relation name, a relation weighed twice
// (under two of its names) or a weight outside (0, 1] is an InputError.
index::ClosureInput build_closure(
    OntologyGraph graph, const std::vector<std::string>& relations, StopPoll* poll = nullptr,
    const std::vector<index::RelationWeight>& wang_weights = index::default_wang_weights());

// "http://purl.obolibrary.org/obo/HP_0000001" -> "HP:0000001"; any other
// text is returned unchanged.
std::string curie_of(const std::string& iri);

}  // namespace vantrel::ontology
