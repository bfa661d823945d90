#include "core/annotations/annotation_files.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ontology/utf8.hpp"

namespace vantrel::annotations {
namespace {

constexpr std::size_t kGafMinFields = 15;
constexpr std::size_t kGafObjectId = 1, kGafSymbol = 2, kGafQualifier = 3, kGafTerm = 4,
                      kGafEvidence = 6, kGafAspect = 8, kGafObjectName = 9;

constexpr std::array<std::string_view, 12> kHpoaHeader = {
    "database_id", "disease_name", "qualifier", "hpo_id", "reference", "evidence",
    "onset",       "frequency",    "sex",       "modifier", "aspect",   "biocuration"};

// Walks the lines of `text` (LF or CRLF ends one), splitting each into its
// tab-separated fields, and checks that each is valid UTF-8.
class Lines {
 public:
  Lines(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  bool next() {
    if (begin_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', begin_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(begin_, end - begin_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    begin_ = end + 1;
    ++number_;
    if (!ontology::is_valid_utf8(line_)) fail("not valid UTF-8");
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
    throw AnnotationError(name_ + ", line " + std::to_string(number_) + ": " + why);
  }
  void require_fields(std::size_t count, bool at_least) const {
    if (fields_.size() >= count) return;
    fail("expected " + std::string(at_least ? "at least " : "") + std::to_string(count) +
         " tab-separated fields, found " + std::to_string(fields_.size()));
  }

 private:
  std::string_view text_;
  const std::string& name_;
  std::size_t begin_ = 0;
  std::uint64_t number_ = 0;
  std::string_view line_;
  std::vector<std::string_view> fields_;
};

bool contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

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

ItemTerms read_gaf(std::string_view text, const std::string& name, const GafOptions& options) {
  ItemTerms result;
  Lines lines(text, name);
  const std::size_t key = options.key_is_object_id ? kGafObjectId : kGafSymbol;
  while (lines.next()) {
    if (lines.line().empty() || lines.line().front() == '!') continue;
    lines.require_fields(kGafMinFields, true);
    const auto& fields = lines.fields();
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

ItemTerms read_hpoa(std::string_view text, const std::string& name, const HpoaOptions& options) {
  ItemTerms result;
  Lines lines(text, name);
  std::size_t disease = 0, disease_name = 1, qualifier = 2, term = 3, needed = kHpoaHeader.size();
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
        return std::size_t(it - fields.begin());
      };
      disease = column("database_id");
      qualifier = column("qualifier");
      term = column("hpo_id");
      if (!missing.empty()) lines.fail("header lacks " + missing);
      // The name is optional: without its column, diseases have no name.
      disease_name = std::size_t(std::find(fields.begin(), fields.end(), "disease_name") - fields.begin());
      needed = fields.size();
      continue;
    }
    lines.require_fields(needed, false);
    if (fields[disease].empty()) lines.fail("empty database_id");
    if (fields[term].empty()) lines.fail("empty hpo_id");
    if (options.exclude_not && fields[qualifier] == "NOT") continue;
    if (options.sources) {
      const std::string_view id = fields[disease];
      if (!contains(*options.sources, id.substr(0, id.find(':')))) continue;
    }
    result.add(fields[disease], fields[term],
               disease_name < fields.size() ? fields[disease_name] : std::string_view());
  }
  return result;
}

}  // namespace vantrel::annotations
