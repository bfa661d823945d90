#include "core/ontology/obo_reader.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/ontology/ontology_error.hpp"
#include "core/ontology/utf8.hpp"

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
  OboReader(std::string_view text, std::string source) : text_(text) {
    graph_.source = std::move(source);
  }

  OntologyGraph read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    std::size_t begin = 0;
    while (begin < text_.size()) {
      std::size_t end = text_.find('\n', begin);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      read_line(trim(text_.substr(begin, end - begin)));
      begin = end + 1;
    }
    finish_stanza();
    return std::move(graph_);
  }

 private:
  [[noreturn]] void bad_line(const std::string& why) const {
    std::string where = graph_.source + ", line " + std::to_string(line_);
    if (stanza_ == Stanza::kTerm && term_ && !current().id.empty())
      where += " (term " + current().id + ")";
    reject(where + ": " + why);
  }

  TermEntry& current() { return graph_.terms.back(); }
  const TermEntry& current() const { return graph_.terms.back(); }

  void read_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line = trim(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() == '!') return;
    if (line.front() == '[') {
      if (line.back() != ']') bad_line("malformed stanza header '" + std::string(line) + "'");
      finish_stanza();
      start_stanza(trim(line.substr(1, line.size() - 2)));
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      bad_line("expected 'tag: value', found '" + std::string(line) + "'");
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
      typedef_names_.assign(1, std::string());
    } else {
      stanza_ = Stanza::kOther;
    }
  }

  void finish_stanza() {
    const bool has_id = stanza_ == Stanza::kTerm     ? !current().id.empty()
                        : stanza_ == Stanza::kTypedef ? !typedef_names_.front().empty()
                                                      : true;
    if (!has_id)
      reject(graph_.source + ", line " + std::to_string(stanza_line_) + ": stanza without an id");
    if (stanza_ == Stanza::kTypedef) graph_.relation_names.push_back(std::move(typedef_names_));
    stanza_ = Stanza::kOther;
    term_ = false;
  }

  // The identifier a value starts with: up to white space, a trailing
  // modifier list '{' or a comment '!'.
  std::string token(std::string_view& value, std::string_view tag) const {
    const std::size_t end = value.find_first_of(" \t\f\v{!");
    const std::string_view token = value.substr(0, end);
    if (token.empty()) bad_line("'" + std::string(tag) + "' without an identifier");
    if (!is_valid_utf8(token)) bad_line("'" + std::string(tag) + "' value is not valid UTF-8");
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
        bad_line("relationship '" + relation + "' without a target term");
      add_edge(std::move(relation), token(value, tag));
    } else if (tag == "alt_id") {
      term.alt_ids.push_back(token(value, tag));
    } else if (tag == "replaced_by") {
      term.replaced_by.push_back(token(value, tag));
    } else if (tag == "is_obsolete") {
      const std::string flag = value.empty() ? std::string() : token(value, tag);
      if (flag != "true" && flag != "false")
        bad_line("is_obsolete must be 'true' or 'false', found '" + flag + "'");
      term.obsolete = flag == "true";
    }
  }

  void add_edge(std::string relation, std::string object) {
    if (current().id.empty()) bad_line("'" + relation + "' before the term's id");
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

  std::string_view text_;
  OntologyGraph graph_;
  std::uint64_t line_ = 0;
  std::uint64_t stanza_line_ = 0;
  Stanza stanza_ = Stanza::kHeader;
  bool term_ = false;
  std::vector<std::string> typedef_names_;
};

}  // namespace

OntologyGraph read_obo(std::string_view text, std::string source) {
  return OboReader(text, std::move(source)).read();
}

}  // namespace vantrel::ontology
