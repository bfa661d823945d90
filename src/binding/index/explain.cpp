// AncestorIndex._explain and AncestorIndex.mica_matrix: arguments checked and
// resolved, the core asked (the interpreter lock released), its ids and
// labels turned into strs. _explain returns the Explanation record whole.
#include "binding/index/explain_methods.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "binding/common/arguments.hpp"
#include "binding/index/batch_args.hpp"
#include "binding/index/run_released.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"
#include "core/measures/explain.hpp"
#include "core/measures/mica_matrix.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::TermId;

// The length is passed, so the name need not end in a NUL. Decoding is strict: bytes that are not
// UTF-8 give null with UnicodeDecodeError set.
PyObject* term_str(const AncestorIndex& index, TermId id) {
  const std::string_view name = index.name(id);
  return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
}

PyObject* new_ref(PyObject* object) {
  Py_INCREF(object);
  return object;
}

// The record types of an explanation (vantrel_index.explanation's
// Explanation and TermMatch, named tuples), given once by that module.
PyTypeObject* explanation_type = nullptr;
// Both pointers are strong references shared by the whole process. They stay null until
// _explanation_records runs, and explain_sets refuses to work while either is null.
PyTypeObject* term_match_type = nullptr;

// A tuple of `type` (a named tuple type) holding `fields`, whose
// references it takes: made by the tuple type's own constructor, which
// builds subclass instances, without running the named tuple's __new__.
PyObject* record(PyTypeObject* type, std::span<PyObject* const> fields) {
  // A failed allocation here must not return at once: the loop still has to run to release the
  // fields this function took over.
  Ref items(PyTuple_New(static_cast<Py_ssize_t>(fields.size())));
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (items && fields[k] != nullptr) {
      PyTuple_SET_ITEM(items.get(), static_cast<Py_ssize_t>(k), fields[k]);
    } else {
      // From the first null field on, nothing more is stored. With field 2 of 8 null, fields 0 and
      // 1 go with the dropped tuple and fields 3 to 7 are released here one by one; the exception
      // set when the null was made stays set.
      Py_XDECREF(fields[k]);
      items = Ref();
    }
  }
  if (!items) return nullptr;
  // The tuple constructor takes one iterable argument, so the items are wrapped in a tuple of one.
  Ref args(PyTuple_Pack(1, items.get()));
  if (!args) return nullptr;
  return PyTuple_Type.tp_new(type, args.get(), nullptr);
}

// One str per term and per label of a result, however many entries name it.
class ResultStrs {
 public:
  explicit ResultStrs(const AncestorIndex& index) : index_(index) {}

  // New references; None for no term or no label.
  PyObject* term(const std::optional<TermId>& id) {
    if (!id) return new_ref(Py_None);
    // A failed decode leaves a null Ref in the map, so later lookups of the same id return null
    // too instead of trying again.
    auto [it, added] = terms_.try_emplace(*id);
    if (added) it->second = Ref(term_str(index_, *id));
    return it->second ? new_ref(it->second.get()) : nullptr;
  }
  PyObject* label(const std::optional<TermId>& id, const vantrel::index::Label& text) {
    // Labels are cached by term id, not by text, so an id has to carry the same label wherever it
    // appears in the result.
    if (!id || !text) return new_ref(Py_None);
    auto [it, added] = labels_.try_emplace(*id);
    if (added)
      it->second = Ref(PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()),
                                            nullptr));
    return it->second ? new_ref(it->second.get()) : nullptr;
  }

 private:
  // Held by reference: the index must outlive this object.
  const AncestorIndex& index_;
  absl::flat_hash_map<TermId, Ref> terms_;
  absl::flat_hash_map<TermId, Ref> labels_;
};

// A tuple of TermMatch records.
PyObject* matches_tuple(ResultStrs& strs, const std::vector<vantrel::index::TermMatch>& matches) {
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(matches.size())));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const auto& entry = matches[k];
    // The order is that of TermMatch's fields, since the record is filled by position. Nulls are
    // not checked here; record turns any of them into a null result and releases the others.
    PyObject* const fields[] = {
        strs.term(entry.term),
        strs.term(entry.match),
        PyFloat_FromDouble(entry.score),
        strs.term(entry.mica),
        PyFloat_FromDouble(entry.mica_information_content),
        strs.label(entry.term, entry.term_label),
        strs.label(entry.match, entry.match_label),
        strs.label(entry.mica, entry.mica_label),
    };
    PyObject* item = record(term_match_type, fields);
    // Slots not yet filled are null, which the tuple's deallocation accepts, so an early return
    // frees just the records made so far.
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), item);
  }
  return tuple.release();
}

