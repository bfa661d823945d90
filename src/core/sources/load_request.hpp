// What a caller asks of the file readers, told and checked in one place:
// which kind each file is (named, or told by its name), and every option by
// its name, its value checked and held against the kinds of the files
// given. The binding fills a RequestBuilder from keyword arguments; load(),
// the ontology builders and the annotation readers all read through it, so
// an option means the same and fails the same on every route.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sources/annotation_files.hpp"
#include "core/index/closure_input.hpp"
#include "core/sources/ontology_files.hpp"

namespace vantrel::sources {

struct LoadRequest {
  std::string ontology;  // empty when annotations are read alone
  OntologyKind ontology_kind = OntologyKind::kObo;
  std::vector<std::string> relations;  // besides is_a (OBO and JSON)
  // Wang's relation weights (OBO and JSON), as build_closure takes them.
  std::vector<index::RelationWeight> wang_weights = index::default_wang_weights();
  std::optional<std::string> annotations;
  annotations::AnnotationKind annotation_kind = annotations::AnnotationKind::kAssociations;
  annotations::AnnotationOptions annotation_options;
  bool skip_unknown = false;   // else an unknown term is an InputError (kUnknownTerm)
  bool per_namespace = false;  // as AncestorIndex::with_annotation_ic takes it
};

// Every option a request takes by name.
enum class LoadOption : std::uint8_t {
  kOntologyKind, kAnnotationKind,     // a file's kind by name, over its suffix
  kRelations, kWangWeights,           // OBO and OBO Graphs JSON
  kAspect, kExcludeEvidence, kIncludeNot, kKey,  // GAF
  kExcludeNot, kSources,              // HPOA (kKey also genes_to_phenotype)
  kUnknown, kPerNamespace,            // the IC counted from annotations
};

// The form of value an option takes, which tells the binding what to make
// of the caller's object.
enum class OptionForm : std::uint8_t {
  kText,           // a str
  kTextOrNone,     // a str, or none
  kTexts,          // a collection of str
  kTextsOrNone,    // a collection of str, or none
  kTruth,          // anything with a truth value
  kFlag,           // a bool, nothing else
  kWeights,        // relation name -> weight
};

struct OptionName {
  std::string_view name;
  LoadOption option;
  OptionForm form;
};

// Every option, in the order a signature lists them.
inline constexpr OptionName kLoadOptions[] = {
    {"ontology_kind", LoadOption::kOntologyKind, OptionForm::kText},
    {"annotation_kind", LoadOption::kAnnotationKind, OptionForm::kText},
    {"relations", LoadOption::kRelations, OptionForm::kTexts},
    {"wang_weights", LoadOption::kWangWeights, OptionForm::kWeights},
    {"aspect", LoadOption::kAspect, OptionForm::kTextOrNone},
    {"exclude_evidence", LoadOption::kExcludeEvidence, OptionForm::kTexts},
    {"include_not", LoadOption::kIncludeNot, OptionForm::kTruth},
    {"key", LoadOption::kKey, OptionForm::kText},
    {"exclude_not", LoadOption::kExcludeNot, OptionForm::kTruth},
    {"sources", LoadOption::kSources, OptionForm::kTextsOrNone},
    {"unknown", LoadOption::kUnknown, OptionForm::kText},
    {"per_namespace", LoadOption::kPerNamespace, OptionForm::kFlag},
};
inline constexpr std::size_t kLoadOptionCount = std::size(kLoadOptions);

// The option called `name`, or null.
const OptionName* option_named(std::string_view name);

// A file's kind by its name: the last suffix, in any case, after any .gz.
// An OptionError (a value) naming the path and the suffixes known otherwise.
OntologyKind ontology_kind_of(std::string_view path);
annotations::AnnotationKind annotation_kind_of(std::string_view path);
// As annotation_kind_of, and where the name tells nothing, the kind the
// file's first line tells (genes_to_phenotype.txt by its header); opens the
// file for that (FileOpenError when it cannot).
annotations::AnnotationKind annotation_kind_of_file(const std::string& path);
// The name the annotation_kind option gives `kind` ("gaf", "hpoa", ...).
std::string_view annotation_kind_name(annotations::AnnotationKind kind);

// Collects a request option by option, each value checked as it comes; the
// kinds and which options they take are settled by finish(). `caller` is
// the function the messages name.
class RequestBuilder {
 public:
  explicit RequestBuilder(std::string caller) : caller_(std::move(caller)) {}

  void ontology(std::string path) {
    request_.ontology = std::move(path);
    has_ontology_ = true;
  }
  void annotations(std::string path) { request_.annotations = std::move(path); }

  // Each for the options of its form; `option` must be of that form.
  void text(LoadOption option, std::optional<std::string_view> value);
  void texts(LoadOption option, std::optional<std::vector<std::string>> values);
  void flag(LoadOption option, bool value);
  void weights(std::vector<index::RelationWeight> weights);

  // The request: each file's kind named or told by its name, and every
  // option given taken by the files given (an OptionError, not taken,
  // naming the first one that is not).
  LoadRequest finish() &&;

 private:
  void given(LoadOption option) { given_ |= 1u << static_cast<unsigned>(option); }

  std::string caller_;
  LoadRequest request_;
  std::uint32_t given_ = 0;
  bool has_ontology_ = false;
  bool ontology_kind_named_ = false;
  bool annotation_kind_named_ = false;
};

}  // namespace vantrel::sources
