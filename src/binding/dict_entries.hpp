// Direct access to the stored entries of a dict whose keys are all str, for
// the hot paths: walking them costs no function call per entry.
#pragma once

#include "ref.hpp"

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
// layout this build does not know), and then PyDict_Next is the way.
// Valid only while no Python code can run and change the dict.
bool dict_entries(PyObject* dict, const DictEntry*& entries, std::size_t& count) noexcept;

}  // namespace vantrel::py