PyObject* str_of(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// An int32 numpy array of shape (rows, columns) with a writable view.
class Int32Matrix {
 public:
  Int32Matrix() = default;
  Int32Matrix(const Int32Matrix&) = delete;
  Int32Matrix& operator=(const Int32Matrix&) = delete;
  // The view is released before array_ drops its reference, because the destructor's body runs
  // before the members are destroyed.
  ~Int32Matrix() {
    if (viewing_) PyBuffer_Release(&view_);
  }

  // Returns false with a Python exception set. It imports and calls numpy, so it has to run while
  // the interpreter lock is held, before the core starts writing through data().
  bool allocate(std::size_t rows, std::size_t columns) {
    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return false;
    Ref shape(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(rows),
                            static_cast<Py_ssize_t>(columns)));
    if (!shape) return false;
    array_ = Ref(PyObject_CallMethod(numpy.get(), "empty", "(Os)", shape.get(), "int32"));
    if (!array_ ||
        PyObject_GetBuffer(array_.get(), &view_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0)
      return false;
    viewing_ = true;
    // The core writes rows * columns int32 values without further checks, so the byte length must
    // match exactly: 3 rows by 4 columns need 48 bytes.
    if (static_cast<std::size_t>(view_.len) != rows * columns * sizeof(std::int32_t)) {
      PyErr_SetString(PyExc_SystemError, "numpy.empty gave an array of an unexpected layout");
      return false;
    }
    return true;
  }
  std::int32_t* data() const { return static_cast<std::int32_t*>(view_.buf); }
  // Ends the view before handing the array over, so the pointer from data() must not be used
  // afterwards. Clearing viewing_ keeps the destructor from releasing the view twice.
  PyObject* release() {
    if (viewing_) PyBuffer_Release(&view_);
    viewing_ = false;
    return array_.release();
  }

 private:
  Ref array_;
  Py_buffer view_{};
  bool viewing_ = false;
};

}  // namespace

PyObject* explain_sets(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"set_a", "set_b", "measure", "method",
                                                 "obsolete"};
  static constexpr Signature kSignature{"explain", kParams, 5, 2, 1};
  PyObject* slots[5];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  // These starting values are the defaults the method's signature documents, resnik and funsimavg.
  auto measure = vantrel::index::Measure::kResnik;
  auto method = vantrel::index::Method::kFunSimAvg;
  if (!parse_set_choices(index, slots[2], slots[3], measure, method)) return nullptr;
  if (vantrel::index::is_set_level(measure)) {
    PyErr_Format(PyExc_ValueError,
                 "measure %R compares the two collections' ancestor expansions as wholes, so "
                 "no term has a best match to explain; use a measure of term pairs such as "
                 "'resnik'",
                 slots[2]);
    return nullptr;
  }
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[4])) return nullptr;
  std::vector<TermId> first;
  std::vector<TermId> second;
  // The short-circuit order matters: the obsolete-term warning step comes last, reached only when
  // both collections have resolved to ids.
  if (!collection_ids(index, slots[0], "set_a", first) ||
      !collection_ids(index, slots[1], "set_b", second) || !obsolete.warn())
    return nullptr;
  // Checked before the core runs, so record is not given a null type after the work has been done.
  if (explanation_type == nullptr || term_match_type == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "vantrel_index.explanation has not been imported");
    return nullptr;
  }
  return translate_errors([&]() -> PyObject* {
    vantrel::index::Explanation result;
    {
      // Inside this block the core works on the index and the id vectors, not on Python objects.
      // The block ends before the strs are made, because creating them needs the interpreter lock
      // back.
      GilReleased released;
      StopPoll poll = released.poll();
      result = vantrel::index::explain(index, first, second, measure, method, &poll);
    }
    ResultStrs strs(index);
    // In the order of Explanation's fields. Both directions share one ResultStrs, so a term found
    // in forward and backward is decoded once.
    PyObject* const fields[] = {
        PyFloat_FromDouble(result.score),
        matches_tuple(strs, result.forward),
        matches_tuple(strs, result.backward),
        str_of(result.measure),
        str_of(result.method),
        PyTuple_New(0),  // conflicts: AncestorIndex.explain fills them with excluded=
    };
    return record(explanation_type, fields);
  });
}

