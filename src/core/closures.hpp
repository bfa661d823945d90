// Expanding a set of terms through an ancestor map into the union of their
// ancestor sets.
#pragma once

#include <span>
#include <vector>

#include "term_pool.hpp"
#include "types.hpp"

namespace vantrel {

// The union of the ancestor sets of every member of `terms`. A member that
// is not a key of `ancestor_map` is a fatal failure with the absent-value
// message (an empty `terms` never looks at the map). No term is added that
// the map does not list: a term is its own ancestor only if listed so.
TermSet expand_terms_using_closure(const TermSet& terms, const AncestorMap& ancestor_map);

// The same on ids of one pool: writes the distinct ancestor ids into `out`
// (cleared first). On return `marks` holds exactly the members of `out`.
void expand_terms_using_closure(std::span<const TermId> terms, const IdGroups& ancestor_map,
                                TermIdMarks& marks, std::vector<TermId>& out);

}  // namespace vantrel
