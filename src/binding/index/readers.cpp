// The file readers of vantrel_index._native. Files are opened and
// decompressed in Python; the readers here parse the bytes with the
// interpreter lock released and build the Python result afterwards.
#include "readers.hpp"

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "file_io.hpp"

namespace vantrel::py::index {
namespace {

// Releases the interpreter lock for its lifetime.
class WithoutGil {
 public:
  WithoutGil() noexcept : state_(PyEval_SaveThread()) {}
  ~WithoutGil() { PyEval_RestoreThread(state_); }
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

 private:
  PyThreadState* state_;
};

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

// Keys in the order the file first names them, each with its values as read.
struct Groups {
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> values;
};

// The records of a set_id,term file, read by the batch run's own reader.
// The reader's diagnostic (or the missing second field) as the error text.
std::optional<std::string> read_groups(std::string_view bytes, const std::string& name,
                                       Groups& groups) {
  RecordReader reader = read_bytes(bytes, name);
  absl::flat_hash_map<std::string, std::size_t> position;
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
    const std::string_view key = record.field(0);
    // abseil's heterogeneous lookup takes its own string_view type.
    auto [it, added] =
        position.try_emplace(absl::string_view(key.data(), key.size()), groups.keys.size());
    if (added) {
      groups.keys.emplace_back(key);
      groups.values.emplace_back();
    }
    groups.values[it->second].emplace_back(record.field(1));
  }
}

PyObject* dict_of_sets(const Groups& groups) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (std::size_t i = 0; i < groups.keys.size(); ++i) {
    Ref key(str_of(groups.keys[i]));
    Ref set(PySet_New(nullptr));
    if (!key || !set) return nullptr;
    for (const std::string& value : groups.values[i]) {
      Ref member(str_of(value));
      if (!member || PySet_Add(set.get(), member.get()) < 0) return nullptr;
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
    Groups groups;
    std::optional<std::string> error;
    {
      WithoutGil released;
      error = read_groups(bytes, name, groups);
    }
    if (error) {
      PyErr_SetString(PyExc_ValueError, error->c_str());
      return nullptr;
    }
    return dict_of_sets(groups);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

PyMethodDef reader_functions[] = {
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
