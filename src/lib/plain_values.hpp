// Reading values whose conversion cannot run Python code: exact str keys
// (byte equality, cached hash) and plain numbers. Fast paths stay on these
// and hand anything else to the copying conversions, so no borrowed pointer
// is ever held across Python code.
#pragma once

#include "ref.hpp"

#include <cstddef>
#include <cstring>

namespace vantrel::py {

// Hash of an exact str: the one the interpreter cached when the string was
// put into a set or dict, computed (without running Python code) otherwise.
inline Py_hash_t exact_str_hash(PyObject* str) noexcept {
  const Py_hash_t cached = reinterpret_cast<PyASCIIObject*>(str)->hash;
  return cached != -1 ? cached : PyObject_Hash(str);
}

// Equality of two exact strs. The interpreter stores every str in the
// narrowest kind that fits, so equal texts have equal kinds and bytes.
inline bool exact_str_equal(PyObject* a, PyObject* b) noexcept {
  if (a == b) return true;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
  if (length != PyUnicode_GET_LENGTH(b)) return false;
  const int kind = PyUnicode_KIND(a);
  if (kind != PyUnicode_KIND(b)) return false;
  return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b),
                     static_cast<std::size_t>(length) * static_cast<std::size_t>(kind)) == 0;
}

// Hash and equality for native containers keyed by exact str objects.
struct ExactStrHash {
  std::size_t operator()(PyObject* str) const noexcept {
    return static_cast<std::size_t>(exact_str_hash(str));
  }
};
struct ExactStrEqual {
  bool operator()(PyObject* a, PyObject* b) const noexcept { return exact_str_equal(a, b); }
};

enum class NumberRead {
  kRead,      // `out` holds the value
  kNotPlain,  // converting it could run Python code; nothing was done
  kFailed,    // the interpreter's error (an int too large for a double) is set
};

// Reads a score the way the double conversion would, for the values whose
// conversion runs no Python code: a float or float subclass (its stored
// value), an exact int and a bool.
inline NumberRead read_plain_number(PyObject* value, double& out) noexcept {
  if (PyFloat_Check(value)) {
    out = PyFloat_AS_DOUBLE(value);
    return NumberRead::kRead;
  }
  if (PyLong_CheckExact(value) || PyBool_Check(value)) {
    out = PyLong_AsDouble(value);
    return out == -1.0 && PyErr_Occurred() ? NumberRead::kFailed : NumberRead::kRead;
  }
  return NumberRead::kNotPlain;
}

}  // namespace vantrel::py
