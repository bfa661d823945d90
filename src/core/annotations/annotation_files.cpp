/*
 * Reads annotation rows in three layouts, GAF, HPOA and plain set_id,term records, into an
 * ItemTerms that groups terms by item. The two tab-separated readers pull lines through Lines,
 * which checks and splits them, then skip comments, reject malformed rows and drop rows the
 * options exclude before add() stores the pair. Associations go through RecordReader instead. A
 * malformed row ends the read with InputError, so no partial result is returned.
 */
#include "core/annotations/annotation_files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/errors.hpp"
#include "core/file_io.hpp"
#include "core/io/utf8.hpp"

namespace vantrel::annotations {
namespace {

constexpr std::size_t kGafMinFields = 15;
constexpr std::size_t kGafObjectId = 1, kGafSymbol = 2, kGafQualifier = 3, kGafTerm = 4,
                      kGafEvidence = 6, kGafAspect = 8;

constexpr std::array<std::string_view, 12> kHpoaHeader = {
    "database_id", "disease_name", "qualifier", "hpo_id", "reference", "evidence",
    "onset",       "frequency",    "sex",       "modifier", "aspect",   "biocuration"};

// Walks the lines of the input, splitting each into its tab-separated
// fields, and checks that each is valid UTF-8.
class Lines {
 public:
  explicit Lines(io::LineReader& lines) : lines_(lines) {}

  bool next() {
    if (!lines_.next(line_)) return false;
    // Checked before the callers skip comments, so bad bytes in a comment line also end the read.
    if (!is_valid_utf8(line_)) fail("not valid UTF-8");
    fields_.clear();
    // Empty fields are kept: two tabs in a row give an empty field between them. An empty line
    // still gives one empty field, so fields()[0] exists after a successful next().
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
  void require_fields(std::size_t count, bool at_least) const {
    if (fields_.size() >= count) return;
    fail("expected " + std::string(at_least ? "at least " : "") + std::to_string(count) +
         " tab-separated fields, found " + std::to_string(fields_.size()));
  }

 private:
  io::LineReader& lines_;
  std::string_view line_;
  std::vector<std::string_view> fields_;
};

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether a GAF qualifier ("NOT|enables", "NOT", "enables") negates the row.
bool negated(std::string_view qualifier) {
  // Compares whole parts between bars, so "NOT|enables" matches at its first part while "NOTE"
  // does not; an empty qualifier is one empty part and gives false.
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

void ItemTerms::add(std::string_view item, std::string_view term) {
  // Files list an item's rows together as a rule: the last item is tried
  // before the map.
  if (items_.empty() || items_[last_] != item) {
    // abseil's heterogeneous lookup takes its own string_view type.
    auto it = position_.find(absl::string_view(item.data(), item.size()));
    if (it == position_.end()) {
      // The new item's index is the size before it is added; items_ and terms_ grow together, so
      // one index serves both. For rows A, B, A the last finds A at 0 again.
      it = position_.emplace(std::string(item), items_.size()).first;
      items_.emplace_back(item);
      terms_.emplace_back();
    }
    last_ = it->second;
  }
  // Appended without a check for repeats, so a pair listed twice is stored twice.
  terms_[last_].emplace_back(term);
}

ItemTerms read_gaf(io::LineReader& reader, const GafOptions& options) {
  ItemTerms result;
  Lines lines(reader);
  const std::size_t key = options.key_is_object_id ? kGafObjectId : kGafSymbol;
  while (lines.next()) {
    if (lines.line().empty() || lines.line().front() == '!') continue;
    // Must come before the indexing below; 15 fields cover the highest index read, 8.
    lines.require_fields(kGafMinFields, true);
    const auto& fields = lines.fields();
    if (fields[kGafTerm].empty()) lines.fail("empty GO ID");
    if (fields[key].empty())
      lines.fail(options.key_is_object_id ? "empty DB Object ID" : "empty DB Object Symbol");
    // The filters run after the empty-field checks, so a row they would drop can still fail the
    // read.
    if (options.aspect && fields[kGafAspect] != *options.aspect) continue;
    if (contains(options.exclude_evidence, fields[kGafEvidence])) continue;
    if (!options.include_not && negated(fields[kGafQualifier])) continue;
    result.add(fields[key], fields[kGafTerm]);
  }
  return result;
}

ItemTerms read_hpoa(io::LineReader& reader, const HpoaOptions& options) {
  ItemTerms result;
  Lines lines(reader);
  // Without a header row the columns stand at 0, 2 and 3 and a row needs 12 fields.
  std::size_t disease = 0, qualifier = 2, term = 3, needed = kHpoaHeader.size();
  bool header_seen = false;
  while (lines.next()) {
    if (lines.line().empty() || lines.line().front() == '#') continue;
    const auto& fields = lines.fields();
    if (!header_seen && fields[0] == "database_id") {
      header_seen = true;
      std::string missing;
      auto column = [&](std::string_view wanted) -> std::size_t {
        auto it = std::find(fields.begin(), fields.end(), wanted);
        if (it == fields.end()) missing += (missing.empty() ? "" : ", ") + std::string(wanted);
        // For an absent name this is fields.size(), out of range, but the check of missing below
        // throws before it is used.
        return std::size_t(it - fields.begin());
      };
      disease = column("database_id");
      qualifier = column("qualifier");
      term = column("hpo_id");
      if (!missing.empty()) lines.fail("header lacks " + missing);
      // Rows must then be at least as wide as the header, which keeps the three found columns in
      // range.
      needed = fields.size();
      continue;
    }
    lines.require_fields(needed, false);
    if (fields[disease].empty()) lines.fail("empty database_id");
    if (fields[term].empty()) lines.fail("empty hpo_id");
    // The whole field must equal NOT here; it is not split at bars as in GAF.
    if (options.exclude_not && fields[qualifier] == "NOT") continue;
    if (options.sources) {
      const std::string_view id = fields[disease];
      // The part before the first colon is compared: "X:12" gives "X". An id without a colon is
      // compared whole, since find gives npos.
      if (!contains(*options.sources, id.substr(0, id.find(':')))) continue;
    }
    result.add(fields[disease], fields[term]);
  }
  return result;
}

ItemTerms read_gaf(std::string_view text, const std::string& name, const GafOptions& options) {
  // Declared before the reader so that it is destroyed after it.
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
    if (record.size() < 2)
      throw InputError(reader.path() + ", line " + std::to_string(record.position().line) +
                           ": a record with one field where set_id,term needs two",
                       reader.path(), record.position().line);
    // Fields past the second are ignored.
    result.add(record.field(0), record.field(1));
  });
  return result;
}

ItemTerms read_annotation_file(std::string_view path, AnnotationKind kind,
                               const AnnotationOptions& options, StopPoll* poll) {
  io::Input input = io::open_input(path, poll);
  if (kind == AnnotationKind::kAssociations) return read_associations(std::move(input));
  io::LineReader lines(input, poll);
  return kind == AnnotationKind::kGaf ? read_gaf(lines, options.gaf)
                                      : read_hpoa(lines, options.hpoa);
}

}  // namespace vantrel::annotations
