// Exact str objects used as terms in place, without copying their text.
//
// They are hashed with the hash each str caches and compared by their code
// points; for strs that have a UTF-8 form that is the same as comparing
// their UTF-8 bytes, which is how terms compare. Only exact str qualify: a
// subclass may define its own equality and hashing. Neither operation runs
// Python code, so these containers may be used while borrowed pointers into
// the caller's objects must stay valid.
#pragma once

#include "ref.hpp"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

#include "../similarity.hpp"

namespace vantrel::py {

// An exact str together with the hash a set entry stored for it, so a probe
// need not read the string object itself.
struct HashedTerm {
  PyObject* term;
  Py_hash_t hash;
};

// True when two exact strs hold the same text. Strs are stored in their
// narrowest form, so equal texts have equal kinds.
inline bool same_text(PyObject* a, PyObject* b) noexcept {
  if (a == b) return true;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
  if (length != PyUnicode_GET_LENGTH(b)) return false;
  const int kind = PyUnicode_KIND(a);
  if (kind != PyUnicode_KIND(b)) return false;
  return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b),
                     static_cast<std::size_t>(length) * static_cast<std::size_t>(kind)) == 0;
}

struct TermObjectHash {
  using is_transparent = void;
  std::size_t operator()(PyObject* term) const noexcept {
    return static_cast<std::size_t>(PyObject_Hash(term));  // cached after the first call
  }
  std::size_t operator()(const HashedTerm& term) const noexcept {
    return static_cast<std::size_t>(term.hash);
  }
};

struct TermObjectEq {
  using is_transparent = void;
  bool operator()(PyObject* a, PyObject* b) const noexcept { return same_text(a, b); }
  bool operator()(PyObject* a, const HashedTerm& b) const noexcept { return same_text(a, b.term); }
  bool operator()(const HashedTerm& a, PyObject* b) const noexcept { return same_text(a.term, b); }
};

// A set of borrowed exact strs, one per distinct text.
using TermObjectSet = absl::flat_hash_set<PyObject*, TermObjectHash, TermObjectEq>;

// A map from borrowed exact strs, one entry per distinct text.
template <class Value>
using TermObjectMap = absl::flat_hash_map<PyObject*, Value, TermObjectHash, TermObjectEq>;

// True for the exact str holding the root term. The root is ASCII, so a str
// that is not cannot equal it.
inline bool is_root_term(PyObject* term) noexcept {
  if (!PyUnicode_IS_ASCII(term)) return false;
  const std::string_view text(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(term)),
                              static_cast<std::size_t>(PyUnicode_GET_LENGTH(term)));
  return text == kRootTerm;
}

}  // namespace vantrel::py
