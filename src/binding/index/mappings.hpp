// Mappings given from Python (dicts, or any object with items()), read as a
// list of their entries taken up front, so that Python code run while the
// values are read cannot change what is being walked.
#pragma once

#include "ref.hpp"

namespace vantrel::py::index {

// A dict or another object with items(); lists, tuples, strs and bytes
// index by position and are refused.
bool is_mapping(PyObject* object);

// The list of (key, value) entries of a mapping; TypeError naming `what`
// for anything else.
Ref mapping_items(PyObject* mapping, const char* what);

// One entry of mapping_items(); a custom items() may give anything.
bool entry_pair(PyObject* entry, PyObject*& key, PyObject*& value);

}  // namespace vantrel::py::index
