// A caller's closure table dict as the core's measures over closure tables
// read it (see similarity.hpp), in place: nothing is copied.
//
// Only for a table whose keys and members at every depth are exact strs,
// asked about terms and predicates that are exact strs too (see
// check_closure_table): then no look-up fails or runs Python code, so the
// borrowed pointers stay valid while a measure runs.
#pragma once

#include "binding/common/ref.hpp"

#include <cstddef>
#include <optional>

#include "binding/common/internals/set_entries.hpp"
#include "binding/common/internals/set_view.hpp"
#include "binding/vantrel/term_objects.hpp"

#include "core/base/information_content.hpp"

namespace vantrel::py {

class InPlaceClosureTable {
 public:
  using Expansion = TermObjectSet;
  using AncestorCount = CommonAncestorCount<PyObject*, TermObjectHash, TermObjectEq>;

  explicit InPlaceClosureTable(PyObject* table) noexcept : table_(table) {}

  PyObject* entry(PyObject* term) const noexcept { return PyDict_GetItemWithError(table_, term); }
  static std::size_t predicate_count(PyObject* entry) noexcept {
    return static_cast<std::size_t>(PyDict_GET_SIZE(entry));
  }
  template <class Visit>
  static void for_each_term_set(PyObject* entry, Visit&& visit) {
    Py_ssize_t position = 0;
    PyObject* predicate = nullptr;
    PyObject* objects = nullptr;
    while (PyDict_Next(entry, &position, &predicate, &objects)) visit(predicate, objects);
  }
  static PyObject* term_set(PyObject* entry, PyObject* predicate) noexcept {
    return PyDict_GetItemWithError(entry, predicate);
  }
  static void add_members(PyObject* objects, TermObjectSet& out) {
    for_each_set_entry(objects, [&](PyObject* member, Py_hash_t) {
      out.insert(member);
      return true;
    });
  }
  static bool is_root(PyObject* term) noexcept { return is_root_term(term); }

 private:
  PyObject* table_;
};

// The predicate selection of a closure measure as the core's templates take
// it: null for every predicate, otherwise a view of the caller's set of
// exact strs.
class InPlaceSelection {
 public:
  explicit InPlaceSelection(PyObject* predicates) {
    if (predicates != nullptr) view_.emplace(predicates);
  }
  const SetView* get() const noexcept { return view_ ? &*view_ : nullptr; }

 private:
  std::optional<SetView> view_;
};

}  // namespace vantrel::py
