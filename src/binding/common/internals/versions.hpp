// Which of the interpreter's private layouts this build reads directly.
//
// Each fast path below reads or writes a structure the interpreter keeps to
// itself, and is compiled in only for the CPython 3 minor versions it was
// written and tested against: an explicit list, never an open range. Every
// other interpreter (a later version, a free-threaded build, the limited
// API) and every build configured with VANTREL_NO_FAST_PATHS gets the
// public-API path instead, which is slower and never wrong.
#pragma once

#include "binding/common/ref.hpp"

#define VANTREL_PY_MINOR ((PY_VERSION_HEX >> 16) & 0xFF)

#if defined(VANTREL_NO_FAST_PATHS) || defined(Py_GIL_DISABLED) || \
    defined(Py_LIMITED_API) || PY_MAJOR_VERSION != 3
#define VANTREL_INTERNALS_ALLOWED 0
#else
#define VANTREL_INTERNALS_ALLOWED 1
#endif

// A set's hash table: the entry layout, the marking of unused and deleted
// slots, the slot a hash selects first. Also the cached hash and kind of a
// str, read from its header.
#define VANTREL_FAST_SET_TABLES                                                           \
  (VANTREL_INTERNALS_ALLOWED &&                                                           \
   (VANTREL_PY_MINOR == 9 || VANTREL_PY_MINOR == 10 || VANTREL_PY_MINOR == 11 ||          \
    VANTREL_PY_MINOR == 12 || VANTREL_PY_MINOR == 13))

// Filling a new set's table in place: the probe sequence of set insertion.
#define VANTREL_FAST_SET_BUILD                                                            \
  (VANTREL_INTERNALS_ALLOWED &&                                                           \
   (VANTREL_PY_MINOR == 9 || VANTREL_PY_MINOR == 10 || VANTREL_PY_MINOR == 11 ||          \
    VANTREL_PY_MINOR == 12 || VANTREL_PY_MINOR == 13))

// A dict's keys object: its header and its array of str-keyed entries (the
// layout that dicts of str keys have had since 3.11).
#define VANTREL_FAST_DICT_ENTRIES                                                         \
  (VANTREL_INTERNALS_ALLOWED &&                                                           \
   (VANTREL_PY_MINOR == 11 || VANTREL_PY_MINOR == 12 || VANTREL_PY_MINOR == 13))

// Creating a dict with room for a known number of entries.
#define VANTREL_FAST_DICT_PRESIZED                                                        \
  (VANTREL_INTERNALS_ALLOWED &&                                                           \
   (VANTREL_PY_MINOR == 9 || VANTREL_PY_MINOR == 10 || VANTREL_PY_MINOR == 11 ||          \
    VANTREL_PY_MINOR == 12 || VANTREL_PY_MINOR == 13))
