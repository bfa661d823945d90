// The IC kinds beyond the closure count: intrinsic IC against the index's
// own navigation, the corpus builder, and the IC's source through the
// serialized form (including data written before it was kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/index/annotation_corpus.hpp"
#include "core/index/index_codec.hpp"
#include "core/index/intrinsic_ic.hpp"

namespace vantrel::index {
namespace {

// A random DAG of `count` terms (term i's parents among 0..i-1), as a
// closure whose lists leave the term itself out half of the time.
ClosureInput random_dag(std::mt19937& random, std::size_t count) {
  ClosureInput input;
  // Here each finished list includes the term itself, whatever the input list does.
  std::vector<std::vector<std::uint32_t>> closure(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    input.terms.push_back("T" + std::to_string(i));
    std::vector<char> mark(count, 0);
    if (i > 0)
      for (int p = 0; p < 2; ++p) {
        // Parents come from earlier terms, so their closures are complete and no cycle can arise.
        // Both draws may pick the same parent, which leaves a single edge. Term 0 is the only
        // root.
        const std::uint32_t parent = random() % i;
        mark[parent] = 1;
        for (const std::uint32_t a : closure[parent]) mark[a] = 1;
      }
    for (std::uint32_t a = 0; a < count; ++a)
      if (mark[a]) closure[i].push_back(a);
    input.ancestors.push_back(closure[i]);
    if (random() % 2 == 0) input.ancestors.back().push_back(i);
    // Added after the copy above, so that the input list holds the term only when the coin flip
    // says so.
    closure[i].push_back(i);
  }
  return input;
}

TEST(IntrinsicIc, AgreesWithTheNavigationOfRandomDags) {
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    const std::size_t count = 1 + random() % 25;
    const AncestorIndex index = AncestorIndex::from_closure(random_dag(random, count));
    std::vector<TermId> below;
    std::size_t leaves = 0;
    std::uint32_t deepest = 0;
    for (TermId t = 0; t < count; ++t) {
      // Adds one for each term without children.
      leaves += index.children(t).empty();
      deepest = std::max(deepest, index.depth(t));
    }
    const auto seco = intrinsic_information_content(index, IntrinsicMethod::kSeco);
    const auto zhou = intrinsic_information_content(index, IntrinsicMethod::kZhou);
    const auto sanchez = intrinsic_information_content(index, IntrinsicMethod::kSanchez);
    for (TermId t = 0; t < count; ++t) {
      // Replaces what the previous term left in below. The list includes t, so a leaf has size 1.
      index.descendants(t, below);
      std::size_t leaves_below = 0;
      // A leaf finds itself in below and so counts as one leaf.
      for (const TermId d : below) leaves_below += index.children(d).empty();
      std::size_t ancestors = 1;
      // Starting from 1 and skipping t counts the term once, whether or not its input list held
      // it.
      for (const TermId a : index.ancestors(t)) ancestors += a != t;
      const double n = static_cast<double>(count);
      // A leaf gives 1 - log(1) / log(n) = 1, and the root, with all n terms below it, gives 0.
      const double s = 1.0 - std::log(double(below.size())) / std::log(n);
      // With a single term log(n) is 0 and the quotient is 0 / 0, so NaN is the expected answer.
      if (count == 1) {
        EXPECT_TRUE(std::isnan(seco[t]));
      } else {
        EXPECT_NEAR(seco[t], s, 1e-12);
      }
      // A greatest depth of 0 would likewise divide by log(1) = 0.
      if (count == 1 || deepest == 0) {
        EXPECT_TRUE(std::isnan(zhou[t]));
      } else {
        EXPECT_NEAR(zhou[t], 0.5 * s + 0.5 * std::log(index.depth(t) + 1.0) / std::log(deepest + 1.0),
                    1e-12);
      }
      EXPECT_NEAR(sanchez[t],
                  -std::log2((double(leaves_below) / double(ancestors) + 1.0) / (leaves + 1.0)),
                  1e-12);
      // For the root the ratio is 1, and -log2(1) is -0.0, which the tolerance above would accept.
      // The index must return plain zero.
      EXPECT_FALSE(std::signbit(sanchez[t]));
    }
  }
}

// R above P above X and Y; Q is obsolete, replaced by X and Y.
ClosureInput diamond() {
  ClosureInput input;
  input.terms = {"R", "P", "X", "Y"};
  input.ancestors = {{0}, {1, 0}, {2, 1, 0}, {3, 1, 0}};
  input.replacements = {{"Q", {2, 3}}};
  return input;
}

TEST(CorpusBuilder, ResolvesOnceForEveryReader) {
  const AncestorIndex index = AncestorIndex::from_closure(diamond());
  CorpusBuilder corpus(index, /*skip_unknown=*/false);
  EXPECT_TRUE(corpus.add("X"));
  corpus.end_item();
  EXPECT_TRUE(corpus.add("Q"));
  // Without skipping, an unknown term is reported by a false return and adds nothing to the open
  // item.
  EXPECT_FALSE(corpus.add("nope"));
  corpus.end_item();
  const AnnotationCorpus taken = corpus.take();
  EXPECT_EQ(taken.items.size(), 2u);
  // Q enters the item as X and Y, yet the report counts it as one mapped term.
  EXPECT_EQ(taken.items[1].size(), 2u);
  EXPECT_EQ(taken.report.mapped, 1u);
  CorpusBuilder skipping(index, /*skip_unknown=*/true);
  // When skipping, the unknown term is accepted and its name goes to the report, which take()
  // returns even though no item was ended.
  EXPECT_TRUE(skipping.add("nope"));
  EXPECT_EQ(skipping.take().report.skipped_terms, std::vector<std::string>{"nope"});
}

TEST(IndexCodec, KeepsTheIcSourceAndReadsVersionTwo) {
  const AncestorIndex plain = AncestorIndex::from_closure(diamond());
  CorpusBuilder corpus(plain, false);
  corpus.add("Q");
  corpus.end_item();
  corpus.add("P");
  corpus.end_item();
  // The items are {X, Y} and {P}. R is covered only as an ancestor, so it must not show up among
  // the directly annotated terms.
  const AncestorIndex annotated = plain.with_annotation_ic(corpus.take(), true);
  const auto& source = annotated.data().ic_source;
  EXPECT_EQ(source.kind, IcKind::kAnnotations);
  EXPECT_FALSE(source.per_namespace);  // one namespace: nothing to split
  std::vector<std::string> direct;
  for (const TermId id : source.annotated_terms) direct.emplace_back(annotated.name(id));
  std::sort(direct.begin(), direct.end());
  EXPECT_EQ(direct, (std::vector<std::string>{"P", "X", "Y"}));

  const AncestorIndex zhou = annotated.with_intrinsic_ic(IntrinsicMethod::kZhou);
  EXPECT_EQ(zhou.data().ic_source.kind, IcKind::kIntrinsic);
  EXPECT_EQ(zhou.data().ic_source.method, IntrinsicMethod::kZhou);
  // Intrinsic IC does not come from a corpus, so the report of the earlier annotation is dropped.
  EXPECT_FALSE(zhou.data().annotation_report.has_value());

  for (const AncestorIndex* index : {&annotated, &zhou}) {
    const std::string bytes = encode_index(*index);
    const AncestorIndex loaded = decode_index(bytes);
    EXPECT_EQ(encode_index(loaded), bytes);
    EXPECT_EQ(loaded.data().ic_source.kind, index->data().ic_source.kind);
    EXPECT_EQ(loaded.data().ic_source.annotated_terms, index->data().ic_source.annotated_terms);
    // Version 2 wrote no source (the tail after the metadata flag) and no
    // relation weights (here an empty array before that flag).
    const std::size_t tail = 4 + 8 + 4 * index->data().ic_source.annotated_terms.size();
    const std::size_t source_at = bytes.size() - tail;
    std::string old = bytes.substr(0, source_at);
    // Once the tail is cut, the metadata flag is the last byte and the empty array's eight bytes
    // lie just before it. This must come after the cut, because the position is counted from the
    // end.
    old.erase(old.size() - 1 - 8, 8);
    const std::uint32_t two = 2;
    std::memcpy(old.data() + 4, &two, sizeof two);
    const AncestorIndex read = decode_index(old);
    // Without a stored source, annotation IC is still recognized, but intrinsic IC reads back as
    // the closure kind.
    EXPECT_EQ(read.data().ic_source.kind, index == &annotated ? IcKind::kAnnotations
                                                               : IcKind::kClosure);
    // Even for the annotated index the older form cannot say which terms were annotated directly.
    EXPECT_FALSE(read.data().ic_source.annotated_terms_known);
    // A damaged kind, method or flag is refused.
    for (const std::size_t at : {source_at, source_at + 1, source_at + 2, source_at + 3}) {
      std::string damaged = bytes;
      damaged[at] = 9;
      EXPECT_THROW(decode_index(damaged), InputError) << at;
    }
  }
}

}  // namespace
}  // namespace vantrel::index
