// Binding a vectorcall's arguments to named parameters, with the error
// texts the interpreter gives for its own functions, and the argument error
// that names a parameter. Shared by both extension modules.
#pragma once

#include "binding/common/ref.hpp"

#include <cstddef>
#include <string_view>

namespace vantrel::py {

// A keyword a parameter was once called: still bound to the parameter, with
// a DeprecationWarning naming the new keyword.
struct RenamedKeyword {
  std::string_view old_name;
  std::size_t param;
};

// Name, ordered parameter names and how many of them are required. The
// parameters are positional-or-keyword, except the last `keyword_only` ones
// (after a `*` in a Python signature). `renamed` lists the old keywords of
// renamed parameters, looked at only when a keyword matches no parameter.
struct Signature {
  const char* name;
  const std::string_view* params;
  std::size_t count;
  std::size_t required;
  std::size_t keyword_only = 0;
  const RenamedKeyword* renamed = nullptr;
  std::size_t renamed_count = 0;
};

inline constexpr std::size_t kMaxParams = 12;

// Fills slots[0..count) from a vectorcall argument vector; slots left empty
// are optional parameters that were not supplied. Returns false with the
// binding TypeError set.
bool bind_arguments(const Signature& sig, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames, PyObject** slots);

// For functions that take exactly `expected` positional arguments (the
// index module's private builders and its pair methods): false with
// "<name>() takes exactly N arguments (M given)" otherwise.
// (The count is checked inline: the pair methods are called millions of
// times.)
void raise_positional_count(const char* name, Py_ssize_t nargs, Py_ssize_t expected);
inline bool expect_positional(const char* name, Py_ssize_t nargs, Py_ssize_t expected) {
  if (nargs == expected) return true;
  raise_positional_count(name, nargs, expected);
  return false;
}

// Replaces a pending exception whose type is exactly TypeError by
// "argument '<param>': <message>"; other exceptions stay as they are.
void wrap_argument_error(std::string_view param);

// Runs `convert(slot or None, out)` and applies the argument error on failure.
template <class T>
bool convert_argument(const Signature& sig, std::size_t index, PyObject* slot,
                      bool (*convert)(PyObject*, T&), T& out) {
  if (convert(slot != nullptr ? slot : Py_None, out)) return true;
  wrap_argument_error(sig.params[index]);
  return false;
}

}  // namespace vantrel::py
