// A Python set's members read with their hashes, for the hot paths.
//
// Where the table layout is known (see versions.hpp) the members are read
// straight from the interpreter's hash table: no function call per member,
// and tables about to be read can be requested ahead. Elsewhere the set's
// own iterator gives them, and the hash of each exact str comes from the
// public API. Both give the members in the same order, the table's. Only
// valid while no Python code can run and change the set.
#pragma once

#include "binding/common/gc_pause.hpp"
#include "binding/common/internals/fast_paths.hpp"
#include "binding/common/internals/str_header.hpp"

#include <cstddef>
#include <memory>
#include <new>

#include "core/base/failure.hpp"

namespace vantrel::py {

// A member and its hash. The hash is meaningful for exact str members only
// (the public path leaves others at 0: hashing them could run Python code).
struct SetEntry {
  PyObject* key;
  Py_hash_t hash;
};

namespace internals {

#if VANTREL_FAST_SET_TABLES
static_assert(sizeof(SetEntry) == sizeof(setentry));
static_assert(offsetof(SetEntry, key) == offsetof(setentry, key));
static_assert(offsetof(SetEntry, hash) == offsetof(setentry, hash));

inline const SetEntry* table_of(PyObject* set) noexcept {
  return reinterpret_cast<const SetEntry*>(reinterpret_cast<const PySetObject*>(set)->table);
}
inline std::size_t slots_of(PyObject* set) noexcept {
  return static_cast<std::size_t>(reinterpret_cast<const PySetObject*>(set)->mask) + 1;
}
#endif

// The set's iterator, as the set type itself defines it: a subclass's own
// __iter__ would be Python code.
inline PyObject* new_member_iterator(PyObject* set) {
  PyTypeObject* base = PyFrozenSet_Check(set) ? &PyFrozenSet_Type : &PySet_Type;
  PyObject* iterator = base->tp_iter(set);
  if (iterator == nullptr) {
    PyErr_Clear();
    throw std::bad_alloc();  // the set iterator fails only for memory
  }
  return iterator;
}

// The next member of `iterator` (borrowed: the set holds it), or null at
// the end.
inline PyObject* next_member(PyObject* iterator) {
  PyObject* member = Py_TYPE(iterator)->tp_iternext(iterator);
  if (member == nullptr) {
    if (PyErr_Occurred()) {
      PyErr_Clear();
      vantrel::fail("set changed size during iteration");
    }
    return nullptr;
  }
  Py_DECREF(member);
  return member;
}

inline Py_hash_t public_hash(PyObject* member) noexcept {
  return PyUnicode_CheckExact(member) ? PyObject_Hash(member) : 0;
}

}  // namespace internals

// Whether a slot read from a set's table holds a member. An unused slot has
// a null key, a deleted one the hash -1, and no member's hash is -1.
inline bool is_live_entry(const SetEntry& slot) noexcept {
  return (slot.key != nullptr) & (slot.hash != -1);
}

// Calls visit(member, hash) for each member in table order; stops at the
// first false and returns false then.
template <class Visit>
inline bool for_each_set_entry(PyObject* set, Visit&& visit) {
#if VANTREL_FAST_SET_TABLES
  if (internals::set_tables_on()) {
    const SetEntry* entry = internals::table_of(set);
    const SetEntry* const end = entry + internals::slots_of(set);
    for (; entry != end; ++entry)
      if (is_live_entry(*entry) && !visit(entry->key, entry->hash)) return false;
    return true;
  }
#endif
  // The iterator is a new object: making it must not start a collection,
  // whose finalizers could change the objects being read.
  GcPause pause;
  Ref iterator(internals::new_member_iterator(set));
  while (PyObject* member = internals::next_member(iterator.get()))
    if (!visit(member, internals::public_hash(member))) return false;
  return true;
}

// Asks the processor to start loading a set's header: the fields the walks
// read (type, size, mask, table) lie in its first 48 bytes, which may cross
// into a second cache line.
inline void prefetch_set_header(PyObject* set) noexcept {
#if VANTREL_FAST_SET_TABLES
  __builtin_prefetch(set);
  __builtin_prefetch(reinterpret_cast<const char*>(set) + offsetof(PySetObject, table));
#else
  (void)set;
#endif
}

// A set's table as its header gave it, so that a walk read later need not
// load the header again. Without the table layout, only the set.
struct SetSlots {
  PyObject* set;
  const SetEntry* table;  // null on the public path
  std::size_t slots;      // the table's length, a power of two

  static SetSlots of(PyObject* set) noexcept {
#if VANTREL_FAST_SET_TABLES
    if (internals::set_tables_on())
      return {set, internals::table_of(set), internals::slots_of(set)};
#endif
    return {set, nullptr, 0};
  }

  // Asks the processor to start loading the whole table.
  void prefetch() const noexcept {
    const char* bytes = reinterpret_cast<const char*>(table);
    const std::size_t size = slots * sizeof(SetEntry);
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(bytes + offset);
  }
};

// The live entries of one set at a time, in table order, packed into an
// array that is reused from set to set.
class LiveEntries {
 public:
  const SetEntry* gather(const SetSlots& set) {
    if (set.table == nullptr) return gather_public(set.set);
    // One more than the slots leaves room for the unconditional write. No
    // branch per slot: about half the slots are empty, in no pattern a
    // branch predictor could learn.
    reserve(set.slots + 1);
    SetEntry* out = entries_.get();
    std::size_t count = 0;
    for (const SetEntry* slot = set.table; slot != set.table + set.slots; ++slot) {
      out[count] = *slot;
      count += is_live_entry(*slot);
    }
    count_ = count;
    return out;
  }
  std::size_t count() const noexcept { return count_; }

 private:
  const SetEntry* gather_public(PyObject* set) {
    reserve(static_cast<std::size_t>(PySet_GET_SIZE(set)));
    std::size_t count = 0;
    for_each_set_entry(set, [&](PyObject* member, Py_hash_t hash) {
      if (count == capacity_) vantrel::fail("set changed size during iteration");
      entries_[count++] = SetEntry{member, hash};
      return true;
    });
    count_ = count;
    return entries_.get();
  }

  void reserve(std::size_t wanted) {
    if (capacity_ >= wanted) return;
    capacity_ = wanted > 2 * capacity_ ? wanted : 2 * capacity_;
    entries_.reset(new SetEntry[capacity_]);
  }

  std::unique_ptr<SetEntry[]> entries_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vantrel::py
