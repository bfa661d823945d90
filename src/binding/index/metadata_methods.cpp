// Term metadata and navigation: each method resolves its term, asks the
// core index and converts the answer. Strs are made from the index's UTF-8
// tables; the tables were checked as UTF-8 when read.
#include "binding/index/metadata_methods.hpp"

#include "core/metadata/term_search.hpp"

#include <span>
#include <string_view>
#include <vector>

#include "binding/common/errors.hpp"
#include "binding/common/stop_polls.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::TermMetadata;
using vantrel::index::TextLists;
using vantrel::index::TermId;

const AncestorIndex& index_of(PyObject* self) { return *core_index(self); }

PyObject* str_of(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

PyObject* new_none() {
  Py_INCREF(Py_None);
  return Py_None;
}

// None for an empty text ("not given").
PyObject* optional_str(std::string_view text) {
  if (text.empty()) Py_RETURN_NONE;
  return str_of(text);
}

// A term's metadata record: a term, an alt_id or an obsolete id of the
// source. KeyError holding the term otherwise.
std::optional<std::uint32_t> record_of(const AncestorIndex& index, PyObject* term) {
  std::string_view text;
  if (!term_text(term, "a term", text)) {
    if (PyUnicode_Check(term) && PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
      PyErr_SetObject(PyExc_KeyError, term);
    return std::nullopt;
  }
  const auto record = index.record(text);
  if (!record) PyErr_SetObject(PyExc_KeyError, term);
  return record;
}

PyObject* str_tuple(const TermMetadata& meta, const TextLists& lists, std::uint32_t record) {
  const std::uint64_t begin = lists.begin(record);
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(lists.end(record) - begin)));
  if (!tuple) return nullptr;
  for (std::uint64_t k = begin; k < lists.end(record); ++k) {
    PyObject* item = str_of(meta.item(lists, k));
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k - begin), item);
  }
  return tuple.release();
}

PyObject* id_frozenset(const AncestorIndex& index, std::span<const TermId> ids) {
  Ref result(PyFrozenSet_New(nullptr));
  if (!result) return nullptr;
  // The descendants of a root are every term: a second or more of strs
  // made and added, so Ctrl-C is answered (Interrupted, raised as the
  // handler's exception by the caller's translate_errors). The set is new,
  // no handler can reach it.
  StopPoll poll = held_lock_poll();
  for (const TermId id : ids) {
    poll.tick();
    Ref text(str_of(index.name(id)));
    if (!text || PySet_Add(result.get(), text.get()) < 0) return nullptr;
  }
  return result.release();
}

// Runs a navigation body for a known term; the first use builds the
// navigation tables, which may fail to allocate.
template <class Body>
PyObject* for_term(PyObject* self, PyObject* term, Body&& body) {
  const AncestorIndex& index = index_of(self);
  const auto id = term_id(index, term);
  if (!id) return nullptr;
  return translate_errors([&] { return body(index, *id); });
}

}  // namespace

PyObject* metadata_name(PyObject* self, PyObject* term) {
  const AncestorIndex& index = index_of(self);
  const auto record = record_of(index, term);
  if (!record) return nullptr;
  if (!index.has_metadata()) Py_RETURN_NONE;
  const TermMetadata& meta = index.data().metadata;
  return optional_str(meta.text(meta.name[*record]));
}

// (id, name, definition, synonyms, namespace, alt_ids, xrefs, is_obsolete,
// replaced_by, consider), the id being the record's own (an alt_id gives
// its term's record).
PyObject* metadata_term_fields(PyObject* self, PyObject* term) {
  const AncestorIndex& index = index_of(self);
  const auto found = record_of(index, term);
  if (!found) return nullptr;
  const std::uint32_t r = *found;
  Ref id(str_of(index.record_id(r)));
  if (!id) return nullptr;
  const bool obsolete = r >= index.size();
  if (!index.has_metadata())
    return Py_BuildValue("(OOO()O()()O()())", id.get(), Py_None, Py_None, Py_None, Py_False);
  const auto& meta = index.data().metadata;
  Ref fields[] = {
      Ref(optional_str(meta.text(meta.name[r]))),
      Ref(optional_str(meta.text(meta.definition[r]))),
      Ref(str_tuple(meta, meta.synonyms, r)),
      Ref(optional_str(meta.text(meta.name_space[r]))),
      Ref(str_tuple(meta, meta.alt_ids, r)),
      Ref(str_tuple(meta, meta.xrefs, r)),
      Ref(str_tuple(meta, meta.replaced_by, r)),
      Ref(str_tuple(meta, meta.consider, r)),
  };
  for (const Ref& field : fields)
    if (!field) return nullptr;
  return Py_BuildValue("(OOOOOOOOOO)", id.get(), fields[0].get(), fields[1].get(),
                       fields[2].get(), fields[3].get(), fields[4].get(), fields[5].get(),
                       obsolete ? Py_True : Py_False, fields[6].get(), fields[7].get());
}

