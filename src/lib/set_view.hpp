// Read-only view of a Python set whose members are all exact str, used as a
// set by the core's templates. It probes the interpreter's own hash table
// with the hashes the strings already carry, so nothing is copied or hashed
// again. Valid only while no Python code can run and change the set.
#pragma once

#include "ref.hpp"

#include <cstddef>

namespace vantrel::py {

class SetView {
 public:
  explicit SetView(PyObject* set) noexcept : set_(set) {}

  std::size_t size() const noexcept { return static_cast<std::size_t>(PySet_GET_SIZE(set_)); }

  // Exact str members compare by value without calling Python code, so the
  // probe cannot fail.
  bool contains(PyObject* member) const noexcept { return PySet_Contains(set_, member) == 1; }

  class iterator {
   public:
    iterator(PyObject* set, bool at_end) noexcept : set_(set) {
      if (!at_end) advance();
      else set_ = nullptr;
    }
    PyObject* operator*() const noexcept { return member_; }
    iterator& operator++() noexcept {
      advance();
      return *this;
    }
    bool operator==(const iterator& other) const noexcept { return set_ == other.set_; }

   private:
    void advance() noexcept {
      Py_hash_t hash;
      if (!_PySet_NextEntry(set_, &position_, &member_, &hash)) set_ = nullptr;
    }
    PyObject* set_;
    Py_ssize_t position_ = 0;
    PyObject* member_ = nullptr;
  };

  iterator begin() const noexcept { return iterator(set_, false); }
  iterator end() const noexcept { return iterator(set_, true); }
  PyObject* object() const noexcept { return set_; }

 private:
  PyObject* set_;
};

}  // namespace vantrel::py
