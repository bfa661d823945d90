// The file readers of vantrel_index._native. Python hands down paths; every
// file is opened, decompressed and parsed by the core's readers with the
// interpreter lock released (and Ctrl-C answered), and only the result is
// built in Python objects afterwards. _load goes from files to an annotated
// index in one release of the lock.
#include "binding/index/readers.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "core/annotations/annotation_files.hpp"
#include "core/limits.hpp"
#include "core/sources/load.hpp"
#include "core/sources/ontology_files.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::annotations::AnnotationKind;
using vantrel::annotations::AnnotationOptions;
using vantrel::annotations::ItemTerms;
using vantrel::sources::OntologyKind;

// A str argument's UTF-8 bytes, kept whole (a NUL byte included: the core
// refuses such a path rather than cut it).
bool str_argument(PyObject* object, const char* what, std::string& out) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_Check(object) ? PyUnicode_AsUTF8AndSize(object, &size) : nullptr;
  if (text == nullptr) {
    if (!PyErr_Occurred())
      PyErr_Format(PyExc_TypeError, "%s must be str, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  out.assign(text, static_cast<std::size_t>(size));
  return true;
}

// A path: a str in the file system's encoding, as open() would take it.
bool path_argument(PyObject* object, std::string& out) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "path must be str, not %.200s", Py_TYPE(object)->tp_name);
    return false;
  }
  Ref encoded(PyUnicode_EncodeFSDefault(object));
  if (!encoded) return false;
  out.assign(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
  return true;
}

bool bool_argument(PyObject* object, const char* what, bool& out) {
  if (!PyBool_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be a bool, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  out = object == Py_True;
  return true;
}

// A tuple of str as strings (the Python wrapper has checked the caller's
// collection and made it a tuple).
bool str_tuple(PyObject* object, const char* what, std::vector<std::string>& out) {
  if (!PyTuple_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be a tuple, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(object); ++i)
    if (!str_argument(PyTuple_GET_ITEM(object, i), what, out.emplace_back())) return false;
  return true;
}

// Wang's relation weights: a tuple of (str, float) pairs (the Python
// wrapper has checked the caller's dict and made it a tuple); the core
// checks each weight's range and resolves each relation.
bool weight_tuple(PyObject* object, std::vector<vantrel::index::RelationWeight>& out) {
  out.clear();
  if (!PyTuple_Check(object)) {
    PyErr_Format(PyExc_TypeError, "wang_weights must be a tuple, not %.200s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(object); ++i) {
    PyObject* pair = PyTuple_GET_ITEM(object, i);
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2 ||
        !PyFloat_Check(PyTuple_GET_ITEM(pair, 1))) {
      PyErr_SetString(PyExc_TypeError, "wang_weights must be a tuple of (str, float) pairs");
      return false;
    }
    auto& entry = out.emplace_back();
    if (!str_argument(PyTuple_GET_ITEM(pair, 0), "a wang_weights relation", entry.relation))
      return false;
    entry.weight = PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(pair, 1));
  }
  return true;
}

bool index_class(PyObject* object, PyTypeObject*& out) {
  if (!PyType_Check(object) ||
      !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(object), index_type())) {
    PyErr_SetString(PyExc_TypeError, "cls must be AncestorIndexBase or a subclass of it");
    return false;
  }
  out = reinterpret_cast<PyTypeObject*>(object);
  return true;
}

template <class Enum, std::size_t N>
bool kind_argument(PyObject* object, const char* what,
                   const std::pair<std::string_view, Enum> (&kinds)[N], Enum& out) {
  std::string text;
  if (!str_argument(object, what, text)) return false;
  for (const auto& [name, kind] : kinds)
    if (name == text) {
      out = kind;
      return true;
    }
  PyErr_Format(PyExc_ValueError, "unknown %s %R", what, object);
  return false;
}

