// Reading scores whose conversion cannot run Python code: plain numbers.
// Fast paths stay on these (and on exact str keys, see exact_str.hpp) and
// hand anything else to the copying conversions, so no borrowed pointer is
// ever held across Python code.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py {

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
