// The file readers of vantrel_index._native. Python hands down a path and
// the caller's keyword arguments as they came; each argument is made a core
// value here and handed to the core's RequestBuilder, which tells the files'
// kinds, checks every option and says which options the files take. Every
// file is then opened, decompressed and parsed by the core's readers with
// the interpreter lock released (and Ctrl-C answered), and only the result
// is built in Python objects afterwards. _load goes from files to an
// (annotated) index in one release of the lock; the ontology builders of
// AncestorIndex take the same route without annotations.
#include "binding/index/readers.hpp"

#include <array>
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
#include "core/sources/annotation_files.hpp"
#include "core/base/limits.hpp"
#include "core/sources/load.hpp"
#include "core/sources/load_request.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::annotations::ItemTerms;
using vantrel::sources::kLoadOptions;
using vantrel::sources::kLoadOptionCount;
using vantrel::sources::OptionForm;
using vantrel::sources::RequestBuilder;

// The parameters of a reader: its own leading ones, then every option of
// the request, keyword-only, in the core's order.
template <std::size_t Lead>
constexpr auto parameters(const std::array<std::string_view, Lead>& lead) {
  std::array<std::string_view, Lead + kLoadOptionCount> names{};
  for (std::size_t i = 0; i < Lead; ++i) names[i] = lead[i];
  for (std::size_t i = 0; i < kLoadOptionCount; ++i) names[Lead + i] = kLoadOptions[i].name;
  return names;
}

// A str's UTF-8 bytes, kept whole (a NUL byte included: the core refuses
// such a path rather than cut it).
bool utf8_text(PyObject* object, std::string_view& out) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) return false;
  out = std::string_view(text, static_cast<std::size_t>(size));
  return true;
}

// A path: a str or an os.PathLike of str, in the file system's encoding, as
// open() would take it.
bool path_argument(PyObject* object, std::string& out) {
  Ref path(PyOS_FSPath(object));
  if (!path || !PyUnicode_Check(path.get())) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "path must be a str or os.PathLike of str, not %.200s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  Ref encoded(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) return false;
  out.assign(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
  return true;
}

// A collection of str, in its order; a str itself is refused (it would be
// taken letter by letter).
bool str_collection(PyObject* object, const char* name, std::vector<std::string>& out) {
  if (PyUnicode_Check(object) || PyBytes_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be a collection of str, such as (%R,), not a str",
                 name, object);
    return false;
  }
  Ref iterator(PyObject_GetIter(object));
  if (!iterator) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "%s must be a collection of str, not %.200s", name,
                 Py_TYPE(object)->tp_name);
    return false;
  }
  while (Ref item{PyIter_Next(iterator.get())}) {
    std::string_view text;
    if (!PyUnicode_Check(item.get())) {
      PyErr_Format(PyExc_TypeError, "%s must hold str, not %.200s", name,
                   Py_TYPE(item.get())->tp_name);
      return false;
    }
    if (!utf8_text(item.get(), text)) return false;
    out.emplace_back(text);
  }
  return !PyErr_Occurred();
}

// An attribute of a standard module (collections.abc.Mapping,
// numbers.Real), for the isinstance checks the Python signatures promise.
Ref standard_class(const char* module, const char* name) {
  Ref imported(PyImport_ImportModule(module));
  return imported ? Ref(PyObject_GetAttrString(imported.get(), name)) : Ref();
}

// Wang's relation weights: a mapping of relation name to a real number (not
// a bool); the core checks each weight's range.
bool weight_mapping(PyObject* object, std::vector<vantrel::index::RelationWeight>& out) {
  Ref mapping_class(standard_class("collections.abc", "Mapping"));
  Ref real_class(standard_class("numbers", "Real"));
  if (!mapping_class || !real_class) return false;
  const int is_mapping = PyObject_IsInstance(object, mapping_class.get());
  if (is_mapping < 0) return false;
  if (is_mapping == 0) {
    PyErr_Format(PyExc_TypeError,
                 "wang_weights must be a dict of relation name to weight, such as "
                 "{'is_a': 0.8, 'part_of': 0.6}, not %.200s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  Ref items(PyMapping_Items(object));
  if (!items) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    // A mapping's own items() may give anything.
    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
      PyErr_SetString(PyExc_TypeError, "wang_weights items must be (relation, weight) pairs");
      return false;
    }
    PyObject* relation = PyTuple_GET_ITEM(pair, 0);
    PyObject* weight = PyTuple_GET_ITEM(pair, 1);
    if (!PyUnicode_Check(relation)) {
      PyErr_Format(PyExc_TypeError, "wang_weights keys must be relation names (str), not %.200s %R",
                   Py_TYPE(relation)->tp_name, relation);
      return false;
    }
    const int is_real = PyBool_Check(weight) ? 0 : PyObject_IsInstance(weight, real_class.get());
    if (is_real < 0) return false;
    if (is_real == 0) {
      PyErr_Format(PyExc_TypeError, "wang_weights[%R] must be a number in (0, 1], not %.200s %R",
                   relation, Py_TYPE(weight)->tp_name, weight);
      return false;
    }
    auto& entry = out.emplace_back();
    std::string_view text;
    if (!utf8_text(relation, text)) return false;
    entry.relation.assign(text);
    entry.weight = PyFloat_AsDouble(weight);
    if (entry.weight == -1.0 && PyErr_Occurred()) return false;
  }
  return true;
}

