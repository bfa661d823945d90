// _resolve_ids(index, terms, obsolete, unknown): AncestorIndex.resolve's
// work, done by the core (core/metadata/id_resolution.hpp); this file reads the
// ids and turns the outcome into Python objects keyed by the ids as given.
#include "binding/index/id_resolution.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"
#include "core/metadata/id_resolution.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::TermId;

// Bytes that are never UTF-8, so never a term: the stand-in for a str
// without a UTF-8 form (lone surrogates), which no index knows.
constexpr std::string_view kNoTerm{"\xff", 1};

// The length is passed explicitly because a string_view need not end in a zero byte.
PyObject* term_str(const AncestorIndex& index, TermId id) {
  const std::string_view name = index.name(id);
  return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
}

// A null tuple skips the loop, and release() then returns null with the exception PyTuple_New set.
// PyTuple_SET_ITEM takes over the reference to each new str; if decoding fails, the Ref frees the
// partly filled tuple, whose remaining slots are still null.
PyObject* str_tuple_of(std::span<const std::string_view> texts) {
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(texts.size())));
  for (std::size_t k = 0; tuple && k < texts.size(); ++k) {
    PyObject* text = PyUnicode_DecodeUTF8(texts[k].data(),
                                          static_cast<Py_ssize_t>(texts[k].size()), nullptr);
    if (text == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), text);
  }
  return tuple.release();
}

// Picks the caller's own objects by position: positions {2, 0} of ('a', 'b', 'c') give ('c', 'a').
// Each position must lie within the given ids.
PyObject* given_tuple(PyObject* const* given, const std::vector<std::size_t>& positions) {
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(positions.size())));
  for (std::size_t k = 0; tuple && k < positions.size(); ++k) {
    // The array only lends its items, while PyTuple_SET_ITEM keeps the reference it is handed, so
    // one is added first.
    Py_INCREF(given[positions[k]]);
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), given[positions[k]]);
  }
  return tuple.release();
}

// Writes the position of value in names to out. resolve_ids casts it to the core's enum, so the
// order of names must match the enum's values: 'raise' among replace, keep, raise gives 2.
// Matching is exact, case included, and after a failure out carries no meaning.
bool choice(PyObject* value, const char* what, std::initializer_list<std::string_view> names,
            int& out) {
  std::string_view text;
  if (PyUnicode_Check(value) && term_text(value, what, text)) {
    out = 0;
    for (const std::string_view name : names) {
      if (name == text) return true;
      ++out;
    }
  }
  // Drops whatever error term_text left, so that a str that cannot be read ends in the same
  // ValueError as a non-str.
  PyErr_Clear();
  PyErr_Format(PyExc_ValueError, "%s must be one of the choices given, not %R", what, value);
  return false;
}

