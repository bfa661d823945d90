// Ontology files into the index's input, every kind through the input
// layer: OBO and OBO Graphs JSON (read into a graph, then closed over is_a
// and the selected relations) and closure CSV files (term,ancestor rows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/index/closure_input.hpp"
#include "core/io/input.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::sources {

enum class OntologyKind { kObo, kObographsJson, kClosureCsv };

// term,ancestor records: every term and ancestor is a term, each distinct
// (term, ancestor) row one occurrence of the ancestor. A file in which no
// first-column value ever appears in the second column (so no term is its
// own ancestor either) has the shape of an association file (set_id,term),
// not of a closure, and is refused as one.
index::ClosureInput read_closure_csv(io::Input input);

// The relation selection an ontology index reports: is_a first, then the
// others as named, each once.
std::vector<std::string> relation_selection(const std::vector<std::string>& relations);

// Opens `path` and reads it as `kind`; `relations` (OBO and JSON only) are
// followed besides is_a, and weighed by `wang_weights` (as build_closure
// takes them; a closure file has no edges to weigh). `poll` (may be null)
// is ticked throughout.
index::ClosureInput read_ontology_file(
    std::string_view path, OntologyKind kind, const std::vector<std::string>& relations,
    StopPoll* poll,
    const std::vector<index::RelationWeight>& wang_weights = index::default_wang_weights());

}  // namespace vantrel::sources
