#include "core/sources/load_request.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "core/base/errors.hpp"
#include "core/io/input.hpp"

namespace vantrel::sources {
namespace {

using annotations::AnnotationKind;

template <class Kind>
struct KindName {
  std::string_view name;  // as an option names it
  std::string_view suffix;  // empty for a kind told by content alone
  Kind kind;
};

constexpr KindName<OntologyKind> kOntologyKinds[] = {
    {"obo", ".obo", OntologyKind::kObo},
    {"json", ".json", OntologyKind::kObographsJson},
    {"csv", ".csv", OntologyKind::kClosureCsv},
};
constexpr KindName<AnnotationKind> kAnnotationKinds[] = {
    {"gaf", ".gaf", AnnotationKind::kGaf},
    {"hpoa", ".hpoa", AnnotationKind::kHpoa},
    {"csv", ".csv", AnnotationKind::kAssociations},
    {"genes_to_phenotype", "", AnnotationKind::kGenesToPhenotype},
};
// The first bytes of an annotation file looked at for a header that tells
// its kind: more than any header line of a kind told so needs.
constexpr std::size_t kHeadBytes = 256;

std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += clip(text);
  out += '\'';
  return out;
}

[[noreturn]] void bad_value(std::string message) {
  throw OptionError(std::move(message), OptionError::Kind::kValue);
}

// "'a', 'b' or 'c'"
template <std::size_t N>
std::string choices(const std::string_view (&names)[N]) {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += quoted(names[i]);
  }
  return text;
}

// The index of `value` among `names`, or a value error naming the option.
template <std::size_t N>
std::size_t choice(std::string_view option, std::string_view value,
                   const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == value) return i;
  bad_value(std::string(option) + " must be " + choices(names) + ", not " + quoted(value));
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The suffix a kind is told by: the last one, lower case, past a ".gz".
std::string kind_suffix(std::string_view path) {
  std::string name(path.substr(path.find_last_of('/') + 1));
  std::transform(name.begin(), name.end(), name.begin(), lower_ascii);
  if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot names a hidden file, not a suffix (as os.path.splitext).
  if (dot == std::string::npos || name.find_first_not_of('.') > dot) return {};
  return name.substr(dot);
}

// A file whose kind is told by its name must be there first: a mistyped
// path is reported as missing, not as a file of no known kind.
void require_present(const std::string& path) {
  struct stat status;
  if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &status) != 0 &&
      errno == ENOENT)
    throw FileOpenError(path, ENOENT);
}

template <class Kind, std::size_t N>
Kind kind_by_suffix(std::string_view path, const KindName<Kind> (&kinds)[N], const char* what) {
  const std::string suffix = kind_suffix(path);
  for (const auto& entry : kinds)
    if (!entry.suffix.empty() && entry.suffix == suffix) return entry.kind;
  // Listed in sorted order, as the accepted suffixes read best.
  std::vector<std::string_view> accepted;
  for (const auto& entry : kinds)
    if (!entry.suffix.empty()) accepted.push_back(entry.suffix);
  std::sort(accepted.begin(), accepted.end());
  std::string list;
  for (const std::string_view suffix_name : accepted)
    list += (list.empty() ? "" : ", ") + std::string(suffix_name);
  bad_value("cannot tell the " + std::string(what) + " file kind of " + quoted(path) +
            ": expected " + list + " (optionally .gz)");
}

template <class Kind, std::size_t N>
Kind kind_by_name(std::string_view option, std::string_view value,
                  const KindName<Kind> (&kinds)[N]) {
  std::string_view names[N];
  for (std::size_t i = 0; i < N; ++i) names[i] = kinds[i].name;
  return kinds[choice(option, value, names)].kind;
}

