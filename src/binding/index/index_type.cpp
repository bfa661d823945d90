// AncestorIndexBase: look-ups and pair and set measures of one index. Every
// method converts its arguments, asks the core index and converts the
// answer; the index itself is never changed after it is built.
#include "binding/index/index_object.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/index/annotation_ic.hpp"
#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/explain_methods.hpp"
#include "binding/index/enrichment_methods.hpp"
#include "binding/index/ic_sources.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/metadata_methods.hpp"
#include "core/index/index_codec.hpp"
#include "core/sets/set_methods.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::TermId;

// The object header must come first, since the code casts between PyObject* and IndexObject*. The
// index is a raw pointer because tp_alloc hands out zeroed memory without running C++
// constructors; wrap_index sets it and dealloc deletes it, so the Python object is its sole owner.
struct IndexObject {
  PyObject_HEAD
  AncestorIndex* index;
};

// Casts without checking the type. Python's method and getter descriptors check self before they
// call the functions below, which is what makes the cast valid there.
const AncestorIndex& index_of(PyObject* self) {
  return *reinterpret_cast<IndexObject*>(self)->index;
}

// The core index is deleted first, because tp_free gives back the memory that holds the pointer.
// tp_free is taken from the object's actual type, since a Python subclass may allocate its
// instances differently from this base.
void dealloc(PyObject* self) {
  delete reinterpret_cast<IndexObject*>(self)->index;
  Py_TYPE(self)->tp_free(self);
}

// Python also uses the length for truth tests, so an index without terms counts as false.
Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(index_of(self).size()); }

// Follows the contract of Python's `in`: 1 for found, 0 for not found, -1 with an exception set.
// An object that is not a str gives 0 and not a TypeError.
int contains(PyObject* self, PyObject* term) {
  if (!PyUnicode_Check(term)) return 0;
  std::string_view text;
  if (!term_text(term, "a term", text)) {
    // Only the encoding error means "not a term"; anything else, such as running out of memory,
    // must reach the caller as an exception.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return -1;
    PyErr_Clear();  // no UTF-8 form, so no term of the index
    return 0;
  }
  return index_of(self).find(text).has_value() ? 1 : 0;
}

