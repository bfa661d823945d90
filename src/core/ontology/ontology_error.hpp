// The error an ontology file's content gives: a malformed line, an edge to a
// term the file does not define, a cycle, an unknown relation name. Unlike a
// fatal failure it is the caller's input at fault, so the binding raises
// ValueError with the message as it stands.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel::ontology {

class OntologyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void reject(const std::string& message) { throw OntologyError(message); }

}  // namespace vantrel::ontology
