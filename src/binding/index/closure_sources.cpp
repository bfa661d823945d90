#include "binding/index/closure_sources.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/index/errors.hpp"
#include "core/file_io.hpp"
#include "core/index/index_codec.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/containers.hpp"
#include "binding/index/terms.hpp"
#include "core/types.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::ClosureInput;

// Collects (subject, predicate, object) triples: every subject becomes a
// term, an object only under a selected predicate. Repeated triples count
// once; one object under two predicates counts twice, as two triples.
class TripleCollector {
 public:
  // Every predicate selected.
  TripleCollector() = default;
  explicit TripleCollector(std::optional<TermSet> selection) : selection_(std::move(selection)) {}

  std::uint32_t subject(std::string_view text) { return intern(text); }
  // A number for a selected predicate; nothing for one the selection
  // leaves out.
  std::optional<std::uint32_t> predicate(std::string_view text) {
    if (selection_ && !selection_->contains(text)) return std::nullopt;
    return predicates_.try_emplace(text, static_cast<std::uint32_t>(predicates_.size()))
        .first->second;
  }
  void add(std::uint32_t subject, std::uint32_t predicate, std::string_view object) {
    const std::uint32_t object_position = intern(object);
    entries_[subject].emplace_back(predicate, object_position);
  }

  ClosureInput finish() && {
    ClosureInput input;
    input.ancestors.resize(terms_.size());
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      auto& pairs = entries_[i];
      std::sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
      input.ancestors[i].reserve(pairs.size());
      for (const auto& [predicate, object] : pairs) input.ancestors[i].push_back(object);
      std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(pairs);
    }
    input.terms = std::move(terms_);
    if (selection_) input.predicates.emplace(selection_->begin(), selection_->end());
    return input;
  }

 private:
  std::uint32_t intern(std::string_view text) {
    auto [it, added] = positions_.try_emplace(text, static_cast<std::uint32_t>(terms_.size()));
    if (added) {
      terms_.emplace_back(text);
      entries_.emplace_back();
    }
    return it->second;
  }

  std::optional<TermSet> selection_;
  TermMap<std::uint32_t> positions_;
  TermMap<std::uint32_t> predicates_;
  std::vector<std::string> terms_;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> entries_;
};

bool builder_class(PyObject* object, PyTypeObject*& out) {
  if (!PyType_Check(object) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(object),
                                                 index_type())) {
    PyErr_SetString(PyExc_TypeError, "expected a subclass of AncestorIndexBase");
    return false;
  }
  out = reinterpret_cast<PyTypeObject*>(object);
  return true;
}

bool check_arguments(const char* name, Py_ssize_t nargs, Py_ssize_t expected) {
  if (nargs == expected) return true;
  PyErr_Format(PyExc_TypeError, "%s() takes exactly %zd arguments (%zd given)", name, expected,
               nargs);
  return false;
}

// None selects every predicate; any other collection of str, its members.
bool predicate_selection(PyObject* object, std::optional<TermSet>& out) {
  if (object == Py_None) return true;
  TermSet selection;
  if (!for_each_member(object, described_as("predicates"), [&](PyObject* item) {
        std::string_view text;
        if (!term_text(item, "every predicate", text)) return false;
        selection.emplace(text);
        return true;
      }))
    return false;
  out = std::move(selection);
  return true;
}

bool read_closure_table(PyObject* table, TripleCollector& collector) {
  return for_each_entry(table, "the closure table", [&](PyObject* subject, PyObject* relations) {
    std::string_view subject_text;
    if (!PyUnicode_Check(subject)) {
      PyErr_Format(PyExc_TypeError, "closure table keys must be str, not %.200s (key %R)",
                   Py_TYPE(subject)->tp_name, subject);
      return false;
    }
    if (!term_text(subject, "a closure table key", subject_text)) return false;
    const std::uint32_t position = collector.subject(subject_text);
    if (!is_mapping(relations)) {
      PyErr_Format(PyExc_TypeError,
                   "the closure table entry of %R must be a mapping of predicates to terms, "
                   "not %.200s",
                   subject, Py_TYPE(relations)->tp_name);
      return false;
    }
    return for_each_entry(relations, "a closure table entry", [&](PyObject* predicate,
                                                                  PyObject* objects) {
      std::string_view predicate_text;
      if (!PyUnicode_Check(predicate)) {
        PyErr_Format(PyExc_TypeError, "predicates of %R must be str, not %.200s (%R)", subject,
                     Py_TYPE(predicate)->tp_name, predicate);
        return false;
      }
      if (!term_text(predicate, "a predicate", predicate_text)) return false;
      const std::optional<std::uint32_t> selected = collector.predicate(predicate_text);
      auto describe = [&] {
        return Ref(PyUnicode_FromFormat("the terms of %R under %R", subject, predicate));
      };
      return for_each_member(objects, describe, [&](PyObject* object) {
        std::string_view object_text;
        if (!PyUnicode_Check(object)) {
          PyErr_Format(PyExc_TypeError, "the terms of %R under %R must be str, not %.200s (%R)",
                       subject, predicate, Py_TYPE(object)->tp_name, object);
          return false;
        }
        if (!term_text(object, "a term", object_text)) return false;
        if (selected) collector.add(position, *selected, object_text);
        return true;
      });
    });
  });
}

