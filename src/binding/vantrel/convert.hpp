// Conversions between Python argument objects and the core's owned values,
// and from native results back to new Python objects.
//
// Every conversion reads the caller's objects without changing them and
// returns false with a Python exception set when the object does not fit.
// Walks over dicts fail fatally when Python code run by a value's float
// conversion changes the dict being walked.
#pragma once

#include "binding/common/exact_str.hpp"
#include "binding/common/ref.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/failure.hpp"
#include "core/base/types.hpp"

namespace vantrel::py {

// TypeError "'<type qualname>' object cannot be converted to '<expected>'".
// Always returns false.
bool type_mismatch(PyObject* object, const char* expected);

// The UTF-8 form of a str (or subclass), kept by the interpreter; no copy.
// Fails with the interpreter's UnicodeEncodeError for a lone surrogate.
bool utf8_view(PyObject* str, std::string_view& out);

// True when a str (or subclass) holds no lone surrogate, so it has a UTF-8
// form; decided without raising or running Python code. ASCII and Latin-1
// strs cannot hold one; wider ones are scanned.
inline bool has_utf8_form(PyObject* str) noexcept {
  if (PyUnicode_IS_ASCII(str)) return true;
  const int kind = PyUnicode_KIND(str);
  if (kind == PyUnicode_1BYTE_KIND) return true;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(str);
  if (kind == PyUnicode_2BYTE_KIND) {
    const Py_UCS2* data = PyUnicode_2BYTE_DATA(str);
    for (Py_ssize_t i = 0; i < length; ++i)
      if (data[i] >= 0xD800 && data[i] <= 0xDFFF) return false;
  } else {
    const Py_UCS4* data = PyUnicode_4BYTE_DATA(str);
    for (Py_ssize_t i = 0; i < length; ++i)
      if (data[i] >= 0xD800 && data[i] <= 0xDFFF) return false;
  }
  return true;
}

// check_term for anything but an exact ASCII str.
bool check_other_term(PyObject* object, bool& exact);

// Checks what string conversion checks (a str, with a UTF-8 form) without
// copying. `exact` tells whether the object is exactly a str: only exact
// strs have byte equality and their own cached hash. The common case, an
// exact ASCII str, is decided inline: hot loops check every key and member.
inline bool check_term(PyObject* object, bool& exact) {
  if (!is_exact_ascii_str(object)) return check_other_term(object, exact);
  exact = true;
  return true;
}

// Checks what term set conversion checks, member by member in storage order.
// `all_exact` tells whether every member is an exact str.
bool check_term_set(PyObject* object, bool& all_exact);

// The conversion kinds.
bool convert_string(PyObject* object, std::string& out);
bool convert_term_set(PyObject* object, TermSet& out);
bool convert_optional_term_set(PyObject* object, PredicateSelection& out);
bool convert_double(PyObject* object, double& out);
bool convert_term_score_map(PyObject* object, TermScoreMap& out);
bool convert_pairwise_score_table(PyObject* object, PairwiseScoreTable& out);
bool convert_closure_table(PyObject* object, ClosureTable& out);
bool convert_relation_triples(PyObject* object, std::vector<RelationTriple>& out);

// Walks a dict's stored entries in insertion order, calling
// visit(key, value) -> bool for each; stops at the first false. Fails fatally
// when the dict changes size or keys during the walk.
template <class Visit>
bool walk_dict(PyObject* dict, Visit&& visit) {
  const Py_ssize_t size_at_start = PyDict_GET_SIZE(dict);
  Py_ssize_t position = 0;
  Py_ssize_t taken = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  for (;;) {
    if (PyDict_GET_SIZE(dict) != size_at_start)
      fail("dictionary changed size during iteration");
    if (!PyDict_Next(dict, &position, &key, &value)) return true;
    if (taken == size_at_start) fail("dictionary keys changed during iteration");
    ++taken;
    if (!visit(key, value)) return false;
  }
}

// Result forms: each returns a new reference, or null with MemoryError set.
PyObject* to_python(double value);
PyObject* to_python(std::string_view value);
PyObject* to_python(const std::vector<std::string>& values);
PyObject* to_python(const TermSet& values);
PyObject* to_python(const std::pair<std::string, double>& value);
PyObject* to_python(const ClosureTable& table);

}  // namespace vantrel::py