// The distinct values, sorted: a choice of codes or sources, in which order
// and repeats mean nothing.
std::vector<std::string> distinct(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// A weight as the caller would write it: the shortest text that reads back.
std::string number_text(double value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

constexpr std::uint32_t bit(LoadOption option) { return 1u << static_cast<unsigned>(option); }

// The options each kind of file takes.
std::uint32_t options_taken(OntologyKind kind) {
  return kind == OntologyKind::kClosureCsv ? 0
                                           : bit(LoadOption::kRelations) |
                                                 bit(LoadOption::kWangWeights);
}
std::uint32_t options_taken(AnnotationKind kind) {
  switch (kind) {
    case AnnotationKind::kGaf:
      return bit(LoadOption::kAspect) | bit(LoadOption::kExcludeEvidence) |
             bit(LoadOption::kIncludeNot) | bit(LoadOption::kKey);
    case AnnotationKind::kHpoa:
      return bit(LoadOption::kExcludeNot) | bit(LoadOption::kSources);
    case AnnotationKind::kGenesToPhenotype:
      return bit(LoadOption::kKey);
    case AnnotationKind::kAssociations:
      return 0;
  }
  return 0;
}

// The first bytes of the content of `path` (inflated, past a byte order
// mark), at most kHeadBytes.
std::string content_head(const std::string& path) {
  io::Input input = io::Input::open(path);
  std::string head(kHeadBytes, '\0');
  std::size_t size = 0;
  while (size < head.size()) {
    const std::size_t read = input.read(head.data() + size, head.size() - size);
    if (read == 0) break;
    size += read;
  }
  head.resize(size);
  return head;
}

}  // namespace

const OptionName* option_named(std::string_view name) {
  for (const OptionName& entry : kLoadOptions)
    if (entry.name == name) return &entry;
  return nullptr;
}

OntologyKind ontology_kind_of(std::string_view path) {
  return kind_by_suffix(path, kOntologyKinds, "ontology");
}

AnnotationKind annotation_kind_of(std::string_view path) {
  return kind_by_suffix(path, kAnnotationKinds, "annotation");
}

std::string_view annotation_kind_name(AnnotationKind kind) {
  for (const auto& entry : kAnnotationKinds)
    if (entry.kind == kind) return entry.name;
  fail("annotation_kind_name: a kind without a name");
}

AnnotationKind annotation_kind_of_file(const std::string& path) {
  try {
    return annotation_kind_of(path);
  } catch (const OptionError& error) {
    // HPO names its genes file .txt, which tells nothing: its header does.
    if (annotations::starts_as_genes_to_phenotype(content_head(path)))
      return AnnotationKind::kGenesToPhenotype;
    bad_value(error.message() + ", or the header line of genes_to_phenotype.txt");
  }
}

void RequestBuilder::text(LoadOption option, std::optional<std::string_view> value) {
  given(option);
  auto& gaf = request_.annotation_options.gaf;
  switch (option) {
    case LoadOption::kOntologyKind:
      request_.ontology_kind = kind_by_name("ontology_kind", value.value(), kOntologyKinds);
      ontology_kind_named_ = true;
      return;
    case LoadOption::kAnnotationKind:
      request_.annotation_kind = kind_by_name("annotation_kind", value.value(), kAnnotationKinds);
      annotation_kind_named_ = true;
      return;
    case LoadOption::kAspect: {
      static constexpr std::string_view kAspects[] = {"P", "F", "C"};
      if (!value) {
        gaf.aspect.reset();
        return;
      }
      if (std::find(std::begin(kAspects), std::end(kAspects), *value) == std::end(kAspects))
        bad_value("aspect must be None, " + choices(kAspects) + ", not " + quoted(*value));
      gaf.aspect.emplace(*value);
      return;
    }
    case LoadOption::kKey: {
      // One option for both readers keyed by gene; each keeps its own
      // default (GAF the symbol, genes_to_phenotype the NCBI gene id).
      static constexpr std::string_view kKeys[] = {"symbol", "id"};
      gaf.key_is_object_id = choice("key", value.value(), kKeys) == 1;
      request_.annotation_options.genes.key_is_symbol = !gaf.key_is_object_id;
      return;
    }
    case LoadOption::kUnknown: {
      static constexpr std::string_view kUnknown[] = {"raise", "skip"};
      request_.skip_unknown = choice("unknown", value.value(), kUnknown) == 1;
      return;
    }
    default:
      fail("RequestBuilder::text: not a text option");
  }
}

void RequestBuilder::texts(LoadOption option, std::optional<std::vector<std::string>> values) {
  given(option);
  switch (option) {
    case LoadOption::kRelations:
      request_.relations = std::move(values).value();
      return;
    case LoadOption::kExcludeEvidence:
      request_.annotation_options.gaf.exclude_evidence = distinct(std::move(values).value());
      return;
    case LoadOption::kSources:
      if (values)
        request_.annotation_options.hpoa.sources = distinct(std::move(*values));
      else
        request_.annotation_options.hpoa.sources.reset();
      return;
    default:
      fail("RequestBuilder::texts: not an option of several texts");
  }
}

void RequestBuilder::flag(LoadOption option, bool value) {
  given(option);
  switch (option) {
    case LoadOption::kIncludeNot:
      request_.annotation_options.gaf.include_not = value;
      return;
    case LoadOption::kExcludeNot:
      request_.annotation_options.hpoa.exclude_not = value;
      return;
    case LoadOption::kPerNamespace:
      request_.per_namespace = value;
      return;
    default:
      fail("RequestBuilder::flag: not a flag option");
  }
}

void RequestBuilder::weights(std::vector<index::RelationWeight> weights) {
  given(LoadOption::kWangWeights);
  for (const auto& [relation, weight] : weights) {
    if (relation.empty()) bad_value("wang_weights keys must be relation names, not ''");
    if (!(weight > 0.0 && weight <= 1.0))
      bad_value("wang_weights[" + quoted(relation) + "] must be in (0, 1], not " +
                number_text(weight));
  }
  request_.wang_weights = std::move(weights);
}

LoadRequest RequestBuilder::finish() && {
  std::uint32_t taken = 0;
  if (has_ontology_ || !request_.annotations) {
    if (!ontology_kind_named_) {
      require_present(request_.ontology);
      request_.ontology_kind = ontology_kind_of(request_.ontology);
    }
    taken |= bit(LoadOption::kOntologyKind) | options_taken(request_.ontology_kind);
  }
  if (request_.annotations) {
    if (!annotation_kind_named_) {
      require_present(*request_.annotations);
      request_.annotation_kind = annotation_kind_of_file(*request_.annotations);
    }
    taken |= bit(LoadOption::kAnnotationKind) | options_taken(request_.annotation_kind);
    // The IC is counted only where an index is built from the annotations.
    if (has_ontology_)
      taken |= bit(LoadOption::kUnknown) | bit(LoadOption::kPerNamespace);
  }
  for (const OptionName& entry : kLoadOptions)
    if ((given_ & bit(entry.option)) != 0 && (taken & bit(entry.option)) == 0)
      throw OptionError(caller_ + "() got an option the given files do not take: " +
                            quoted(entry.name),
                        OptionError::Kind::kNotTaken);
  return std::move(request_);
}

}  // namespace vantrel::sources
