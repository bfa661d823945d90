// The storage of a dict, for the minor versions listed in versions.hpp.
// The keys object's layout is not in the public headers; it is mirrored
// here rather than taken from the interpreter's internal headers, which are
// not meant to be compiled as C++. The import self-check compares what this
// reader sees with PyDict_Next before it is used.
#include "binding/common/internals/dict_entries.hpp"

#include <cstdint>

namespace vantrel::py {

#if VANTREL_FAST_DICT_ENTRIES
namespace {

// The fixed head of a dict's keys object; the index table follows it (its
// length in bytes given by log2_index_bytes), then the entries.
struct DictKeysHead {
  Py_ssize_t refcnt;
  std::uint8_t log2_size;
  std::uint8_t log2_index_bytes;
  std::uint8_t kind;
  std::uint32_t version;
  Py_ssize_t usable;
  Py_ssize_t nentries;
};
static_assert(sizeof(DictKeysHead) == 4 * sizeof(Py_ssize_t));

// The kind of a keys object whose keys are all str, with the entry layout
// of DictEntry.
constexpr std::uint8_t kUnicodeKeys = 1;

const DictKeysHead* keys_of(PyObject* dict) noexcept {
  return reinterpret_cast<const DictKeysHead*>(reinterpret_cast<PyDictObject*>(dict)->ma_keys);
}

}  // namespace

bool dict_entries(PyObject* dict, const DictEntry*& entries, std::size_t& count) noexcept {
  if (!internals::dict_entries_on()) return false;
  const DictKeysHead* keys = keys_of(dict);
  if (reinterpret_cast<PyDictObject*>(dict)->ma_values != nullptr || keys->kind != kUnicodeKeys)
    return false;
  const char* indices = reinterpret_cast<const char*>(keys + 1);
  entries = reinterpret_cast<const DictEntry*>(indices +
                                               (std::size_t{1} << keys->log2_index_bytes));
  count = static_cast<std::size_t>(keys->nentries);
  return true;
}

void prefetch_dict_storage(PyObject* dict) noexcept {
  if (!internals::dict_entries_on()) return;
  const char* keys = reinterpret_cast<const char*>(keys_of(dict));
  __builtin_prefetch(keys);
  __builtin_prefetch(keys + 64);
}
#else
bool dict_entries(PyObject*, const DictEntry*&, std::size_t&) noexcept { return false; }
void prefetch_dict_storage(PyObject*) noexcept {}
#endif

PyObject* new_dict_presized(std::size_t size) {
#if VANTREL_FAST_DICT_PRESIZED
  if (internals::dict_presized_on()) return _PyDict_NewPresized(static_cast<Py_ssize_t>(size));
#endif
  (void)size;
  return PyDict_New();
}

}  // namespace vantrel::py
