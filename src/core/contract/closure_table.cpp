/*
 * Groups triples into a subject -> predicate -> objects table and expands terms through such
 * tables or through ancestor maps. For grouping, each triple goes to a TripleGrouper, which writes
 * into the table through the sink defined here. A single term is expanded by the shared
 * expand_term over an adapter that borrows the table, while a set of terms is looked up member by
 * member in an ancestor map.
 */
#include "core/contract/closure_table.hpp"

#include "core/base/failure.hpp"
#include "core/contract/term_expansion.hpp"
#include "core/contract/triple_grouping.hpp"

namespace vantrel {

namespace {

// Builds a ClosureTable for TripleGrouper, moving each text into the table.
// An entry or term set is named by its key in the table.
class ClosureTableSink {
 public:
  using Key = const std::string*;
  using Entry = PredicateMap*;
  using Objects = TermSet*;

  explicit ClosureTableSink(ClosureTable& table) : table_(table) {}

  static bool same(Key key, const std::string& text) { return *key == text; }
  // A subject already in the table keeps its entry, as try_emplace changes nothing then. The
  // pointers handed back refer to the table's own key and value, not to copies.
  bool entry(std::string&& subject, Key& key, Entry& entry) {
    const auto it = table_.try_emplace(std::move(subject)).first;
    key = &it->first;
    entry = &it->second;
    return true;
  }
  static bool term_set(Entry entry, std::string&& predicate, Key& key, Objects& objects) {
    const auto it = entry->try_emplace(std::move(predicate)).first;
    key = &it->first;
    objects = &it->second;
    return true;
  }
  // A repeated triple has no effect here, since the set already holds an equal object.
  static bool add(Objects objects, std::string&& object) {
    objects->insert(std::move(object));
    return true;
  }

 private:
  ClosureTable& table_;
};

}  // namespace

ClosureTable convert_list_of_tuples_to_hashmap(std::vector<RelationTriple> triples,
                                               StopPoll poll) {
  ClosureTable table;
  ClosureTableSink sink(table);
  TripleGrouper grouper(sink);
  for (auto& triple : triples) {
    poll.tick();
    grouper.add(std::move(triple.subject), std::move(triple.predicate), std::move(triple.object));
  }
  return table;
}

TermSet expand_term_using_closure(std::string_view term, const ClosureTable& table,
                                  const PredicateSelection& predicates) {
  TermSet expansion;
  // An absent selection becomes a null pointer, which selects every predicate; a present but empty
  // one stays non-null and selects none.
  expand_term(OwnedClosureTable(table), term, predicates ? &*predicates : nullptr, expansion);
  return expansion;
}

TermSet expand_terms_using_closure(const TermSet& terms, const AncestorMap& ancestor_map) {
  TermSet expanded;
  for (const auto& term : terms) {
    const auto found = ancestor_map.find(term);
    if (found == ancestor_map.end()) fail(kAbsentValueMessage);
    expanded.insert(found->second.begin(), found->second.end());
  }
  return expanded;
}

void expand_terms_using_closure(std::span<const TermId> terms, const IdGroups& ancestor_map,
                                TermIdMarks& marks, std::vector<TermId>& out) {
  // Room for every listed ancestor first, so the loop below writes without
  // checking capacity.
  std::size_t listed = 0;
  for (const TermId term : terms) {
    if (!ancestor_map.contains(term)) fail(kAbsentValueMessage);
    listed += ancestor_map.values(term).size();
  }
  out.resize(listed);
  marks.clear();
  TermId* next = out.data();
  for (const TermId term : terms)
    for (const TermId ancestor : ancestor_map.values(term))
      if (marks.mark(ancestor)) *next++ = ancestor;
  // Drops the slots that duplicates left unused: ancestor lists {1, 2} and {2, 3} reserve four,
  // three are written, and `out` ends as 1, 2, 3.
  out.resize(static_cast<std::size_t>(next - out.data()));
}

}  // namespace vantrel
