// Native sets and maps of exact str objects used as terms in place, without
// copying their text: hashed and compared as exact_str.hpp describes. For
// strs that have a UTF-8 form, equal texts are equal UTF-8 bytes, which is
// how terms compare.
#pragma once

#include "binding/common/exact_str.hpp"
#include "binding/common/ref.hpp"

#include <cstddef>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

#include "core/contract/similarity.hpp"

namespace vantrel::py {

struct TermObjectHash {
  using is_transparent = void;
  std::size_t operator()(PyObject* term) const noexcept {
    return static_cast<std::size_t>(exact_str_hash(term));
  }
  std::size_t operator()(const HashedTerm& term) const noexcept {
    return static_cast<std::size_t>(term.hash);
  }
};

struct TermObjectEq {
  using is_transparent = void;
  bool operator()(PyObject* a, PyObject* b) const noexcept { return exact_str_equal(a, b); }
  bool operator()(PyObject* a, const HashedTerm& b) const noexcept {
    return exact_str_equal(a, b.term);
  }
  bool operator()(const HashedTerm& a, PyObject* b) const noexcept {
    return exact_str_equal(a.term, b);
  }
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
