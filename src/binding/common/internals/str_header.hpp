// What the hot paths read from a str's header beyond the public macros: the
// hash the interpreter caches there, and the kind read without first
// checking that the object is a str.
#pragma once

#include "binding/common/internals/fast_paths.hpp"

namespace vantrel::py::internals {

// The hash cached in an exact str, or -1 when it is not computed yet or
// this interpreter's header is not read here.
inline Py_hash_t cached_str_hash(PyObject* str) noexcept {
#if VANTREL_FAST_SET_TABLES
  if (set_tables_on()) return reinterpret_cast<PyASCIIObject*>(str)->hash;
#endif
  (void)str;
  return -1;
}

// True for an exact str of 1-byte kind. With the header layout known, both
// halves are read without a branch (any object is large enough for the
// kind's offset, and the result is only used when the type matches).
inline bool is_exact_1byte_str(PyObject* member) noexcept {
#if VANTREL_FAST_SET_TABLES
  if (set_tables_on())
    return (Py_TYPE(member) == &PyUnicode_Type) &
           (reinterpret_cast<PyASCIIObject*>(member)->state.kind == PyUnicode_1BYTE_KIND);
#endif
  return PyUnicode_CheckExact(member) && PyUnicode_KIND(member) == PyUnicode_1BYTE_KIND;
}

// Asks the processor to start loading what is_exact_1byte_str reads: the
// type and the kind, which usually fall in two different cache lines.
inline void prefetch_str_header(PyObject* member) noexcept {
#if VANTREL_FAST_SET_TABLES
  __builtin_prefetch(member);
  __builtin_prefetch(&reinterpret_cast<PyASCIIObject*>(member)->state);
#else
  (void)member;
#endif
}

}  // namespace vantrel::py::internals