// Resolves the term to an id, walks the core's ancestor ids and turns each into a str. If the term
// cannot be resolved, the exception term_id set is passed on.
PyObject* ancestors(PyObject* self, PyObject* term) {
  const AncestorIndex& index = index_of(self);
  const auto id = term_id(index, term);
  if (!id) return nullptr;
  // PySet_Add may fill a frozenset only while it is new and not yet visible to other code, so the
  // set is completed before release() hands it out. str_frozenset relies on the same rule.
  Ref result(PyFrozenSet_New(nullptr));
  if (!result) return nullptr;
  for (const TermId ancestor : index.ancestors(*id)) {
    const std::string_view name = index.name(ancestor);
    Ref text(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
    if (!text || PySet_Add(result.get(), text.get()) < 0) return nullptr;
  }
  return result.release();
}

// A term without an IC gives NaN and no exception, so callers have to test for NaN before they
// compare or sum values.
PyObject* information_content(PyObject* self, PyObject* term) {
  const AncestorIndex& index = index_of(self);
  const auto id = term_id(index, term);
  if (!id) return nullptr;
  return PyFloat_FromDouble(index.information_content(*id));
}

// The two term ids of a pair method's arguments.
bool pair_ids(PyObject* self, const char* name, PyObject* const* args, Py_ssize_t nargs,
              TermId& a, TermId& b) {
  // The outputs are written only when both terms resolve, so a and b are never half set. The first
  // term is resolved first, which decides whose error is raised when both are bad.
  if (!expect_positional(name, nargs, 2)) return false;
  const AncestorIndex& index = index_of(self);
  const auto first = term_id(index, args[0]);
  if (!first) return false;
  const auto second = term_id(index, args[1]);
  if (!second) return false;
  a = *first;
  b = *second;
  return true;
}

using vantrel::index::Measure;

// index.<measure>(a, b): one term pair's score, named by the measure's own name.
template <Measure measure>
PyObject* pair_measure(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  // Each measure's instantiation keeps its own static copy, made on the first call. A std::string
  // is used because the argument checks need a zero-terminated name, which a string_view does not
  // promise.
  static const std::string name(vantrel::index::name_of(vantrel::index::kMeasureNames, measure));
  const AncestorIndex& index = index_of(self);
  // A measure the index cannot score is refused before its terms are read,
  // as the batch methods refuse it.
  if constexpr (vantrel::index::needs_direct_edges(measure)) {
    // pair_ids counts the arguments again; the count is checked here as well so that a wrong
    // number of arguments is reported ahead of an unavailable measure.
    if (!expect_positional(name.c_str(), nargs, 2) || !check_measure_available(index, measure))
      return nullptr;
  }
  TermId a = 0;
  TermId b = 0;
  if (!pair_ids(self, name.c_str(), args, nargs, a, b)) return nullptr;
  if constexpr (vantrel::index::needs_direct_edges(measure)) {
    // The first call builds the measure's table, which may run out of memory.
    return translate_errors(
        [&] { return PyFloat_FromDouble(vantrel::index::term_score(index, measure, a, b)); });
  }
  return PyFloat_FromDouble(vantrel::index::term_score(index, measure, a, b));
}

// Without a common ancestor the result is (None, 0.0), so the IC alone cannot tell that case from
// a common ancestor whose IC is 0.0; the first item can. The "s#" format takes the name with its
// length, as the view need not be zero-terminated.
PyObject* mica(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  TermId a = 0;
  TermId b = 0;
  if (!pair_ids(self, "mica", args, nargs, a, b)) return nullptr;
  const AncestorIndex& index = index_of(self);
  const auto common = index.mica(a, b);
  if (!common) return Py_BuildValue("(Od)", Py_None, 0.0);
  const std::string_view name = index.name(*common);
  return Py_BuildValue("(s#d)", name.data(), static_cast<Py_ssize_t>(name.size()),
                       index.resnik(a, b));
}

// Binds the arguments to slots, checks the choices, converts both collections to term ids and only
// then calls the core, which works on ids alone. The older keywords set1 and set2 land in slots 0
// and 1, the places of set_a and set_b.
PyObject* set_similarity(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {"set_a", "set_b", "measure", "method",
                                                 "obsolete"};
  static constexpr RenamedKeyword kRenamed[] = {{"set1", 0}, {"set2", 1}};
  static constexpr Signature kSignature{"set_similarity", kParams, 5, 2, 1, kRenamed, 2};
  PyObject* slots[5];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = index_of(self);
  // These are the defaults named in the docstring; parse_set_choices receives them by reference
  // together with the raw arguments.
  auto measure = vantrel::index::Measure::kResnik;
  auto method = vantrel::index::Method::kFunSimAvg;
  if (!parse_set_choices(index, slots[2], slots[3], measure, method)) return nullptr;
  // The scope is parsed before the terms are converted, and warn() comes after both collections,
  // so one call covers the replacements of both. warn() can fail, as when Python turns warnings
  // into errors, and then no score is computed.
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[4])) return nullptr;
  std::vector<TermId> first;
  std::vector<TermId> second;
  if (!collection_ids(index, slots[0], "set_a", first) ||
      !collection_ids(index, slots[1], "set_b", second) || !obsolete.warn())
    return nullptr;
  // Two large collections take seconds: their grid runs with the lock
  // released and answers Ctrl-C. A small grid (the usual patient against a
  // disease) takes microseconds, less than releasing the lock would cost.
  constexpr double kCellsToRelease = 1 << 16;
  // Computed in double so that the product cannot overflow an integer. 20 terms against 200 give
  // 21 x 201 = 4221 cells and keep the lock; 255 against 255 give 256 x 256 = 65536, which reaches
  // the limit and releases it. An empty side counts as 1, not 0.
  const double cells = static_cast<double>(first.size() + 1) * static_cast<double>(second.size() + 1);
  return translate_errors([&] {
    // One call site of the core's inline function for both cases.
    std::optional<GilReleased> released;
    // Declared after released, so that an exception destroys the poll first and then takes the
    // lock back, before translate_errors has to set a Python exception.
    std::optional<StopPoll> poll;
    // The poll is made from the released lock object, so it can exist only while that object does.
    // For a small grid both stay empty and the core gets a null poll.
    if (cells >= kCellsToRelease) poll.emplace(released.emplace().poll());
    const double score = vantrel::index::set_similarity(index, first, second, measure, method,
                                                        poll ? &*poll : nullptr);
    // The poll goes before the lock object it came from, and both go before PyFloat_FromDouble,
    // which must not run without the lock.
    poll.reset();
    released.reset();  // the lock held again
    return PyFloat_FromDouble(score);
  });
}

