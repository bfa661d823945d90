// The check of a closure table dict and of the closure measures' arguments.
//
// Every call checks the whole table as closure table conversion would (the
// same checks, in the same order, raising the same errors), but copies
// nothing. When every key and member at every depth is an exact str, the
// measures then read the table's own dicts and sets (closure_in_place.hpp).
#pragma once

#include "binding/common/ref.hpp"

#include <string>

#include "binding/vantrel/frame.hpp"
#include "binding/common/internals/set_entries.hpp"

#include "core/base/types.hpp"

namespace vantrel::py {

// Receives what the check finds as it goes, so that a computation that
// needs every term set can ride on the check's one pass over the table.
class ClosureTableVisitor {
 public:
  virtual ~ClosureTableVisitor() = default;
  // Every key is an exact str and every dict and set has its type, so the
  // table may be looked up. Called once, before any member is checked.
  virtual void keys_checked(PyObject* /*table*/) {}
  // One term set whose members have just passed the check (strs, though not
  // necessarily exact ones), in the conversion's order, with its members
  // (`count` entries, in table order) as the check gathered them.
  virtual void term_set_checked(PyObject* /*predicate*/, PyObject* /*objects*/,
                                const SetEntry* /*members*/, std::size_t /*count*/) {}
};

// Checks a closure table like closure table conversion does. `all_exact`
// tells whether every key and member at every depth is an exact str.
bool check_closure_table(PyObject* object, bool& all_exact,
                         ClosureTableVisitor* visitor = nullptr);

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
bool check_closure_query(const Signature& sig, PyObject* const* slots, ClosureQuery& out,
                         ClosureTableVisitor* visitor = nullptr);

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
