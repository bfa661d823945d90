/*
 * Turns tab-separated annotation files and CSV records into groups of terms per item, dropping the
 * rows the options filter out. Each tab-separated reader pulls lines through one cursor that
 * splits and checks them, then skips comments, validates the fields it needs, applies its filters
 * and adds what is left to the result. Bad content throws an error carrying the input's name and
 * line, so a partial result is not returned. The overloads over text wrap it in an in-memory input
 * and share the same readers, while the path-based entry opens the input and picks the reader by
 * kind.
 */
#include "core/sources/annotation_files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base/errors.hpp"
#include "core/base/failure.hpp"
#include "core/io/csv_records.hpp"
#include "core/io/utf8.hpp"

namespace vantrel::annotations {
namespace {

constexpr std::size_t kGafMinFields = 15;
// Zero-based positions. The highest, 9, lies below `kGafMinFields`, so a single count check per
// row covers every read.
constexpr std::size_t kGafObjectId = 1, kGafSymbol = 2, kGafQualifier = 3, kGafTerm = 4,
                      kGafEvidence = 6, kGafAspect = 8, kGafObjectName = 9;

// The starting column positions in `read_hpoa` follow this order, and the array's size is the
// field count asked of rows until a header line replaces it.
constexpr std::array<std::string_view, 12> kHpoaHeader = {
    "database_id", "disease_name", "qualifier", "hpo_id", "reference", "evidence",
    "onset",       "frequency",    "sex",       "modifier", "aspect",   "biocuration"};

// The columns of genes_to_phenotype.txt a reader needs, each by its current
// name and by the name of the older "#Format:" header.
struct GeneColumn {
  std::string_view name, older_name;
};
constexpr GeneColumn kGeneId{"ncbi_gene_id", "entrez-gene-id"};
constexpr GeneColumn kGeneSymbol{"gene_symbol", "entrez-gene-symbol"};
constexpr GeneColumn kGeneTerm{"hpo_id", "HPO-Term-ID"};
// The trailing space belongs to the prefix: once it is removed, the first column name can be
// compared exactly.
constexpr std::string_view kOlderGenesHeader = "#Format: ";
constexpr std::string_view kGeneIdPrefix = "NCBIGene:";

// Walks the lines of the input, splitting each into its tab-separated
// fields, and checks that each is valid UTF-8.
class Lines {
 public:
  explicit Lines(io::LineReader& lines) : lines_(lines) {}

  // Returns false at the end of the input. Empty fields are kept, so "a", tab, tab, "b" gives
  // three fields, and an empty line gives one empty field; `fields()[0]` therefore exists after
  // each success. The UTF-8 check runs before callers look for comments, so a comment line with
  // bad bytes fails too.
  bool next() {
    if (!lines_.next(line_)) return false;
    if (!is_valid_utf8(line_)) fail("not valid UTF-8");
    fields_.clear();
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line_.find('\t', start);
      fields_.push_back(line_.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    return true;
  }

  std::string_view line() const noexcept { return line_; }
  const std::vector<std::string_view>& fields() const noexcept { return fields_; }

  [[noreturn]] void fail(const std::string& why) const {
    throw InputError(lines_.name() + ", line " + std::to_string(lines_.number()) + ": " + why,
                     lines_.name(), lines_.number());
  }
  // A lower bound in both modes: `at_least` changes only the wording of the message, and extra
  // fields pass.
  void require_fields(std::size_t count, bool at_least) const {
    if (fields_.size() >= count) return;
    fail("expected " + std::string(at_least ? "at least " : "") + std::to_string(count) +
         " tab-separated fields, found " + std::to_string(fields_.size()));
  }

 private:
  // Not owned: the reader must outlive this object. Its current line number is what `fail`
  // reports, so an error has to be raised before the next line is fetched.
  io::LineReader& lines_;
  std::string_view line_;
  // Views into `line_`, rebuilt by each `next()`; whatever must last longer than the row has to be
  // copied.
  std::vector<std::string_view> fields_;
};

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Only A to Z are folded, so "omim" equals "OMIM" while bytes outside ASCII must match exactly.
// The sizes are compared first because `std::equal` reads as many characters of `b` as `a` has.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// `text` in quotes for a message, cut (at a character boundary) where it
// is long, so a huge field never makes a huge message.
std::string quoted(std::string_view text) {
  constexpr std::size_t kMost = 100;
  std::string result = "'";
  if (text.size() <= kMost) {
    result.append(text);
  } else {
    // `text[end]` is the first byte left out. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: a three-byte character at bytes 99 to 101 moves the cut
    // from 100 to 99.
    std::size_t end = kMost;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    result.append(text.substr(0, end));
    result += "...";
  }
  return result + "'";
}

// Takes its own copy because it sorts, which makes the message independent of the order in the
// file.
std::string joined(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string result;
  for (const auto& name : names) {
    if (!result.empty()) result += ", ";
    result += name;
  }
  return result;
}

// Which rows a `sources` choice keeps: database_id prefixes compared without
// regard to ASCII case. Remembers every source the file has, and which
// chosen ones it met, so a choice that matches nothing can be reported.
class SourceChoice {
 public:
  explicit SourceChoice(const std::optional<std::vector<std::string>>& chosen)
      : chosen_(chosen), met_(chosen ? chosen->size() : 0, false) {}

