/*
 * Tests the ancestor index from its construction out of a closure to its serialized form. A small
 * diamond-shaped ontology gives results that can be worked out by hand: the numbering by
 * information content (IC), name resolution, refused input, and navigation with and without direct
 * edges. Random tables compare the similarity scores with the functions that work on the closure
 * table itself. The codec tests encode an index, decode it again and damage the bytes in between.
 * Ids belong to one index, so tests look terms up by name in each index they use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <random>
#include <string>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/index/index_codec.hpp"
#include "core/contract/similarity.hpp"
#include "core/contract/closure_table.hpp"

namespace vantrel::index {
namespace {

// X and Y below P and R, P below R; Q is obsolete (replaced by X and Y),
// X2 an alternative id of X.
ClosureInput diamond() {
  ClosureInput input;
  input.terms = {"R", "P", "X", "Y"};
  // Lists hold positions in terms, and no term lists itself here. Of the five entries R has three
  // and P two, while X and Y have none and so get no IC.
  input.ancestors = {{}, {0}, {1, 0}, {1, 0}};
  input.aliases = {{"X2", 2}};
  input.replacements = {{"Q", {2, 3}}};
  return input;
}

TermId id_of(const AncestorIndex& index, std::string_view term) {
  const auto id = index.find(term);
  EXPECT_TRUE(id.has_value()) << term;
  // A miss is recorded as a test failure, and the test then goes on with id 0 instead of reading
  // an empty optional.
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
  EXPECT_EQ(index.information_content(0), -std::log2(2.0 / 5.0));
  EXPECT_TRUE(std::isnan(index.information_content(2)));
  // R has an IC and can be a candidate; X has NaN and cannot.
  EXPECT_TRUE(index.is_candidate(1));
  EXPECT_FALSE(index.is_candidate(2));
  // The ancestors come back as index ids in ascending order, P then R, and X is absent because its
  // input list left it out.
  const auto ancestors = index.ancestors(2);
  EXPECT_EQ(std::vector<TermId>(ancestors.begin(), ancestors.end()), (std::vector<TermId>{0, 1}));
}

TEST(AncestorIndex, AliasesResolveAndReplacementsOnlyMapAnnotations) {
  const AncestorIndex index = AncestorIndex::from_closure(diamond());
  EXPECT_EQ(index.find("X2"), index.find("X"));
  // An obsolete id is not a term, so find() misses it; only resolve() follows the replacements.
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
  // X is in both items, so its IC is -log2(2/2) = 0; Y is in one of the two, which gives 1. The
  // new IC also changes the numbering, hence the fresh lookup by name.
  EXPECT_EQ(annotated.information_content(id_of(annotated, "X")), 0.0);
  EXPECT_EQ(annotated.information_content(id_of(annotated, "Y")), 1.0);
  EXPECT_EQ(annotated.find("X2"), annotated.find("X"));
  EXPECT_EQ(annotated.resolve("Q").ids.size(), 2u);
}

TEST(AncestorIndex, RefusesInputItCannotHold) {
  auto expect_refused = [](ClosureInput input, const std::string& fragment) {
    try {
      AncestorIndex::from_closure(std::move(input));
      // Reached only when no exception was thrown. Matching the message fragment makes sure the
      // input was refused for the intended reason.
      ADD_FAILURE() << "accepted; expected " << fragment;
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
  };
  ClosureInput twice = diamond();
  twice.terms[3] = "X";
  expect_refused(std::move(twice), "term 'X' is given twice");
  ClosureInput out_of_range = diamond();
  out_of_range.ancestors[2].push_back(9);
  expect_refused(std::move(out_of_range), "position 9 given for 'X' is out of range");
  ClosureInput alias_is_term = diamond();
  alias_is_term.aliases.emplace_back("P", 2);
  expect_refused(std::move(alias_is_term), "secondary id 'P'");
  ClosureInput bad_replacement = diamond();
  // The valid positions are 0 to 3, so 4 tests the first one past the end.
  bad_replacement.replacements[0].second.push_back(4);
  expect_refused(std::move(bad_replacement), "given for 'Q' is out of range");
}

// Random closure tables: the index gives the module's bits for Resnik and
// semantic Jaccard.
TEST(AncestorIndex, AgreesWithTheModuleOnRandomTables) {
  // The fixed seed makes each run draw the same tables, so a failure can be repeated.
  std::mt19937 random(11);
  const std::vector<std::string> terms = {"a", "b", "c", "d", "e", "owl:Thing"};
  const std::vector<std::string> predicates = {"is_a", "part_of"};
  for (int round = 0; round < 200; ++round) {
    std::vector<RelationTriple> triples;
    const int count = static_cast<int>(random() % 15);
    for (int i = 0; i < count; ++i)
      triples.push_back({terms[random() % terms.size()], predicates[random() % 2],
                         terms[random() % terms.size()]});
    const ClosureTable table = convert_list_of_tuples_to_hashmap(triples);
    ClosureInput input;
    TermMap<std::uint32_t> positions;
    auto position = [&](const std::string& term) {
      // The size is read before the push below, so a new term gets exactly the position it is
      // about to take. Terms and ancestor lists must grow together to stay parallel.
      auto [it, added] = positions.try_emplace(term, input.terms.size());
      if (added) {
        input.terms.push_back(term);
        input.ancestors.emplace_back();
      }
      return it->second;
    };
    for (const auto& [subject, sets] : table) {
      const std::uint32_t s = position(subject);
      for (const auto& [predicate, objects] : sets)
        for (const auto& object : objects) {
          // Needs its own statement: position() may grow input.ancestors and move its lists, which
          // would invalidate a reference to ancestors[s] taken beforehand.
          const std::uint32_t o = position(object);
          // An object held under both predicates is added twice, so from_closure also receives
          // repeated entries.
          input.ancestors[s].push_back(o);
        }
    }
    const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
    const PredicateSelection all;
    for (TermId a = 0; a < index.size(); ++a)
      for (TermId b = 0; b < index.size(); ++b) {
        const double resnik = calculate_max_information_content(table, index.name(a),
                                                                index.name(b), all);
        // Equality treats 0.0 and -0.0 as the same, so the sign is compared separately.
        EXPECT_EQ(std::signbit(index.resnik(a, b)), std::signbit(resnik));
        EXPECT_EQ(index.resnik(a, b), resnik);
        const double jaccard = calculate_semantic_jaccard_similarity(table, index.name(a),
                                                                     index.name(b), all);
        // NaN is unequal even to itself and needs its own branch.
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
  // Given unsorted and with a repeat; the loaded index must hold them sorted and once each.
  input.predicates = std::vector<std::string>{"part_of", "is_a", "is_a"};
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  const std::string bytes = encode_index(index);
  const AncestorIndex loaded = decode_index(bytes);
  EXPECT_EQ(encode_index(loaded), bytes);
  EXPECT_EQ(loaded.data().predicates, (std::vector<std::string>{"is_a", "part_of"}));
  EXPECT_EQ(loaded.find("X2"), index.find("X2"));
  // Tries each proper prefix, from no bytes to all but the last. A cut at any point must raise
  // InputError and not yield a partial index.
  for (std::size_t end = 0; end < bytes.size(); ++end)
    EXPECT_THROW(decode_index(std::string_view(bytes).substr(0, end)), InputError) << end;
}

std::vector<std::string> names_of(const AncestorIndex& index, std::span<const TermId> ids) {
  std::vector<std::string> names;
  for (const TermId id : ids) names.emplace_back(index.name(id));
  // Sorting frees the callers from the id order, but repeats stay, which the parent checks rely
  // on.
  std::sort(names.begin(), names.end());
  return names;
}

// The diamond as a file would describe it: direct edges (X to P by is_a and
// part_of), a record per term and one for the obsolete Q.
ClosureInput described_diamond() {
  ClosureInput input = diamond();
  // Unlike in diamond(), each term now lists itself as well.
  input.ancestors = {{0}, {1, 0}, {2, 1, 0}, {3, 1, 0}};
  input.relation_names = {"is_a", "part_of"};
  // Each pair is a parent's position and an index into relation_names. X has two edges to P, {1,
  // 0} for is_a and {1, 1} for part_of.
  input.parents = {{}, {{0, 0}}, {{1, 0}, {1, 1}}, {{1, 0}}};
  input.obsolete_ids = {"Q"};
  // Source terms in another numbering than the index's positions: R P X Y Q
  // are source terms 4 3 2 1 0.
  input.described = true;
  // Entries follow the terms and then the obsolete ids. Entry 2 is X with source 2, and entry 4 is
  // Q with source 0.
  input.record_sources = {4, 3, 2, 1, 0};
  input.slots.resize(5);
  const char* names[] = {"q", "y", "x", "p", "root"};
  for (std::uint32_t source = 0; source < 5; ++source) {
    // The slot keeps what add() returns for the name and the namespace; the other fields are added
    // without a slot.
    input.slots[source].name = input.texts.add(source, TextField::kName, names[source]);
    input.texts.add(source, TextField::kSynonym, std::string(names[source]) + " synonym");
    input.slots[source].name_space = input.texts.add(source, TextField::kNamespace, "space");
  }
  input.texts.add(2, TextField::kAltId, "X2");
  input.texts.add(0, TextField::kReplacedBy, "X");
  input.texts.add(0, TextField::kReplacedBy, "Y");
  return input;
}

TEST(AncestorIndex, RecordsAndEdgesFollowTheIdsThroughEveryRenumbering) {
  const AncestorIndex built = AncestorIndex::from_closure(described_diamond());
  AnnotationCorpus corpus;
  // The corpus must use ids of the index it is passed to, here built.
  corpus.items.push_back(std::vector<TermId>{id_of(built, "Y")});
  corpus.items.push_back(std::vector<TermId>{id_of(built, "X")});
  const AncestorIndex annotated = built.with_annotation_ic(std::move(corpus));
  const AncestorIndex loaded = decode_index(encode_index(annotated));
  for (const AncestorIndex* index : {&built, &annotated, &loaded}) {
    ASSERT_TRUE(index->has_metadata());
    const TermId x = id_of(*index, "X");
    const TermMetadata& meta = index->data().metadata;
    EXPECT_EQ(meta.text(meta.name[x]), "x");
    EXPECT_EQ(meta.text(meta.name_space[x]), "space");
    // record() accepts alternative and obsolete ids too, whereas find() does not know Q.
    EXPECT_EQ(index->record("X2"), x);
    const auto q = index->record("Q");
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(index->record_id(*q), "Q");
    EXPECT_EQ(meta.text(meta.name[*q]), "q");
    // begin and end are offsets into the replacement items. Their difference is the count, and
    // begin + 1 is the second one added, Y.
    ASSERT_EQ(meta.replaced_by.end(*q) - meta.replaced_by.begin(*q), 2u);
    EXPECT_EQ(meta.item(meta.replaced_by, meta.replaced_by.begin(*q) + 1), "Y");
    // Parents are listed once per edge, so P appears twice for X, with one relation for each.
    // Children are listed once per term, so X appears once below P.
    EXPECT_EQ(names_of(*index, index->parents(x)), (std::vector<std::string>{"P", "P"}));
    EXPECT_EQ(index->parent_relations(x).size(), 2u);
    EXPECT_EQ(names_of(*index, index->children(id_of(*index, "P"))),
              (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(index->depth(x), 2u);
    EXPECT_EQ(index->depth(id_of(*index, "R")), 0u);
    // The stored text is in lower case, so this match must ignore case.
    const auto found = index->find_text("Y SYNONYM");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(index->record_id(found[0]), "Y");
  }
}

TEST(AncestorIndex, ClosuresNavigateByTheirTransitiveReduction) {
  ClosureInput input = diamond();
  input.ancestors = {{0}, {1, 0}, {2, 1, 0}, {3, 1, 0}};
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  EXPECT_FALSE(index.has_metadata());
  EXPECT_TRUE(index.find_text("x").empty());
  // X lists P and R, but R is already reached through P, so only P remains as a direct parent.
  // Reduced edges carry no relation.
  EXPECT_EQ(names_of(index, index.parents(id_of(index, "X"))), std::vector<std::string>{"P"});
  EXPECT_TRUE(index.parent_relations(id_of(index, "X")).empty());
  EXPECT_EQ(names_of(index, index.children(id_of(index, "R"))), std::vector<std::string>{"P"});
  EXPECT_EQ(index.depth(id_of(index, "Y")), 2u);
  std::vector<TermId> below;
  // The term itself counts among its descendants.
  index.descendants(id_of(index, "P"), below);
  EXPECT_EQ(names_of(index, below), (std::vector<std::string>{"P", "X", "Y"}));
  EXPECT_EQ(names_of(index, index.in_byte_order()), (std::vector<std::string>{"P", "R", "X", "Y"}));
}

TEST(IndexCodec, RefusesTamperedInformationContent) {
  const AncestorIndex index = AncestorIndex::from_closure(diamond());
  const std::string bytes = encode_index(index);
  // The IC array follows the magic, the version and the name table.
  const std::size_t names_bytes = index.data().names.byte_size();
  const std::size_t ic_at = 4 + 4 + 8 + names_bytes + 8 + 8 * index.size() + 8;
  double stored = 0;
  std::memcpy(&stored, bytes.data() + ic_at, sizeof stored);
  // Proves that the offset is right. Otherwise the cases below could damage some other field and
  // still pass.
  ASSERT_EQ(stored, index.information_content(0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::size_t id;
    double value;
  };
  // P has 1.32 and R 0.74, while X and Y have NaN. Finite values must descend and not be negative,
  // with NaN last: 0.1 for P falls below R, 9.0 for R rises above P, and 1.0 for X exceeds R.
  // Infinity is refused even where it would keep the order.
  for (const Case c : {Case{0, -5.0}, Case{0, nan}, Case{0, inf}, Case{0, 0.1}, Case{1, 9.0},
                       Case{2, 1.0}, Case{3, -inf}}) {
    std::string damaged = bytes;
    std::memcpy(damaged.data() + ic_at + 8 * c.id, &c.value, sizeof c.value);
    EXPECT_THROW(decode_index(damaged), InputError) << c.id << " " << c.value;
  }
}

}  // namespace
}  // namespace vantrel::index
