// Binding a vectorcall's arguments to named parameters, with the error
// texts the interpreter gives for its own functions, and the argument error
// that names a parameter. Shared by both extension modules.
#pragma once

#include "binding/common/ref.hpp"

#include <cstddef>
#include <string_view>

namespace vantrel::py {

// Name, ordered parameter names and how many of them are required. Every
// parameter is positional-or-keyword.
struct Signature {
  const char* name;
  const std::string_view* params;
  std::size_t count;
  std::size_t required;
};

inline constexpr std::size_t kMaxParams = 4;

// Fills slots[0..count) from a vectorcall argument vector; slots left empty
// are optional parameters that were not supplied. Returns false with the
// binding TypeError set.
bool bind_arguments(const Signature& sig, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames, PyObject** slots);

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
