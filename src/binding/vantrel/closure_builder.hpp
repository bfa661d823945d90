// Builds the Python closure table straight from a list or tuple of relation
// triples, grouping on the caller's str objects without copying them into
// native strings first.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py {

enum class InPlaceOutcome { kBuilt, kNotApplicable, kFailed };

// Applies when `sequence` is exactly a list or a tuple whose items are all
// tuples of three exact strs that have a UTF-8 form: then `out` receives the
// new closure table dict. Each distinct text is one str, shared by every
// place it appears in the result. kNotApplicable (no exception set)
// leaves every other input, including every faulty one, to the copying
// conversion, which reports the same errors the same way; nothing the
// caller can observe has happened by then. kFailed means memory ran out
// (exception set).
InPlaceOutcome build_closure_table_in_place(PyObject* sequence, Ref& out);

}  // namespace vantrel::py
