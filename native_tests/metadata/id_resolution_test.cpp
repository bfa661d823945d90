/*
 * Builds an index from a small OBO text and checks how ids and names given as text are resolved.
 * An id can lead to a live term, to the record of an obsolete frame, or to nothing; from an
 * obsolete record the tests follow the successors and the wording of a refusal. Text search gives
 * records too, which are turned back into ids for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/metadata/id_resolution.hpp"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/obo_reader.hpp"

namespace vantrel::index {
namespace {

// B:7 has an obsolete frame and is an alt_id of B:2; B:8 too, without
// replaced_by; B:9 has consider only.
constexpr const char* kObo =
    "format-version: 1.4\n"
    "[Term]\nid: B:1\nname: root\n"
    "[Term]\nid: B:2\nname: Clitoral hypertrophy\nalt_id: B:7\nalt_id: B:8\nis_a: B:1\n"
    "[Term]\nid: B:3\nname: Small  size\nsynonym: \"tiny\" EXACT []\nis_a: B:1\n"
    "[Term]\nid: B:7\nname: obsolete Clitoromegaly\nis_obsolete: true\nreplaced_by: B:2\n"
    "[Term]\nid: B:8\nname: obsolete merged\nis_obsolete: true\n"
    "[Term]\nid: B:9\nname: obsolete growth\nis_obsolete: true\nconsider: B:3\nconsider: B:2\n";

AncestorIndex index_of(const char* obo) {
  return AncestorIndex::from_closure(ontology::build_closure(ontology::read_obo(obo, "t.obo"), {}));
}

// find_text gives record numbers, not term ids, hence record_id for the way back.
std::vector<std::string> found(const AncestorIndex& index, std::string_view text) {
  std::vector<std::string> ids;
  for (const std::uint32_t record : index.find_text(text))
    ids.emplace_back(index.record_id(record));
  return ids;
}

TEST(IdResolution, AnObsoleteFrameKeepsItsRecordOverAnAltId) {
  const AncestorIndex index = index_of(kObo);
  // find does not give the obsolete B:7, while record does.
  EXPECT_FALSE(index.find("B:7"));
  ASSERT_TRUE(index.record("B:7"));
  EXPECT_EQ(index.record_id(*index.record("B:7")), "B:7");
  EXPECT_EQ(index.merged_into("B:7"), index.find("B:2"));
  // Annotation corpora still map it as the alt_id.
  const Resolution resolution = index.resolve("B:7");
  ASSERT_EQ(resolution.kind, Resolution::Kind::kMapped);
  EXPECT_EQ(index.name(resolution.ids[0]), "B:2");
  // Successors: replaced_by, else the term that lists the id as an alt_id.
  for (const char* id : {"B:7", "B:8"}) {
    const auto successors = obsolete_successors(index, *index.record(id));
    ASSERT_EQ(successors.size(), 1u) << id;
    EXPECT_EQ(index.name(successors[0]), "B:2");
  }
  // A consider tag alone makes no successor.
  EXPECT_TRUE(obsolete_successors(index, *index.record("B:9")).empty());
}

TEST(IdResolution, RefusalsNameTheSuccessorsAndSuggestions) {
  const AncestorIndex index = index_of(kObo);
  EXPECT_EQ(refused_id_message(index, "B:404"), "unknown term 'B:404'");
  // A live term is not refused, and the empty message says so.
  EXPECT_EQ(refused_id_message(index, "B:2"), "");
  EXPECT_EQ(refused_id_message(index, "B:7"),
            "term 'B:7' is obsolete (replaced by: B:2 (Clitoral hypertrophy))");
  EXPECT_EQ(refused_id_message(index, "B:8"),
            "term 'B:8' is obsolete (merged into B:2 (Clitoral hypertrophy))");
  // Suggestions keep the order of the file, B:3 before B:2, and names keep their own blanks.
  EXPECT_EQ(refused_id_message(index, "B:9"),
            "term 'B:9' is obsolete (consider: B:3 (Small  size), B:2 (Clitoral hypertrophy))");
}

TEST(IdResolution, FindIgnoresBlanksAroundAndRunsInside) {
  const AncestorIndex index = index_of(kObo);
  // tiny is a synonym of B:3, so the search covers more than names.
  EXPECT_EQ(found(index, " tiny\t"), std::vector<std::string>{"B:3"});
  EXPECT_EQ(found(index, "Clitoral   hypertrophy "), std::vector<std::string>{"B:2"});
  // A name with a run of blanks of its own is still found as written.
  EXPECT_EQ(found(index, "Small  size"), std::vector<std::string>{"B:3"});
  // Text made of blanks alone finds nothing.
  EXPECT_TRUE(found(index, " \n ").empty());
}

}  // namespace
}  // namespace vantrel::index
