// Read-only view of a Python set whose members are all exact str, used as a
// set by the core's templates. Where the table layout is known it walks the
// interpreter's own hash table in place (see set_entries.hpp); elsewhere it
// walks the members gathered once through the public API. Look-ups go
// through PySet_Contains with the hashes the strings already carry, so
// nothing is hashed again. Valid only while no Python code can run and
// change the set.
#pragma once

#include "binding/common/internals/set_entries.hpp"

#include <cstddef>
#include <memory>

namespace vantrel::py {

class SetView {
 public:
  explicit SetView(PyObject* set) : set_(set) {
    const SetSlots slots = SetSlots::of(set);
    if (slots.table != nullptr) {
      begin_ = slots.table;
      end_ = slots.table + slots.slots;
      return;
    }
    LiveEntries live;
    begin_ = live.gather(slots);
    end_ = begin_ + live.count();
    gathered_ = std::move(live);
  }

  std::size_t size() const noexcept { return static_cast<std::size_t>(PySet_GET_SIZE(set_)); }

  // Exact str members compare by value without calling Python code, so the
  // probe cannot fail.
  bool contains(PyObject* member) const noexcept { return PySet_Contains(set_, member) == 1; }

  // The members in table order.
  class iterator {
   public:
    iterator(const SetEntry* slot, const SetEntry* end) noexcept : slot_(slot), end_(end) {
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
    const SetEntry* slot_;
    const SetEntry* end_;
  };

  iterator begin() const noexcept { return iterator(begin_, end_); }
  iterator end() const noexcept { return iterator(end_, end_); }
  PyObject* object() const noexcept { return set_; }

 private:
  PyObject* set_;
  const SetEntry* begin_;
  const SetEntry* end_;
  LiveEntries gathered_;  // holds the members on the public path
};

}  // namespace vantrel::py
