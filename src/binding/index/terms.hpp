// Terms given as Python strs, seen as the UTF-8 bytes the core compares.
#pragma once

#include "binding/common/ref.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::py::index {

// The UTF-8 form of a str (kept by the interpreter, no copy). TypeError
// naming `what` for any other object; the interpreter's UnicodeEncodeError
// for a str without a UTF-8 form.
bool term_text(PyObject* object, const char* what, std::string_view& out);

// How the call under way treats obsolete ids: its `obsolete` keyword
// ("raise", the default, or "replace"). A call that takes terms opens one
// scope before converting them and calls warn() once they are converted;
// every conversion below (term lists, collections, rows) reads the
// innermost scope on this thread, so the keyword reaches the one place
// where ids become codes without passing through every helper. A call
// without a scope refuses obsolete ids.
class ObsoleteScope {
 public:
  ObsoleteScope();
  ~ObsoleteScope();
  ObsoleteScope(const ObsoleteScope&) = delete;
  ObsoleteScope& operator=(const ObsoleteScope&) = delete;

  // The keyword's value (null or None: "raise"): false with ValueError set
  // for another.
  bool parse(PyObject* value);
  bool replacing() const noexcept { return replace_; }
  void replaced(std::string_view given, std::string successors) {
    replacements_.emplace_back(std::string(given), std::move(successors));
  }
  // One UserWarning listing the replacements made, if any: false when the
  // warnings filter turned it into an exception.
  bool warn();

  static ObsoleteScope* current() noexcept;

 private:
  bool replace_ = false;
  std::vector<std::pair<std::string, std::string>> replacements_;
  ObsoleteScope* outer_;
};

// Appends the ids `term` stands for: its own id (alt ids resolved), or under
// obsolete="replace" an obsolete id's successors. TypeError naming `what`
// for a non-str; KeyError for an id that cannot be used, worded by the
// core (refused_id_message) and ending " in <what>".
bool append_term_ids(const vantrel::index::AncestorIndex& index, PyObject* term,
                     const char* what, std::vector<vantrel::index::TermId>& out);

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
