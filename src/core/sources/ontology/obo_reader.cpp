#include "core/sources/ontology/obo_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/base/errors.hpp"
#include "core/io/utf8.hpp"
#include "core/sources/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

using index::TextField;

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Without the white space at either end (a plain loop: the text's own
// find_first_not_of searches the space list once per character).
std::string_view trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_space(text[first])) ++first;
  while (last > first && is_space(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Pieces of a message, joined (one allocation, no temporaries).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

// The characters a scan stops at, as a table (find_first_of would search
// the stop list once per character).
struct Stops {
  explicit constexpr Stops(std::string_view chars) {
    for (const char c : chars) stop[static_cast<unsigned char>(c)] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
  bool stop[256] = {};
};
constexpr Stops kTokenEnd{" \t\f\v{!"};
constexpr Stops kCommentStart{"!"};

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
    finish_stanza();
    // Terms without a namespace share one text of the default.
    std::uint32_t fallback = index::kNoText;
    for (std::uint32_t t = 0; t < graph_.terms.size() && !default_namespace_.empty(); ++t) {
      index::TextSlots& slots = graph_.terms[t].slots;
      if (slots.name_space != index::kNoText) continue;
      if (fallback == index::kNoText)
        fallback = graph_.texts.add(t, TextField::kNamespace, default_namespace_);
      slots.name_space = fallback;
    }
    return std::move(graph_);
  }

 private:
  [[noreturn]] void bad_line(const std::string& why) const {
    std::string where = graph_.source + ", line " + std::to_string(line_);
    if (stanza_ == Stanza::kTerm && term_ && !current().id.empty())
      where += " (term " + clip(current().id) + ")";
    throw InputError(where + ": " + why, graph_.source, line_);
  }

  TermEntry& current() { return graph_.terms[current_]; }
  const TermEntry& current() const { return graph_.terms[current_]; }

  void read_line(std::string_view line) {
    if (line.empty() || line.front() == '!') return;
    if (line.front() == '[') {
      if (line.back() != ']') bad_line("malformed stanza header '" + clip(line) + "'");
      finish_stanza();
      start_stanza(trim(line.substr(1, line.size() - 2)));
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      bad_line("expected 'tag: value', found '" + clip(line) + "'");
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
      stanza_texts_ = graph_.texts.size();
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

  static char unescaped(char c) {
    switch (c) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'W': return ' ';
      default: return c;
    }
  }

  // Appends `raw` with its escapes read as OBO says: \n newline, \t tab, \W
  // space, any other character after a backslash as itself (so `TST:a\ b`
  // is "TST:a b"); a lone backslash at the end stays. Plain runs are copied
  // whole.
  template <class Out>
  static void append_unescaped(Out& out, std::string_view raw) {
    for (;;) {
      const std::size_t slash = raw.find('\\');
      out.insert(out.end(), raw.begin(), raw.begin() + std::min(slash, raw.size()));
      if (slash == std::string_view::npos) return;
      if (slash + 1 == raw.size()) {
        out.push_back('\\');
        return;
      }
      out.push_back(unescaped(raw[slash + 1]));
      raw.remove_prefix(slash + 2);
    }
  }

  // The first position in `text` from `from` holding a stop character not
  // escaped, or npos.
  static std::size_t find_unescaped(std::string_view text, const Stops& stops,
                                    std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!stops.stop[c]) continue;
      if (c != '\\') return i;
      ++i;  // the escaped character
    }
    return std::string_view::npos;
  }

  // The identifier a value starts with, as written: up to white space, a
  // trailing modifier list '{' or a comment '!', none of them escaped.
  // `value` moves past it.
  std::string_view token_span(std::string_view& value, std::string_view tag) const {
    const std::size_t end = find_unescaped(value, kTokenEnd);
    const std::string_view raw = value.substr(0, end);
    if (raw.empty()) bad_line(joined({"'", clip(tag), "' without an identifier"}));
    // Escapes are ASCII, so the raw text is UTF-8 exactly when the read one is.
    if (!is_valid_utf8(raw)) bad_line(joined({"'", clip(tag), "' value is not valid UTF-8"}));
    value = end == std::string_view::npos ? std::string_view() : trim(value.substr(end));
    return raw;
  }

  std::string token(std::string_view& value, std::string_view tag) const {
    std::string out;
    append_unescaped(out, token_span(value, tag));
    return out;
  }

  // The term's texts go straight into the graph's arena.
  std::uint32_t add_text(TextField field, std::string_view raw) {
    append_unescaped(graph_.texts.texts.bytes_, raw);
    return graph_.texts.close(std::uint32_t(current_), field);
  }

  std::uint32_t token_text(std::string_view value, std::string_view tag, TextField field) {
    return add_text(field, token_span(value, tag));
  }

  // Namespaces repeat on every term: each is kept once.
  std::uint32_t namespace_text(std::string_view value, std::string_view tag) {
    const std::uint32_t text = token_text(value, tag, TextField::kNamespace);
    auto [it, added] = namespaces_.try_emplace(std::string(graph_.texts[text]), text);
    if (!added) graph_.texts.pop_back();
    return it->second;
  }

  // A free-text value (a name): up to a comment '!' not escaped, without a
  // trailing modifier list "{...}".
  std::uint32_t free_text(std::string_view value, std::string_view tag, TextField field) {
    value = trim(value.substr(0, std::min(find_unescaped(value, kCommentStart), value.size())));
    if (!value.empty() && value.back() == '}') {
      // The last '{' after white space, not escaped, opens the modifiers.
      for (std::size_t i = value.size() - 1; i > 0; --i)
        if (value[i] == '{' && is_space(value[i - 1]) &&
            (i < 2 || value[i - 2] != '\\')) {
          value = trim(value.substr(0, i));
          break;
        }
    }
    if (value.empty()) bad_line(joined({"'", clip(tag), "' without a value"}));
    if (!is_valid_utf8(value)) bad_line(joined({"'", clip(tag), "' value is not valid UTF-8"}));
    return add_text(field, value);
  }

  // The quote that closes the one `value` starts with, or npos. A quote
  // after an odd run of backslashes is escaped. Quotes are found by memchr:
  // definitions are most of a file's bytes.
  static std::size_t closing_quote(std::string_view value) {
    for (std::size_t from = 1;;) {
      const std::size_t quote = value.find('"', from);
      if (quote == std::string_view::npos) return quote;
      std::size_t run = quote;
      while (run > from && value[run - 1] == '\\') --run;
      if ((quote - run) % 2 == 0) return quote;
      from = quote + 1;
    }
  }

  // The quoted text a def or synonym starts with; what follows (scope,
  // cross-references) is not kept.
  std::uint32_t quoted_text(std::string_view value, std::string_view tag, TextField field) {
    if (value.empty() || value.front() != '"')
      bad_line(joined({"'", clip(tag), "' must start with a quoted text"}));
    const std::size_t close = closing_quote(value);
    if (close == std::string_view::npos)
      bad_line(joined({"'", clip(tag), "' text without its closing quote"}));
    const std::string_view raw = value.substr(1, close - 1);
    if (!is_valid_utf8(raw)) bad_line(joined({"'", clip(tag), "' value is not valid UTF-8"}));
    return add_text(field, raw);
  }

  // A tag a term has at most one value of. The same value again (as merged
  // frames often repeat it) is fine; a different one names both lines.
  void set_single(std::uint32_t& slot, std::uint64_t& given_on, std::uint32_t text,
                  std::string_view tag) {
    if (given_on != 0 && graph_.texts[slot] != graph_.texts[text])
      bad_line(joined({"a second '", clip(tag), "' (", quote(graph_.texts[text]), ") where line ",
                       std::to_string(given_on), " gives ", quote(graph_.texts[slot])}));
    if (given_on != 0) return;
    given_on = line_;
    slot = text;
  }

  static std::string quote(std::string_view text) {
    constexpr std::size_t kShown = 80;
    if (text.size() <= kShown) return joined({"'", text, "'"});
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return joined({"'", text.substr(0, cut), "...'"});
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
    for (std::size_t e = stanza_texts_; e < graph_.texts.size(); ++e)
      if (graph_.texts.term[e] == fresh) graph_.texts.term[e] = std::uint32_t(current_);
    for (std::string& alt : early.alt_ids) term.alt_ids.push_back(std::move(alt));
    for (std::string& to : early.replaced_by) term.replaced_by.push_back(std::move(to));
    if (early_lines.name) set_single(term.slots.name, lines.name, early.slots.name, "name");
    if (early_lines.def)
      set_single(term.slots.definition, lines.def, early.slots.definition, "def");
    if (early_lines.name_space)
      set_single(term.slots.name_space, lines.name_space, early.slots.name_space, "namespace");
    if (early_lines.obsolete) set_obsolete(early.obsolete ? "true" : "false");
  }

  void set_obsolete(std::string_view flag) {
    if (flag != "true" && flag != "false")
      bad_line(joined({"is_obsolete must be 'true' or 'false', found '", clip(flag), "'"}));
    const bool obsolete = flag == "true";
    std::uint64_t& given_on = field_lines_[current_].obsolete;
    if (given_on != 0 && current().obsolete != obsolete)
      bad_line(joined({"a second 'is_obsolete' ('", clip(flag), "') where line ",
                       std::to_string(given_on), " gives '", obsolete ? "false" : "true", "'"}));
    if (given_on == 0) given_on = line_;
    current().obsolete = obsolete;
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
        bad_line("relationship '" + clip(relation) + "' without a target term");
      add_edge(std::move(relation), token(value, tag));
    } else if (tag == "alt_id") {
      term.alt_ids.push_back(token(value, tag));
      graph_.texts.add(std::uint32_t(current_), TextField::kAltId, term.alt_ids.back());
    } else if (tag == "replaced_by") {
      term.replaced_by.push_back(token(value, tag));
      graph_.texts.add(std::uint32_t(current_), TextField::kReplacedBy, term.replaced_by.back());
    } else if (tag == "consider") {
      token_text(value, tag, TextField::kConsider);
    } else if (tag == "xref") {
      token_text(value, tag, TextField::kXref);
    } else if (tag == "is_obsolete") {
      set_obsolete(value.empty() ? std::string_view() : token_span(value, tag));
    } else if (tag == "name") {
      set_single(term.slots.name, lines.name, free_text(value, tag, TextField::kName), tag);
    } else if (tag == "def") {
      set_single(term.slots.definition, lines.def,
                 quoted_text(value, tag, TextField::kDefinition), tag);
    } else if (tag == "namespace") {
      set_single(term.slots.name_space, lines.name_space, namespace_text(value, tag), tag);
    } else if (tag == "synonym") {
      quoted_text(value, tag, TextField::kSynonym);
    }
  }

  void add_edge(std::string relation, std::string object) {
    if (current().id.empty()) bad_line("'" + clip(relation) + "' before the term's id");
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

  io::LineReader& lines_;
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
  std::size_t stanza_texts_ = 0;  // texts before the current stanza
  absl::flat_hash_map<std::string, std::uint32_t> namespaces_;  // text -> its number
  std::string default_namespace_;
};

}  // namespace

OntologyGraph read_obo(io::LineReader& lines) { return OboReader(lines).read(); }

OntologyGraph read_obo(std::string_view text, std::string source) {
  io::Input input = io::Input::memory(text, std::move(source));
  io::LineReader lines(input);
  return read_obo(lines);
}

}  // namespace vantrel::ontology