// (terms, alt_ids, replaced, dropped_obsolete, kept_obsolete, unknown).
PyObject* outcome(const AncestorIndex& index, PyObject* const* given,
                  const vantrel::index::ResolvedIds& resolved) {
  Ref terms(PyList_New(static_cast<Py_ssize_t>(resolved.terms.size())));
  if (!terms) return nullptr;
  for (std::size_t k = 0; k < resolved.terms.size(); ++k) {
    // value has two meanings: for a kept obsolete id it is a position in given, whose object is
    // returned as it came; otherwise it is a term id for the index to name.
    const auto& use = resolved.terms[k];
    PyObject* term = nullptr;
    if (use.kept_obsolete) {
      term = given[use.value];
      Py_INCREF(term);
    } else {
      term = term_str(index, static_cast<TermId>(use.value));
    }
    if (term == nullptr) return nullptr;
    PyList_SET_ITEM(terms.get(), static_cast<Py_ssize_t>(k), term);
  }
  // PyDict_SetItem adds its own references, unlike PyTuple_SET_ITEM, so what goes into the dicts
  // is held in a Ref that drops this function's share. Equal ids given twice share one entry.
  Ref alt_ids(PyDict_New());
  Ref replaced(PyDict_New());
  Ref dropped(PyDict_New());
  if (!alt_ids || !replaced || !dropped) return nullptr;
  for (const auto& [position, term] : resolved.alt_ids) {
    Ref name(term_str(index, term));
    if (!name || PyDict_SetItem(alt_ids.get(), given[position], name.get()) < 0) return nullptr;
  }
  for (const auto& entry : resolved.replaced) {
    Ref successors(PyTuple_New(static_cast<Py_ssize_t>(entry.terms.size())));
    if (!successors) return nullptr;
    for (std::size_t k = 0; k < entry.terms.size(); ++k) {
      PyObject* name = term_str(index, entry.terms[k]);
      if (name == nullptr) return nullptr;
      PyTuple_SET_ITEM(successors.get(), static_cast<Py_ssize_t>(k), name);
    }
    if (PyDict_SetItem(replaced.get(), given[entry.given], successors.get()) < 0) return nullptr;
  }
  const auto& meta = index.data().metadata;
  for (const auto& entry : resolved.dropped) {
    // The record's consider ids fill a half-open range: with begin 5 and end 7, items 5 and 6 are
    // read. An empty range gives an empty tuple, so the dropped id still appears in the dict.
    std::vector<std::string_view> consider;
    for (std::uint64_t k = meta.consider.begin(entry.record); k < meta.consider.end(entry.record);
         ++k)
      consider.push_back(meta.item(meta.consider, k));
    Ref texts(str_tuple_of(consider));
    if (!texts || PyDict_SetItem(dropped.get(), given[entry.given], texts.get()) < 0)
      return nullptr;
  }
  Ref kept(given_tuple(given, resolved.kept));
  Ref unknown(given_tuple(given, resolved.unknown));
  if (!kept || !unknown) return nullptr;
  return PyTuple_Pack(6, terms.get(), alt_ids.get(), replaced.get(), dropped.get(), kept.get(),
                      unknown.get());
}

// The type check has to come before core_index, which casts without checking. ids stays parallel
// to given, so that positions in the core's answer can pick the objects the caller passed.
PyObject* resolve_ids(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_resolve_ids", nargs, 4)) return nullptr;
  if (!PyObject_TypeCheck(args[0], index_type())) {
    PyErr_SetString(PyExc_TypeError, "_resolve_ids takes an AncestorIndex");
    return nullptr;
  }
  const AncestorIndex& index = *core_index(args[0]);
  int obsolete = 0;
  int unknown = 0;
  if (!choice(args[2], "obsolete", {"replace", "keep", "raise"}, obsolete) ||
      !choice(args[3], "unknown", {"raise", "skip"}, unknown))
    return nullptr;
  Ref list(PySequence_Fast(args[1], "terms must be a sequence of str"));
  if (!list) return nullptr;
  PyObject* const* given = PySequence_Fast_ITEMS(list.get());
  std::vector<std::string_view> ids(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(list.get())));
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // Only a str without a UTF-8 form goes on, as an id that matches nothing and so falls under
    // the unknown choice; a non-str or another error ends the call.
    if (term_text(given[k], "terms", ids[k])) continue;
    if (!PyUnicode_Check(given[k]) || !PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
      return nullptr;
    PyErr_Clear();
    ids[k] = kNoTerm;
  }
  return translate_errors([&]() -> PyObject* {
    const auto resolved = vantrel::index::resolve_ids(
        index, ids, static_cast<vantrel::index::ObsoleteIds>(obsolete),
        static_cast<vantrel::index::UnknownIds>(unknown));
    if (resolved.refused) {
      PyErr_SetObject(PyExc_KeyError, given[*resolved.refused]);
      return nullptr;
    }
    return outcome(index, given, resolved);
  });
}

