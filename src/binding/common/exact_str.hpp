// Exact str objects used as keys in place, without copying their text.
//
// An exact str (not a subclass, which may define its own equality and
// hashing) is equal to another exactly when their texts are, and its hash is
// the one the interpreter caches in it. Neither the comparison nor the hash
// here runs Python code, so native tables keyed this way may be used while
// borrowed pointers into the caller's objects must stay valid.
#pragma once

#include "binding/common/internals/str_header.hpp"
#include "binding/common/ref.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel::py {

// An exact str together with its hash, as a set entry stores it, so a probe
// need not read the string object itself.
struct HashedTerm {
  PyObject* term;
  Py_hash_t hash;
};

// Hash of an exact str: the one the interpreter cached when the string was
// put into a set or dict, computed (without running Python code) otherwise.
inline Py_hash_t exact_str_hash(PyObject* str) noexcept {
  const Py_hash_t cached = internals::cached_str_hash(str);
  return cached != -1 ? cached : PyObject_Hash(str);
}

// True when two exact strs hold the same text. The interpreter stores every
// str in the narrowest kind that fits, so equal texts have equal kinds and
// equal bytes.
inline bool exact_str_equal(PyObject* a, PyObject* b) noexcept {
  if (a == b) return true;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
  if (length != PyUnicode_GET_LENGTH(b)) return false;
  const int kind = PyUnicode_KIND(a);
  if (kind != PyUnicode_KIND(b)) return false;
  const auto* x = static_cast<const unsigned char*>(PyUnicode_DATA(a));
  const auto* y = static_cast<const unsigned char*>(PyUnicode_DATA(b));
  const auto bytes = static_cast<std::size_t>(length) * static_cast<std::size_t>(kind);
  if (bytes < 8 || bytes > 16) return std::memcmp(x, y, bytes) == 0;
  // Two overlapping 8-byte words cover 8 to 16 bytes, the usual size of a
  // term identifier, without a call.
  std::uint64_t x0, y0, x1, y1;
  std::memcpy(&x0, x, 8);
  std::memcpy(&y0, y, 8);
  std::memcpy(&x1, x + bytes - 8, 8);
  std::memcpy(&y1, y + bytes - 8, 8);
  return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

// True for the members the hot paths handle without a further check: an
// exact str of 1-byte kind (ASCII or Latin-1, which always have a UTF-8
// form). Anything else needs the member-by-member check, which also reports
// the right error.
inline bool is_exact_latin1_str(PyObject* member) noexcept {
  return internals::is_exact_1byte_str(member);
}

// True for an exact str of ASCII text: valid UTF-8 as it is stored, and
// decided from the header alone.
inline bool is_exact_ascii_str(PyObject* object) noexcept {
  return Py_IS_TYPE(object, &PyUnicode_Type) && PyUnicode_IS_ASCII(object);
}

}  // namespace vantrel::py