namespace {

// Reads the text of a name look-up. A str without a UTF-8 form (a lone
// surrogate) is in no name or synonym: `nothing` is set, the error cleared,
// and the look-up answers an empty list, as every other look-up does.
bool lookup_text(PyObject* text_object, std::string_view& text, bool& nothing) {
  nothing = false;
  if (term_text(text_object, "text", text)) return true;
  if (!PyUnicode_Check(text_object) || !PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
    return false;
  PyErr_Clear();
  nothing = true;
  return true;
}

}  // namespace

PyObject* metadata_find(PyObject* self, PyObject* text_object) {
  std::string_view text;
  bool nothing = false;
  if (!lookup_text(text_object, text, nothing)) return nullptr;
  if (nothing) return PyList_New(0);
  const AncestorIndex& index = index_of(self);
  return translate_errors([&]() -> PyObject* {
    const std::vector<std::uint32_t> records = index.find_text(text);
    Ref list(PyList_New(static_cast<Py_ssize_t>(records.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
      PyObject* item = str_of(index.record_id(records[i]));
      if (item == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
  });
}

PyObject* metadata_search(PyObject* self, PyObject* args) {
  PyObject* text_object = nullptr;
  Py_ssize_t limit = 0;
  if (!PyArg_ParseTuple(args, "On:_search", &text_object, &limit)) return nullptr;
  if (limit < 0) {
    PyErr_SetString(PyExc_ValueError, "limit must be a non-negative int");
    return nullptr;
  }
  std::string_view text;
  bool nothing = false;
  if (!lookup_text(text_object, text, nothing)) return nullptr;
  if (nothing) return PyList_New(0);
  const AncestorIndex& index = index_of(self);
  return translate_errors([&]() -> PyObject* {
    const auto hits = vantrel::index::search_terms(index, text, static_cast<std::size_t>(limit));
    const auto& meta = index.data().metadata;
    Ref list(PyList_New(static_cast<Py_ssize_t>(hits.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      Ref id(str_of(index.name(hits[i].term)));
      Ref label(id ? str_of(meta.texts[hits[i].label]) : nullptr);
      if (!label) return nullptr;
      PyObject* item = Py_BuildValue("(OdO)", id.get(), hits[i].score, label.get());
      if (item == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
  });
}

PyObject* metadata_terms(PyObject* self, PyObject*) {
  const AncestorIndex& index = index_of(self);
  return translate_errors([&]() -> PyObject* {
    const auto order = index.in_byte_order();
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(order.size())));
    if (!tuple) return nullptr;
    for (std::size_t i = 0; i < order.size(); ++i) {
      PyObject* item = str_of(index.name(order[i]));
      if (item == nullptr) return nullptr;
      PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
    }
    return tuple.release();
  });
}

PyObject* metadata_parents(PyObject* self, PyObject* term) {
  return for_term(self, term, [](const AncestorIndex& index, TermId id) {
    return id_frozenset(index, index.parents(id));
  });
}

PyObject* metadata_parent_edges(PyObject* self, PyObject* term) {
  return for_term(self, term, [](const AncestorIndex& index, TermId id) -> PyObject* {
    const auto parents = index.parents(id);
    const auto relations = index.parent_relations(id);
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(parents.size())));
    if (!tuple) return nullptr;
    for (std::size_t k = 0; k < parents.size(); ++k) {
      Ref parent(str_of(index.name(parents[k])));
      Ref relation(relations.empty() ? new_none()
                                     : str_of(index.data().relation_names[relations[k]]));
      if (!parent || !relation) return nullptr;
      PyObject* pair = PyTuple_Pack(2, parent.get(), relation.get());
      if (pair == nullptr) return nullptr;
      PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), pair);
    }
    return tuple.release();
  });
}

PyObject* metadata_children(PyObject* self, PyObject* term) {
  return for_term(self, term, [](const AncestorIndex& index, TermId id) {
    return id_frozenset(index, index.children(id));
  });
}

PyObject* metadata_descendants(PyObject* self, PyObject* term) {
  return for_term(self, term, [](const AncestorIndex& index, TermId id) {
    std::vector<TermId> below;
    index.descendants(id, below);
    return id_frozenset(index, below);
  });
}

PyObject* metadata_depth(PyObject* self, PyObject* term) {
  return for_term(self, term, [](const AncestorIndex& index, TermId id) {
    return PyLong_FromUnsignedLong(index.depth(id));
  });
}

PyObject* metadata_has_metadata(PyObject* self, void*) {
  return PyBool_FromLong(index_of(self).has_metadata());
}

}  // namespace vantrel::py::index
