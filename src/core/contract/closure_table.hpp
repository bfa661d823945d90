// Closure tables: grouping relation triples into one, and expanding terms
// through one (a single term under selected predicates, or a set of terms
// through an ancestor map into the union of their ancestor sets).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/base/information_content.hpp"
#include "core/base/stop_poll.hpp"
#include "core/contract/term_pool.hpp"
#include "core/base/types.hpp"

namespace vantrel {

// Groups relation triples into a closure table: subject -> predicate -> the
// distinct objects of that subject's triples under that predicate. Only
// groups: no closure, no reflexive entries. Consumes the triples. `poll`
// counts each triple.
ClosureTable convert_list_of_tuples_to_hashmap(std::vector<RelationTriple> triples,
                                               StopPoll poll = StopPoll());

// A ClosureTable as the measures over closure tables read it (see
// expand_term and the closure measures of similarity.hpp).
class OwnedClosureTable {
 public:
  using Expansion = TermSet;
  using AncestorCount = CommonAncestorCount<std::string, TermHash, TermEqual>;

  explicit OwnedClosureTable(const ClosureTable& table) : table_(table) {}

  const PredicateMap* entry(std::string_view term) const {
    const auto it = table_.find(absl::string_view(term.data(), term.size()));
    return it == table_.end() ? nullptr : &it->second;
  }
  static std::size_t predicate_count(const PredicateMap* entry) { return entry->size(); }
  template <class Visit>
  static void for_each_term_set(const PredicateMap* entry, Visit&& visit) {
    for (const auto& [predicate, objects] : *entry) visit(predicate, &objects);
  }
  template <class Predicate>
  static const TermSet* term_set(const PredicateMap* entry, const Predicate& predicate) {
    const auto it = entry->find(predicate);
    return it == entry->end() ? nullptr : &it->second;
  }
  static void add_members(const TermSet* objects, TermSet& out) {
    out.insert(objects->begin(), objects->end());
  }
  static bool is_root(std::string_view term) { return term == kRootTerm; }
  template <class Visit>
  void for_each_table_term_set(Visit&& visit) const {
    for (const auto& [subject, sets] : table_) for_each_term_set(&sets, visit);
  }

 private:
  const ClosureTable& table_;
};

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
