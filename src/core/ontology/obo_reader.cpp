#include "core/ontology/obo_reader.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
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

// Parts of a message, joined (one allocation, no temporaries).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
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
    if (!default_namespace_.empty())
      for (TermEntry& term : graph_.terms)
        if (term.name_space.empty()) term.name_space = default_namespace_;
    return std::move(graph_);
  }

 private:
  [[noreturn]] void bad_line(const std::string& why) const {
    std::string where = graph_.source + ", line " + std::to_string(line_);
    if (stanza_ == Stanza::kTerm && term_ && !current().id.empty())
      where += " (term " + current().id + ")";
    reject(where + ": " + why);
  }

  TermEntry& current() { return graph_.terms[current_]; }
  const TermEntry& current() const { return graph_.terms[current_]; }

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
    if (stanza_ == Stanza::kHeader && tag == "default-namespace") {
      std::string_view rest = value;
      default_namespace_ = token(rest, tag);
    }
  }

  void start_stanza(std::string_view name) {
    stanza_line_ = line_;
    if (name == "Term") {
      stanza_ = Stanza::kTerm;
      current_ = graph_.terms.size();
      graph_.terms.emplace_back().line = line_;
      field_lines_.emplace_back();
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
  // modifier list '{' or a comment '!', none of them escaped. Escapes read
  // as OBO says: \n newline, \t tab, \W space, any other character after a
  // backslash as itself (so `TST:a\ b` is the id "TST:a b").
  std::string token(std::string_view& value, std::string_view tag) const {
    std::string out;
    std::size_t i = 0;
    for (; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '\\' && i + 1 < value.size()) {
        out += unescaped(value[++i]);
        continue;
      }
      if (kSpace.find(c) != std::string_view::npos || c == '{' || c == '!') break;
      out += c;
    }
    if (out.empty()) bad_line(joined({"'", tag, "' without an identifier"}));
    if (!is_valid_utf8(out)) bad_line(joined({"'", tag, "' value is not valid UTF-8"}));
    value = trim(value.substr(i));
    return out;
  }

  static char unescaped(char c) {
    switch (c) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'W': return ' ';
      default: return c;
    }
  }

  // A free-text value (a name): up to a comment '!' not escaped, without a
  // trailing modifier list "{...}", escapes read as in token().
  std::string text_value(std::string_view value, std::string_view tag) const {
    std::size_t end = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\') {
        ++i;
      } else if (value[i] == '!') {
        end = i;
        break;
      }
    }
    value = trim(value.substr(0, end));
    if (!value.empty() && value.back() == '}') {
      // The last '{' after white space, not escaped, opens the modifiers.
      for (std::size_t i = value.size() - 1; i > 0; --i)
        if (value[i] == '{' && kSpace.find(value[i - 1]) != std::string_view::npos &&
            (i < 2 || value[i - 2] != '\\')) {
          value = trim(value.substr(0, i));
          break;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i)
      out += value[i] == '\\' && i + 1 < value.size() ? unescaped(value[++i]) : value[i];
    if (out.empty()) bad_line(joined({"'", tag, "' without a value"}));
    if (!is_valid_utf8(out)) bad_line(joined({"'", tag, "' value is not valid UTF-8"}));
    return out;
  }

  // The quoted text a def or synonym starts with; what follows (scope,
  // cross-references) is not kept.
  std::string quoted_value(std::string_view value, std::string_view tag) const {
    if (value.empty() || value.front() != '"')
      bad_line(joined({"'", tag, "' must start with a quoted text"}));
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '\\' && i + 1 < value.size()) {
        out += unescaped(value[++i]);
      } else if (c == '"') {
        if (!is_valid_utf8(out)) bad_line(joined({"'", tag, "' value is not valid UTF-8"}));
        return out;
      } else {
        out += c;
      }
    }
    bad_line(joined({"'", tag, "' text without its closing quote"}));
  }

  // A tag a term has at most one value of. The same value again (as merged
  // frames often repeat it) is fine; a different one names both lines.
  void set_single(std::string& field, std::uint64_t& given_on, std::string value,
                  std::string_view tag) {
    if (given_on != 0 && field != value)
      bad_line("a second '" + std::string(tag) + "' (" + quote(value) + ") where line " +
               std::to_string(given_on) + " gives " + quote(field));
    if (given_on == 0) given_on = line_;
    field = std::move(value);
  }

  static std::string quote(const std::string& text) {
    constexpr std::size_t kShown = 80;
    if (text.size() <= kShown) return joined({"'", text, "'"});
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return joined({"'", std::string_view(text).substr(0, cut), "...'"});
  }

  // A second frame with the id of an earlier one adds to it (OBO 1.4): the
  // frame's lines from here on go to the earlier term, and what came before
  // the id is merged into it.
  void take_id(std::string id) {
    auto [it, added] = by_id_.try_emplace(id, current_);
    if (added) {
      current().id = std::move(id);
      return;
    }
    const std::size_t fresh = current_;
    TermEntry early = std::move(graph_.terms[fresh]);
    const FieldLines early_lines = field_lines_[fresh];
    graph_.terms.pop_back();
    field_lines_.pop_back();
    current_ = it->second;
    TermEntry& term = current();
    FieldLines& lines = field_lines_[current_];
    auto append = [](std::vector<std::string>& to, std::vector<std::string>& from) {
      for (std::string& text : from) to.push_back(std::move(text));
    };
    append(term.alt_ids, early.alt_ids);
    append(term.replaced_by, early.replaced_by);
    append(term.synonyms, early.synonyms);
    append(term.xrefs, early.xrefs);
    append(term.consider, early.consider);
    if (early_lines.name) set_single(term.name, lines.name, early.name, "name");
    if (early_lines.def) set_single(term.definition, lines.def, early.definition, "def");
    if (early_lines.name_space)
      set_single(term.name_space, lines.name_space, early.name_space, "namespace");
    if (early_lines.obsolete) set_obsolete(early.obsolete ? "true" : "false");
  }

  void set_obsolete(const std::string& flag) {
    if (flag != "true" && flag != "false")
      bad_line("is_obsolete must be 'true' or 'false', found '" + flag + "'");
    std::string text = current().obsolete ? "true" : "false";
    set_single(text, field_lines_[current_].obsolete, flag, "is_obsolete");
    current().obsolete = text == "true";
  }

  void term_tag(std::string_view tag, std::string_view value) {
    TermEntry& term = current();
    FieldLines& lines = field_lines_[current_];
    if (tag == "id") {
      if (!term.id.empty()) bad_line("a second id");
      take_id(token(value, tag));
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
    } else if (tag == "consider") {
      term.consider.push_back(token(value, tag));
    } else if (tag == "xref") {
      term.xrefs.push_back(token(value, tag));
    } else if (tag == "is_obsolete") {
      set_obsolete(value.empty() ? std::string() : token(value, tag));
    } else if (tag == "name") {
      set_single(term.name, lines.name, text_value(value, tag), tag);
    } else if (tag == "def") {
      set_single(term.definition, lines.def, quoted_value(value, tag), tag);
    } else if (tag == "namespace") {
      set_single(term.name_space, lines.name_space, token(value, tag), tag);
    } else if (tag == "synonym") {
      term.synonyms.push_back(quoted_value(value, tag));
    }
  }

  void add_edge(std::string relation, std::string object) {
    if (current().id.empty()) bad_line("'" + relation + "' before the term's id");
    graph_.edges.push_back(Edge{std::uint32_t(current_), std::move(relation),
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
  // The line each single-valued tag of a term was first given on (0: not
  // given), parallel to graph_.terms.
  struct FieldLines {
    std::uint64_t name = 0, def = 0, name_space = 0, obsolete = 0;
  };
  std::vector<FieldLines> field_lines_;
  absl::flat_hash_map<std::string, std::size_t> by_id_;
  std::size_t current_ = 0;
  std::string default_namespace_;
};

}  // namespace

OntologyGraph read_obo(std::string_view text, std::string source) {
  return OboReader(text, std::move(source)).read();
}

}  // namespace vantrel::ontology
