// AncestorIndex._explain and AncestorIndex.mica_matrix: arguments checked and
// resolved, the core asked, its ids turned into strs.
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
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"
#include "core/measures/explain.hpp"
#include "core/measures/mica_matrix.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::TermId;

PyObject* term_str(const AncestorIndex& index, TermId id) {
  const std::string_view name = index.name(id);
  return PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
}

// One str per term of a result, however many entries name it.
class TermStrs {
 public:
  explicit TermStrs(const AncestorIndex& index) : index_(index) {}

  // A new reference; None for no term.
  PyObject* get(const std::optional<TermId>& id) {
    if (!id) return new_ref(Py_None);
    auto [it, added] = strs_.try_emplace(*id);
    if (added) it->second = Ref(term_str(index_, *id));
    return new_ref(it->second.get());
  }

 private:
  static PyObject* new_ref(PyObject* object) {
    Py_XINCREF(object);
    return object;
  }

  const AncestorIndex& index_;
  absl::flat_hash_map<TermId, Ref> strs_;
};

// [(term, match, score, mica, mica_information_content, None, None, None), ...]:
// the record's fields with the labels left to the Python side.
PyObject* matches_list(TermStrs& strs, const AncestorIndex& index,
                       const std::vector<vantrel::index::TermMatch>& matches) {
  constexpr Py_ssize_t kFields = 8;
  Ref list(PyList_New(static_cast<Py_ssize_t>(matches.size())));
  if (!list) return nullptr;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const auto& entry = matches[k];
    // As index.mica: IC 0.0 where there is no MICA.
    const double mica_ic = entry.mica ? index.information_content(*entry.mica) + 0.0 : 0.0;
    Ref item(PyTuple_New(kFields));
    if (!item) return nullptr;
    PyObject* fields[kFields] = {strs.get(entry.term), strs.get(entry.match),
                                 PyFloat_FromDouble(entry.score), strs.get(entry.mica),
                                 PyFloat_FromDouble(mica_ic), Py_None, Py_None, Py_None};
    Py_INCREF(Py_None);
    Py_INCREF(Py_None);
    Py_INCREF(Py_None);
    bool complete = true;
    for (Py_ssize_t f = 0; f < kFields; ++f) {
      complete = complete && fields[f] != nullptr;
      PyTuple_SET_ITEM(item.get(), f, fields[f]);  // the tuple owns even a null slot
    }
    if (!complete) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());
  }
  return list.release();
}

// An int32 numpy array of shape (rows, columns) with a writable view.
class Int32Matrix {
 public:
  Int32Matrix() = default;
  Int32Matrix(const Int32Matrix&) = delete;
  Int32Matrix& operator=(const Int32Matrix&) = delete;
  ~Int32Matrix() {
    if (viewing_) PyBuffer_Release(&view_);
  }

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
    if (static_cast<std::size_t>(view_.len) != rows * columns * sizeof(std::int32_t)) {
      PyErr_SetString(PyExc_SystemError, "numpy.empty gave an array of an unexpected layout");
      return false;
    }
    return true;
  }
  std::int32_t* data() const { return static_cast<std::int32_t*>(view_.buf); }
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
  static constexpr std::string_view kParams[] = {"set_a", "set_b", "measure", "method"};
  static constexpr Signature kSignature{"explain", kParams, 4, 2};
  PyObject* slots[4];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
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
  std::vector<TermId> first;
  std::vector<TermId> second;
  if (!collection_ids(index, slots[0], "set_a", first) ||
      !collection_ids(index, slots[1], "set_b", second))
    return nullptr;
  return translate_errors([&]() -> PyObject* {
    const auto result = vantrel::index::explain(index, first, second, measure, method);
    TermStrs strs(index);
    Ref forward(matches_list(strs, index, result.forward));
    if (!forward) return nullptr;
    Ref backward(matches_list(strs, index, result.backward));
    if (!backward) return nullptr;
    return Py_BuildValue("(dOO)", result.score, forward.get(), backward.get());
  });
}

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
  const bool symmetric = terms_b == Py_None;
  if (!term_list_ids(index, terms_a, "terms_a", rows) ||
      (!symmetric && !term_list_ids(index, terms_b, "terms_b", columns)))
    return nullptr;
  Int32Matrix out;
  if (!out.allocate(rows.size(), symmetric ? rows.size() : columns.size())) return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::vector<TermId> micas;
    const auto given =
        symmetric ? std::nullopt : std::optional<std::span<const TermId>>(columns);
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      return vantrel::index::mica_matrix(index, rows, given, out.data(), micas, run);
    });
    if (!finished) return nullptr;
    Ref names(PyList_New(static_cast<Py_ssize_t>(micas.size())));
    if (!names) return nullptr;
    for (std::size_t k = 0; k < micas.size(); ++k) {
      PyObject* name = term_str(index, micas[k]);
      if (name == nullptr) return nullptr;
      PyList_SET_ITEM(names.get(), static_cast<Py_ssize_t>(k), name);
    }
    Ref array(out.release());
    return PyTuple_Pack(2, names.get(), array.get());
  });
}

}  // namespace vantrel::py::index
