/*
 * Maps a vectorcall's arguments onto a signature's slots and words the TypeErrors for calls that
 * do not fit. bind_arguments places positional values first, then each keyword, trying current
 * names before renamed ones, and last looks for required slots still empty; on failure an
 * exception is set and it returns false. The slots receive the caller's pointers with no reference
 * taken, so they are good only while the call's arguments live. wrap_argument_error serves the
 * later conversion step, where convert_argument calls it after a failed conversion.
 */
#include "binding/common/arguments.hpp"

#include <string>

namespace vantrel::py {
namespace {

const char* was_or_were(Py_ssize_t n) { return n == 1 ? "was" : "were"; }

void raise_too_many_positional(const Signature& sig, Py_ssize_t given) {
  const auto p = static_cast<Py_ssize_t>(sig.count - sig.keyword_only);
  const auto r = static_cast<Py_ssize_t>(sig.required);
  // With count 4, keyword_only 1 and required 2, p is 3 and r is 2, so five values give "takes
  // from 2 to 3 positional arguments but 5 were given".
  if (r == p) {
    PyErr_Format(PyExc_TypeError,
                 "%s() takes %zd positional arguments but %zd %s given",
                 sig.name, p, given, was_or_were(given));
  } else {
    PyErr_Format(PyExc_TypeError,
                 "%s() takes from %zd to %zd positional arguments but %zd %s given",
                 sig.name, r, p, given, was_or_were(given));
  }
}

void raise_missing(const Signature& sig, PyObject* const* slots) {
  std::string names;
  std::size_t missing = 0;
  std::size_t total = 0;
  // The total must be known before the first name is written, because the separators depend on it:
  // 'a' and 'b' for two, but 'a', 'b', and 'c' for three.
  for (std::size_t i = 0; i < sig.required; ++i) total += slots[i] == nullptr;
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (slots[i] != nullptr) continue;
    if (missing > 0) {
      if (total == 2) names += " and ";
      else if (missing + 1 == total) names += ", and ";
      else names += ", ";
    }
    names += '\'';
    names += sig.params[i];
    names += '\'';
    ++missing;
  }
  PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional %s: %s",
               sig.name, total, total == 1 ? "argument" : "arguments",
               names.c_str());
}

// Index of the parameter named `name`, or -1. Names are compared by length
// and bytes: the lists are short, hashing would cost more.
Py_ssize_t find_parameter(const Signature& sig, PyObject* name) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();  // an unencodable name simply matches nothing
    return -1;
  }
  const std::string_view wanted(utf8, static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < sig.count; ++i)
    if (sig.params[i] == wanted) return static_cast<Py_ssize_t>(i);
  return -1;
}

// Index of the parameter `name` once named (warning that it is renamed), -1
// for none, -2 when the warning was turned into an error.
Py_ssize_t find_renamed(const Signature& sig, PyObject* name) {
  for (std::size_t i = 0; i < sig.renamed_count; ++i) {
    const RenamedKeyword& renamed = sig.renamed[i];
    // The call needs a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    if (PyUnicode_CompareWithASCIIString(name, std::string(renamed.old_name).c_str()) != 0)
      continue;
    const std::string now(sig.params[renamed.param]);
    if (PyErr_WarnFormat(PyExc_DeprecationWarning, 1, "%s(): keyword '%U' is renamed '%s'",
                         sig.name, name, now.c_str()) < 0)
      return -2;
    return static_cast<Py_ssize_t>(renamed.param);
  }
  return -1;
}

}  // namespace

bool bind_arguments(const Signature& sig, PyObject* const* args,
                    Py_ssize_t nargsf, PyObject* kwnames, PyObject** slots) {
  const Py_ssize_t given = PyVectorcall_NARGS(nargsf);
  const auto p = static_cast<Py_ssize_t>(sig.count);
  const auto positional = static_cast<Py_ssize_t>(sig.count - sig.keyword_only);
  // Writes every slot, so the caller's array may come uninitialised; keyword-only slots start null
  // however many values were given.
  for (Py_ssize_t i = 0; i < p; ++i) slots[i] = i < given && i < positional ? args[i] : nullptr;
  if (given > positional) {
    raise_too_many_positional(sig, given);
    return false;
  }
  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t index = find_parameter(sig, name);
    if (index < 0 && sig.renamed_count > 0 && PyUnicode_Check(name)) {
      index = find_renamed(sig, name);
      if (index == -2) return false;
    }
    if (index < 0) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                   sig.name, name);
      return false;
    }
    // The slot may have been filled by position or by an earlier keyword, which includes naming
    // one parameter by both its old and its new keyword.
    if (slots[index] != nullptr) {
      const std::string param(sig.params[index]);
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                   sig.name, param.c_str());
      return false;
    }
    // Keyword values follow the positional ones in args: after two positional values, the first
    // keyword's value is args[2].
    slots[index] = args[given + k];
  }
  // At this point given is at most positional, so the first given slots are filled and the scan
  // for gaps can start right after them.
  if (given < static_cast<Py_ssize_t>(sig.required)) {
    for (std::size_t i = static_cast<std::size_t>(given); i < sig.required; ++i) {
      if (slots[i] == nullptr) {
        raise_missing(sig, slots);
        return false;
      }
    }
  }
  return true;
}

void raise_positional_count(const char* name, Py_ssize_t nargs, Py_ssize_t expected) {
  PyErr_Format(PyExc_TypeError, "%s() takes exactly %zd arguments (%zd given)", name, expected,
               nargs);
}

void wrap_argument_error(std::string_view param) {
  if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *value, *traceback;
  // Fetching clears the pending error and hands over its references. An early return below
  // therefore either restores it or leaves the failing call's own exception in its place.
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref type_ref(type), value_ref(value), traceback_ref(traceback);
  if (type != PyExc_TypeError) {  // a subclass of TypeError passes unchanged
    PyErr_Restore(type_ref.release(), value_ref.release(), traceback_ref.release());
    return;
  }
  Ref message(value != nullptr ? PyObject_Str(value) : PyUnicode_FromString(""));
  if (!message) return;
  const std::string name(param);
  Ref wrapped(PyUnicode_FromFormat("argument '%s': %U", name.c_str(), message.get()));
  if (!wrapped) return;
  Ref error(PyObject_CallOneArg(PyExc_TypeError, wrapped.get()));
  if (!error) return;
  // PyException_GetCause gives a new reference and PyException_SetCause takes it over, so neither
  // needs a release.
  if (value != nullptr) {
    // The conversion's own cause carries over; the conversion error itself
    // is not chained.
    if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(error.get(), cause);
  }
  PyErr_SetObject(PyExc_TypeError, error.get());
}

}  // namespace vantrel::py
