// Term-level helpers: integer encoding of two term sets, grouping relation
// triples into a closure table, and expanding one term through a closure
// table.
#pragma once

#include <string_view>
#include <tuple>
#include <vector>

#include "stop_poll.hpp"
#include "types.hpp"

namespace vantrel {

// Encodes the distinct terms of `first` and `second` as the codes 1..n.
// Returns (encoded first, encoded second, code -> term). A code is in both
// encoded sets exactly when its term is in both input sets. Fails when the
// two sets together hold more distinct terms than a TermCode can number.
std::tuple<EncodedTermSet, EncodedTermSet, CodeTable> numericize_sets(
    const TermSet& first, const TermSet& second);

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

}  // namespace vantrel
