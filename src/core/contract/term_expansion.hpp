// Expanding one term through a closure table: the union of the term sets
// that the term's entry holds under the selected predicates.
#pragma once

namespace vantrel {

// True when a predicate is selected: every predicate is when `selection` is
// null, otherwise those the set holds.
template <class Selection, class Predicate>
bool is_selected(const Selection* selection, const Predicate& predicate) {
  return selection == nullptr || selection->contains(predicate);
}

// Adds to `out` the members of the term sets that `term`'s entry in `table`
// holds under the selected predicates (every predicate of the entry when
// `selection` is null). A term without an entry adds nothing; the term
// itself is added only when the table lists it.
//
// Written once for every kind of table. `table` provides:
//   entry(term)               the term's entry, false when it has none;
//   predicate_count(entry)    how many predicates the entry has;
//   for_each_term_set(entry, visit)   visit(predicate, objects) for each;
//   term_set(entry, predicate)        the objects, false when absent;
//   add_members(objects, out) adds every member of `objects` to `out`;
// and a selection has size(), iteration and contains(predicate).
template <class Table, class Term, class Selection, class Out>
void expand_term(const Table& table, const Term& term, const Selection* selection, Out& out) {
  const auto entry = table.entry(term);
  if (!entry) return;
  if (selection == nullptr) {
    table.for_each_term_set(entry, [&](const auto&, const auto& objects) {
      table.add_members(objects, out);
    });
    return;
  }
  // Walk whichever side is smaller; a selected predicate the entry lacks
  // contributes nothing.
  if (selection->size() <= table.predicate_count(entry)) {
    for (const auto& predicate : *selection)
      if (const auto objects = table.term_set(entry, predicate)) table.add_members(objects, out);
  } else {
    table.for_each_term_set(entry, [&](const auto& predicate, const auto& objects) {
      if (is_selected(selection, predicate)) table.add_members(objects, out);
    });
  }
}

}  // namespace vantrel
