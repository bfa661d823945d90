/*
 * Feeds OBO text held in memory to read_obo() and checks the OntologyGraph or the InputError that
 * comes back. Terms stand in the order in which their ids first appear; an edge gives its subject
 * as an index into that list but its object as an identifier. Names, definitions and other texts
 * are reached through graph.text() and graph.texts_of(). Tables of bad input go through
 * error_of(), which turns the exception into its message, so accepted and refused texts fit in one
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sources/ontology/obo_reader.hpp"
#include "core/sources/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

using index::TextField;

std::string error_of(std::string_view obo) {
  // Only InputError becomes text; another exception leaves the function and fails the calling
  // test. The message is copied into the returned string before the exception object goes away.
  try {
    read_obo(obo, "t.obo");
  } catch (const InputError& error) {
    return error.what();
  }
  return "no error";
}

TEST(OboReader, ReadsTheTagsTheClosureNeedsAndSkipsTheRest) {
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit
  // after it: joined to "format-version", \xBF would swallow the "f".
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
  // The [Instance] and [Typedef] stanzas add no terms.
  ASSERT_EQ(graph.terms.size(), 2u);
  EXPECT_EQ(graph.terms[0].id, "T:1");
  // A term's line is that of its [Term] header, not of its id. Lines count from 1, and CRLF and LF
  // each end one line.
  EXPECT_EQ(graph.terms[0].line, 4u);
  EXPECT_EQ(graph.terms[0].alt_ids, std::vector<std::string>{"T:10"});
  EXPECT_FALSE(graph.terms[0].obsolete);
  EXPECT_TRUE(graph.terms[1].obsolete);
  EXPECT_EQ(graph.terms[1].replaced_by, std::vector<std::string>{"T:3"});
  // Only is_a and relationship lines inside a [Term] give edges. The "is_a: T:9" within the def
  // text, the intersection_of line and the is_a lines of the other stanzas give none.
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].relation, "is_a");
  // Spaces, the trailing {source="x"} and the comment are all cut from the value.
  EXPECT_EQ(graph.edges[0].object, "T:2");
  EXPECT_EQ(graph.edges[0].line, 9u);
  EXPECT_EQ(graph.edges[1].relation, "part_of");
  // No stanza defines T:3, so the reader keeps a target without checking that it exists.
  EXPECT_EQ(graph.edges[1].object, "T:3");
  // A relation's entry holds its id followed by its xref; the typedef's name, "part of", is left
  // out.
  EXPECT_EQ(graph.relation_names,
            (std::vector<std::vector<std::string>>{{"part_of", "BFO:0000050"}}));
}

TEST(OboReader, BadLinesNameFileLineAndTerm) {
  struct Case {
    // A view with an explicit length lets the last row carry a NUL: its 31 bytes include the
    // stanza after it, where a plain C string would end at the NUL.
    std::string_view obo;
    const char* message;
  };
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

TEST(OboReader, ReadsWhatTheFileSaysAboutTerms) {
  const OntologyGraph graph = read_obo(
      "default-namespace: test_ns\n"
      "[Term]\nid: T:1\nname: first {source=\"x\"}\n"
      "def: \"The \\\"first\\\" one.\" [PMID:1]\n"
      "synonym: \"one\" EXACT []\nsynonym: \"uno\" RELATED [X:1]\n"
      "xref: UMLS:C1 \"text\"\nxref: MSH:D2\n"
      "[Term]\nid: T:2\nnamespace: other\nis_obsolete: true\nconsider: T:1\n",
      "t.obo");
  ASSERT_EQ(graph.terms.size(), 2u);
  const TermEntry& first = graph.terms[0];
  // A slot holds a number, not the text itself; graph.text() looks the text up.
  EXPECT_EQ(graph.text(first.slots.name), "first");
  EXPECT_EQ(graph.text(first.slots.definition), "The \"first\" one.");
  EXPECT_EQ(graph.texts_of(0, TextField::kSynonym), (std::vector<std::string>{"one", "uno"}));
  EXPECT_EQ(graph.texts_of(0, TextField::kXref), (std::vector<std::string>{"UMLS:C1", "MSH:D2"}));
  // T:1 has no namespace tag and takes the header's default-namespace, while T:2 keeps its own.
  EXPECT_EQ(graph.text(first.slots.name_space), "test_ns");
  EXPECT_EQ(graph.text(graph.terms[1].slots.name_space), "other");
  EXPECT_EQ(graph.texts_of(1, TextField::kConsider), std::vector<std::string>{"T:1"});
}

TEST(OboReader, EscapesReadAsTheirCharacters) {
  struct Case {
    std::string_view line;  // a tag of term T:1
    // Pointer to the slot that the tag fills, so one loop can check different fields.
    std::uint32_t index::TextSlots::*field;
    const char* value;
  };
  // An escaped "!" or brace is plain text, while a bare "!" still starts a comment. In the def row
  // the last backslash is itself escaped, so the quote after it closes the text; looking only one
  // character back would miss that.
  const Case cases[] = {
      {"name: a\\ b\\: c", &index::TextSlots::name, "a b: c"},
      {"name: bang \\! not a comment ! comment", &index::TextSlots::name, "bang ! not a comment"},
      {"name: back\\\\slash\\tTab\\Wspace\\nline", &index::TextSlots::name, "back\\slash\tTab space\nline"},
      {"name: braces \\{kept\\}", &index::TextSlots::name, "braces {kept}"},
      {"def: \"a \\\"quote\\\" and \\\\\" []", &index::TextSlots::definition, "a \"quote\" and \\"},
      {"namespace: a\\ b", &index::TextSlots::name_space, "a b"},
  };
  for (const Case& c : cases) {
    const OntologyGraph graph = read_obo("[Term]\nid: T:1\n" + std::string(c.line) + "\n", "t.obo");
    EXPECT_EQ(graph.text(graph.terms[0].slots.*c.field), c.value) << c.line;
  }
  // Identifiers are unescaped both where a term is defined and where an edge names it; otherwise
  // the edge's object would not match the term's id.
  const OntologyGraph graph =
      read_obo("[Term]\nid: TST:a\\ b\n[Term]\nid: T\\:2\nis_a: TST:a\\ b ! the first\n", "t.obo");
  EXPECT_EQ(graph.terms[0].id, "TST:a b");
  EXPECT_EQ(graph.terms[1].id, "T:2");
  EXPECT_EQ(graph.edges[0].object, "TST:a b");
}

TEST(OboReader, FramesWithOneIdMerge) {
  const OntologyGraph graph = read_obo(
      "[Term]\nid: T:1\nname: one\nis_a: T:2\nsynonym: \"a\" EXACT []\n"
      "[Term]\nid: T:2\n"
      "[Term]\nid: T:1\nname: one\nrelationship: part_of T:2\nsynonym: \"b\" EXACT []\n"
      "alt_id: T:9\n",
      "t.obo");
  // The third stanza adds to the first term instead of making a new one. Its repeated name is
  // accepted because the value is the same.
  ASSERT_EQ(graph.terms.size(), 2u);
  EXPECT_EQ(graph.text(graph.terms[0].slots.name), "one");
  EXPECT_EQ(graph.texts_of(0, TextField::kSynonym), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(graph.terms[0].alt_ids, std::vector<std::string>{"T:9"});
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].subject, 0u);
  // This edge comes from the third stanza, yet its subject is index 0, the merged term.
  EXPECT_EQ(graph.edges[1].subject, 0u);
  EXPECT_EQ(graph.edges[1].relation, "part_of");
}

TEST(OboReader, ClashingSingleValuesNameBothLines) {
  struct Case {
    std::string_view obo;
    const char* message;
  };
  // A second value is refused only if it differs from the first, within one stanza or across two.
  // An omitted is_obsolete is not a value, so a later "false" does not clash with it.
  for (const Case& c : {
           Case{"[Term]\nid: T:1\nname: a\n[Term]\nid: T:1\nname: b\n",
                "t.obo, line 6 (term T:1): a second 'name' ('b') where line 3 gives 'a'"},
           Case{"[Term]\nid: T:1\nname: a\nname: b\n",
                "t.obo, line 4 (term T:1): a second 'name' ('b') where line 3 gives 'a'"},
           Case{"[Term]\nid: T:1\ndef: \"x\" []\n[Term]\nid: T:1\ndef: \"y\" []\n",
                "t.obo, line 6 (term T:1): a second 'def' ('y') where line 3 gives 'x'"},
           Case{"[Term]\nid: T:1\nnamespace: n\n[Term]\nid: T:1\nnamespace: m\n",
                "t.obo, line 6 (term T:1): a second 'namespace' ('m') where line 3 gives 'n'"},
           Case{"[Term]\nid: T:1\nis_obsolete: true\n[Term]\nid: T:1\nis_obsolete: false\n",
                "t.obo, line 6 (term T:1): a second 'is_obsolete' ('false') where line 3 gives "
                "'true'"},
           Case{"[Term]\nid: T:1\nname: a\n[Term]\nid: T:1\nname: a\nis_obsolete: false\n",
                "no error"},
           Case{"[Term]\nid: T:1\ndef: \"open\n", "t.obo, line 3 (term T:1): 'def' text without its closing quote"},
           Case{"[Term]\nid: T:1\nsynonym: bare\n",
                "t.obo, line 3 (term T:1): 'synonym' must start with a quoted text"},
       })
    EXPECT_EQ(error_of(c.obo), c.message) << c.obo;
}

TEST(OboReader, EmptyOrHeaderOnlyFilesHaveNoTerms) {
  // A file without terms is valid input: an exception for one of these texts would fail the test.
  for (const char* obo : {"", "\n\n", "format-version: 1.2\n", "[Typedef]\nid: r\n"})
    EXPECT_TRUE(read_obo(obo, "t.obo").terms.empty()) << obo;
}

}  // namespace
}  // namespace vantrel::ontology
