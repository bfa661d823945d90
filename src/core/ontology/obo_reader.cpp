/*
 * Builds an OntologyGraph from OBO text one line at a time, with the current stanza as the state.
 * A stanza header closes the open stanza and starts the next; a tag line goes to term_tag or
 * typedef_tag, or is passed over in the file header and in stanzas of other kinds. Terms are
 * filled in place at the back of graph_.terms, while a typedef's names gather in typedef_names_
 * and join the graph when its stanza closes. Ids and edge targets are only collected here, not
 * matched with one another.
 */
#include "core/ontology/obo_reader.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/io/utf8.hpp"
#include "core/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

constexpr std::string_view kSpace = " \t\f\v";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

enum class Stanza { kHeader, kTerm, kTypedef, kOther };

class OboReader {
 public:
  explicit OboReader(io::LineReader& lines) : lines_(lines) { graph_.source = lines.name(); }

  OntologyGraph read() {
    // The input layer has taken off the byte order mark and the line ends.
    std::string_view line;
    while (lines_.next(line)) {
      line_ = lines_.number();
      read_line(trim(line));
    }
    // The last stanza has no following header to close it, so its id check, and a typedef's move
    // into the graph, happen here.
    finish_stanza();
    return std::move(graph_);
  }

 private:
  [[noreturn]] void bad_line(const std::string& why) const {
    std::string where = graph_.source + ", line " + std::to_string(line_);
    if (stanza_ == Stanza::kTerm && term_ && !current().id.empty())
      where += " (term " + clip(current().id) + ")";
    throw InputError(where + ": " + why, graph_.source, line_);
  }

  // Needs a started term: back() on an empty vector is undefined, so callers check the stanza
  // first.
  TermEntry& current() { return graph_.terms.back(); }
  const TermEntry& current() const { return graph_.terms.back(); }

  void read_line(std::string_view line) {
    if (line.empty() || line.front() == '!') return;
    if (line.front() == '[') {
      // This also turns down a lone "[", which keeps size() - 2 below from wrapping.
      if (line.back() != ']') bad_line("malformed stanza header '" + clip(line) + "'");
      finish_stanza();
      start_stanza(trim(line.substr(1, line.size() - 2)));
      return;
    }
    // The first colon splits the line, so later ones stay in the value: "is_a: GO:0008150" gives
    // "is_a" and "GO:0008150".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      bad_line("expected 'tag: value', found '" + clip(line) + "'");
    const std::string_view tag = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (stanza_ == Stanza::kTerm) term_tag(tag, value);
    if (stanza_ == Stanza::kTypedef) typedef_tag(tag, value);
  }

  void start_stanza(std::string_view name) {
    stanza_line_ = line_;
    if (name == "Term") {
      stanza_ = Stanza::kTerm;
      graph_.terms.emplace_back().line = line_;
      term_ = true;
    } else if (name == "Typedef") {
      stanza_ = Stanza::kTypedef;
      // The empty first entry is the id's place, so xrefs can come before the id. assign also
      // clears what the last typedef left.
      typedef_names_.assign(1, std::string());
    } else {
      stanza_ = Stanza::kOther;
    }
  }

  void finish_stanza() {
    const bool has_id = stanza_ == Stanza::kTerm     ? !current().id.empty()
                        : stanza_ == Stanza::kTypedef ? !typedef_names_.front().empty()
                                                      : true;
    // line_ may already be at the next header by now, so the error names the line the stanza began
    // on.
    if (!has_id)
      reject(graph_.source + ", line " + std::to_string(stanza_line_) + ": stanza without an id");
    if (stanza_ == Stanza::kTypedef) graph_.relation_names.push_back(std::move(typedef_names_));
    stanza_ = Stanza::kOther;
    term_ = false;
  }

  // The identifier a value starts with: up to white space, a trailing
  // modifier list '{' or a comment '!'.
  std::string token(std::string_view& value, std::string_view tag) const {
    // value is taken by reference and moved past the identifier, so calls can follow one another:
    // "part_of GO:1 ! x" yields "part_of" and leaves "GO:1 ! x". It must come trimmed, as a
    // leading blank would give an empty identifier.
    const std::size_t end = value.find_first_of(" \t\f\v{!");
    const std::string_view token = value.substr(0, end);
    if (token.empty()) bad_line("'" + clip(tag) + "' without an identifier");
    if (!is_valid_utf8(token)) bad_line("'" + clip(tag) + "' value is not valid UTF-8");
    value = end == std::string_view::npos ? std::string_view() : trim(value.substr(end));
    return std::string(token);
  }

  void term_tag(std::string_view tag, std::string_view value) {
    TermEntry& term = current();
    if (tag == "id") {
      if (!term.id.empty()) bad_line("a second id");
      term.id = token(value, tag);
    } else if (tag == "is_a") {
      add_edge("is_a", token(value, tag));
    } else if (tag == "relationship") {
      std::string relation = token(value, tag);
      if (value.empty() || value.front() == '{' || value.front() == '!')
        bad_line("relationship '" + clip(relation) + "' without a target term");
      add_edge(std::move(relation), token(value, tag));
    } else if (tag == "alt_id") {
      term.alt_ids.push_back(token(value, tag));
    } else if (tag == "replaced_by") {
      term.replaced_by.push_back(token(value, tag));
    } else if (tag == "is_obsolete") {
      // token would report an empty value as a missing identifier; an empty flag gets the message
      // below instead.
      const std::string flag = value.empty() ? std::string() : token(value, tag);
      if (flag != "true" && flag != "false")
        bad_line("is_obsolete must be 'true' or 'false', found '" + clip(flag) + "'");
      term.obsolete = flag == "true";
    }
  }

  void add_edge(std::string relation, std::string object) {
    if (current().id.empty()) bad_line("'" + clip(relation) + "' before the term's id");
    // The edge refers to its term by index, which stays good as terms grows.
    graph_.edges.push_back(Edge{std::uint32_t(graph_.terms.size() - 1), std::move(relation),
                                std::move(object), line_});
  }

  void typedef_tag(std::string_view tag, std::string_view value) {
    // typedef_names_: the id first, then the xrefs.
    if (tag == "id") {
      if (!typedef_names_.front().empty()) bad_line("a second id");
      typedef_names_.front() = token(value, tag);
    } else if (tag == "xref") {
      typedef_names_.push_back(token(value, tag));
    }
  }

  io::LineReader& lines_;
  OntologyGraph graph_;
  std::uint64_t line_ = 0;
  std::uint64_t stanza_line_ = 0;
  Stanza stanza_ = Stanza::kHeader;
  bool term_ = false;
  std::vector<std::string> typedef_names_;
};

}  // namespace

OntologyGraph read_obo(io::LineReader& lines) { return OboReader(lines).read(); }

OntologyGraph read_obo(std::string_view text, std::string source) {
  io::Input input = io::Input::memory(text, std::move(source));
  io::LineReader lines(input);
  return read_obo(lines);
}

}  // namespace vantrel::ontology