bool read_triples(PyObject* triples, TripleCollector& collector) {
  Py_ssize_t row = 0;
  return for_each_member(triples, described_as("triples"), [&](PyObject* item) {
    if (!PyTuple_Check(item) && !PyList_Check(item)) {
      PyErr_Format(PyExc_TypeError,
                   "triple %zd must be a (subject, predicate, object) tuple, not %.200s", row,
                   Py_TYPE(item)->tp_name);
      return false;
    }
    Ref fields(PySequence_Tuple(item));
    if (!fields) return false;
    if (PyTuple_GET_SIZE(fields.get()) != 3) {
      PyErr_Format(PyExc_ValueError, "triple %zd has %zd items, not 3: %R", row,
                   PyTuple_GET_SIZE(fields.get()), item);
      return false;
    }
    static const char* const kRoles[] = {"subject", "predicate", "object"};
    std::string_view text[3];
    for (int k = 0; k < 3; ++k) {
      PyObject* field = PyTuple_GET_ITEM(fields.get(), k);
      if (!PyUnicode_Check(field)) {
        PyErr_Format(PyExc_TypeError, "the %s of triple %zd must be str, not %.200s (%R)",
                     kRoles[k], row, Py_TYPE(field)->tp_name, field);
        return false;
      }
      if (!term_text(field, kRoles[k], text[k])) return false;
    }
    const std::uint32_t subject = collector.subject(text[0]);
    if (const auto predicate = collector.predicate(text[1]))
      collector.add(subject, *predicate, text[2]);
    ++row;
    return true;
  });
}

template <class Read>
PyObject* build(const char* name, PyObject* const* args, Py_ssize_t nargs, Read&& read) {
  if (!check_arguments(name, nargs, 3)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!builder_class(args[0], cls)) return nullptr;
  std::optional<TermSet> selection;
  if (!predicate_selection(args[2], selection)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    TripleCollector collector(std::move(selection));
    if (!read(args[1], collector)) return nullptr;
    return make_index(cls, std::move(collector).finish());
  });
}

// Reads term,ancestor records: every term and ancestor is a term, each
// distinct (term, ancestor) row one occurrence of the ancestor.
ClosureInput read_closure_file(std::string_view path) {
  RecordReader reader = read_file(path);
  TripleCollector collector;
  const std::uint32_t predicate = *collector.predicate("");
  Record record;
  for (;;) {
    switch (reader.next(record)) {
      case RecordReader::Outcome::kEnd:
        return std::move(collector).finish();
      case RecordReader::Outcome::kError:
        fail("cannot read the closure file " + reader.path() + ": " + reader.diagnostic());
      case RecordReader::Outcome::kRecord:
        break;
    }
    if (record.size() < 2)
      fail("record " + std::to_string(record.position().record) + " (line " +
           std::to_string(record.position().line) + ") of " + reader.path() +
           " has one field; a closure file needs term,ancestor");
    const std::uint32_t term = collector.subject(record.field(0));
    collector.add(term, predicate, record.field(1));
  }
}

}  // namespace

PyObject* from_closure_table(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return build("_from_closure_table", args, nargs, read_closure_table);
}

PyObject* from_triples(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  return build("_from_triples", args, nargs, read_triples);
}

PyObject* from_closure_file(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!check_arguments("_from_closure_file", nargs, 2)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!builder_class(args[0], cls)) return nullptr;
  std::string_view path;
  if (!term_text(args[1], "path", path)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::optional<ClosureInput> input;
    {
      GilReleased released;
      input.emplace(read_closure_file(path));
    }
    return make_index(cls, std::move(*input));
  });
}

PyObject* from_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!check_arguments("_from_bytes", nargs, 2)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!builder_class(args[0], cls)) return nullptr;
  if (!PyBytes_Check(args[1])) {
    PyErr_Format(PyExc_TypeError, "index data must be bytes, not %.200s",
                 Py_TYPE(args[1])->tp_name);
    return nullptr;
  }
  const std::string_view bytes(PyBytes_AS_STRING(args[1]),
                               static_cast<std::size_t>(PyBytes_GET_SIZE(args[1])));
  return translate_errors([&]() -> PyObject* {
    std::optional<vantrel::index::AncestorIndex> index;
    {
      GilReleased released;
      index.emplace(vantrel::index::decode_index(bytes));
    }
    return wrap_index(cls, std::move(*index));
  });
}

}  // namespace vantrel::py::index
