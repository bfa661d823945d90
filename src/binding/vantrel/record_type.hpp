// The Python class of the batch run's result record: no constructor, not
// subclassable, no instance attributes; a static `new` and eight accessors
// that each return a new object.
#pragma once

#include "binding/common/ref.hpp"

#include <vector>

#include "core/contract/result_record.hpp"

namespace vantrel::py {

// The class object, made ready on first use; null with an exception set if
// that fails.
PyTypeObject* record_type();

// A new instance that owns `record`; null with the interpreter's error
// (MemoryError) set if the class or the instance cannot be made.
PyObject* to_python(TermSetPairwiseSimilarity&& record);

// A new list with one new instance per record, in order; null with
// MemoryError set when memory runs out.
PyObject* to_python(std::vector<TermSetPairwiseSimilarity>&& records);

}  // namespace vantrel::py
