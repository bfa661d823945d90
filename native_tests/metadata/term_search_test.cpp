/*
 * Searches a small ontology by text and checks which terms come back, in what order and with what
 * scores. The index is built from OBO text, and hits are turned into term ids so that plain lists
 * can be compared. One test starts the first searches on a new index from several threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/metadata/term_search.hpp"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/obo_reader.hpp"

namespace vantrel::index {
namespace {

constexpr const char* kObo =
    "format-version: 1.4\n"
    "[Term]\nid: C:1\nname: Seizure\nsynonym: \"Epileptic fits\" EXACT []\n"
    "[Term]\nid: C:2\nname: Seizure cluster\nis_a: C:1\n"
    "[Term]\nid: C:3\nname: Focal seizure\nis_a: C:1\n"
    "[Term]\nid: C:4\nname: Microcephaly\nis_a: C:1\n"
    "[Term]\nid: C:5\nname: Seizure old\nis_obsolete: true\n";

AncestorIndex index_of(const char* obo) {
  return AncestorIndex::from_closure(ontology::build_closure(ontology::read_obo(obo, "t.obo"), {}));
}

std::vector<std::string> ids(const AncestorIndex& index, std::string_view text,
                             std::size_t limit = 10) {
  std::vector<std::string> out;
  for (const SearchHit& hit : search_terms(index, text, limit))
    out.emplace_back(index.name(hit.term));
  return out;
}

TEST(TermSearch, BandsRankExactPrefixWordsThenTypos) {
  const AncestorIndex index = index_of(kObo);
  // Blanks around the text and letter case do not count. C:1 is the exact name, C:2 begins with it
  // and C:3 holds it as a later word; C:5 begins with it too but is obsolete and stays out.
  EXPECT_EQ(ids(index, "  SEIZURE "), (std::vector<std::string>{"C:1", "C:2", "C:3"}));
  EXPECT_EQ(ids(index, "seizure", 2), (std::vector<std::string>{"C:1", "C:2"}));
  // Two edits away from Microcephaly: p becomes f and h goes.
  EXPECT_EQ(ids(index, "Microcefaly"), std::vector<std::string>{"C:4"});
  EXPECT_EQ(ids(index, "fits"), std::vector<std::string>{"C:1"});
  EXPECT_TRUE(ids(index, "").empty());
  EXPECT_TRUE(ids(index, "seizure", 0).empty());
  const auto hits = search_terms(index, "seizure", 10);
  // An exact name scores 1.0, a prefix at least 0.5 and a word inside the name less than 0.5.
  EXPECT_EQ(hits[0].score, 1.0);
  EXPECT_GE(hits[1].score, 0.5);
  EXPECT_LT(hits[2].score, 0.5);
}

TEST(TermSearch, TheLabelTableIsBuiltOnceUnderThreads) {
  const AncestorIndex index = index_of(kObo);
  std::vector<std::thread> threads;
  std::vector<std::vector<std::string>> found(4);
  // Each thread writes its own element of found, so no lock is needed, and the joins come before
  // the reading.
  for (std::size_t t = 0; t < found.size(); ++t)
    threads.emplace_back([&, t] { found[t] = ids(index, "seizure"); });
  for (auto& thread : threads) thread.join();
  for (const auto& each : found) EXPECT_EQ(each, found[0]);
}

TEST(TermSearch, TyposAreBoundedBySize) {
  const AncestorIndex index = index_of(kObo);
  // One letter is missing, which is within the bound.
  EXPECT_EQ(ids(index, "Focal seizre"), std::vector<std::string>{"C:3"});
  EXPECT_TRUE(ids(index, "Mxcrxcxphxly").empty());  // four edits: beyond the bound
  // A text longer than 64 bytes gets no typo band, and no failure.
  EXPECT_TRUE(ids(index, std::string(200, 'q')).empty());
}

}  // namespace
}  // namespace vantrel::index