// _usable_terms(index, terms, what, obsolete): the terms a call would use
// for `terms` (each once, in the order given), converted as every call
// taking terms converts them; errors end " in <what>" (an option, a file
// and line). With (given, successors) per obsolete id replaced, for the
// callers that report replacements themselves (the command line's one
// line per id).
PyObject* usable_terms(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_usable_terms", nargs, 4)) return nullptr;
  if (!PyObject_TypeCheck(args[0], index_type())) {
    PyErr_SetString(PyExc_TypeError, "_usable_terms takes an AncestorIndex");
    return nullptr;
  }
  const AncestorIndex& index = *core_index(args[0]);
  std::string_view what;
  if (!term_text(args[2], "what", what)) return nullptr;
  const std::string where(what);
  // Parsed before any term is converted and alive until the call ends, although append_term_ids is
  // not handed it. Unlike set_similarity, this function does not call warn(), since the
  // replacements go back in the result.
  ObsoleteScope obsolete;
  if (!obsolete.parse(args[3])) return nullptr;
  Ref list(PySequence_Fast(args[1], "terms must be a sequence of str"));
  if (!list) return nullptr;
  Ref terms(PyList_New(0));
  Ref replaced(PyList_New(0));
  if (!terms || !replaced) return nullptr;
  std::vector<TermId> ids;
  std::vector<TermId> seen;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(list.get()); ++k) {
    PyObject* given = PySequence_Fast_GET_ITEM(list.get(), k);
    ids.clear();
    if (!append_term_ids(index, given, where.c_str(), ids)) return nullptr;
    std::string_view text;
    if (!term_text(given, "a term", text)) return nullptr;
    // An id that gives exactly the term of its own name needs no report. Records from index.size()
    // up are taken as obsolete ids: in an index of 100 terms, an id with record 103 is reported
    // with its successors, while one with record 7 is only converted.
    if (ids.size() != 1 || index.name(ids[0]) != text) {
      const auto record = index.record(text);
      if (record && *record >= index.size()) {
        Ref successors(PyTuple_New(static_cast<Py_ssize_t>(ids.size())));
        for (std::size_t j = 0; successors && j < ids.size(); ++j) {
          PyObject* name = term_str(index, ids[j]);
          if (name == nullptr) return nullptr;
          PyTuple_SET_ITEM(successors.get(), static_cast<Py_ssize_t>(j), name);
        }
        Ref pair(successors ? PyTuple_Pack(2, given, successors.get()) : nullptr);
        if (!pair || PyList_Append(replaced.get(), pair.get()) < 0) return nullptr;
      }
    }
    for (const TermId id : ids) {
      // When two given ids lead to the same term, it is listed once, at the place of the first.
      // The search is linear in the number of distinct terms so far.
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      Ref name(term_str(index, id));
      if (!name || PyList_Append(terms.get(), name.get()) < 0) return nullptr;
    }
  }
  return PyTuple_Pack(2, terms.get(), replaced.get());
}

// The flags tell Python the real signature behind each cast, so METH_FASTCALL must go with a
// function taking an argument array and a count. The entry of nulls ends the table.
PyMethodDef resolution_functions[] = {
    {"_usable_terms", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&usable_terms)),
     METH_FASTCALL,
     "_usable_terms(index, terms, what, obsolete, /)\n--\n\n"
     "(terms, replaced): the terms a call uses for the ids given, and each\n"
     "obsolete id replaced with its successors; KeyError ending ' in what'."},
    {"_resolve_ids", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&resolve_ids)),
     METH_FASTCALL,
     "_resolve_ids(index, terms, obsolete, unknown, /)\n--\n\n"
     "(terms, alt_ids, replaced, dropped_obsolete, kept_obsolete, unknown): the\n"
     "terms index uses for the ids given, and what was changed on the way."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Python keeps pointers into the table, so it needs static storage. False means an exception is
// set.
bool add_resolution_functions(PyObject* module) {
  return PyModule_AddFunctions(module, resolution_functions) == 0;
}

}  // namespace vantrel::py::index
