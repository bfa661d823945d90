// How the ontology readers and the closure refuse a file's content: a
// malformed line, an edge to a term the file does not define, a cycle, an
// unknown relation name. An InputError of the one family (core/errors.hpp):
// the binding raises ValueError with the message as it stands.
#pragma once

#include <string>

#include "core/base/errors.hpp"

namespace vantrel::ontology {

[[noreturn]] inline void reject(std::string message) { throw InputError(std::move(message)); }

}  // namespace vantrel::ontology