  bool keeps(std::string_view source) {
    if (!has_last_ || source != last_) {
      has_last_ = true;
      last_ = source;
      // Recorded whether or not the source is chosen, since the error message lists every source
      // the file has.
      if (!contains(present_, source)) present_.emplace_back(source);
      last_kept_ = !chosen_;
      // Does not stop at the first match: a choice naming both "omim" and "OMIM" must have both
      // entries marked as met, or one would be reported missing.
      for (std::size_t i = 0; chosen_ && i < chosen_->size(); ++i) {
        if (equal_ignoring_ascii_case((*chosen_)[i], source)) {
          met_[i] = true;
          last_kept_ = true;
        }
      }
    }
    return last_kept_;
  }

  // Throws when a chosen source matched no row of the file.
  void require_all_met(const std::string& name) const {
    if (!chosen_) return;
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < chosen_->size(); ++i)
      if (!met_[i]) missing.push_back(quoted((*chosen_)[i]));
    // An empty choice has nothing missing but is still an error, so it must not return here.
    if (missing.empty() && !chosen_->empty()) return;
    std::string message = name + ": ";
    message += chosen_->empty() ? "sources names no source"
                                : "no rows from the source" +
                                      std::string(missing.size() > 1 ? "s " : " ") +
                                      joined(missing);
    message += present_.empty() ? "; the file has no rows"
                                : "; the file has rows from " + joined(present_);
    throw InputError(message, name);
  }