constexpr std::pair<std::string_view, OntologyKind> kOntologyKinds[] = {
    {"obo", OntologyKind::kObo},
    {"json", OntologyKind::kObographsJson},
    {"csv", OntologyKind::kClosureCsv},
};
constexpr std::pair<std::string_view, AnnotationKind> kAnnotationKinds[] = {
    {"gaf", AnnotationKind::kGaf},
    {"hpoa", AnnotationKind::kHpoa},
    {"csv", AnnotationKind::kAssociations},
};

// The reader's options as a tuple: gaf (aspect or None, exclude_evidence,
// include_not, key_is_id); hpoa (exclude_not, sources or None); csv ().
bool annotation_options(PyObject* object, AnnotationKind kind, AnnotationOptions& out) {
  const Py_ssize_t wanted = kind == AnnotationKind::kGaf ? 4 : kind == AnnotationKind::kHpoa ? 2 : 0;
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) != wanted) {
    PyErr_Format(PyExc_TypeError, "annotation options must be a tuple of %zd", wanted);
    return false;
  }
  PyObject* const* items = &PyTuple_GET_ITEM(object, 0);
  if (kind == AnnotationKind::kGaf) {
    if (items[0] != Py_None && !str_argument(items[0], "aspect", out.gaf.aspect.emplace()))
      return false;
    return str_tuple(items[1], "exclude_evidence", out.gaf.exclude_evidence) &&
           bool_argument(items[2], "include_not", out.gaf.include_not) &&
           bool_argument(items[3], "key_is_id", out.gaf.key_is_object_id);
  }
  if (kind == AnnotationKind::kHpoa) {
    if (!bool_argument(items[0], "exclude_not", out.hpoa.exclude_not)) return false;
    if (items[1] != Py_None && !str_tuple(items[1], "sources", out.hpoa.sources.emplace()))
      return false;
  }
  return true;
}

PyObject* str_of(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// {item: set of terms}. Terms repeat across items (a few thousand distinct
// terms in hundreds of thousands of rows), so each distinct text becomes one
// str shared by every set that holds it.
PyObject* dict_of_sets(const ItemTerms& groups) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  absl::flat_hash_map<std::string_view, Ref> strs;
  for (std::size_t i = 0; i < groups.items().size(); ++i) {
    Ref key(str_of(groups.items()[i]));
    Ref set(PySet_New(nullptr));
    if (!key || !set) return nullptr;
    for (const std::string& value : groups.terms()[i]) {
      auto [it, added] = strs.try_emplace(value);
      if (added) it->second = Ref(str_of(value));
      if (!it->second || PySet_Add(set.get(), it->second.get()) < 0) return nullptr;
    }
    if (PyDict_SetItem(dict.get(), key.get(), set.get()) < 0) return nullptr;
  }
  return dict.release();
}

// {item: name}, None for an item without one.
PyObject* dict_of_names(const ItemTerms& groups) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (std::size_t i = 0; i < groups.items().size(); ++i) {
    Ref key(str_of(groups.items()[i]));
    Ref name = groups.names()[i].empty() ? Ref::borrow(Py_None) : Ref(str_of(groups.names()[i]));
    if (!key || !name || PyDict_SetItem(dict.get(), key.get(), name.get()) < 0) return nullptr;
  }
  return dict.release();
}

// _read_annotations(path, kind, options[, names]): {item: {terms}} in the
// order the file names the items; with names true, the pair of it and
// {item: name or None}.
PyObject* read_annotations(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 4 && !expect_positional("_read_annotations", nargs, 3)) return nullptr;
  std::string path;
  AnnotationKind kind;
  AnnotationOptions options;
  bool names = false;
  if (!path_argument(args[0], path) || !kind_argument(args[1], "annotation kind", kAnnotationKinds, kind) ||
      !annotation_options(args[2], kind, options) ||
      (nargs == 4 && !bool_argument(args[3], "names", names)))
    return nullptr;
  return translate_errors([&]() -> PyObject* {
    ItemTerms groups;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      groups = annotations::read_annotation_file(path, kind, options, &poll);
    }
    Ref sets(dict_of_sets(groups));
    if (!sets || !names) return sets.release();
    Ref item_names(dict_of_names(groups));
    if (!item_names) return nullptr;
    return PyTuple_Pack(2, sets.get(), item_names.get());
  });
}

