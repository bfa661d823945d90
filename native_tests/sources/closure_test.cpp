/*
 * Feeds small OBO texts through read_obo and build_closure and checks the resulting terms,
 * ancestors, aliases and replacements. The build helper is the shared path, closure_of swaps
 * positions for names to make results readable, and error_of returns the message of a rejected
 * input. Some tests look at the raw ClosureInput, because positions and repeats vanish in the
 * named form. The closing test covers curie_of by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/obo_reader.hpp"
#include "core/sources/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

// term -> its ancestors, by name.
using Closure = std::map<std::string, std::set<std::string>>;

// An entry appears when its first ancestor is inserted, so a term with an empty list would be
// absent from the map. The sets also swallow duplicates, which is why those are tested on the raw
// lists.
Closure closure_of(const index::ClosureInput& input) {
  Closure closure;
  for (std::size_t i = 0; i < input.terms.size(); ++i)
    for (std::uint32_t a : input.ancestors[i]) closure[input.terms[i]].insert(input.terms[a]);
  return closure;
}

index::ClosureInput build(const char* obo, std::vector<std::string> relations = {}) {
  return build_closure(read_obo(obo, "t.obo"), relations);
}

std::string error_of(const char* obo, std::vector<std::string> relations = {}) {
  try {
    build(obo, relations);
  } catch (const InputError& error) {
    return error.what();
  }
  return "no error";
}

// T:4 reaches T:1 by two paths, over T:2 and over T:3. T:5 can be reached solely through the
// part_of edge of T:3.
constexpr const char* kDiamond =
    "format-version: 1.2\n"
    "[Term]\nid: T:1\n"
    "[Term]\nid: T:2\nis_a: T:1\n"
    "[Term]\nid: T:3\nis_a: T:1\nrelationship: part_of T:5\n"
    "[Term]\nid: T:4\nis_a: T:2\nis_a: T:3 ! three\n"
    "[Term]\nid: T:5\n"
    "[Typedef]\nid: part_of\nxref: BFO:0000050\n";

TEST(Closure, IsAIsTransitiveAndEveryTermIsItsOwnAncestor) {
  // No relation is selected, so is_a alone is followed and T:5 is missing from the ancestors of
  // T:3 and T:4.
  EXPECT_EQ(closure_of(build(kDiamond)),
            (Closure{{"T:1", {"T:1"}},
                     {"T:2", {"T:1", "T:2"}},
                     {"T:3", {"T:1", "T:3"}},
                     {"T:4", {"T:1", "T:2", "T:3", "T:4"}},
                     {"T:5", {"T:5"}}}));
}

TEST(Closure, RelationsAreSelectedByShortNameCurieOrIri) {
  // The Typedef's xref ties part_of to BFO:0000050, and the IRI reduces to that same CURIE.
  for (const char* name : {"part_of", "BFO:0000050", "http://purl.obolibrary.org/obo/BFO_0000050"}) {
    const Closure closure = closure_of(build(kDiamond, {name}));
    // T:4 has no part_of edge of its own: it gets T:5 by is_a to T:3 and then part_of, so the
    // closure runs across mixed relations.
    EXPECT_EQ(closure.at("T:4"), (std::set<std::string>{"T:1", "T:2", "T:3", "T:4", "T:5"}))
        << name;
  }
}

TEST(Closure, AncestorListsHoldNoDuplicates) {
  const index::ClosureInput input = build(kDiamond);
  // Taken by value, so sorting leaves the input alone. Sorting comes first because adjacent_find
  // sees equal neighbours only.
  for (auto ancestors : input.ancestors) {
    std::sort(ancestors.begin(), ancestors.end());
    EXPECT_EQ(std::adjacent_find(ancestors.begin(), ancestors.end()), ancestors.end());
  }
}

TEST(Closure, ObsoleteTermsAreLeftOutAndReplacementsKept) {
  const index::ClosureInput input = build(
      "[Term]\nid: T:1\nalt_id: T:9\n"
      "[Term]\nid: T:2\nis_obsolete: true\nreplaced_by: T:1\nreplaced_by: T:9\nis_a: T:1\n"
      "[Term]\nid: T:3\nis_obsolete: true\n"
      "[Term]\nid: T:4\nis_a: T:9\n");
  // Dropping T:2 and T:3 closes the gap, so T:4 is at position 1.
  EXPECT_EQ(input.terms, (std::vector<std::string>{"T:1", "T:4"}));
  ASSERT_EQ(input.aliases.size(), 1u);
  EXPECT_EQ(input.aliases[0], (std::pair<std::string, std::uint32_t>{"T:9", 0}));
  ASSERT_EQ(input.replacements.size(), 1u);
  EXPECT_EQ(input.replacements[0].first, "T:2");
  // T:9 is an alt_id of T:1, so both replaced_by lines resolve to position 0 and the repeat is
  // kept. T:3 names no replacement and gets no entry.
  EXPECT_EQ(input.replacements[0].second, (std::vector<std::uint32_t>{0, 0}));
  // An is_a that points to an alt_id leads to the term owning it, so T:9 does not appear among the
  // ancestors.
  EXPECT_EQ(closure_of(input).at("T:4"), (std::set<std::string>{"T:1", "T:4"}));
}

TEST(Closure, RejectsWhatWouldMakeTheIndexWrong) {
  struct Case {
    const char* obo;
    const char* message;
  };
  for (const Case& c : {
           Case{"[Term]\nid: T:1\nis_a: T:2\n[Term]\nid: T:2\nis_a: T:3\n[Term]\nid: T:3\nis_a: T:1\n",
                "t.obo, line 9: cycle T:1 -> T:2 -> T:3 -> T:1"},
           Case{"[Term]\nid: T:1\nis_a: T:1\n", "t.obo, line 3: cycle T:1 -> T:1"},
           Case{"[Term]\nid: T:1\nis_a: T:7\n",
                "t.obo, line 3: term T:1 is_a T:7, a term the file does not define"},
           Case{"[Term]\nid: T:1\nis_a: T:2\n[Term]\nid: T:2\nis_obsolete: true\n",
                "t.obo, line 3: term T:1 is_a T:2, an obsolete term"},
           Case{"[Term]\nid: T:1\nalt_id: T:2\n[Term]\nid: T:2\n",
                "t.obo, line 1: alt_id T:2 of term T:1 is itself a term"},
           Case{"[Term]\nid: T:1\nalt_id: T:3\n[Term]\nid: T:2\nalt_id: T:3\n",
                "t.obo, line 4: alt_id T:3 of term T:2 is also an alt_id of T:1"},
       })
    EXPECT_EQ(error_of(c.obo), c.message);
}

TEST(Closure, AnUnselectedRelationToAnUnknownTermIsIgnored) {
  // The one entry is T:1 with itself; the dangling target matters once part_of is selected, as the
  // next check shows.
  EXPECT_EQ(closure_of(build("[Term]\nid: T:1\nrelationship: part_of X:1\n")).size(), 1u);
  EXPECT_NE(error_of("[Term]\nid: T:1\nrelationship: part_of X:1\n", {"part_of"}).find(
                "X:1, a term the file does not define"),
            std::string::npos);
}

TEST(Closure, UnknownRelationNamesAreRejected) {
  const std::string message = error_of(kDiamond, {"part-of"});
  // Searching from position 0 tests for a prefix, so the list of known relations can grow without
  // breaking this.
  EXPECT_EQ(message.rfind("unknown relation 'part-of' for t.obo (known: ", 0), 0u) << message;
  // Declared in the file, used in the file, or a common relation: all known.
  EXPECT_EQ(error_of("[Term]\nid: T:1\n[Typedef]\nid: my_rel\n", {"my_rel"}), "no error");
  // The cycle message proves that the relation was accepted and its edge followed.
  EXPECT_EQ(error_of("[Term]\nid: T:1\nrelationship: other T:1\n", {"other"}),
            "t.obo, line 3: cycle T:1 -> T:1");
  // None of these three occurs in the file, yet they are accepted.
  EXPECT_EQ(error_of("[Term]\nid: T:1\n", {"has_part", "RO:0002211", "is_a"}), "no error");
}

TEST(Closure, CurieOfOboPurlIris) {
  EXPECT_EQ(curie_of("http://purl.obolibrary.org/obo/HP_0000118"), "HP:0000118");
  // The first underscore turns into the colon and later ones stay.
  EXPECT_EQ(curie_of("http://purl.obolibrary.org/obo/NCBITaxon_Union_0000"), "NCBITaxon:Union_0000");
  for (const char* kept : {"http://purl.obolibrary.org/obo/hp.owl", "HP:1", "is_a",
                           "http://purl.obolibrary.org/obo/", "http://example.org/A_1"})
    EXPECT_EQ(curie_of(kept), kept);
}

}  // namespace
}  // namespace vantrel::ontology
