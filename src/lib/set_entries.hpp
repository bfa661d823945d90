// Direct walks over a set's own hash table. The checks and counts over a
// closure table visit every member of every set on every call, where a
// function call per member (as _PySet_NextEntry costs) and waiting on each
// set's table in turn would dominate. Valid only while no Python code can
// run and change the set.
#pragma once

#include "ref.hpp"

#include <cstddef>

namespace vantrel::py {

// Calls visit(member, hash) for each member in table order, the order in
// which _PySet_NextEntry and so the conversions see them; stops at the
// first false and returns false then.
template <class Visit>
inline bool for_each_set_entry(PyObject* set, Visit&& visit) {
  const auto* object = reinterpret_cast<const PySetObject*>(set);
  const setentry* entry = object->table;
  const setentry* end = entry + object->mask + 1;
  for (; entry != end; ++entry) {
    // Unused slots hold no key; removed ones carry the hash -1, which no
    // live member has.
    if (entry->key == nullptr || entry->hash == -1) continue;
    if (!visit(entry->key, entry->hash)) return false;
  }
  return true;
}

// Asks the processor to start loading a set's header.
inline void prefetch_set_header(PyObject* set) { __builtin_prefetch(set); }

// Asks the processor to start loading a set's hash table; reads the header,
// which should have been prefetched some time before.
inline void prefetch_set_table(PyObject* set) {
  const auto* object = reinterpret_cast<const PySetObject*>(set);
  const char* table = reinterpret_cast<const char*>(object->table);
  const std::size_t bytes = static_cast<std::size_t>(object->mask + 1) * sizeof(setentry);
  for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(table + offset);
}

}  // namespace vantrel::py