namespace {

// _explanation_records(explanation, term_match): the named tuple types
// _explain returns, given by vantrel_index.explanation when it is imported.
PyObject* explanation_records(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_explanation_records", nargs, 2)) return nullptr;
  for (Py_ssize_t k = 0; k < 2; ++k) {
    // Instances are built by the tuple constructor without __new__, so the type must derive from
    // tuple. A type whose instances carry a __dict__ is refused as well, as happens when a named
    // tuple subclass omits __slots__ = ().
    if (!PyType_Check(args[k]) ||
        !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(args[k]), &PyTuple_Type) ||
        reinterpret_cast<PyTypeObject*>(args[k])->tp_dictoffset != 0) {
      PyErr_SetString(PyExc_TypeError, "the explanation records must be named tuple types");
      return nullptr;
    }
  }
  // Both arguments have passed the checks before either is stored, so a bad second type leaves the
  // earlier pair in place. The new references are taken first, which keeps a repeated call with
  // the same types from freeing them.
  Py_INCREF(args[0]);
  Py_INCREF(args[1]);
  Py_XSETREF(explanation_type, reinterpret_cast<PyTypeObject*>(args[0]));
  Py_XSETREF(term_match_type, reinterpret_cast<PyTypeObject*>(args[1]));
  Py_RETURN_NONE;
}

PyMethodDef explain_functions[] = {
    {"_explanation_records",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&explanation_records)),
     METH_FASTCALL,
     "_explanation_records(explanation, term_match, /)\n--\n\n"
     "The named tuple types AncestorIndex._explain returns."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_explain_functions(PyObject* module) {
  return PyModule_AddFunctions(module, explain_functions) == 0;
}

// Resolves the terms and allocates the array with the lock held, then lets the core fill the array
// in place and collect the distinct MICAs that its positions point into.
PyObject* mica_matrix(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"terms_a", "terms_b", "threads", nullptr};
  PyObject* terms_a = nullptr;
  PyObject* terms_b = Py_None;
  PyObject* threads_arg = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O$O:mica_matrix",
                                   const_cast<char**>(keywords), &terms_a, &terms_b,
                                   &threads_arg))
    return nullptr;
  unsigned threads = 1;
  if (!parse_threads(threads_arg, threads)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  std::vector<TermId> rows;
  std::vector<TermId> columns;
  // Only None selects terms_a against itself. An empty terms_b is a real list: with 3 terms in
  // terms_a, None gives shape (3, 3) and [] gives (3, 0).
  const bool symmetric = terms_b == Py_None;
  if (!term_list_ids(index, terms_a, "terms_a", rows) ||
      (!symmetric && !term_list_ids(index, terms_b, "terms_b", columns)))
    return nullptr;
  Int32Matrix out;
  if (!out.allocate(rows.size(), symmetric ? rows.size() : columns.size())) return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::vector<TermId> micas;
    // The optional carries that difference to the core, since columns is empty in both cases.
    const auto given =
        symmetric ? std::nullopt : std::optional<std::span<const TermId>>(columns);
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      return vantrel::index::mica_matrix(index, rows, given, out.data(), micas, run);
    });
    // An unfinished run gives up the whole result; the partly filled array is freed with out.
    if (!finished) return nullptr;
    Ref names(PyList_New(static_cast<Py_ssize_t>(micas.size())));
    if (!names) return nullptr;
    for (std::size_t k = 0; k < micas.size(); ++k) {
      PyObject* name = term_str(index, micas[k]);
      if (name == nullptr) return nullptr;
      PyList_SET_ITEM(names.get(), static_cast<Py_ssize_t>(k), name);
    }
    Ref array(out.release());
    // PyTuple_Pack takes its own references, so names and array still drop theirs on return.
    return PyTuple_Pack(2, names.get(), array.get());
  });
}

}  // namespace vantrel::py::index