// One option's value, made what its form says and handed to the builder.
bool option_argument(const sources::OptionName& option, PyObject* value, RequestBuilder& request) {
  // The names are literals of the core's table: NUL-terminated.
  const char* name = option.name.data();
  switch (option.form) {
    case OptionForm::kText:
    case OptionForm::kTextOrNone: {
      if (value == Py_None && option.form == OptionForm::kTextOrNone) {
        request.text(option.option, std::nullopt);
        return true;
      }
      std::string_view text;
      if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be %s, not %.200s", name,
                     option.form == OptionForm::kText ? "a str" : "None or a str",
                     Py_TYPE(value)->tp_name);
        return false;
      }
      if (!utf8_text(value, text)) return false;
      request.text(option.option, text);
      return true;
    }
    case OptionForm::kTexts:
    case OptionForm::kTextsOrNone: {
      if (value == Py_None && option.form == OptionForm::kTextsOrNone) {
        request.texts(option.option, std::nullopt);
        return true;
      }
      std::vector<std::string> texts;
      if (!str_collection(value, name, texts)) return false;
      request.texts(option.option, std::move(texts));
      return true;
    }
    case OptionForm::kTruth: {
      const int truth = PyObject_IsTrue(value);
      if (truth < 0) return false;
      request.flag(option.option, truth == 1);
      return true;
    }
    case OptionForm::kFlag:
      if (!PyBool_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be a bool, not %.200s", name,
                     Py_TYPE(value)->tp_name);
        return false;
      }
      request.flag(option.option, value == Py_True);
      return true;
    case OptionForm::kWeights: {
      std::vector<vantrel::index::RelationWeight> weights;
      if (!weight_mapping(value, weights)) return false;
      request.weights(std::move(weights));
      return true;
    }
  }
  return true;
}

// Every option given (a slot not null) into the builder, in the core's
// order. The builder throws a core failure on a bad value: call this
// inside translate_errors.
bool option_arguments(PyObject* const* slots, RequestBuilder& request) {
  for (std::size_t i = 0; i < kLoadOptionCount; ++i)
    if (slots[i] != nullptr && !option_argument(kLoadOptions[i], slots[i], request)) return false;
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

// _read_annotations(path, *, names=False, **options): {item: {terms}} in
// the order the file names the items; with names true, the pair of it and
// {item: name or None}. The caller names the file's kind (annotation_kind).
PyObject* read_annotations(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static constexpr auto kParams = parameters<2>({"path", "names"});
  static constexpr Signature kSignature{"_read_annotations", kParams.data(), kParams.size(), 1,
                                        kLoadOptionCount + 1};
  PyObject* slots[kParams.size()];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const int names = slots[1] != nullptr ? PyObject_IsTrue(slots[1]) : 0;
  if (names < 0) return nullptr;
  return translate_errors([&]() -> PyObject* {
    RequestBuilder builder("read_annotations");
    std::string path;
    if (!path_argument(slots[0], path) || !option_arguments(slots + 2, builder)) return nullptr;
    builder.annotations(std::move(path));
    const sources::LoadRequest request = std::move(builder).finish();
    ItemTerms groups;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      groups = annotations::read_annotation_file(*request.annotations, request.annotation_kind,
                                                 request.annotation_options, &poll);
    }
    Ref sets(dict_of_sets(groups));
    if (!sets || names == 0) return sets.release();
    Ref item_names(dict_of_names(groups));
    if (!item_names) return nullptr;
    return PyTuple_Pack(2, sets.get(), item_names.get());
  });
}

// _load(cls, ontology, annotations=None, **options): an index (an instance
// of `cls`) from an ontology file and, if `annotations` is not None, its IC
// from an annotation file, in one release of the interpreter lock. Each
// file's kind is told by its name unless an option names it.
PyObject* load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr auto kParams = parameters<3>({"cls", "ontology", "annotations"});
  static constexpr Signature kSignature{"load", kParams.data(), kParams.size(), 2,
                                        kLoadOptionCount};
  PyObject* slots[kParams.size()];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyTypeObject* cls = nullptr;
  if (!index_class(slots[0], cls)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    RequestBuilder builder("load");
    std::string path;
    if (!path_argument(slots[1], path)) return nullptr;
    builder.ontology(std::move(path));
    if (slots[2] != nullptr && slots[2] != Py_None) {
      if (!path_argument(slots[2], path)) return nullptr;
      builder.annotations(std::move(path));
    }
    if (!option_arguments(slots + 3, builder)) return nullptr;
    const sources::LoadRequest request = std::move(builder).finish();
    std::optional<vantrel::index::AncestorIndex> index;
    {
      GilReleased released;
      StopPoll poll = released.poll();
      index.emplace(sources::load_index(request, &poll));
    }
    return wrap_index(cls, std::move(*index));
  });
}

// _annotation_kind(path): the annotation_kind name of the reader load()
// reads `path` with when no option names it (its suffix, or its header).
PyObject* annotation_kind(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (!expect_positional("_annotation_kind", nargs, 1)) return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::string path;
    if (!path_argument(args[0], path)) return nullptr;
    annotations::AnnotationKind kind;
    {
      GilReleased released;
      kind = sources::annotation_kind_of_file(path);
    }
    return str_of(sources::annotation_kind_name(kind));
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

#define VANTREL_READER(name, flags)                                                   \
  PyMethodDef {                                                                       \
    "_" #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&name)),    \
        flags, nullptr                                                                \
  }

PyMethodDef reader_functions[] = {
    VANTREL_READER(read_annotations, METH_FASTCALL | METH_KEYWORDS),
    VANTREL_READER(load, METH_FASTCALL | METH_KEYWORDS),
    VANTREL_READER(limits, METH_FASTCALL),
    VANTREL_READER(annotation_kind, METH_FASTCALL),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_reader_functions(PyObject* module) {
  return PyModule_AddFunctions(module, reader_functions) == 0;
}

}  // namespace vantrel::py::index
