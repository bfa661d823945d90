// A new Python set filled in one go from members known to be distinct.
//
// Adding members one at a time grows the table several times over, each
// growth inserting every member again; a set built from a list of distinct
// members of known number can get its final table at once and place each
// member without comparing it to anything, as the interpreter itself does
// when it copies a set into an empty one. That placement must follow the
// interpreter's probe sequence, so that its own look-ups find each member;
// where the sequence is not known here, members are added one by one.
#pragma once

#include "binding/common/internals/set_entries.hpp"

#include <cstddef>
#include <cstring>

namespace vantrel::py {

namespace internals {

#if VANTREL_FAST_SET_BUILD
constexpr std::size_t kLinearProbes = 9;
constexpr unsigned kPerturbShift = 5;

// Puts a member into the first unused slot of its probe sequence, in a
// table that holds no equal member and no deleted slot.
inline void place_in_clean_table(setentry* table, std::size_t mask, PyObject* key,
                                 Py_hash_t hash) noexcept {
  std::size_t perturb = static_cast<std::size_t>(hash);
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (;;) {
    setentry* entry = &table[i];
    if (entry->key == nullptr) {
      entry->key = key;
      entry->hash = hash;
      return;
    }
    if (i + kLinearProbes <= mask) {
      for (std::size_t j = 0; j < kLinearProbes; ++j) {
        ++entry;
        if (entry->key == nullptr) {
          entry->key = key;
          entry->hash = hash;
          return;
        }
      }
    }
    perturb >>= kPerturbShift;
    i = (i * 5 + 1 + perturb) & mask;
  }
}

// Fills the empty set `result` with the members; false with MemoryError
// raised when memory runs out.
inline bool fill_in_place(PyObject* result, const SetEntry* entries, std::size_t count) {
  auto* set = reinterpret_cast<PySetObject*>(result);
  // The size the interpreter gives a set copied into an empty one: more than
  // twice the members, so it stays well under its growth threshold.
  std::size_t slots = PySet_MINSIZE;
  while (slots <= count * 2) slots <<= 1;
  setentry* table = set->smalltable;
  if (slots > PySet_MINSIZE) {
    table = static_cast<setentry*>(PyMem_Malloc(slots * sizeof(setentry)));
    if (table == nullptr) {
      PyErr_NoMemory();
      return false;
    }
    std::memset(table, 0, slots * sizeof(setentry));
  }
  for (std::size_t i = 0; i < count; ++i) {
    Py_INCREF(entries[i].key);
    place_in_clean_table(table, slots - 1, entries[i].key, entries[i].hash);
  }
  set->table = table;
  set->mask = static_cast<Py_ssize_t>(slots - 1);
  set->fill = static_cast<Py_ssize_t>(count);
  set->used = static_cast<Py_ssize_t>(count);
  return true;
}
#endif

}  // namespace internals

// A new set holding the `count` members of `entries` (each a member and its
// hash), which must be distinct, hashable without running Python code and
// equal only to themselves among the rest (exact str of distinct texts).
// Each member gains a reference. Null with MemoryError raised when memory
// runs out.
inline PyObject* new_set_of_distinct(const SetEntry* entries, std::size_t count) {
  Ref result(PySet_New(nullptr));
  if (!result) return nullptr;
#if VANTREL_FAST_SET_BUILD
  if (internals::set_build_on())
    return internals::fill_in_place(result.get(), entries, count) ? result.release() : nullptr;
#endif
  for (std::size_t i = 0; i < count; ++i)
    if (PySet_Add(result.get(), entries[i].key) < 0) return nullptr;
  return result.release();
}

}  // namespace vantrel::py
