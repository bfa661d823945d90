// A dict's storage read in place, for the hot paths: walking the entries of
// a dict of str keys costs no function call per entry.
#pragma once

#include "binding/common/internals/fast_paths.hpp"

#include <cstddef>

namespace vantrel::py {

// Laid out as the interpreter stores an entry of a dict of str keys.
struct DictEntry {
  PyObject* key;
  PyObject* value;  // null for a deleted entry, which a walk skips
};

// The entries of `dict` in insertion order (the order PyDict_Next gives),
// deleted ones included, when it is stored as one array of str-keyed
// entries; false otherwise (other keys, split tables, an interpreter whose
// layout this build does not read), and then PyDict_Next is the way.
// Valid only while no Python code can run and change the dict.
bool dict_entries(PyObject* dict, const DictEntry*& entries, std::size_t& count) noexcept;

// Asks the processor to start loading the start of a dict's key storage.
void prefetch_dict_storage(PyObject* dict) noexcept;

// A new empty dict with room for `size` entries; null with MemoryError set.
PyObject* new_dict_presized(std::size_t size);

}  // namespace vantrel::py
