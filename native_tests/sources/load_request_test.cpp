// The readers' request: each file's kind told by its name or named, every
// option's value checked as it comes, and the options held against the
// files given when the request is finished.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/base/errors.hpp"
#include "core/sources/load_request.hpp"
#include "temp_files.hpp"

namespace vantrel::sources {
namespace {

using annotations::AnnotationKind;
using annotations::AnnotationOptions;

// The message and kind of the OptionError that `body` throws.
std::pair<std::string, OptionError::Kind> refusal(const std::function<void()>& body) {
  try {
    body();
  } catch (const OptionError& error) {
    return {error.message(), error.kind()};
  }
  // Reached only when `body` returns without throwing. ADD_FAILURE() records the failure without
  // leaving the function, so a pair can still be returned, and its empty message fails the
  // caller's comparison too. An exception of another type is not caught here and fails the calling
  // test.
  ADD_FAILURE() << "no OptionError";
  return {};
}

// A trailing .gz is taken off first, then the last suffix decides, whatever its case: "a.b.Csv.GZ"
// becomes "a.b.Csv" and counts as .csv. The .csv in "dir.csv/hp.OBO" belongs to the directory and
// has no say.
TEST(FileKind, ToldByTheLastSuffixInAnyCasePastGz) {
  EXPECT_EQ(ontology_kind_of("dir.csv/hp.OBO"), OntologyKind::kObo);
  EXPECT_EQ(ontology_kind_of("hp.json.gz"), OntologyKind::kObographsJson);
  EXPECT_EQ(ontology_kind_of("a.b.Csv.GZ"), OntologyKind::kClosureCsv);
  EXPECT_EQ(annotation_kind_of("phenotype.hpoa"), AnnotationKind::kHpoa);
  EXPECT_EQ(annotation_kind_of("goa_human.gaf.gz"), AnnotationKind::kGaf);
  EXPECT_EQ(annotation_kind_of("sets.csv"), AnnotationKind::kAssociations);
}

TEST(FileKind, ANameThatTellsNoneIsRefusedWithTheKindsKnown) {
  // Each name fails in its own way: .owl is not a known suffix, .zip is not peeled off as .gz is,
  // ".obo" has nothing before its dot, the suffix in "dir.obo/hp" is the directory's, and "hp.gz"
  // has no suffix left once .gz is off.
  for (const char* path : {"hp.owl", "hp.obo.zip", ".obo", "dir.obo/hp", "hp.gz", ""}) {
    const auto [message, kind] = refusal([&] { ontology_kind_of(path); });
    EXPECT_EQ(kind, OptionError::Kind::kValue);
    EXPECT_EQ(message, "cannot tell the ontology file kind of '" + std::string(path) +
                           "': expected .csv, .json, .obo (optionally .gz)");
  }
  // Both functions share the wording but list their own suffixes, so .json and .obo must not
  // appear here.
  EXPECT_EQ(refusal([] { annotation_kind_of("x.tsv"); }).first,
            "cannot tell the annotation file kind of 'x.tsv': expected .csv, .gaf, .hpoa "
            "(optionally .gz)");
}

TEST(RequestBuilder, ANamedKindOverridesTheName) {
  RequestBuilder builder("load");
  // Neither file is written to disk and neither suffix tells a kind, so finish() has to go by the
  // named kinds alone.
  builder.ontology("closure.txt");
  builder.annotations("sets.tsv");
  builder.text(LoadOption::kOntologyKind, "csv");
  builder.text(LoadOption::kAnnotationKind, "hpoa");
  const LoadRequest request = std::move(builder).finish();
  EXPECT_EQ(request.ontology_kind, OntologyKind::kClosureCsv);
  EXPECT_EQ(request.annotation_kind, AnnotationKind::kHpoa);
}

TEST(RequestBuilder, BadValuesAreRefusedAsTheyComeNamingOptionAndValue) {
  struct Case {
    std::function<void(RequestBuilder&)> set;
    std::string message;
  };
  // The range leaves out 0 but takes in 1. NaN compares false with both bounds, so a check of the
  // form "below or above" would let it through. The row with a valid is_a weight shows that the
  // message names the failing key, not the first one.
  const std::vector<Case> cases = {
      {[](RequestBuilder& b) { b.text(LoadOption::kAspect, "X"); },
       "aspect must be None, 'P', 'F' or 'C', not 'X'"},
      {[](RequestBuilder& b) { b.text(LoadOption::kKey, "name"); },
       "key must be 'symbol' or 'id', not 'name'"},
      {[](RequestBuilder& b) { b.text(LoadOption::kUnknown, "ignore"); },
       "unknown must be 'raise' or 'skip', not 'ignore'"},
      {[](RequestBuilder& b) { b.text(LoadOption::kOntologyKind, "owl"); },
       "ontology_kind must be 'obo', 'json' or 'csv', not 'owl'"},
      {[](RequestBuilder& b) { b.weights({{"part_of", 0.0}}); },
       "wang_weights['part_of'] must be in (0, 1], not 0"},
      {[](RequestBuilder& b) { b.weights({{"is_a", 0.8}, {"part_of", std::nan("")}}); },
       "wang_weights['part_of'] must be in (0, 1], not nan"},
      {[](RequestBuilder& b) { b.weights({{"", 0.5}}); },
       "wang_weights keys must be relation names, not ''"},
  };
  for (const Case& c : cases) {
    RequestBuilder builder("load");
    // No case calls finish(), so the exception has to come from the setter itself.
    const auto [message, kind] = refusal([&] { c.set(builder); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(kind, OptionError::Kind::kValue);
  }
}

// Files whose kind their names tell must be there: finish() checks that
// first, so a mistyped path is told as missing.
class RequestFiles : public testing::TempDir {};

TEST_F(RequestFiles, OptionsTheFilesDoNotTakeAreRefusedByName) {
  struct Case {
    const char* ontology;  // null: annotations read alone
    const char* annotations;  // null: none
    LoadOption option;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{
           {"hp.obo", nullptr, LoadOption::kSources, "sources"},
           {"hp.obo", "a.gaf", LoadOption::kExcludeNot, "exclude_not"},
           {"hp.obo", nullptr, LoadOption::kPerNamespace, "per_namespace"},
           {"c.csv", nullptr, LoadOption::kWangWeights, "wang_weights"},
           {nullptr, "a.hpoa", LoadOption::kUnknown, "unknown"},
       }) {
    RequestBuilder builder("load");
    // The files are empty but must exist, as finish() looks for them first. Their suffixes settle
    // the kinds, so no content is needed.
    if (c.ontology != nullptr) builder.ontology(write(c.ontology, ""));
    if (c.annotations != nullptr) builder.annotations(write(c.annotations, ""));
    // Each option goes through the setter for its type of value and gets a value which that setter
    // accepts, so nothing is thrown before finish().
    if (c.option == LoadOption::kWangWeights)
      builder.weights({{"is_a", 0.5}});
    else if (c.option == LoadOption::kUnknown)
      builder.text(c.option, "skip");
    else if (c.option == LoadOption::kSources)
      builder.texts(c.option, std::vector<std::string>{"OMIM"});
    else
      builder.flag(c.option, true);
    const auto [message, kind] = refusal([&] { (void)std::move(builder).finish(); });
    EXPECT_EQ(message, "load() got an option the given files do not take: '" +
                           std::string(c.name) + "'");
    // kNotTaken tells a misplaced option from a bad value, which is reported as kValue.
    EXPECT_EQ(kind, OptionError::Kind::kNotTaken);
  }
}

TEST_F(RequestFiles, ChoicesOfCodesAndSourcesAreDistinctAndSorted) {
  RequestBuilder builder("read_gaf");
  builder.annotations(write("a.gaf", ""));
  // "ND" is given twice and out of order; the request holds it once, after "IEA".
  builder.texts(LoadOption::kExcludeEvidence, std::vector<std::string>{"ND", "IEA", "ND"});
  builder.text(LoadOption::kAspect, "P");
  builder.text(LoadOption::kKey, "id");
  const LoadRequest request = std::move(builder).finish();
  const auto& gaf = request.annotation_options.gaf;
  EXPECT_EQ(gaf.exclude_evidence, (std::vector<std::string>{"IEA", "ND"}));
  EXPECT_EQ(gaf.aspect, "P");
  EXPECT_TRUE(gaf.key_is_object_id);
  // A request for annotations alone is accepted and leaves the ontology path empty.
  EXPECT_TRUE(request.ontology.empty());
}

TEST_F(RequestFiles, AGenesFileIsToldByItsHeaderWhateverItsName) {
  const std::string header = "ncbi_gene_id\tgene_symbol\thpo_id\thpo_name\n";
  // Neither .txt nor a missing suffix tells a kind, so the file is opened and its first line
  // decides.
  EXPECT_EQ(annotation_kind_of_file(write("genes_to_phenotype.txt", header)),
            AnnotationKind::kGenesToPhenotype);
  EXPECT_EQ(annotation_kind_of_file(write("genes", header)), AnnotationKind::kGenesToPhenotype);
  // A suffix that tells a kind is not second-guessed.
  EXPECT_EQ(annotation_kind_of_file(write("genes.csv", header)), AnnotationKind::kAssociations);
  EXPECT_EQ(annotation_kind_name(AnnotationKind::kGenesToPhenotype), "genes_to_phenotype");
  // Both ways of telling fail here: .tsv is not a known suffix and the first line is not the
  // header.
  const auto [message, kind] =
      refusal([&] { annotation_kind_of_file(write("x.tsv", "set1\tHP:1\n")); });
  EXPECT_EQ(kind, OptionError::Kind::kValue);
  // The comparison starts at ": expected" and so does not depend on the temporary path. If that
  // text were absent, find() would return npos and substr() would throw, which fails the test as
  // well.
  EXPECT_EQ(message.substr(message.find(": expected")),
            ": expected .csv, .gaf, .hpoa (optionally .gz), or the header line of "
            "genes_to_phenotype.txt");
  // The gene key goes to both readers keyed by gene, each with its default.
  RequestBuilder builder("load");
  // No kind is named and .txt tells none, so finish() must read the header itself.
  builder.annotations(write("g.txt", header));
  builder.text(LoadOption::kKey, "symbol");
  const LoadRequest request = std::move(builder).finish();
  EXPECT_EQ(request.annotation_kind, AnnotationKind::kGenesToPhenotype);
  EXPECT_TRUE(request.annotation_options.genes.key_is_symbol);
  // The default is false, so the true value above can only come from the option.
  EXPECT_FALSE(AnnotationOptions{}.genes.key_is_symbol);
}

TEST_F(RequestFiles, AMissingFileIsToldAsMissingBeforeItsKind) {
  RequestBuilder builder("load");
  // This file is never written, and its suffix is unknown as well. An OptionError about the kind
  // would not match the handler below and would escape, failing the test.
  builder.ontology(path("hp.ob"));
  try {
    (void)std::move(builder).finish();
    FAIL() << "no failure";
  } catch (const FileOpenError& error) {
    // ENOENT tells an absent file from one that cannot be opened for another reason.
    EXPECT_EQ(error.error(), ENOENT);
  }
}

}  // namespace
}  // namespace vantrel::sources
