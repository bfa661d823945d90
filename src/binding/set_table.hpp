// Python sets read straight from the interpreter's hash tables, for the hot
// paths: no function call per member (as _PySet_NextEntry costs), and the
// tables of sets about to be read can be requested ahead. Only valid while
// no Python code can run and change the set.
#pragma once

#include "exact_str.hpp"
#include "ref.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::py {

// Whether a slot of a set's table holds a member. An unused slot has a null
// key, a deleted one the hash -1, and no live hash is -1.
inline bool is_live_entry(const setentry& slot) noexcept {
  return (slot.key != nullptr) & (slot.hash != -1);
}

// Calls visit(member, hash) for each member in table order, the order in
// which _PySet_NextEntry and so the conversions see them; stops at the
// first false and returns false then.
template <class Visit>
inline bool for_each_set_entry(PyObject* set, Visit&& visit) {
  const auto* object = reinterpret_cast<const PySetObject*>(set);
  const setentry* entry = object->table;
  const setentry* const end = entry + object->mask + 1;
  for (; entry != end; ++entry)
    if (is_live_entry(*entry) && !visit(entry->key, entry->hash)) return false;
  return true;
}

// Asks the processor to start loading what is_plain_str reads of a member:
// its type and its kind. The allocator places small objects so that these
// usually fall in two different cache lines.
inline void prefetch_str_header(PyObject* member) {
  __builtin_prefetch(member);
  __builtin_prefetch(&reinterpret_cast<PyASCIIObject*>(member)->state);
}

// Asks the processor to start loading a set's header: the fields the
// walks read (type, size, mask, table) lie in its first 48 bytes, which may
// cross into a second cache line.
inline void prefetch_set_header(PyObject* set) {
  __builtin_prefetch(set);
  __builtin_prefetch(reinterpret_cast<const char*>(set) + offsetof(PySetObject, table));
}

// A set's hash table as its header gave it, so that a walk read later need
// not load the header again.
struct SetSlots {
  const setentry* table;
  std::size_t slots;  // the table's length, a power of two

  static SetSlots of(PyObject* set) noexcept {
    const auto* object = reinterpret_cast<const PySetObject*>(set);
    return {object->table, static_cast<std::size_t>(object->mask) + 1};
  }
  std::size_t bytes() const noexcept { return slots * sizeof(setentry); }
};

// One set's table, for intersecting: walked in storage order, or probed
// many times.
class SetTable {
 public:
  explicit SetTable(PyObject* set) noexcept
      : set_(set),
        table_(reinterpret_cast<PySetObject*>(set)->table),
        slots_(static_cast<std::size_t>(reinterpret_cast<PySetObject*>(set)->mask) + 1) {}

  std::size_t size() const noexcept { return static_cast<std::size_t>(PySet_GET_SIZE(set_)); }
  PyObject* object() const noexcept { return set_; }

  // True when every member is a plain str (see is_plain_str).
  bool all_plain_str() const noexcept {
    bool plain = true;
    for (const setentry* slot = table_; slot != table_ + slots_; ++slot)
      if (is_live_entry(*slot)) plain &= is_plain_str(slot->key);
    return plain;
  }

  // As all_plain_str, and readies contains() for many look-ups: a bit per
  // few slots marks the hashes present, so that most look-ups of absent
  // members are answered without touching the (larger, colder) table.
  bool all_plain_str_for_probes() {
    filter_bits_ = std::bit_ceil(size() * 8 + 64);
    filter_.assign(filter_bits_ / 64, 0);
    bool plain = true;
    const auto visit = [&](const setentry& member) {
      plain &= is_plain_str(member.key);
      const std::size_t bit = filter_bit(member.hash);
      filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    };
    if (size() < kLargeSet) {
      for (const setentry* slot = table_; slot != table_ + slots_; ++slot)
        if (is_live_entry(*slot)) visit(*slot);
      return plain;
    }
    // The members of a large set are mostly out of cache: gathered first,
    // they are read a few ahead of use, where straight from the table each
    // would stall the walk in turn.
    const setentry* const members = begin();
    const std::size_t count = gathered_count_;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kReadAhead < count) prefetch_str_header(members[i + kReadAhead].key);
      visit(members[i]);
    }
    return plain;
  }

  // Whether the set holds a str equal to `entry`'s member. Expects this
  // set's members to be plain str; a member to look up that is not one is
  // refused (noted, and reported absent) without a probe, so the walk of a
  // set that is checked as it goes cannot run Python code.
  //
  // Every look-up in the interpreter's table starts at the slot the hash
  // selects: an unused slot there means absent, an equal member there means
  // present, and only the rest goes through the interpreter's own look-up,
  // which cannot fail or run Python code for str members.
  bool contains(const setentry& entry) const noexcept {
    if (!is_plain_str(entry.key)) {
      refused_ = true;
      return false;
    }
    if (!filter_.empty()) {
      const std::size_t bit = filter_bit(entry.hash);
      if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return false;
    }
    const setentry& home = *home_slot(entry.hash);
    if (home.key == nullptr) return false;
    if (home.hash == entry.hash && exact_str_equal(home.key, entry.key)) return true;
    return PySet_Contains(set_, entry.key) == 1;
  }

  // Whether contains() was asked about a member that is not a plain str.
  bool refused() const noexcept { return refused_; }

  // Hint that `entry` will be looked up soon: the look-up reads the
  // member's header and the slot its hash selects.
  void prefetch(const setentry& entry) const noexcept {
    prefetch_str_header(entry.key);
    __builtin_prefetch(home_slot(entry.hash));
  }

  // The live entries in storage order, gathered on first use into a packed
  // array: the gathering loop has no branch per slot (about half the slots
  // are empty, in no predictable pattern) and walking the array has none
  // either.
  const setentry* begin() const {
    if (!members_) gather();
    return members_.get();
  }
  const setentry* end() const {
    if (!members_) gather();
    return members_.get() + gathered_count_;
  }

 private:
  static constexpr std::size_t kReadAhead = 16;
  static constexpr std::size_t kLargeSet = 1 << 14;

  void gather() const {
    // Left uninitialised: every entry read is written first. One more than
    // the members leaves room for the unconditional write below.
    members_.reset(new setentry[size() + 1]);
    setentry* out = members_.get();
    std::size_t count = 0;
    for (const setentry* slot = table_; slot != table_ + slots_; ++slot) {
      out[count] = *slot;
      count += is_live_entry(*slot);
    }
    gathered_count_ = count;
  }

  const setentry* home_slot(Py_hash_t hash) const noexcept {
    return table_ + (static_cast<std::size_t>(hash) & (slots_ - 1));
  }

  // The table places members by the low bits of their hashes; the filter
  // takes other bits, mixed.
  std::size_t filter_bit(Py_hash_t hash) const noexcept {
    const std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(mixed >> 32) & (filter_bits_ - 1);
  }

  PyObject* set_;
  const setentry* table_;
  std::size_t slots_;
  mutable std::unique_ptr<setentry[]> members_;  // null until gathered
  mutable std::size_t gathered_count_ = 0;
  std::vector<std::uint64_t> filter_;  // empty until all_plain_str_for_probes
  std::size_t filter_bits_ = 0;
  mutable bool refused_ = false;
};

}  // namespace vantrel::py