// Encoding runs with the lock held and builds the entire form in memory before it is copied into
// the bytes object, so for a moment both exist. Passing the size keeps zero bytes inside the data
// from ending it early.
PyObject* to_bytes(PyObject* self, PyObject*) {
  return translate_errors([&]() -> PyObject* {
    const std::string bytes = vantrel::index::encode_index(index_of(self));
    return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  });
}

// Repeated strings collapse into one item, and the order of the vector is lost. Any failure
// returns null and frees the unfinished set.
PyObject* str_frozenset(const std::vector<std::string>& strings) {
  Ref result(PyFrozenSet_New(nullptr));
  if (!result) return nullptr;
  for (const auto& text : strings) {
    Ref item(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
    if (!item || PySet_Add(result.get(), item.get()) < 0) return nullptr;
  }
  return result.release();
}

// None and an empty frozenset differ: None means that no selection was stored, an empty set that a
// selection was stored and holds nothing.
PyObject* get_predicates(PyObject* self, void*) {
  const auto& predicates = index_of(self).data().predicates;
  if (!predicates) Py_RETURN_NONE;
  return str_frozenset(*predicates);
}

// {relation: weight} of the relations the index follows that carry a
// weight, as it stores them; a followed relation given no weight (stored as
// 0.0, propagating nothing) is left out, so that the dict goes back into
// from_obo as it is. None without direct edges.
PyObject* get_wang_weights(PyObject* self, void*) {
  const auto& data = index_of(self).data();
  // This test separates None from an empty dict, which is the answer when there are direct edges
  // but every weight is 0.0.
  if (!index_of(self).has_direct_edges()) Py_RETURN_NONE;
  Ref result(PyDict_New());
  if (!result) return nullptr;
  // Names and weights are parallel arrays, matched by i. Stored weights of is_a 0.8, part_of 0.6
  // and regulates 0.0 give {'is_a': 0.8, 'part_of': 0.6}.
  for (std::size_t i = 0; i < data.relation_names.size(); ++i) {
    if (data.relation_weights[i] == 0.0) continue;
    const std::string_view name = data.relation_names[i];
    Ref key(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
    Ref value(PyFloat_FromDouble(data.relation_weights[i]));
    if (!key || !value || PyDict_SetItem(result.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return result.release();
}

// The unsigned conversion keeps a value with its top bit set from turning into a negative Python
// int.
PyObject* get_fingerprint(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(index_of(self).fingerprint());
}

PyObject* get_load_report(PyObject* self, void*) {
  const auto& report = index_of(self).data().annotation_report;
  if (!report) Py_RETURN_NONE;
  Ref skipped(PyTuple_New(static_cast<Py_ssize_t>(report->skipped_terms.size())));
  if (!skipped) return nullptr;
  for (std::size_t i = 0; i < report->skipped_terms.size(); ++i) {
    const std::string& text = report->skipped_terms[i];
    PyObject* item = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(skipped.get(), static_cast<Py_ssize_t>(i), item);
  }
  // The casts matter: "K" reads an unsigned long long from a variable argument list, where nothing
  // converts the type. "O" adds a reference of its own, so skipped still releases its share on
  // return.
  return Py_BuildValue("{sKsKsKsO}", "items", static_cast<unsigned long long>(report->items),
                       "mapped", static_cast<unsigned long long>(report->mapped), "skipped",
                       static_cast<unsigned long long>(report->skipped), "skipped_terms",
                       skipped.get());
}

// Goes through void (*)() because the functions do not have the signature of PyCFunction; the
// flags beside each entry tell Python how to call them. The macro is variadic so that a template
// argument list containing a comma would still pass as one function.
#define VANTREL_FASTCALL(...) \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&__VA_ARGS__))

// The text before "--" in a docstring is what Python's inspect reads as the signature, so it must
// keep that form and agree with the arguments parsed. The macros near the end add entries from
// other headers and must stay ahead of the entry of nulls, where Python stops reading.
PyMethodDef methods[] = {
    {"ancestors", ancestors, METH_O,
     "ancestors($self, term, /)\n--\n\nThe term's ancestors, as a frozenset."},
    {"information_content", information_content, METH_O,
     "information_content($self, term, /)\n--\n\nThe term's IC; NaN when it has none."},
#define VANTREL_PAIR_MEASURE(name, kind, doc)                                        \
  {name, VANTREL_FASTCALL(pair_measure<Measure::kind>), METH_FASTCALL, \
   name "($self, a, b, /)\n--\n\n" doc}
    VANTREL_PAIR_MEASURE("semantic_jaccard", kSemanticJaccard,
                         "Jaccard index of the two terms' ancestors."),
    VANTREL_PAIR_MEASURE("resnik", kResnik,
                         "IC of the most informative common ancestor; 0.0 if none."),
    VANTREL_PAIR_MEASURE("lin", kLin, "2 resnik(a, b) / (IC(a) + IC(b)); NaN where undefined."),
    VANTREL_PAIR_MEASURE("jiang_conrath_distance", kJiangConrathDistance,
                         "IC(a) + IC(b) - 2 resnik(a, b), in bits; 0.0 for a term itself;\n"
                         "NaN where either IC is missing."),
    VANTREL_PAIR_MEASURE("jiang_conrath", kJiangConrath,
                         "1 / (1 + d ln 2), d the Jiang-Conrath distance in bits; NaN where\n"
                         "either IC is missing."),
    VANTREL_PAIR_MEASURE("relevance", kRelevance,
                         "lin(a, b) x (1 - 2^-resnik(a, b)); NaN where lin is."),
    VANTREL_PAIR_MEASURE("ic_coefficient", kIcCoefficient,
                         "lin(a, b) x (1 - 1 / (1 + r)), r = resnik(a, b) in natural-log\n"
                         "units; NaN where lin is."),
    VANTREL_PAIR_MEASURE("graphic", kGraphic,
                         "IC summed over the common ancestors / over the union of both\n"
                         "terms' ancestors; 1.0 for a term itself, 0.0 when the union has no IC."),
    VANTREL_PAIR_MEASURE("phenodigm", kPhenodigm,
                         "sqrt(semantic_jaccard(a, b) x resnik(a, b))."),
    VANTREL_PAIR_MEASURE(
        "wang", kWang,
        "Wang et al. 2007, over the ontology's direct edges:\n"
        "sum over the common ancestors x of (S_a(x) + S_b(x)) / (SV(a) + SV(b)).\n\n"
        "S_t(t) = 1; for an ancestor x of t, S_t(x) is the largest w(r) S_t(c) over\n"
        "the edges c -r-> x from a child c of x that is t or an ancestor of t;\n"
        "SV(t) sums S_t over t and its ancestors. w is the index's wang_weights\n"
        "(by default is_a 0.8, part_of 0.6); the edges of a relation without a\n"
        "weight do not propagate (an ancestor reached only through them is in no\n"
        "term's DAG). 1.0 for a term itself, 0.0 without a common ancestor; never\n"
        "NaN. Uses no IC, so no log base applies. An index built from a closure\n"
        "(closure table, triples, closure file) has no direct edges: ValueError;\n"
        "load the ontology from OBO or OBO Graphs JSON."),
#undef VANTREL_PAIR_MEASURE
    {"mica", VANTREL_FASTCALL(mica), METH_FASTCALL,
     "mica($self, a, b, /)\n--\n\nThe most informative common ancestor and its IC, "
     "or (None, 0.0)."},
    {"set_similarity", VANTREL_FASTCALL(set_similarity), METH_FASTCALL | METH_KEYWORDS,
     "set_similarity($self, set_a, set_b, measure='resnik', method='funsimavg', *,\n"
     "               obsolete='raise')\n--\n\n"
     "Groupwise similarity of two term collections (repeats and order ignored).\n\n"
     "A term-pair measure (resnik, lin, semantic_jaccard, jiang_conrath, relevance,\n"
     "ic_coefficient, graphic, phenodigm, wang) scores every term pair, combined by\n"
     "method: 'funsimavg' (mean of both directions' best-match averages), 'funsimmax'\n"
     "(the larger direction), 'bma' (all best matches over all terms), 'max' or 'avg'\n"
     "(over all pairs), 'hausdorff' (the smaller direction's worst best match).\n"
     "Names match in any case; 'rcmax', 'JC' and 'Rel' are accepted too. A best match starts at 0.0 and a NaN score never wins; in\n"
     "'avg' a NaN score counts as 0.0. measure 'jaccard' or 'simgic' compares the\n"
     "collections' ancestor expansions and ignores method. An empty collection\n"
     "gives NaN. An obsolete id raises KeyError naming its replaced_by and\n"
     "consider ids; obsolete='replace' uses its replaced_by terms and warns."},
    {"with_annotation_ic", VANTREL_FASTCALL(with_annotation_ic), METH_FASTCALL | METH_KEYWORDS,
     "with_annotation_ic($self, annotations, unknown='raise', per_namespace=False)\n--\n\n"
     "A new index whose IC comes from an annotation corpus."},
    {"with_intrinsic_ic", with_intrinsic_ic, METH_O,
     "with_intrinsic_ic($self, kind, /)\n--\n\n"
     "A new index whose IC comes from the ontology's shape: 'seco', 'zhou' or 'sanchez'."},
    {"_ic_source", ic_source, METH_NOARGS,
     "(kind, per_namespace, method) of the index's IC."},
    {"_annotated_terms", annotated_terms, METH_NOARGS,
     "The terms annotating the corpus directly; None when not known."},
    {"_to_bytes", to_bytes, METH_NOARGS, "The index's serialized form."},
    {"prepare", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&prepare_sets)),
     METH_FASTCALL | METH_KEYWORDS,
     "prepare($self, sets, *, obsolete='raise')\n--\n\n"
     "Term collections resolved once: a PreparedSets."},
    VANTREL_INDEX_BATCH_METHODS
    VANTREL_INDEX_EXPLAIN_METHODS
    VANTREL_INDEX_ENRICHMENT_METHODS
    VANTREL_INDEX_METADATA_METHODS
    {nullptr, nullptr, 0, nullptr},
};

// The null in each setter's place makes the attribute read-only, in keeping with an index that
// does not change. The entry of nulls must stay last.
PyGetSetDef getset[] = {
    {"predicates", get_predicates, nullptr,
     "The predicate selection, as a frozenset; None for every predicate.", nullptr},
    {"fingerprint", get_fingerprint, nullptr,
     "A hash of the terms, ancestors and IC (and, where the index has them, the direct\n"
     "edges and wang_weights), equal for equal content in any process.",
     nullptr},
    {"wang_weights", get_wang_weights, nullptr,
     "Each followed relation's weight in the wang measure, as a dict that from_obo takes\n"
     "back (a followed relation without a weight is left out: its edges do not\n"
     "propagate); None for an index without direct edges.",
     nullptr},
    {"load_report", get_load_report, nullptr,
     "What with_annotation_ic met: items, mapped, skipped, skipped_terms; None otherwise.",
     nullptr},
    VANTREL_INDEX_METADATA_GETSET
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The slots are filled by position: length is the first and contains the eighth, so adding or
// dropping a nullptr would put a function into the wrong slot. The item slot is null, so an index
// cannot be read by position.
PySequenceMethods sequence_methods = {
    length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, contains, nullptr, nullptr,
};

// Set as tp_new, and inherited by Python subclasses that do not define their own. It keeps
// instances without a core index from being made, since index_of follows the pointer without
// testing it. wrap_index calls tp_alloc directly and so does not pass through here.
PyObject* refuse_construction(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError,
                  "an AncestorIndex is built by its classmethods, such as from_closure_table()");
  return nullptr;
}

// Static storage starts out zeroed, so each slot that add_index_type does not set is null when
// PyType_Ready sees it.
PyTypeObject type_object;

}  // namespace

// The pointer is lent, without a new reference.
PyTypeObject* index_type() { return &type_object; }

bool add_index_type(PyObject* module) {
  // A static type, immutable once ready; the Python class AncestorIndex
  // derives from it.
  static bool ready = false;
  // A second call reuses the finished type and only adds it to the module. If PyType_Ready fails,
  // ready stays false and the next call fills the slots again.
  if (!ready) {
    PyTypeObject& type = type_object;
    // The type object is not set up with Python's header macro, so its reference count is still 0
    // here. All slots must be set before PyType_Ready, which builds the method dictionary from
    // them and fills in what is inherited.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = "vantrel_index._native.AncestorIndexBase";
    type.tp_basicsize = sizeof(IndexObject);
    type.tp_dealloc = dealloc;
    type.tp_as_sequence = &sequence_methods;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "An ontology's ancestors, validated once.";
    type.tp_methods = methods;
    type.tp_getset = getset;
    type.tp_new = refuse_construction;
    if (PyType_Ready(&type) < 0) return false;
    ready = true;
  }
  // PyModule_AddObject takes over a reference only when it succeeds, so one is added beforehand
  // and taken back on failure.
  Py_INCREF(&type_object);
  if (PyModule_AddObject(module, "AncestorIndexBase", reinterpret_cast<PyObject*>(&type_object)) <
      0) {
    Py_DECREF(&type_object);
    return false;
  }
  return true;
}

// May throw std::bad_alloc from make_unique, so it has to be called inside translate_errors, as
// make_index does. The subclass check guards the cast below, which needs an object laid out as
// IndexObject.
PyObject* wrap_index(PyTypeObject* cls, AncestorIndex&& index) {
  if (cls == nullptr) cls = &type_object;
  if (!PyType_IsSubtype(cls, &type_object)) {
    PyErr_Format(PyExc_TypeError, "%.200s is not a subclass of AncestorIndexBase", cls->tp_name);
    return nullptr;
  }
  // The index is moved to the heap before the Python object exists. If the allocation throws,
  // there is no object with a null index; if tp_alloc fails, the unique_ptr frees the index.
  auto owned = std::make_unique<AncestorIndex>(std::move(index));
  PyObject* self = cls->tp_alloc(cls, 0);
  if (self == nullptr) return nullptr;
  reinterpret_cast<IndexObject*>(self)->index = owned.release();
  return self;
}

}  // namespace vantrel::py::index

// Builds the index with the lock released, then wraps it with the lock held. The input is moved
// into the core, so the caller must not use it again, whether or not the call succeeds.
PyObject* make_index(PyTypeObject* cls, vantrel::index::ClosureInput&& input) {
  using namespace vantrel::py::index;
  using vantrel::py::translate_errors;
  return translate_errors([&]() -> PyObject* {
    // Declared outside the inner block so that the index outlives it. The end of the block takes
    // the lock back, also when from_closure throws, so both wrap_index and the conversion of an
    // exception run with the lock held.
    std::optional<vantrel::index::AncestorIndex> index;
    {
      vantrel::py::GilReleased released;
      vantrel::StopPoll poll = released.poll();
      index.emplace(vantrel::index::AncestorIndex::from_closure(std::move(input), &poll));
    }
    return wrap_index(cls, std::move(*index));
  });
}

// Does the work of index_of for the other binding files, which cannot see IndexObject. Callers
// that receive any object from Python need a check such as PyObject_TypeCheck against index_type()
// first, and must keep self alive while they use the reference.
const vantrel::index::AncestorIndex* core_index(PyObject* self) {
  return reinterpret_cast<vantrel::py::index::IndexObject*>(self)->index;
}