// _read_ontology(cls, path, kind, relations, wang_weights): the index of an
// ontology file, is_a and the named relations followed and weighed (OBO,
// OBO Graphs JSON), or of a closure file (which takes no relations or
// weights: empty tuples).
PyObject* read_ontology(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_read_ontology", nargs, 5)) return nullptr;
  PyTypeObject* cls = nullptr;
  std::string path;
  OntologyKind kind;
  std::vector<std::string> relations;
  std::vector<vantrel::index::RelationWeight> weights;
  if (!index_class(args[0], cls) || !path_argument(args[1], path) ||
      !kind_argument(args[2], "ontology kind", kOntologyKinds, kind) ||
      !str_tuple(args[3], "relations", relations) || !weight_tuple(args[4], weights))
    return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::optional<vantrel::index::AncestorIndex> index;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      index.emplace(vantrel::index::AncestorIndex::from_closure(
          sources::read_ontology_file(path, kind, relations, &poll, weights), &poll));
    }
    return wrap_index(cls, std::move(*index));
  });
}

// _load(cls, ontology, kind, relations, annotations, annotation_kind,
// annotation_options, skip_unknown, per_namespace, wang_weights): an
// index from an ontology file and, if `annotations` is not None, its IC
// from an annotation file, in one release of the interpreter lock.
PyObject* load(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_load", nargs, 10)) return nullptr;
  PyTypeObject* cls = nullptr;
  sources::LoadRequest request;
  if (!index_class(args[0], cls) || !path_argument(args[1], request.ontology) ||
      !kind_argument(args[2], "ontology kind", kOntologyKinds, request.ontology_kind) ||
      !str_tuple(args[3], "relations", request.relations))
    return nullptr;
  if (args[4] != Py_None) {
    if (!path_argument(args[4], request.annotations.emplace()) ||
        !kind_argument(args[5], "annotation kind", kAnnotationKinds, request.annotation_kind) ||
        !annotation_options(args[6], request.annotation_kind, request.annotation_options))
      return nullptr;
  }
  if (!bool_argument(args[7], "skip_unknown", request.skip_unknown) ||
      !bool_argument(args[8], "per_namespace", request.per_namespace) ||
      !weight_tuple(args[9], request.wang_weights))
    return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::optional<vantrel::index::AncestorIndex> index;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      index.emplace(sources::load_index(request, &poll));
    }
    return wrap_index(cls, std::move(*index));
  });
}

// _limits(input_bytes=None, closure_entries=None): sets the limits given
// (None keeps one) and returns the ones in force before, as a tuple.
PyObject* limits(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_limits", nargs, 2)) return nullptr;
  Limits now = current_limits();
  const Limits before = now;
  std::uint64_t* fields[] = {&now.input_bytes, &now.closure_entries};
  for (int i = 0; i < 2; ++i) {
    if (args[i] == Py_None) continue;
    const unsigned long long value = PyLong_AsUnsignedLongLong(args[i]);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return nullptr;
    *fields[i] = value;
  }
  set_limits(now);
  return Py_BuildValue("(KK)", static_cast<unsigned long long>(before.input_bytes),
                       static_cast<unsigned long long>(before.closure_entries));
}

#define VANTREL_READER(name)                                                          \
  PyMethodDef {                                                                       \
    "_" #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&name)),    \
        METH_FASTCALL, nullptr                                                        \
  }

PyMethodDef reader_functions[] = {
    VANTREL_READER(read_annotations),
    VANTREL_READER(read_ontology),
    VANTREL_READER(load),
    VANTREL_READER(limits),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_reader_functions(PyObject* module) {
  return PyModule_AddFunctions(module, reader_functions) == 0;
}

}  // namespace vantrel::py::index
