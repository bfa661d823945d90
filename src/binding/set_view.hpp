// Read-only view of a Python set whose members are all exact str, used as a
// set by the core's templates. It walks the interpreter's own hash table in
// place (see set_table.hpp) and probes it with the hashes the strings
// already carry, so nothing is copied or hashed again. Valid only while no
// Python code can run and change the set.
#pragma once

#include "ref.hpp"
#include "set_table.hpp"

#include <cstddef>

namespace vantrel::py {

class SetView {
 public:
  explicit SetView(PyObject* set) noexcept : set_(set) {}

  std::size_t size() const noexcept { return static_cast<std::size_t>(PySet_GET_SIZE(set_)); }

  // Exact str members compare by value without calling Python code, so the
  // probe cannot fail.
  bool contains(PyObject* member) const noexcept { return PySet_Contains(set_, member) == 1; }

  // The members in table order, the order _PySet_NextEntry gives.
  class iterator {
   public:
    iterator(const setentry* slot, const setentry* end) noexcept : slot_(slot), end_(end) {
      skip_unused();
    }
    PyObject* operator*() const noexcept { return slot_->key; }
    iterator& operator++() noexcept {
      ++slot_;
      skip_unused();
      return *this;
    }
    bool operator==(const iterator& other) const noexcept { return slot_ == other.slot_; }

   private:
    void skip_unused() noexcept {
      while (slot_ != end_ && !is_live_entry(*slot_)) ++slot_;
    }
    const setentry* slot_;
    const setentry* end_;
  };

  iterator begin() const noexcept { return iterator(table(), table_end()); }
  iterator end() const noexcept { return iterator(table_end(), table_end()); }
  PyObject* object() const noexcept { return set_; }

 private:
  const setentry* table() const noexcept {
    return reinterpret_cast<const PySetObject*>(set_)->table;
  }
  const setentry* table_end() const noexcept {
    return table() + reinterpret_cast<const PySetObject*>(set_)->mask + 1;
  }

  PyObject* set_;
};

}  // namespace vantrel::py
