/*
 * Feeds OBO text to the reader and checks the terms, edges and relation names it returns, or the
 * exact message of the error it throws. The closure is not built here, so an edge may point at a
 * term that is obsolete or not defined in the text. Line numbers are checked as well, since
 * messages refer to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ontology/obo_reader.hpp"
#include "core/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

std::string error_of(std::string_view obo) {
  try {
    read_obo(obo, "t.obo");
  } catch (const InputError& error) {
    return error.what();
  }
  return "no error";
}

TEST(OboReader, ReadsTheTagsTheClosureNeedsAndSkipsTheRest) {
  // The byte order mark is a literal of its own because the f of format is a hexadecimal digit and
  // would be read as part of the last escape.
  const OntologyGraph graph = read_obo(
      "\xEF\xBB\xBF" "format-version: 1.2\r\n"
      "ontology: t\n"
      "! a comment\n"
      "[Term]\r\n"
      "id: T:1\n"
      "name: one: with a colon ! and not a comment\n"
      "def: \"is_a: T:9\" []\n"
      "alt_id: T:10\n"
      "  is_a:   T:2 {source=\"x\"} ! two  \n"
      "relationship: part_of T:3 ! three\n"
      "intersection_of: T:4\n"
      "\n"
      "[Term]\nid: T:2\nis_obsolete: true\nreplaced_by: T:3\n"
      "[Instance]\nid: I:1\nis_a: T:1\n"
      "[Typedef]\nid: part_of\nname: part of\nxref: BFO:0000050\nis_a: overlaps\n",
      "t.obo");
  // The instance is not a term. Its is_a makes no edge, and neither do the is_a of the Typedef,
  // the quoted one in def and intersection_of.
  ASSERT_EQ(graph.terms.size(), 2u);
  EXPECT_EQ(graph.terms[0].id, "T:1");
  // A term has the line of its [Term] header, an edge that of its own tag, counted from 1.
  EXPECT_EQ(graph.terms[0].line, 4u);
  EXPECT_EQ(graph.terms[0].alt_ids, std::vector<std::string>{"T:10"});
  EXPECT_FALSE(graph.terms[0].obsolete);
  EXPECT_TRUE(graph.terms[1].obsolete);
  EXPECT_EQ(graph.terms[1].replaced_by, std::vector<std::string>{"T:3"});
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].relation, "is_a");
  EXPECT_EQ(graph.edges[0].object, "T:2");
  EXPECT_EQ(graph.edges[0].line, 9u);
  EXPECT_EQ(graph.edges[1].relation, "part_of");
  EXPECT_EQ(graph.edges[1].object, "T:3");
  // The xref is taken as a second name of the relation, but the name tag is not.
  EXPECT_EQ(graph.relation_names,
            (std::vector<std::vector<std::string>>{{"part_of", "BFO:0000050"}}));
}

TEST(OboReader, BadLinesNameFileLineAndTerm) {
  struct Case {
    std::string_view obo;
    const char* message;
  };
  // A stanza without an id is reported at its header. The value "! x" counts as empty because it
  // is all comment. The last case gives its length, 31, since the text holds a NUL byte at which a
  // string_view made from the literal alone would end.
  for (const Case& c : {
           Case{"[Term]\nid: T:1\nno colon here\n",
                "t.obo, line 3 (term T:1): expected 'tag: value', found 'no colon here'"},
           Case{"[Term\nid: T:1\n", "t.obo, line 1: malformed stanza header '[Term'"},
           Case{"[Term]\nid: T:1\nis_a:\n", "t.obo, line 3 (term T:1): 'is_a' without an identifier"},
           Case{"[Term]\nid: T:1\nis_a: ! x\n",
                "t.obo, line 3 (term T:1): 'is_a' without an identifier"},
           Case{"[Term]\nid: T:1\nrelationship: part_of\n",
                "t.obo, line 3 (term T:1): relationship 'part_of' without a target term"},
           Case{"[Term]\nid: T:1\nis_obsolete: yes\n",
                "t.obo, line 3 (term T:1): is_obsolete must be 'true' or 'false', found 'yes'"},
           Case{"[Term]\nid: T:1\nid: T:2\n", "t.obo, line 3 (term T:1): a second id"},
           Case{"[Term]\nname: x\n[Term]\nid: T:2\n", "t.obo, line 1: stanza without an id"},
           Case{"[Term]\nis_a: T:2\nid: T:1\n", "t.obo, line 2: 'is_a' before the term's id"},
           Case{"[Typedef]\nname: x\n", "t.obo, line 1: stanza without an id"},
           Case{std::string_view("[Term]\nid: T:\xff\n"),
                "t.obo, line 2: 'id' value is not valid UTF-8"},
           Case{std::string_view("[Term]\nid: T:1\0\n[Term]\nid: T:2\n", 31), "no error"},
       })
    EXPECT_EQ(error_of(c.obo), c.message) << c.obo;
}

TEST(OboReader, EmptyOrHeaderOnlyFilesHaveNoTerms) {
  // A relation definition alone adds no term.
  for (const char* obo : {"", "\n\n", "format-version: 1.2\n", "[Typedef]\nid: r\n"})
    EXPECT_TRUE(read_obo(obo, "t.obo").terms.empty()) << obo;
}

}  // namespace
}  // namespace vantrel::ontology
