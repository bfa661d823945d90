/*
 * Runs the whole batch from two CSV files, one giving sets of terms and one giving the ancestors
 * of each term, and checks the records that come out. Each set's terms are replaced by their
 * listed ancestors, and the expanded "set1" is scored against every set, itself included. The
 * tests cover the scores, the order in which failures surface, and the producer that yields the
 * records one by one. A last comparison takes random files through the plain string functions and
 * expects the same results.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/contract/batch_run.hpp"
#include "core/contract/closure_table.hpp"
#include "core/contract/associations.hpp"
#include "core/io/csv_records.hpp"
#include "core/contract/similarity.hpp"
#include "temp_files.hpp"
#include "core/contract/term_codes.hpp"

namespace vantrel {
namespace {

using testing::failure_of;

class BatchRun : public testing::TempDir {
 protected:
  // Writes both texts to files, runs the batch on them and indexes the records by set id, so that
  // tests need not rely on the order of the records. A second record for the same id is reported
  // as a failure.
  std::map<std::string, TermSetPairwiseSimilarity> run(std::string_view associations,
                                                       std::string_view closure) {
    std::map<std::string, TermSetPairwiseSimilarity> by_id;
    for (auto& record : run_batch(write("a.csv", associations), write("c.csv", closure))) {
      // Copied first, because the record is moved into the map while its id is still needed as the
      // key and in the message.
      const std::string id = record.set_id;
      EXPECT_TRUE(by_id.emplace(id, std::move(record)).second) << "two records for " << id;
    }
    return by_id;
  }
};

TEST_F(BatchRun, ComparesSet1WithEverySetIncludingItself) {
  const auto records = run("set1,A\nset2,B\n", "A,A\nA,R\nB,B\nB,R\n");
  ASSERT_EQ(records.size(), 2u);
  const auto& self = records.at("set1");
  const auto& other = records.at("set2");
  EXPECT_EQ(self.subject_termset.to_term_set(), (TermSet{"A", "R"}));
  EXPECT_EQ(self.object_termset.to_term_set(), (TermSet{"A", "R"}));
  EXPECT_EQ(self.best_score, 1.0);
  EXPECT_EQ(other.subject_termset.to_term_set(), (TermSet{"A", "R"}));
  EXPECT_EQ(other.object_termset.to_term_set(), (TermSet{"B", "R"}));
  // {A, R} and {B, R} share one term of three, so the score is 1/3.
  EXPECT_EQ(other.best_score, 1.0 / 3.0);
  for (const auto* record : {&self, &other}) {
    EXPECT_EQ(record->average_score, 0.0);
    EXPECT_EQ(record->metric, "SWO:0000243");
    EXPECT_TRUE(record->subject_best_matches.empty());
    EXPECT_TRUE(record->object_best_matches.empty());
  }
  // The expanded subject is held once for all records.
  EXPECT_EQ(self.subject_termset.ids().data(), other.subject_termset.ids().data());
}

TEST_F(BatchRun, ExpansionsHoldOnlyWhatTheClosureLists) {
  const auto records = run("set1,A\nset2,B\n", "A,R\nB,R\n");
  for (const auto& [id, record] : records) {
    // Neither A nor B is listed as its own ancestor, so both sets expand to {R} alone and score
    // 1.0 although their own terms differ.
    EXPECT_EQ(record.object_termset.to_term_set(), TermSet{"R"}) << id;
    EXPECT_EQ(record.best_score, 1.0) << id;
  }
}

TEST_F(BatchRun, FailuresInTheirOrder) {
  const std::string missing_a = path("no-a.csv"), missing_c = path("no-c.csv");
  const std::string good_a = write("good-a.csv", "set1,A\nset2,B\n");
  const std::string no_set1 = write("no-set1.csv", "set2,A\nset3,A\n");
  const std::string good_c = write("good-c.csv", "A,A\nB,B\n");
  auto failure = [](const std::string& a, const std::string& c) {
    return failure_of([&] { run_batch(a, c); });
  };
  // Begins with a space because it follows the path directly in the message.
  const std::string not_found = " No such file or directory";
  // The association file is read first; the closure file only after it.
  EXPECT_EQ(failure(missing_a, missing_c), "Failed to open file: " + missing_a + not_found);
  EXPECT_EQ(failure(good_a, missing_c), "Failed to open file: " + missing_c + not_found);
  // "set1" is looked for after both files are read.
  EXPECT_EQ(failure(no_set1, missing_c), "Failed to open file: " + missing_c + not_found);
  // Both files can be read here, so the failure left is the absent "set1". An empty file and a key
  // that differs only in case end the same way.
  EXPECT_EQ(failure(no_set1, good_c), kAbsentValueMessage);
  EXPECT_EQ(failure(write("empty.csv", ""), good_c), kAbsentValueMessage);
  EXPECT_EQ(failure(write("Set1.csv", "Set1,A\n"), good_c), kAbsentValueMessage);
  // A term without ancestors fails the whole run, in the subject or elsewhere.
  EXPECT_EQ(failure(good_a, write("only-a.csv", "A,A\n")), kAbsentValueMessage);
  // Here the subject's own term A has no ancestors; in the line before, it was B of set2.
  EXPECT_EQ(failure(good_a, write("only-b.csv", "B,B\n")), kAbsentValueMessage);
}

TEST_F(BatchRun, YieldsEachKeyOnceInHashOrder) {
  // Both files are parsed into this one pool, so the ids in the associations and in the ancestors
  // stand for the same terms and can be matched directly.
  auto pool = std::make_shared<TermPool>();
  IdGroups associations = parse_associations(
      read_file(write("a.csv", "s3,A\nset1,A\ns2,B\ns3,B\n")), *pool);
  IdGroups ancestors = parse_associations(read_file(write("c.csv", "A,R\nB,S\n")), *pool);
  // Copied before the associations are moved into the producer; their key order is the order the
  // records must come in. The key s3 is on two separate lines of the file but must be yielded
  // once.
  std::vector<TermId> expected(associations.keys().begin(), associations.keys().end());
  TermSetPairwiseSimilarity template_record = TermSetPairwiseSimilarity::new_();
  const TermId r = *pool->find("R");
  // The subject travels in the template record, and every record yielded must carry it.
  template_record.subject_termset = SharedTermSet(pool, std::span<const TermId>(&r, 1));

  auto producer = iter_tsps(pool, std::move(associations), std::move(template_record),
                            std::move(ancestors));
  std::vector<TermId> yielded;
  while (auto record = producer.next()) {
    yielded.push_back(*pool->find(record->set_id));
    EXPECT_EQ(record->subject_termset.to_term_set(), TermSet{"R"});
  }
  EXPECT_EQ(yielded, expected);
  // Asking again after the end gives no record, just as the call that ended the loop did.
  EXPECT_FALSE(producer.next());
}

// The pooled run against the plain string path: parse, expand and encode.
TEST_F(BatchRun, AgreesWithTheStringPathOnRandomFiles) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so every run tests
  // the same files.
  std::mt19937 random(5);
  const int terms = 300;
  std::string closure;
  for (int t = 0; t < terms; ++t) {
    // Every term lists itself, so each one has an entry in the closure. Without that, a term that
    // drew no further ancestors would fail the whole run.
    closure += "HP:" + std::to_string(t) + ",HP:" + std::to_string(t) + "\n";
    // Adds 0 to 5 more ancestors. The bound is drawn once, when the loop starts, and repeated
    // draws are harmless because ancestors are gathered into sets.
    for (int k = random() % 6; k > 0; --k)
      closure += "HP:" + std::to_string(t) + ",HP:" + std::to_string(random() % terms) + "\n";
  }
  // Each of the 200 sets gets at least one line, so "set1" is sure to exist.
  std::string associations;
  for (int s = 1; s <= 200; ++s)
    for (int k = 1 + random() % 8; k > 0; --k)
      associations += "set" + std::to_string(s) + ",HP:" + std::to_string(random() % terms) + "\n";
  const std::string a = write("a.csv", associations), c = write("c.csv", closure);

  const AssociationMap sets = parse_associations(read_file(a));
  const AncestorMap ancestors = parse_associations(read_file(c));
  const TermSet subject = expand_terms_using_closure(sets.at("set1"), ancestors);
  const auto records = run_batch(a, c);
  ASSERT_EQ(records.size(), sets.size());
  for (const auto& record : records) {
    const TermSet object = expand_terms_using_closure(sets.at(record.set_id), ancestors);
    const auto [encoded_subject, encoded_object, codes] = numericize_sets(subject, object);
    EXPECT_EQ(record.subject_termset.to_term_set(), subject);
    EXPECT_EQ(record.object_termset.to_term_set(), object) << record.set_id;
    // Compared exactly and not within a tolerance: both paths must arrive at the same quotient of
    // the same two counts.
    EXPECT_EQ(record.best_score, calculate_jaccard_similarity(encoded_subject, encoded_object))
        << record.set_id;
  }
}

TEST(TermSetPairwiseSimilarity, NewHoldsTheDefaults) {
  const auto record = TermSetPairwiseSimilarity::new_();
  EXPECT_EQ(record.set_id, "");
  EXPECT_TRUE(record.subject_termset.empty());
  EXPECT_TRUE(record.object_termset.empty());
  EXPECT_TRUE(record.subject_best_matches.empty());
  EXPECT_TRUE(record.object_best_matches.empty());
  EXPECT_EQ(record.average_score, 0.0);
  EXPECT_EQ(record.best_score, 0.0);
  EXPECT_EQ(record.metric, "SWO:0000243");
}

TEST(SharedTermSet, OwnsACopyOfItsTerms) {
  TermSet terms{"HP:1", "HP:2", ""};
  const SharedTermSet shared(terms);
  // Clearing the source shows that the shared set does not refer to it. The empty string is kept
  // as a term like the others.
  terms.clear();
  EXPECT_EQ(shared.to_term_set(), (TermSet{"HP:1", "HP:2", ""}));
  EXPECT_TRUE(SharedTermSet(TermSet{}).empty());
}

}  // namespace
}  // namespace vantrel
