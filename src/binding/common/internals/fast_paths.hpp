// The fast paths this module uses, chosen once at import.
//
// A fast path is used only when it is compiled in for this interpreter (see
// versions.hpp) and the import self-check has confirmed it: the check builds
// small sets and dicts and compares what the fast readers see with what the
// public API sees. A path that disagrees stays off, as does every path while
// the environment variable VANTREL_FAST_PATHS is "0" at import.
#pragma once

#include "binding/common/internals/versions.hpp"

namespace vantrel::py::internals {

struct FastPaths {
  bool set_tables = false;
  bool set_build = false;
  bool dict_entries = false;
  bool dict_presized = false;
};

// All off until select_fast_paths() has run.
extern FastPaths active_paths;

inline bool set_tables_on() noexcept {
  return VANTREL_FAST_SET_TABLES && active_paths.set_tables;
}
inline bool set_build_on() noexcept { return VANTREL_FAST_SET_BUILD && active_paths.set_build; }
inline bool dict_entries_on() noexcept {
  return VANTREL_FAST_DICT_ENTRIES && active_paths.dict_entries;
}
inline bool dict_presized_on() noexcept {
  return VANTREL_FAST_DICT_PRESIZED && active_paths.dict_presized;
}

// Runs the self-check and switches on the fast paths that pass it. Each
// extension module calls it once from its init function. Never raises: a
// check that cannot run (memory) leaves its path off.
void select_fast_paths() noexcept;

// The names of the fast paths in use, as a new tuple of str.
PyObject* fast_path_names();

}  // namespace vantrel::py::internals
