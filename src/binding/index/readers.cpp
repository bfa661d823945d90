// The file readers of vantrel_index._native. Files are opened and
// decompressed in Python; the readers here parse the bytes with the
// interpreter lock released and build the Python result afterwards.
#include "binding/index/readers.hpp"

#include "binding/index/errors.hpp"
#include "binding/index/index_object.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/annotations/annotation_files.hpp"
#include "core/file_io.hpp"
#include "core/ontology/closure.hpp"
#include "core/ontology/json_reader.hpp"
#include "core/ontology/obo_reader.hpp"
#include "core/ontology/ontology_error.hpp"

namespace vantrel::py::index {
namespace {

bool bytes_argument(PyObject* object, const char* what, std::string_view& out) {
  if (!PyBytes_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be bytes, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  out = {PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object))};
  return true;
}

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

PyObject* str_of(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// ValueError with a message that quotes file content: bytes that are not
// UTF-8 show as U+FFFD rather than failing the message itself.
void set_value_error(const std::string& message) {
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (text) PyErr_SetObject(PyExc_ValueError, text.get());
}

// The records of a set_id,term file, read by the batch run's own reader.
// The reader's diagnostic (or the missing second field) as the error text.
std::optional<std::string> read_groups(std::string_view bytes, const std::string& name,
                                       annotations::ItemTerms& groups) {
  RecordReader reader = read_bytes(bytes, name);
  Record record;
  for (;;) {
    switch (reader.next(record)) {
      case RecordReader::Outcome::kEnd:
        return std::nullopt;
      case RecordReader::Outcome::kError:
        return name + ": " + reader.diagnostic();
      case RecordReader::Outcome::kRecord:
        break;
    }
    if (record.size() < 2)
      return name + ", line " + std::to_string(record.position().line) +
             ": a record with one field where set_id,term needs two";
    groups.add(record.field(0), record.field(1));
  }
}

// {item: set of terms}. Terms repeat across items (a few thousand distinct
// terms in hundreds of thousands of rows), so each distinct text becomes one
// str shared by every set that holds it.
PyObject* dict_of_sets(const annotations::ItemTerms& groups) {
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

// _read_associations(data, name): {set_id: {terms}} from a set_id,term file's
// bytes, in the order the file names the set ids.
PyObject* read_associations(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_SetString(PyExc_TypeError, "_read_associations(data, name) takes 2 arguments");
    return nullptr;
  }
  std::string_view bytes;
  std::string name;
  if (!bytes_argument(args[0], "data", bytes) || !str_argument(args[1], "name", name))
    return nullptr;
  try {
    annotations::ItemTerms groups;
    std::optional<std::string> error;
    {
      GilReleased released;
      error = read_groups(bytes, name, groups);
    }
    if (error) {
      set_value_error(*error);
      return nullptr;
    }
    return dict_of_sets(groups);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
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

bool bool_argument(PyObject* object, const char* what, bool& out) {
  if (!PyBool_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be a bool, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  out = object == Py_True;
  return true;
}

// {item: name}, None for an item without one.
PyObject* dict_of_names(const annotations::ItemTerms& groups) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (std::size_t i = 0; i < groups.items().size(); ++i) {
    Ref key(str_of(groups.items()[i]));
    Ref name = groups.names()[i].empty() ? Ref::borrow(Py_None) : Ref(str_of(groups.names()[i]));
    if (!key || !name || PyDict_SetItem(dict.get(), key.get(), name.get()) < 0) return nullptr;
  }
  return dict.release();
}

// An optional last argument: true asks for the items' names as well.
bool names_argument(PyObject* const* args, Py_ssize_t nargs, Py_ssize_t position, bool& out) {
  out = false;
  if (nargs == position) return true;
  if (nargs == position + 1) return bool_argument(args[position], "names", out);
  PyErr_Format(PyExc_TypeError, "takes %zd or %zd arguments", position, position + 1);
  return false;
}

// Parses without the interpreter lock, then builds the dict (and with
// `names`, the pair of it and the names dict).
template <class Read>
PyObject* annotation_dict(Read&& read, bool names = false) {
  return translate_errors([&]() -> PyObject* {
    annotations::ItemTerms groups;
    std::string error;
    {
      GilReleased released;
      try {
        groups = read();
      } catch (const annotations::AnnotationError& failure) {
        error = failure.what();
      }
    }
    if (!error.empty()) {
      set_value_error(error);
      return nullptr;
    }
    if (!names) return dict_of_sets(groups);
    Ref sets(dict_of_sets(groups));
    if (!sets) return nullptr;
    Ref named(dict_of_names(groups));
    return named ? PyTuple_Pack(2, sets.get(), named.get()) : nullptr;
  });
}

// _read_gaf(data, name, aspect, exclude_evidence, include_not, key_is_id[, names])
PyObject* read_gaf(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  bool names = false;
  if (!names_argument(args, nargs, 6, names)) return nullptr;
  std::string_view bytes;
  std::string name;
  annotations::GafOptions options;
  if (!bytes_argument(args[0], "data", bytes) || !str_argument(args[1], "name", name) ||
      !str_tuple(args[3], "exclude_evidence", options.exclude_evidence) ||
      !bool_argument(args[4], "include_not", options.include_not) ||
      !bool_argument(args[5], "key_is_id", options.key_is_object_id))
    return nullptr;
  if (args[2] != Py_None && !str_argument(args[2], "aspect", options.aspect.emplace()))
    return nullptr;
  return annotation_dict([&] { return annotations::read_gaf(bytes, name, options); }, names);
}

// _read_hpoa(data, name, exclude_not, sources[, names])
PyObject* read_hpoa(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  bool names = false;
  if (!names_argument(args, nargs, 4, names)) return nullptr;
  std::string_view bytes;
  std::string name;
  annotations::HpoaOptions options;
  if (!bytes_argument(args[0], "data", bytes) || !str_argument(args[1], "name", name) ||
      !bool_argument(args[2], "exclude_not", options.exclude_not))
    return nullptr;
  if (args[3] != Py_None && !str_tuple(args[3], "sources", options.sources.emplace()))
    return nullptr;
  return annotation_dict([&] { return annotations::read_hpoa(bytes, name, options); }, names);
}

using GraphReader = ontology::OntologyGraph (*)(std::string_view, std::string);

// _from_obo / _from_obographs_json(cls, data, name, relations): the index of
// an ontology file's bytes, is_a and the named relations followed.
template <GraphReader read_graph>
PyObject* from_ontology(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 4) {
    PyErr_SetString(PyExc_TypeError, "expected (cls, data, name, relations)");
    return nullptr;
  }
  if (!PyType_Check(args[0]) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(args[0]), index_type())) {
    PyErr_SetString(PyExc_TypeError, "cls must be AncestorIndexBase or a subclass of it");
    return nullptr;
  }
  auto* cls = reinterpret_cast<PyTypeObject*>(args[0]);
  std::string_view bytes;
  std::string name;
  std::vector<std::string> relations;
  if (!bytes_argument(args[1], "data", bytes) || !str_argument(args[2], "name", name) ||
      !str_tuple(args[3], "relations", relations))
    return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::optional<vantrel::index::ClosureInput> input;
    std::string error;
    {
      GilReleased released;
      try {
        input.emplace(ontology::build_closure(read_graph(bytes, name), relations));
      } catch (const ontology::OntologyError& failure) {
        error = failure.what();
      }
    }
    if (!input) {
      set_value_error(error);
      return nullptr;
    }
    // The selection the index reports: is_a, then the others as named.
    std::vector<std::string> selection{"is_a"};
    for (std::string& relation : relations)
      if (std::find(selection.begin(), selection.end(), relation) == selection.end())
        selection.push_back(std::move(relation));
    input->predicates.emplace(std::move(selection));
    return make_index(cls, std::move(*input));
  });
}

PyMethodDef reader_functions[] = {
    {"_from_obo",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&from_ontology<ontology::read_obo>)),
     METH_FASTCALL, nullptr},
    {"_from_obographs_json",
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(&from_ontology<ontology::read_obographs_json>)),
     METH_FASTCALL, nullptr},
    {"_read_gaf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_gaf)),
     METH_FASTCALL, nullptr},
    {"_read_hpoa", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_hpoa)),
     METH_FASTCALL, nullptr},
    {"_read_associations",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_associations)),
     METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_reader_functions(PyObject* module) {
  return PyModule_AddFunctions(module, reader_functions) == 0;
}

}  // namespace vantrel::py::index
