/*
 * Tests the ancestor index on a diamond-shaped ontology small enough to count by hand, on random
 * closure tables and through its serialized form. from_closure turns positions in the input into
 * ids ordered by information content (IC), so the tests translate between names and ids instead of
 * assuming that positions survive. The random test takes the similarity functions on the closure
 * table as its reference and expects equal results, not merely close ones. The codec test requires
 * a stable encoding and the refusal of truncated bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/index/index_codec.hpp"
#include "core/similarity.hpp"
#include "core/closure_table.hpp"

namespace vantrel::index {
namespace {

// X and Y below P and R, P below R; Q is obsolete (replaced by X and Y),
// X2 an alternative id of X.
ClosureInput diamond() {
  ClosureInput input;
  input.terms = {"R", "P", "X", "Y"};
  // Entries are positions in terms, so {1, 0} means P and R. Counting over all lists gives R 3, P
  // 2, and X and Y 0, five entries in total.
  input.ancestors = {{}, {0}, {1, 0}, {1, 0}};
  input.aliases = {{"X2", 2}};
  input.replacements = {{"Q", {2, 3}}};
  return input;
}

TermId id_of(const AncestorIndex& index, std::string_view term) {
  const auto id = index.find(term);
  EXPECT_TRUE(id.has_value()) << term;
  // Falls back to id 0 after recording the failure, so the calling test can finish.
  return id.value_or(0);
}

TEST(AncestorIndex, IdsRunFromMostInformativeToNoInformation) {
  const AncestorIndex index = AncestorIndex::from_closure(diamond());
  ASSERT_EQ(index.size(), 4u);
  // P (2 of 5 entries), R (3 of 5), then X and Y without IC in byte order.
  EXPECT_EQ(index.name(0), "P");
  EXPECT_EQ(index.name(1), "R");
  EXPECT_EQ(index.name(2), "X");
  EXPECT_EQ(index.name(3), "Y");
  // About 1.32, against 0.74 for R with 3 of 5, which is why P comes first. X and Y are nobody's
  // ancestor, get NaN and go last.
  EXPECT_EQ(index.information_content(0), -std::log2(2.0 / 5.0));
  EXPECT_TRUE(std::isnan(index.information_content(2)));
  EXPECT_TRUE(index.is_candidate(1));
  EXPECT_FALSE(index.is_candidate(2));
  const auto ancestors = index.ancestors(2);
  EXPECT_EQ(std::vector<TermId>(ancestors.begin(), ancestors.end()), (std::vector<TermId>{0, 1}));
}

TEST(AncestorIndex, AliasesResolveAndReplacementsOnlyMapAnnotations) {
  const AncestorIndex index = AncestorIndex::from_closure(diamond());
  EXPECT_EQ(index.find("X2"), index.find("X"));
  // Q can be resolved for annotations but is not itself a term of the index.
  EXPECT_FALSE(index.find("Q").has_value());
  EXPECT_EQ(index.resolve("X").kind, Resolution::Kind::kTerm);
  EXPECT_EQ(index.resolve("X2").kind, Resolution::Kind::kMapped);
  const Resolution replaced = index.resolve("Q");
  EXPECT_EQ(replaced.kind, Resolution::Kind::kMapped);
  EXPECT_EQ(replaced.ids.size(), 2u);
  EXPECT_EQ(index.resolve("nothing").kind, Resolution::Kind::kUnknown);

  // Q counts for X and Y (and so P and R) in one item.
  AnnotationCorpus corpus;
  const Resolution x = index.resolve("X2");
  corpus.items.push_back(replaced.ids);
  corpus.items.push_back(x.ids);
  const AncestorIndex annotated = index.with_annotation_ic(std::move(corpus));
  // Item one covers X and Y through Q, item two covers X through X2. X therefore has 2 of 2 and IC
  // 0, and Y has 1 of 2 and IC 1.
  EXPECT_EQ(annotated.information_content(id_of(annotated, "X")), 0.0);
  EXPECT_EQ(annotated.information_content(id_of(annotated, "Y")), 1.0);
  // Aliases and replacements must follow their terms to the new ids.
  EXPECT_EQ(annotated.find("X2"), annotated.find("X"));
  EXPECT_EQ(annotated.resolve("Q").ids.size(), 2u);
}

TEST(AncestorIndex, RefusesInputItCannotHold) {
  // Takes the input by value, so each case hands over its own diamond with a single defect.
  // Exceptions other than InputError are not caught and fail the test.
  auto expect_refused = [](ClosureInput input, const std::string& fragment) {
    try {
      AncestorIndex::from_closure(std::move(input));
      ADD_FAILURE() << "accepted; expected " << fragment;
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
  };
  ClosureInput twice = diamond();
  // Overwrites Y, so X stands at positions 2 and 3.
  twice.terms[3] = "X";
  expect_refused(std::move(twice), "term 'X' is given twice");
  ClosureInput out_of_range = diamond();
  out_of_range.ancestors[2].push_back(9);
  expect_refused(std::move(out_of_range), "position 9 given for 'X' is out of range");
  ClosureInput alias_is_term = diamond();
  alias_is_term.aliases.emplace_back("P", 2);
  expect_refused(std::move(alias_is_term), "secondary id 'P'");
  ClosureInput bad_replacement = diamond();
  // One past the last valid position, 3.
  bad_replacement.replacements[0].second.push_back(4);
  expect_refused(std::move(bad_replacement), "given for 'Q' is out of range");
}

// Random closure tables: the index gives the module's bits for Resnik and
// semantic Jaccard.
TEST(AncestorIndex, AgreesWithTheModuleOnRandomTables) {
  std::mt19937 random(11);
  const std::vector<std::string> terms = {"a", "b", "c", "d", "e", "owl:Thing"};
  const std::vector<std::string> predicates = {"is_a", "part_of"};
  for (int round = 0; round < 200; ++round) {
    std::vector<RelationTriple> triples;
    // Draws 0 to 14 triples, so a table may also be empty.
    const int count = static_cast<int>(random() % 15);
    for (int i = 0; i < count; ++i)
      triples.push_back({terms[random() % terms.size()], predicates[random() % 2],
                         terms[random() % terms.size()]});
    const ClosureTable table = convert_list_of_tuples_to_hashmap(triples);
    ClosureInput input;
    TermMap<std::uint32_t> positions;
    auto position = [&](const std::string& term) {
      // The map's value is the number of terms before the push, which is the slot the new term
      // then fills.
      auto [it, added] = positions.try_emplace(term, input.terms.size());
      if (added) {
        input.terms.push_back(term);
        input.ancestors.emplace_back();
      }
      return it->second;
    };
    for (const auto& [subject, sets] : table) {
      // Kept as a number, not as a reference to the list, because later position() calls can
      // reallocate input.ancestors.
      const std::uint32_t s = position(subject);
      for (const auto& [predicate, objects] : sets)
        for (const auto& object : objects) {
          // Resolved before ancestors[s] is touched, since adding a new term may move the lists.
          const std::uint32_t o = position(object);
          input.ancestors[s].push_back(o);
        }
    }
    const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
    const PredicateSelection all;
    for (TermId a = 0; a < index.size(); ++a)
      for (TermId b = 0; b < index.size(); ++b) {
        const double resnik = calculate_max_information_content(table, index.name(a),
                                                                index.name(b), all);
        // Tells 0.0 from -0.0, which the equality check below cannot.
        EXPECT_EQ(std::signbit(index.resnik(a, b)), std::signbit(resnik));
        EXPECT_EQ(index.resnik(a, b), resnik);
        const double jaccard = calculate_semantic_jaccard_similarity(table, index.name(a),
                                                                     index.name(b), all);
        // NaN never equals NaN, so both sides are tested for it instead of compared.
        if (std::isnan(jaccard)) {
          EXPECT_TRUE(std::isnan(index.semantic_jaccard(a, b)));
        } else {
          EXPECT_EQ(index.semantic_jaccard(a, b), jaccard);
        }
      }
  }
}

TEST(IndexCodec, RoundTripsAndRefusesDamage) {
  ClosureInput input = diamond();
  // The repeat and the reversed order check that the index stores predicates sorted and without
  // duplicates.
  input.predicates = std::vector<std::string>{"part_of", "is_a", "is_a"};
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  const std::string bytes = encode_index(index);
  const AncestorIndex loaded = decode_index(bytes);
  // Encoding the loaded index again compares the whole serialized content at once, not just the
  // fields tested below.
  EXPECT_EQ(encode_index(loaded), bytes);
  EXPECT_EQ(loaded.data().predicates, (std::vector<std::string>{"is_a", "part_of"}));
  EXPECT_EQ(loaded.find("X2"), index.find("X2"));
  // Stops one byte short of the full size, because the complete bytes are valid.
  for (std::size_t end = 0; end < bytes.size(); ++end)
    EXPECT_THROW(decode_index(std::string_view(bytes).substr(0, end)), InputError) << end;
}

}  // namespace
}  // namespace vantrel::index
