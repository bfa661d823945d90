#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/sources/annotation_files.hpp"

namespace vantrel::annotations {
namespace {

using Sources = std::optional<std::vector<std::string>>;

constexpr const char* kHeader =
    "database_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\tfrequency\t"
    "sex\tmodifier\taspect\tbiocuration\n";

std::string row(const std::string& disease, const std::string& term) {
  return disease + "\tname\t\t" + term + "\tref\tTAS\t\t\t\t\tP\tHPO:x\n";
}

const std::string kFile = std::string(kHeader) + row("OMIM:1", "HP:1") + row("ORPHA:2", "HP:2") +
                          row("DECIPHER:3", "HP:3") + row("OMIM:4", "HP:4");

std::vector<std::string> items(const Sources& sources) {
  HpoaOptions options;
  options.sources = sources;
  return read_hpoa(kFile, "p.hpoa", options).items();
}

std::string failure(const std::string& text, const Sources& sources = std::nullopt) {
  HpoaOptions options;
  options.sources = sources;
  try {
    read_hpoa(text, "p.hpoa", options);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(HpoaSources, ChosenWithoutRegardToCase) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(items(std::nullopt), (Items{"OMIM:1", "ORPHA:2", "DECIPHER:3", "OMIM:4"}));
  EXPECT_EQ(items(Sources{{"omim"}}), (Items{"OMIM:1", "OMIM:4"}));
  EXPECT_EQ(items(Sources{{"Orpha", "OMIM"}}), (Items{"OMIM:1", "ORPHA:2", "OMIM:4"}));
}

TEST(HpoaSources, AChoiceThatMatchesNoRowListsTheFilesSources) {
  const std::string listed = "; the file has rows from DECIPHER, OMIM, ORPHA";
  EXPECT_EQ(failure(kFile, Sources{{"OMIN"}}), "p.hpoa: no rows from the source 'OMIN'" + listed);
  EXPECT_EQ(failure(kFile, Sources{{"omim", "MONDO", "GARD"}}),
            "p.hpoa: no rows from the sources 'GARD', 'MONDO'" + listed);
  EXPECT_EQ(failure(kFile, Sources{std::vector<std::string>{}}),
            "p.hpoa: sources names no source" + listed);
  EXPECT_EQ(failure(kHeader, Sources{{"OMIM"}}),
            "p.hpoa: no rows from the source 'OMIM'; the file has no rows");
}

TEST(HpoaRows, ADatabaseIdWithoutSourcePrefixNamesTheLine) {
  const std::string expected =
      " has no source prefix (expected SOURCE:ID, such as OMIM:600171)";
  EXPECT_EQ(failure(std::string(kHeader) + row("OMIM:1", "HP:1") + row("OMIM_600171", "HP:2")),
            "p.hpoa, line 3: database_id 'OMIM_600171'" + expected);
  EXPECT_EQ(failure(std::string(kHeader) + row(":600171", "HP:2"), Sources{{"OMIM"}}),
            "p.hpoa, line 2: database_id ':600171'" + expected);
  // A huge field is quoted in part.
  const std::string message = failure(row(std::string(100'000, 'x'), "HP:2"));
  EXPECT_LT(message.size(), 300u) << message.size();
  EXPECT_NE(message.find("xxx...'"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::annotations
