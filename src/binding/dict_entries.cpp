// Reads the dict layout from the interpreter's internal headers, which this
// file alone includes; the layout is the one of the interpreter the module
// is built against.
#define Py_BUILD_CORE_MODULE
#include "dict_entries.hpp"

#include <cstddef>

#if PY_VERSION_HEX >= 0x030B0000 && !defined(Py_GIL_DISABLED)
#define VANTREL_KNOWS_DICT_LAYOUT 1
#include "internal/pycore_dict.h"
#else
#define VANTREL_KNOWS_DICT_LAYOUT 0
#endif

namespace vantrel::py {

#if VANTREL_KNOWS_DICT_LAYOUT
static_assert(sizeof(DictEntry) == sizeof(PyDictUnicodeEntry));
static_assert(offsetof(DictEntry, key) == offsetof(PyDictUnicodeEntry, me_key));
static_assert(offsetof(DictEntry, value) == offsetof(PyDictUnicodeEntry, me_value));

bool dict_entries(PyObject* dict, const DictEntry*& entries, std::size_t& count) noexcept {
  auto* object = reinterpret_cast<PyDictObject*>(dict);
  PyDictKeysObject* keys = object->ma_keys;
  if (object->ma_values != nullptr || keys->dk_kind != DICT_KEYS_UNICODE) return false;
  entries = reinterpret_cast<const DictEntry*>(DK_UNICODE_ENTRIES(keys));
  count = static_cast<std::size_t>(keys->dk_nentries);
  return true;
}
#else
bool dict_entries(PyObject*, const DictEntry*&, std::size_t&) noexcept { return false; }
#endif

}  // namespace vantrel::py
