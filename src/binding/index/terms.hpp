// Terms given as Python strs, seen as the UTF-8 bytes the core compares.
#pragma once

#include "binding/common/ref.hpp"

#include <optional>
#include <string_view>

#include "core/index/ancestor_index.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::py::index {

// The UTF-8 form of a str (kept by the interpreter, no copy). TypeError
// naming `what` for any other object; the interpreter's UnicodeEncodeError
// for a str without a UTF-8 form.
bool term_text(PyObject* object, const char* what, std::string_view& out);

// The id of a term, alt ids resolved. TypeError for a non-str, KeyError
// holding the term itself when the index does not know it.
std::optional<vantrel::index::TermId> term_id(const vantrel::index::AncestorIndex& index,
                                              PyObject* term);

// A Python collection of terms (any iterable but a str or bytes) as its
// distinct ids in ascending order; errors as term_id, or TypeError naming
// `what` for a non-iterable. `poll` (held-lock, may be null) is ticked per
// member (an exact set's or frozenset's, whose table is read in place and
// could be changed by a signal handler, all at once after reading); when it
// says stop the result is false with the handler's exception set.
bool collection_ids(const vantrel::index::AncestorIndex& index, PyObject* collection,
                    const char* what, std::vector<vantrel::index::TermId>& out,
                    StopPoll* poll = nullptr);

}  // namespace vantrel::py::index
