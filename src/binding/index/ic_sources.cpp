/*
 * Makes an index with intrinsic information content from an existing one, and reports where an
 * index's information content comes from. Both reporting methods read the ic_source record in the
 * core index's data, whose kind decides which of its other fields count. Deriving an index leaves
 * the original as it was and wraps the result as a new Python object.
 */
#include "binding/index/ic_sources.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"
#include "core/index/ic_source.hpp"

namespace vantrel::py::index {

using vantrel::index::AncestorIndex;
using vantrel::index::IcKind;
using vantrel::index::IntrinsicMethod;

PyObject* with_intrinsic_ic(PyObject* self, PyObject* kind) {
  if (!PyUnicode_Check(kind)) {
    PyErr_Format(PyExc_TypeError, "kind must be a str, not %.200s", Py_TYPE(kind)->tp_name);
    return nullptr;
  }
  std::string_view text;
  std::optional<IntrinsicMethod> method;
  if (term_text(kind, "kind", text)) {
    method = vantrel::index::intrinsic_method_named(text);
  } else {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
    PyErr_Clear();  // no UTF-8 form, so no kind's name
  }
  if (!method) {
    // The listing is a string literal, so its data ends with a NUL.
    PyErr_Format(PyExc_ValueError, "unknown intrinsic IC kind %R; the kinds are %s", kind,
                 vantrel::index::kIntrinsicMethodList.data());
    return nullptr;
  }
  const AncestorIndex& index = *core_index(self);
  return translate_errors([&]() -> PyObject* {
    // Declared outside the block so that the result outlives it: the core builds it without the
    // lock, and wrapping it needs the lock again.
    std::optional<AncestorIndex> result;
    {
      GilReleased released;
      result.emplace(index.with_intrinsic_ic(*method));
    }
    // Taking the type from self makes an instance of a subclass yield that subclass.
    return wrap_index(Py_TYPE(self), std::move(*result));
  });
}

PyObject* ic_source(PyObject* self, PyObject*) {
  const auto& source = core_index(self)->data().ic_source;
  const char* kind = source.kind == IcKind::kClosure       ? "closure"
                     : source.kind == IcKind::kAnnotations ? "annotations"
                                                           : "intrinsic";
  // Only an intrinsic source has a method to name, so the others put None third, as in
  // ('annotations', True, None).
  if (source.kind != IcKind::kIntrinsic)
    return Py_BuildValue("(sOO)", kind, source.per_namespace ? Py_True : Py_False, Py_None);
  const std::string_view method = vantrel::index::name_of(source.method);
  return Py_BuildValue("(sOs#)", kind, Py_False, method.data(),
                       static_cast<Py_ssize_t>(method.size()));
}

PyObject* annotated_terms(PyObject* self, PyObject*) {
  const AncestorIndex& index = *core_index(self);
  const auto& source = index.data().ic_source;
  // None means there is no known list, which differs from an empty tuple, a known list without
  // terms.
  if (source.kind != IcKind::kAnnotations || !source.annotated_terms_known) Py_RETURN_NONE;
  Ref result(PyTuple_New(static_cast<Py_ssize_t>(source.annotated_terms.size())));
  if (!result) return nullptr;
  for (std::size_t i = 0; i < source.annotated_terms.size(); ++i) {
    const std::string_view name = index.name(source.annotated_terms[i]);
    PyObject* text =
        PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr);
    if (text == nullptr) return nullptr;
    PyTuple_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i), text);
  }
  return result.release();
}

}  // namespace vantrel::py::index
