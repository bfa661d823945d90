/*
 * Checks the arguments of the closure measures where they lie in the caller's dicts and sets, and
 * gathers the terms a table holds for one subject. check_closure_query runs first and records
 * whether every str is exact; only then may expand_term_in_place read the table, otherwise
 * convert_closure_query makes owned copies from the same slots. The key and member checks can only
 * lower the exactness flag, so one str subclass anywhere sends the whole call to the copies.
 */
#include "closure_view.hpp"

#include "convert.hpp"

namespace vantrel::py {
namespace {

// check_term for one set member, with the common case (an exact ASCII str)
// decided inline: the check runs for every member of the table.
inline bool check_member(PyObject* member, bool& all_exact) {
  if (Py_IS_TYPE(member, &PyUnicode_Type) && PyUnicode_IS_ASCII(member)) return true;
  bool exact = false;
  if (!check_term(member, exact)) return false;
  // And-ing keeps an earlier false: members that are exact, subclass, exact leave the flag true,
  // false, false.
  all_exact = all_exact && exact;
  return true;
}

bool check_term_set_members(PyObject* object, bool& all_exact) {
  if (!PySet_Check(object)) return type_mismatch(object, "PySet");
  Py_ssize_t position = 0;
  PyObject* member = nullptr;
  Py_hash_t hash = 0;
  while (_PySet_NextEntry(object, &position, &member, &hash))
    if (!check_member(member, all_exact)) return false;
  return true;
}

bool check_key(PyObject* key, bool& all_exact) {
  bool exact = false;
  if (!check_term(key, exact)) return false;
  all_exact = all_exact && exact;
  return true;
}

// Selection check and its outcome: absent, or present and all exact or not.
struct OptionalTermSetCheck {
  bool present = false;
  bool all_exact = true;
};

bool check_optional_term_set(PyObject* object, OptionalTermSetCheck& out) {
  out.present = object != Py_None;
  out.all_exact = true;
  // None passes with all_exact still true, so leaving out the selection does not rule out the
  // in-place path.
  return !out.present || check_term_set(object, out.all_exact);
}

// Stores borrowed pointers without taking references, so out must not outlive the sets. A text
// already added from another predicate's set is kept once.
void add_members(PyObject* set, TermObjectSet& out) {
  Py_ssize_t position = 0;
  PyObject* member = nullptr;
  Py_hash_t hash = 0;
  while (_PySet_NextEntry(set, &position, &member, &hash)) out.insert(member);
}

}  // namespace

bool check_closure_table(PyObject* object, bool& all_exact) {
  if (!PyDict_Check(object)) return type_mismatch(object, "PyDict");
  all_exact = true;
  // The same order as the conversion: each key, then its value.
  return walk_dict(object, [&](PyObject* subject, PyObject* entry) {
    if (!check_key(subject, all_exact)) return false;
    if (!PyDict_Check(entry)) return type_mismatch(entry, "PyDict");
    return walk_dict(entry, [&](PyObject* predicate, PyObject* objects) {
      return check_key(predicate, all_exact) && check_term_set_members(objects, all_exact);
    });
  });
}

void expand_term_in_place(PyObject* table, PyObject* term, PyObject* predicates,
                          TermObjectSet& out) {
  // Exact str keys: the look-ups neither fail nor run Python code.
  PyObject* entry = PyDict_GetItemWithError(table, term);
  // A term with no entry adds nothing and is not an error.
  if (entry == nullptr) return;
  Py_ssize_t position = 0;
  PyObject* predicate = nullptr;
  PyObject* objects = nullptr;
  if (predicates == nullptr) {
    while (PyDict_Next(entry, &position, &predicate, &objects)) add_members(objects, out);
  } else if (PySet_GET_SIZE(predicates) <= PyDict_GET_SIZE(entry)) {
    // Walk the smaller side: with 2 selected predicates and an entry of 10, two look-ups replace
    // ten membership probes.
    Py_hash_t hash = 0;
    while (_PySet_NextEntry(predicates, &position, &predicate, &hash)) {
      if (PyObject* selected = PyDict_GetItemWithError(entry, predicate))
        add_members(selected, out);
    }
  } else {
    while (PyDict_Next(entry, &position, &predicate, &objects)) {
      if (PySet_Contains(predicates, predicate) == 1) add_members(objects, out);
    }
  }
}

bool check_closure_query(const Signature& sig, PyObject* const* slots, ClosureQuery& out) {
  bool table_exact = false;
  bool entity1_exact = false;
  bool entity2_exact = false;
  OptionalTermSetCheck predicates;
  // The chain stops at the first failure, so the earliest bad parameter decides the error and out
  // stays untouched.
  if (!convert_argument(sig, 0, slots[0], check_closure_table, table_exact) ||
      !convert_argument(sig, 1, slots[1], check_term, entity1_exact) ||
      !convert_argument(sig, 2, slots[2], check_term, entity2_exact) ||
      !convert_argument(sig, 3, slots[3], check_optional_term_set, predicates))
    return false;
  out.table = slots[0];
  out.entity1 = slots[1];
  out.entity2 = slots[2];
  // Null means every predicate to expand_term_in_place, while an empty set stays non-null and
  // selects none.
  out.predicates = predicates.present ? slots[3] : nullptr;
  out.exact = table_exact && entity1_exact && entity2_exact && predicates.all_exact;
  return true;
}

bool convert_closure_query(const Signature& sig, PyObject* const* slots,
                           ConvertedClosureQuery& out) {
  // A failure part way leaves the earlier fields of out already filled, so use out only after
  // true.
  return convert_argument(sig, 0, slots[0], convert_closure_table, out.table) &&
         convert_argument(sig, 1, slots[1], convert_string, out.entity1) &&
         convert_argument(sig, 2, slots[2], convert_string, out.entity2) &&
         convert_argument(sig, 3, slots[3], convert_optional_term_set, out.predicates);
}

}  // namespace vantrel::py
