// Closure tables: grouping relation triples into one, and expanding terms
// through one (a single term under selected predicates, or a set of terms
// through an ancestor map into the union of their ancestor sets).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "stop_poll.hpp"
#include "term_pool.hpp"
#include "types.hpp"

namespace vantrel {

// Groups relation triples into a closure table: subject -> predicate -> the
// distinct objects of that subject's triples under that predicate. Only
// groups: no closure, no reflexive entries. Consumes the triples. `poll`
// counts each triple.
ClosureTable convert_list_of_tuples_to_hashmap(std::vector<RelationTriple> triples,
                                               StopPoll poll = StopPoll());

// The union of the term sets that `term`'s entry in `table` holds under the
// selected predicates (every predicate of the entry when `predicates` is
// absent, none when it is present but empty). A term without an entry
// expands to the empty set; the term itself is included only when the table
// lists it.
TermSet expand_term_using_closure(std::string_view term, const ClosureTable& table,
                                  const PredicateSelection& predicates);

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