 private:
  const std::optional<std::vector<std::string>>& chosen_;
  // Parallel to `chosen_`: `met_[i]` tells whether entry i matched a row.
  std::vector<bool> met_;
  std::vector<std::string> present_;
  std::string_view last_;
  bool has_last_ = false;
  bool last_kept_ = false;
};

// Whether a GAF qualifier ("NOT|enables", "NOT", "enables") negates the row.
bool negated(std::string_view qualifier) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = qualifier.find('|', start);
    if (qualifier.substr(start, bar == std::string_view::npos ? bar : bar - start) == "NOT")
      return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

}  // namespace

void ItemTerms::add(std::string_view item, std::string_view term, std::string_view name) {
  // Files list an item's rows together as a rule: the last item is tried
  // before the map.
  if (items_.empty() || items_[last_] != item) {
    // abseil's heterogeneous lookup takes its own string_view type.
    auto it = position_.find(absl::string_view(item.data(), item.size()));
    if (it == position_.end()) {
      // The index is taken before the item is pushed. The three vectors then grow together, so one
      // position serves the item, its terms and its name.
      it = position_.emplace(std::string(item), items_.size()).first;
      items_.emplace_back(item);
      terms_.emplace_back();
      names_.emplace_back();
    }
    last_ = it->second;
  }
  terms_[last_].emplace_back(term);
  if (names_[last_].empty()) names_[last_] = name;
}

ItemTerms read_gaf(io::LineReader& reader, const GafOptions& options) {
  ItemTerms result;
  Lines lines(reader);
  const std::size_t key = options.key_is_object_id ? kGafObjectId : kGafSymbol;
  while (lines.next()) {
    if (lines.line().empty() || lines.line().front() == '!') continue;
    lines.require_fields(kGafMinFields, true);
    const auto& fields = lines.fields();
    // The term and key are checked before any filter, so a malformed row is an error even when the
    // options would have dropped it.
    if (fields[kGafTerm].empty()) lines.fail("empty GO ID");
    if (fields[key].empty())
      lines.fail(options.key_is_object_id ? "empty DB Object ID" : "empty DB Object Symbol");
    if (options.aspect && fields[kGafAspect] != *options.aspect) continue;
    if (contains(options.exclude_evidence, fields[kGafEvidence])) continue;
    if (!options.include_not && negated(fields[kGafQualifier])) continue;
    result.add(fields[key], fields[kGafTerm], fields[kGafObjectName]);
  }
  return result;
}

ItemTerms read_hpoa(io::LineReader& reader, const HpoaOptions& options) {
  ItemTerms result;
  Lines lines(reader);
  std::size_t disease = 0, disease_name = 1, qualifier = 2, term = 3, needed = kHpoaHeader.size();
  bool header_seen = false;
  SourceChoice sources(options.sources);
  while (lines.next()) {
    if (lines.line().empty() || lines.line().front() == '#') continue;
    const auto& fields = lines.fields();
    if (!header_seen && fields[0] == "database_id") {
      header_seen = true;
      std::string missing;
      // A missing column yields `fields.size()`, which is past the end. For the three required
      // columns that index is never read, because the header is rejected below, with all missing
      // names gathered into one message.
      auto column = [&](std::string_view wanted) -> std::size_t {
        auto it = std::find(fields.begin(), fields.end(), wanted);
        if (it == fields.end()) missing += (missing.empty() ? "" : ", ") + std::string(wanted);
        return std::size_t(it - fields.begin());
      };
      disease = column("database_id");
      qualifier = column("qualifier");
      term = column("hpo_id");
      if (!missing.empty()) lines.fail("header lacks " + missing);
      // The name is optional: without its column, diseases have no name.
      disease_name = std::size_t(std::find(fields.begin(), fields.end(), "disease_name") - fields.begin());
      // Rows must be as wide as the header, which puts each required column found above within
      // reach.
      needed = fields.size();
      continue;
    }
    lines.require_fields(needed, false);
    if (fields[disease].empty()) lines.fail("empty database_id");
    if (fields[term].empty()) lines.fail("empty hpo_id");
    const std::string_view id = fields[disease];
    const std::size_t colon = id.find(':');
    // Rejects both ":600171", where the prefix is empty, and "600171", where there is none.
    if (colon == 0 || colon == std::string_view::npos)
      lines.fail("database_id " + quoted(id) +
                 " has no source prefix (expected SOURCE:ID, such as OMIM:600171)");
    // Asked before the NOT filter, so a source whose rows are all negated still counts as present
    // and met.
    const bool chosen = sources.keeps(id.substr(0, colon));
    if (options.exclude_not && fields[qualifier] == "NOT") continue;
    if (chosen)
      result.add(id, fields[term],
                 disease_name < fields.size() ? fields[disease_name] : std::string_view());
  }
  // Only valid once every row has been read; earlier, a source that appears late would be reported
  // as missing.
  sources.require_all_met(reader.name());
  return result;
}

bool starts_as_genes_to_phenotype(std::string_view head) {
  if (head.starts_with(kOlderGenesHeader)) head.remove_prefix(kOlderGenesHeader.size());
  // The tab proves that the first name is complete. Without one in `head`, the name may be cut
  // short, so the answer is false.
  const std::size_t tab = head.find('\t');
  if (tab == std::string_view::npos) return false;
  const std::string_view first = head.substr(0, tab);
  return first == kGeneId.name || first == kGeneId.older_name;
}

ItemTerms read_genes_to_phenotype(io::LineReader& reader, const GenesOptions& options) {
  ItemTerms result;
  Lines lines(reader);
  std::size_t id = 0, symbol = 0, term = 0, needed = 0;
  bool header_seen = false;
  std::string key;
  while (lines.next()) {
    if (lines.line().empty()) continue;
    if (!header_seen) {
      // The header comes first; until then only comments may.
      if (!starts_as_genes_to_phenotype(lines.line())) {
        // Tested only after the header check, because the older header line also starts with '#'
        // and would be skipped as a comment.
        if (lines.line().front() == '#') continue;
        lines.fail("expected the header line of genes_to_phenotype.txt (ncbi_gene_id, "
                   "gene_symbol, hpo_id, ...) before the rows");
      }
      header_seen = true;
      // A copy, so that the older prefix can be cut from the first name without touching the
      // cursor's fields.
      std::vector<std::string_view> names = lines.fields();
      if (names[0].starts_with(kOlderGenesHeader)) names[0].remove_prefix(kOlderGenesHeader.size());
      std::string missing;
      auto column = [&](const GeneColumn& wanted) -> std::size_t {
        for (std::size_t i = 0; i < names.size(); ++i)
          if (names[i] == wanted.name || names[i] == wanted.older_name) return i;
        missing += (missing.empty() ? "" : ", ") + std::string(wanted.name);
        // Only a placeholder: `missing` is now non-empty, so the header is rejected before this
        // position is used.
        return 0;
      };
      id = column(kGeneId);
      symbol = column(kGeneSymbol);
      term = column(kGeneTerm);
      if (!missing.empty()) lines.fail("header lacks " + missing);
      // Columns beyond the last one needed may be absent from a row: positions 0, 1 and 3 require
      // four fields.
      needed = std::max({id, symbol, term}) + 1;
      continue;
    }
    if (lines.line().front() == '#') continue;
    lines.require_fields(needed, true);
    const auto& fields = lines.fields();
    if (fields[id].empty()) lines.fail("empty ncbi_gene_id");
    if (fields[symbol].empty()) lines.fail("empty gene_symbol");
    if (fields[term].empty()) lines.fail("empty hpo_id");
    if (options.key_is_symbol) {
      result.add(fields[symbol], fields[term], fields[symbol]);
      continue;
    }
    // The file gives the bare number; an id that already has a prefix keeps it.
    const std::string_view gene = fields[id];
    // "10" becomes "NCBIGene:10", while an id with a colon is used unchanged. `key` is one buffer
    // reused across rows, and `add` copies from it.
    if (gene.find(':') == std::string_view::npos) {
      key.assign(kGeneIdPrefix);
      key.append(gene);
      result.add(key, fields[term], fields[symbol]);
    } else {
      result.add(gene, fields[term], fields[symbol]);
    }
  }
  return result;
}

ItemTerms read_genes_to_phenotype(std::string_view text, const std::string& name,
                                  const GenesOptions& options) {
  // Declared before the line reader built on it, so it is destroyed after it.
  io::Input input = io::Input::memory(text, name);
  io::LineReader lines(input);
  return read_genes_to_phenotype(lines, options);
}

ItemTerms read_gaf(std::string_view text, const std::string& name, const GafOptions& options) {
  io::Input input = io::Input::memory(text, name);
  io::LineReader lines(input);
  return read_gaf(lines, options);
}

ItemTerms read_hpoa(std::string_view text, const std::string& name, const HpoaOptions& options) {
  io::Input input = io::Input::memory(text, name);
  io::LineReader lines(input);
  return read_hpoa(lines, options);
}

ItemTerms read_associations(io::Input input) {
  ItemTerms result;
  RecordReader reader(std::move(input));
  for_each_record(reader, [&](const Record& record) {
    // Fields after the second are ignored. No name is passed to `add`, so these items have empty
    // names.
    if (record.size() < 2)
      throw InputError(reader.path() + ", line " + std::to_string(record.position().line) +
                           ": a record with one field where set_id,term needs two",
                       reader.path(), record.position().line);
    result.add(record.field(0), record.field(1));
  });
  return result;
}

ItemTerms read_annotation_file(std::string_view path, AnnotationKind kind,
                               const AnnotationOptions& options, StopPoll* poll) {
  io::Input input = io::open_input(path, poll);
  // Handled before a line reader is attached, because this reader takes over the input and splits
  // it into records itself.
  if (kind == AnnotationKind::kAssociations) return read_associations(std::move(input));
  io::LineReader lines(input, poll);
  switch (kind) {
    case AnnotationKind::kGaf:
      return read_gaf(lines, options.gaf);
    case AnnotationKind::kHpoa:
      return read_hpoa(lines, options.hpoa);
    case AnnotationKind::kGenesToPhenotype:
      return read_genes_to_phenotype(lines, options.genes);
    // Already returned above; listed so that the switch names each kind. The failure below is
    // reached only by a value outside the enumeration.
    case AnnotationKind::kAssociations:
      break;
  }
  fail("read_annotation_file: a kind without a reader");
}

}  // namespace vantrel::annotations
