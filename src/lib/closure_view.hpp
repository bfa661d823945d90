// A closure table dict read in place.
//
// Every call checks the whole table as closure table conversion would (the
// same checks, in the same order, raising the same errors), but copies
// nothing. When every key and member at every depth is an exact str, the
// computations then read the table's own dicts and sets: no Python code can
// run while they do, so borrowed pointers stay valid.
#pragma once

#include "ref.hpp"

#include <string>

#include "frame.hpp"
#include "term_objects.hpp"

#include "../types.hpp"

namespace vantrel::py {

// Checks a closure table like closure_table conversion does. `all_exact`
// tells whether every key and member at every depth is an exact str.
bool check_closure_table(PyObject* object, bool& all_exact);

// Adds to `out` the members of the term sets that `term`'s entry holds under
// the selected predicates: every predicate when `predicates` is null,
// otherwise those in the set `predicates`. For a table, term and predicate
// set checked to hold exact strs only.
void expand_term_in_place(PyObject* table, PyObject* term, PyObject* predicates,
                          TermObjectSet& out);

// The four arguments (closure_table, entity1, entity2, predicates) of the
// closure measures, checked in parameter order. `predicates` is null when no
// selection was given. `exact` tells whether the table, both entities and
// every predicate are exact strs, so the in-place path may run.
struct ClosureQuery {
  PyObject* table = nullptr;
  PyObject* entity1 = nullptr;
  PyObject* entity2 = nullptr;
  PyObject* predicates = nullptr;
  bool exact = false;
};
bool check_closure_query(const Signature& sig, PyObject* const* slots, ClosureQuery& out);

// The same arguments as owned copies, for the copying path.
struct ConvertedClosureQuery {
  ClosureTable table;
  std::string entity1;
  std::string entity2;
  PredicateSelection predicates;
};
bool convert_closure_query(const Signature& sig, PyObject* const* slots,
                           ConvertedClosureQuery& out);

}  // namespace vantrel::py
