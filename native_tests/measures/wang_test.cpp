// Wang's measure (Wang et al. 2007) over an index's direct edges: the
// semantic values by hand, the row kernel's bits, the weights through
// every renumbering and the codec, and an index without edges.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/measures/batch_terms.hpp"
#include "core/index/index_codec.hpp"
#include "core/sets/set_methods.hpp"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/obo_reader.hpp"

namespace vantrel::index {
namespace {

// R the root; A and B below it; C is_a A and part_of B; D is_a C and
// part_of B. Every term its own ancestor, as the ontology readers give it.
ClosureInput hand(std::vector<double> weights = {}) {
  ClosureInput input;
  input.terms = {"R", "A", "B", "C", "D"};
  // The numbers are positions in terms. In parents each pair is a parent and a relation, so {2, 1}
  // under D reads part_of B.
  input.ancestors = {{0}, {1, 0}, {2, 0}, {3, 1, 2, 0}, {4, 3, 1, 2, 0}};
  input.relation_names = {"is_a", "part_of"};
  input.parents = {{}, {{0, 0}}, {{0, 0}}, {{1, 0}, {2, 1}}, {{3, 0}, {2, 1}}};
  // Left empty, the weights come out of from_closure as 0.8 for is_a and 0.6 for part_of.
  input.relation_weights = std::move(weights);
  return input;
}

TermId id_of(const AncestorIndex& index, std::string_view term) {
  const auto id = index.find(term);
  // EXPECT does not stop the test, so a name that is not found goes on as id 0.
  EXPECT_TRUE(id.has_value()) << term;
  return id.value_or(0);
}

double wang(const AncestorIndex& index, std::string_view a, std::string_view b) {
  return index.wang(id_of(index, a), id_of(index, b));
}

TEST(Wang, SemanticValuesByHand) {
  const AncestorIndex index = AncestorIndex::from_closure(hand());
  ASSERT_EQ(index.data().relation_weights, (std::vector<double>{0.8, 0.6}));
  // S_D: D 1, C 0.8, B 0.6, A 0.64, R 0.512; S_C: C 1, A 0.8, B 0.6, R 0.64.
  const WangTable& table = index.wang_table();
  // A value is the best product of weights over the paths up from the term. R gets 0.512 by way of
  // C and A, as the path through B gives only 0.6 * 0.8 = 0.48.
  const TermId d = id_of(index, "D");
  EXPECT_DOUBLE_EQ(table.sums[d], 3.552);
  EXPECT_DOUBLE_EQ(table.sums[id_of(index, "C")], 3.04);
  EXPECT_DOUBLE_EQ(table.sums[id_of(index, "R")], 1.0);
  const auto list = index.ancestors(d);
  // The values of all terms lie in one array, in step with the flat ancestor lists, so the k-th
  // value from begin_of(d) belongs to the k-th ancestor of D.
  const double* values = table.values.data() + index.data().ancestors.begin_of(d);
  for (std::size_t k = 0; k < list.size(); ++k)
    if (index.name(list[k]) == "R") EXPECT_DOUBLE_EQ(values[k], 0.512);

  EXPECT_EQ(wang(index, "D", "D"), 1.0);
  // The score adds both terms' values over their common ancestors and divides by the two sums. D
  // and C share C, A, B and R: 2.552 from D and 3.04 from C give 5.592, over 3.552 + 3.04.
  EXPECT_DOUBLE_EQ(wang(index, "D", "C"), 5.592 / 6.592);
  EXPECT_DOUBLE_EQ(wang(index, "A", "B"), 1.6 / 3.6);
  EXPECT_DOUBLE_EQ(wang(index, "R", "C"), 1.64 / 4.04);
}

TEST(Wang, WeightsChooseThePathAndUnweightedEdgesLeaveTheDag) {
  const AncestorIndex custom = AncestorIndex::from_closure(hand({0.5, 0.9}));
  // Only R is common: 0.5 from each side, over two sums of 1.5.
  EXPECT_DOUBLE_EQ(wang(custom, "A", "B"), 1.0 / 3.0);
  // S_D(B) = 0.9 by D part_of B; S_D(R) = max(0.5 * 0.5 * 0.5, 0.9 * 0.5) = 0.45.
  const TermId d = id_of(custom, "D");
  EXPECT_DOUBLE_EQ(custom.wang_table().sums[d], 1 + 0.5 + 0.9 + 0.25 + 0.45);
  // part_of without a weight: B is D's ancestor, but not in D's DAG, so
  // only R is common (S_D(R) = 0.512, SV(D) = 2.952, S_B(R) = 0.8).
  const AncestorIndex is_a = AncestorIndex::from_closure(hand({0.8, 0.0}));
  EXPECT_DOUBLE_EQ(wang(is_a, "D", "B"), (0.512 + 0.8) / (2.952 + 1.8));
  // The pairs of values are C 0.8 + 1, A 0.64 + 0.8 and R 0.512 + 0.64; B is left out on both
  // sides.
  EXPECT_DOUBLE_EQ(wang(is_a, "D", "C"), (1.8 + 1.44 + 1.152) / ((1 + 0.8 + 0.64 + 0.512) + 2.44));
}

TEST(Wang, EveryKernelGivesTheSingleCallBits) {
  // A random DAG, ids renumbered by IC, so the topological order is not
  // the id order.
  std::mt19937 rng(5);
  ClosureInput input;
  const std::uint32_t count = 150;
  input.relation_names = {"is_a", "part_of"};
  input.parents.resize(count);
  input.ancestors.resize(count);
  for (std::uint32_t t = 0; t < count; ++t) {
    input.terms.push_back("T" + std::to_string(t));
    std::vector<bool> seen(count, false);
    input.ancestors[t].push_back(t);
    seen[t] = true;
    // The limit is drawn anew at each pass, so a term gets from zero to three parent edges, and
    // the same parent may come twice. The t > 0 test keeps T0 without a parent and the modulus
    // below above zero.
    for (int k = 0; t > 0 && k < static_cast<int>(rng() % 4); ++k) {
      const std::uint32_t parent = rng() % t;
      input.parents[t].push_back({parent, static_cast<std::uint32_t>(rng() % 2)});
      // Parents can share ancestors; seen keeps each of them in the list once.
      for (const std::uint32_t a : input.ancestors[parent])
        if (!seen[a]) {
          seen[a] = true;
          input.ancestors[t].push_back(a);
        }
    }
  }
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  std::vector<TermId> all(index.size());
  for (TermId id = 0; id < index.size(); ++id) all[id] = id;
  std::vector<double> grid(all.size() * all.size());
  ASSERT_TRUE(
      term_score_matrix(index, Measure::kWang, all, std::nullopt, grid.data(), run_in_order));
  RowScorer scorer(index);
  for (const TermId a : all) {
    scorer.set_row(a);
    for (const TermId b : all) {
      // Exact equality is meant: the single call in both orders, the row scorer, the matrix cell
      // and term_score must not differ by even a rounding step. The range check also fails on NaN.
      const double single = index.wang(a, b);
      EXPECT_EQ(single, index.wang(b, a));
      EXPECT_EQ(single, scorer.score(Measure::kWang, b));
      EXPECT_EQ(single, grid[a * all.size() + b]);
      EXPECT_EQ(single, term_score(index, Measure::kWang, a, b));
      EXPECT_TRUE(single >= 0.0 && single <= 1.0);
    }
  }
}

TEST(Wang, WeightsSurviveTheCodecAndAnnotationIc) {
  const AncestorIndex built = AncestorIndex::from_closure(hand({0.7, 0.3}));
  AnnotationCorpus corpus;
  corpus.items.push_back(std::vector<TermId>{id_of(built, "D")});
  corpus.items.push_back(std::vector<TermId>{id_of(built, "B")});
  const AncestorIndex annotated = built.with_annotation_ic(std::move(corpus));
  const AncestorIndex loaded = decode_index(encode_index(annotated));
  for (const AncestorIndex* index : {&annotated, &loaded}) {
    EXPECT_EQ(index->data().relation_weights, (std::vector<double>{0.7, 0.3}));
    // Terms are looked up by name in each index, since an index with another IC may number them
    // differently.
    EXPECT_EQ(wang(*index, "D", "C"), wang(built, "D", "C"));
  }
  EXPECT_EQ(loaded.fingerprint(), annotated.fingerprint());
  // A change in one weight alone must change the fingerprint.
  EXPECT_NE(AncestorIndex::from_closure(hand({0.7, 0.4})).fingerprint(), built.fingerprint());
}

TEST(Wang, AnIndexWithoutEdgesScoresNanAndSaysWhy) {
  ClosureInput input = hand();
  input.parents.clear();
  input.relation_names.clear();
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  EXPECT_FALSE(index.has_direct_edges());
  EXPECT_TRUE(index.data().relation_weights.empty());
  EXPECT_TRUE(std::isnan(wang(index, "D", "C")));
  EXPECT_TRUE(std::isnan(term_score(index, Measure::kWang, 0, 1)));
  // An empty message means the measure can be used; here the text has to name the missing edges.
  EXPECT_NE(measure_unavailable(index, Measure::kWang).find("direct edges"), std::string::npos);
  EXPECT_TRUE(measure_unavailable(index, Measure::kResnik).empty());
  EXPECT_TRUE(measure_unavailable(AncestorIndex::from_closure(hand()), Measure::kWang).empty());
}

TEST(Wang, TheClosureBuilderResolvesWeightsByAnyNameOfTheRelation) {
  const char* obo =
      "[Term]\nid: R\n\n[Term]\nid: A\nis_a: R\n\n[Term]\nid: B\nrelationship: part_of A\n";
  auto input = [&](std::vector<std::string> relations, std::vector<RelationWeight> weights) {
    return ontology::build_closure(ontology::read_obo(obo, "t.obo"), relations, nullptr, weights);
  };
  EXPECT_EQ(input({"BFO:0000050"}, default_wang_weights()).relation_weights,
            (std::vector<double>{0.8, 0.6}));
  // is_a comes first in the result, then the requested relation, which gets 0.0 when no weight is
  // given for it.
  EXPECT_EQ(input({"part_of"}, {{"rdfs:subClassOf", 0.5}}).relation_weights,
            (std::vector<double>{0.5, 0.0}));
  // The weight of a known relation that was not requested is dropped without an error.
  EXPECT_EQ(input({}, {{"is_a", 0.5}, {"part_of", 0.25}}).relation_weights,
            (std::vector<double>{0.5}));
  // A name that fits no relation, a weight of 0.0 or 1.5, and two names for one relation are all
  // refused.
  EXPECT_THROW(input({}, {{"nonsense", 0.5}}), InputError);
  EXPECT_THROW(input({}, {{"is_a", 0.0}}), InputError);
  EXPECT_THROW(input({}, {{"is_a", 1.5}}), InputError);
  EXPECT_THROW(input({}, {{"part_of", 0.5}, {"BFO:0000050", 0.5}}), InputError);
}

}  // namespace
}  // namespace vantrel::index
