// One set's members, for intersecting: walked in storage order, or probed
// many times. Where the table layout is known (see versions.hpp) both read
// the interpreter's own table; elsewhere the members are gathered once
// through the public API and look-ups go through PySet_Contains. Only valid
// while no Python code can run and change the set.
#pragma once

#include "binding/common/exact_str.hpp"
#include "binding/common/internals/set_entries.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::py {

class SetTable {
 public:
  explicit SetTable(PyObject* set) : set_(set) {
    const SetSlots slots = SetSlots::of(set);
    if (slots.table != nullptr) {
      table_ = slots.table;
      slots_ = slots.slots;
    } else {
      gather();
      table_ = members_.get();
      slots_ = gathered_count_;
    }
  }

  std::size_t size() const noexcept { return static_cast<std::size_t>(PySet_GET_SIZE(set_)); }
  PyObject* object() const noexcept { return set_; }

  // True when every member is an exact Latin-1 str (see is_exact_latin1_str).
  bool all_exact_latin1_str() const noexcept {
    bool plain = true;
    for (const SetEntry* slot = table_; slot != table_ + slots_; ++slot)
      if (is_live_entry(*slot)) plain &= is_exact_latin1_str(slot->key);
    return plain;
  }

  // As all_exact_latin1_str, and readies contains() for many look-ups: a
  // bit per few slots marks the hashes present, so that most look-ups of
  // absent members are answered without touching the (larger, colder)
  // table.
  bool all_exact_latin1_str_for_probes() {
    filter_bits_ = std::bit_ceil(size() * 8 + 64);
    filter_.assign(filter_bits_ / 64, 0);
    bool plain = true;
    const auto visit = [&](const SetEntry& member) {
      plain &= is_exact_latin1_str(member.key);
      const std::size_t bit = filter_bit(member.hash);
      filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    };
    if (size() < kLargeSet) {
      for (const SetEntry* slot = table_; slot != table_ + slots_; ++slot)
        if (is_live_entry(*slot)) visit(*slot);
      return plain;
    }
    // The members of a large set are mostly out of cache: gathered first,
    // they are read a few ahead of use, where straight from the table each
    // would stall the walk in turn.
    const SetEntry* const members = begin();
    const std::size_t count = gathered_count_;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kReadAhead < count) internals::prefetch_str_header(members[i + kReadAhead].key);
      visit(members[i]);
    }
    return plain;
  }

  // Whether the set holds a str equal to `entry`'s member. Expects this
  // set's members to be exact Latin-1 strs; a member to look up that is
  // not one is refused (noted, and reported absent) without a probe, so
  // the walk of a set that is checked as it goes cannot run Python code.
  //
  // In the interpreter's own table every look-up starts at the slot the
  // hash selects: an unused slot there means absent, an equal member there
  // means present, and only the rest goes through the interpreter's own
  // look-up, which cannot fail or run Python code for str members.
  bool contains(const SetEntry& entry) const noexcept {
    if (!is_exact_latin1_str(entry.key)) {
      refused_ = true;
      return false;
    }
    if (!filter_.empty()) {
      const std::size_t bit = filter_bit(entry.hash);
      if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return false;
    }
    if (in_place()) {
      const SetEntry& home = *home_slot(entry.hash);
      if (home.key == nullptr) return false;
      if (home.hash == entry.hash && exact_str_equal(home.key, entry.key)) return true;
    }
    return PySet_Contains(set_, entry.key) == 1;
  }

  // Whether contains() was asked about a member that is not an exact
  // Latin-1 str.
  bool refused() const noexcept { return refused_; }

  // Hint that `entry` will be looked up soon: the look-up reads the
  // member's header and the slot its hash selects.
  void prefetch(const SetEntry& entry) const noexcept {
    internals::prefetch_str_header(entry.key);
    if (in_place()) __builtin_prefetch(home_slot(entry.hash));
  }

  // The live entries in storage order, gathered on first use into a packed
  // array: the gathering loop has no branch per slot (about half the slots
  // are empty, in no predictable pattern) and walking the array has none
  // either.
  const SetEntry* begin() const {
    if (!members_) gather();
    return members_.get();
  }
  const SetEntry* end() const {
    if (!members_) gather();
    return members_.get() + gathered_count_;
  }

 private:
  static constexpr std::size_t kReadAhead = 16;
  static constexpr std::size_t kLargeSet = 1 << 14;

  // Whether table_ is the interpreter's table, rather than a gathered copy.
  bool in_place() const noexcept { return table_ != members_.get(); }

  void gather() const {
    // Left uninitialised: every entry read is written first. One more than
    // the members leaves room for the unconditional write below.
    members_.reset(new SetEntry[size() + 1]);
    SetEntry* out = members_.get();
    std::size_t count = 0;
    if (table_ == nullptr) {
      for_each_set_entry(set_, [&](PyObject* member, Py_hash_t hash) {
        if (count == size()) vantrel::fail("set changed size during iteration");
        out[count++] = SetEntry{member, hash};
        return true;
      });
    } else {
      for (const SetEntry* slot = table_; slot != table_ + slots_; ++slot) {
        out[count] = *slot;
        count += is_live_entry(*slot);
      }
    }
    gathered_count_ = count;
  }

  // The slot of the interpreter's table that a hash selects first.
  const SetEntry* home_slot(Py_hash_t hash) const noexcept {
    return table_ + (static_cast<std::size_t>(hash) & (slots_ - 1));
  }

  // The table places members by the low bits of their hashes; the filter
  // takes other bits, mixed.
  std::size_t filter_bit(Py_hash_t hash) const noexcept {
    const std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> 32) & (filter_bits_ - 1);
  }

  PyObject* set_;
  const SetEntry* table_ = nullptr;  // the interpreter's table, or members_
  std::size_t slots_ = 0;
  mutable std::unique_ptr<SetEntry[]> members_;  // null until gathered
  mutable std::size_t gathered_count_ = 0;
  std::vector<std::uint64_t> filter_;  // empty until all_exact_latin1_str_for_probes
  std::size_t filter_bits_ = 0;
  mutable bool refused_ = false;
};

}  // namespace vantrel::py
