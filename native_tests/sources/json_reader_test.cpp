/*
 * Tests the reading of OBO Graphs JSON, from document to OntologyGraph and, where ids must
 * resolve, on through build_closure. The first tests fix what is taken from nodes and edges and
 * the exact error texts. The middle part runs read_obographs_json and read_obographs_json_fallback
 * on the same bytes: outcome flattens either a graph or an error to text, and expect_parsers_agree
 * compares the two. Hand-picked documents come first, then randomly edited ones, and a last test
 * covers the descriptive texts of terms.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/json_reader.hpp"
#include "core/sources/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

// Goes on to build the closure, so the text may come from parsing, from walking the document or
// from resolving edges.
std::string error_of(std::string_view json, std::vector<std::string> relations = {}) {
  try {
    build_closure(read_obographs_json(json, "t.json"), relations);
  } catch (const InputError& error) {
    return error.what();
  }
  return "no error";
}

// The edge from T_1 to T_4 crosses graphs: its target is defined in the second one, so edges
// cannot be resolved graph by graph. The last node of the first graph has no type and must not
// become a term.
constexpr const char* kDocument = R"({"graphs": [{
  "id": "http://purl.obolibrary.org/obo/t.owl",
  "nodes": [
    {"id": "http://purl.obolibrary.org/obo/T_1", "type": "CLASS", "lbl": "one",
     "meta": {"basicPropertyValues": [
       {"pred": "http://www.geneontology.org/formats/oboInOwl#hasAlternativeId", "val": "T:10"}]}},
    {"id": "http://purl.obolibrary.org/obo/T_2", "type": "CLASS"},
    {"id": "http://purl.obolibrary.org/obo/T_3", "type": "CLASS",
     "meta": {"deprecated": true, "basicPropertyValues": [
       {"pred": "http://purl.obolibrary.org/obo/IAO_0100001",
        "val": "http://purl.obolibrary.org/obo/T_2"}]}},
    {"id": "http://purl.obolibrary.org/obo/RO_0009999", "type": "PROPERTY",
     "meta": {"basicPropertyValues": [
       {"pred": "http://www.geneontology.org/formats/oboInOwl#shorthand", "val": "touches"}]}},
    {"id": "http://example.org/label-only"}
  ],
  "edges": [
    {"sub": "http://purl.obolibrary.org/obo/T_2", "pred": "is_a",
     "obj": "http://purl.obolibrary.org/obo/T_1"},
    {"sub": "http://purl.obolibrary.org/obo/T_1", "pred": "http://purl.obolibrary.org/obo/RO_0009999",
     "obj": "http://purl.obolibrary.org/obo/T_4"},
    {"sub": "http://purl.obolibrary.org/obo/T_3", "pred": "is_a",
     "obj": "http://purl.obolibrary.org/obo/T_1"},
    {"sub": "http://purl.obolibrary.org/obo/RO_0009999", "pred": "subPropertyOf",
     "obj": "http://purl.obolibrary.org/obo/RO_0000001"}
  ]}, {"nodes": [{"id": "http://purl.obolibrary.org/obo/T_4", "type": "CLASS"}]}]})";

TEST(JsonReader, ReadsClassesPropertiesAndEdgesOfEveryGraph) {
  const OntologyGraph graph = read_obographs_json(kDocument, "t.json");
  // T:1 to T:3 come from the first graph and T:4 from the second. The deprecated T:3 is still a
  // term at this stage; the property and the untyped node are not.
  ASSERT_EQ(graph.terms.size(), 4u);
  EXPECT_EQ(graph.terms[0].id, "T:1");
  EXPECT_EQ(graph.terms[0].alt_ids, std::vector<std::string>{"T:10"});
  EXPECT_TRUE(graph.terms[2].obsolete);
  EXPECT_EQ(graph.terms[2].replaced_by, std::vector<std::string>{"T:2"});
  EXPECT_EQ(graph.terms[3].id, "T:4");
  // The property's own CURIE is listed first, then its shorthand, which lets build_closure below
  // select it as "touches".
  EXPECT_EQ(graph.relation_names,
            (std::vector<std::vector<std::string>>{{"RO:0009999", "touches"}}));
  // Three of the four edges remain, including the one from the deprecated T:3; the subPropertyOf
  // edge between properties is left out.
  EXPECT_EQ(graph.edges.size(), 3u);

  const index::ClosureInput input = build_closure(graph, {"touches"});
  // The closure drops the obsolete T:3, so T:4 moves from position 3 in the graph to position 2
  // here.
  EXPECT_EQ(input.terms, (std::vector<std::string>{"T:1", "T:2", "T:4"}));
  EXPECT_EQ(input.ancestors[1].size(), 3u);  // T:2, T:1 and, through T:1, T:4
  EXPECT_EQ(input.replacements.size(), 1u);
}

TEST(JsonReader, ErrorsNameTheFileAndThePlace) {
  struct Case {
    std::string_view json;
    const char* message;
  };
  // Byte places count from zero: the first text is 12 bytes long and fails at byte 12, just past
  // its end, and the last has 31 bytes before the bad one. Once the JSON is valid, the place is a
  // path such as graphs[0].nodes[0], or the edge itself when its target or a cycle is at fault.
  for (const Case& c : {
           Case{"{\"graphs\": [", "t.json: invalid JSON at byte 12: syntax error while parsing value - unexpected end of "
                "input; expected '[', '{', or a literal"},
           Case{"[]", "t.json: the document is not a JSON object"},
           Case{"{\"graphs\": 1e1111}", "t.json: invalid JSON: number overflow parsing '1e1111'"},
           Case{"{}", "t.json: no 'graphs'"},
           Case{R"({"graphs": {}})", "t.json: 'graphs' is not an array"},
           Case{R"({"graphs": [{"nodes": [{"type": "CLASS"}]}]})",
                "t.json, graphs[0].nodes[0]: no 'id'"},
           Case{R"({"graphs": [{"nodes": [], "edges": [{"sub": "A", "pred": 3, "obj": "B"}]}]})",
                "t.json, graphs[0].edges[0]: 'pred' is not a string"},
           Case{R"({"graphs": [{"nodes": [{"id": "A", "type": "CLASS"}],
                    "edges": [{"sub": "A", "pred": "is_a", "obj": "B"}]}]})",
                "t.json, edge A is_a B: term A is_a B, a term the file does not define"},
           Case{R"({"graphs": [{"nodes": [{"id": "A", "type": "CLASS"}],
                    "edges": [{"sub": "A", "pred": "is_a", "obj": "A"}]}]})",
                "t.json, edge A is_a A: cycle A -> A"},
           Case{std::string_view("{\"graphs\": [{\"nodes\": [{\"id\": \"\xff\"}]}]}"),
                "t.json: invalid JSON at byte 31: syntax error while parsing value - invalid string: "
                "ill-formed UTF-8 byte"},
       })
    EXPECT_EQ(error_of(c.json), c.message) << c.json;
}

TEST(JsonReader, DeepNestingIsAnErrorNotAStackOverflow) {
  // A million unclosed brackets would exhaust the stack of a parser that recurses per level. The
  // expected position is the end of the input, so the whole text was read.
  const std::string open(1000000, '[');
  EXPECT_EQ(error_of(open).rfind("t.json: invalid JSON at byte 1000000: ", 0), 0u);
  const std::string closed = std::string(200000, '[') + std::string(200000, ']');
  // The balanced version is valid JSON and gets past parsing; it is refused for being an array at
  // the top.
  EXPECT_EQ(error_of(closed), "t.json: the document is not a JSON object");
}

using Reader = OntologyGraph (*)(std::string_view, std::string);

// Everything a reading gives, the graph or the message, as one text.
std::string outcome(Reader read, std::string_view json) {
  // The error branch begins with "error ", so a message cannot pass for a graph's text. Exceptions
  // other than InputError escape and fail the test.
  try {
    const OntologyGraph graph = read(json, "t.json");
    std::string text;
    for (const TermEntry& term : graph.terms) {
      text += "term " + term.id + (term.obsolete ? " obsolete" : "");
      for (const std::string& alt_id : term.alt_ids) text += " alt " + alt_id;
      for (const std::string& replacement : term.replaced_by) text += " by " + replacement;
      // Writes the text behind each slot, in brackets, so an absent or blank value still leaves a
      // visible mark in the comparison.
      for (const std::uint32_t slot : {term.slots.name, term.slots.definition, term.slots.name_space})
        text += " [" + std::string(graph.text(slot)) + "]";
      text += "\n";
    }
    // Walks the stored texts in order with term and field numbers, so a difference in storage
    // order counts as a disagreement too.
    for (std::size_t e = 0; e < graph.texts.size(); ++e)
      text += "text " + std::to_string(graph.texts.term[e]) + " " +
              std::to_string(int(graph.texts.field[e])) + " " + std::string(graph.texts[e]) + "\n";
    for (const Edge& edge : graph.edges)
      text += "edge " + std::to_string(edge.subject) + " " + edge.relation + " " + edge.object + "\n";
    for (const std::vector<std::string>& names : graph.relation_names) {
      text += "relation";
      for (const std::string& name : names) text += " " + name;
      text += "\n";
    }
    return text;
  } catch (const InputError& error) {
    return std::string("error ") + error.what();
  }
}

void expect_parsers_agree(std::string_view json) {
  // The comparison covers error wording as well as success, so the two readers must fail with the
  // same message.
  EXPECT_EQ(outcome(read_obographs_json, json), outcome(read_obographs_json_fallback, json))
      << "document: " << json;
}

// Where the two parsers could part: repeated names, numbers, encodings,
// what surrounds the document, nesting.
TEST(JsonReader, BothParsersAgreeWhereTheyCouldDiffer) {
  const std::string graph = R"({"nodes": [{"id": "A", "type": "CLASS"}]})";
  // The value goes under "x", a key without meaning to the walk, so accepting or refusing it rests
  // with the parser alone.
  const auto with_value = [&](std::string_view value) {
    return R"({"graphs": [{"nodes": [{"id": "A", "type": "CLASS", "x": )" + std::string(value) + "}]}]}";
  };
  // The id is pasted between the quotes unescaped, so escapes, control characters and broken UTF-8
  // reach the parser exactly as written.
  const auto with_id = [&](std::string_view id) {
    return R"({"graphs": [{"nodes": [{"id": ")" + std::string(id) + R"(", "type": "CLASS"}]}]})";
  };
  // Texts with a NUL inside are given an explicit length, since a plain literal would end there.
  // The long integers sit on and just past the limits of unsigned and signed 64-bit values, and
  // the two near 1.797e308 lie around the largest double.
  std::vector<std::string> documents = {
      // Repeated names: the last one counts.
      R"({"graphs": [{"nodes": [{"id": "A", "id": "B", "type": "CLASS"}]}]})",
      R"({"graphs": [)" + graph + R"(], "graphs": []})",
      R"({"graphs": [{"nodes": [{"id": "A", "type": "CLASS", "type": "PROPERTY"}]}]})",
      R"({"graphs": [{"nodes": [{"id": "A", "type": "CLASS", "meta": {"deprecated": true},
                                  "meta": {"deprecated": false}}]}]})",
      R"({"nodes": [], "graphs": [)" + graph + "]}",
      R"({"gr\u0061phs": [)" + graph + "]}",
      // Empty and surrounding content.
      "", " \n\t\r ", "{}", "null", "[]", graph, graph + " ", graph + " {}", graph + "x", graph + "]",
      "\xEF\xBB\xBF" + graph, "\xEF\xBB\xBF\xEF\xBB\xBF" + graph, "\xEF\xBB" + graph,
      " \xEF\xBB\xBF" + graph, "\f" + graph, "\v" + graph, "\xA0" + graph,
      std::string(1, '\0') + graph, graph + std::string(1, '\0'), graph + std::string("\0 ", 2),
      // Strings: escapes, surrogates, control characters, UTF-8.
      with_id(R"(\u0000)"), with_id(std::string("A\0B", 3)), with_id("A\x01"), with_id("A\x1f"),
      with_id("A\t"), with_id("A\x7f"), with_id(R"(\ud83d\ude00)"), with_id(R"(\uD83D\uDE00)"),
      with_id(R"(\ud800)"), with_id(R"(\udc00)"), with_id(R"(\ud800\u0041)"), with_id(R"(\ud800\ud800)"),
      with_id(R"(\udc00\ud800)"), with_id(R"(\u12G4)"), with_id(R"(\u123)"), with_id(R"(\x41)"),
      with_id(R"(\/\b\f\n\r\t\"\\)"), with_id("\xC3\xA9"), with_id("\xFF"), with_id("\xC0\x80"),
      with_id("\xED\xA0\x80"), with_id("\xE2\x82"), with_id("\xF4\x90\x80\x80"),
      with_id("\xF0\x9F\x98\x80"), "{\"graphs\": [], \"\xFF\": 1}", "{\xFF\"graphs\": []}",
      // Numbers, which the walk never reads but either parser may refuse.
      with_value("0"), with_value("-0"), with_value("1E+2"), with_value("1e-400"), with_value("0e400"),
      with_value("1e400"), with_value("-1e400"), with_value("1.7976931348623157e308"),
      with_value("1.7976931348623159e308"), with_value("18446744073709551615"),
      with_value("18446744073709551616"), with_value("-9223372036854775808"),
      with_value("-9223372036854775809"), with_value("123456789012345678901234567890"),
      with_value("1" + std::string(400, '0')), with_value("0." + std::string(400, '0') + "1"),
      with_value("1" + std::string(300, '0') + "e10"), with_value("01"), with_value("-"),
      with_value("1."), with_value(".5"), with_value("+1"), with_value("1e"), with_value("0x10"),
      // Literals.
      with_value("true"), with_value("tru"), with_value("truee"), with_value("nul"), with_value("NaN"),
      with_value("Infinity"), with_value("[1,]"), with_value("{\"a\":1,}"), with_value("'a'"),
  };
  // Nesting around the limits of simdjson's default depth (1024).
  for (const std::size_t depth : {1000, 1022, 1023, 1024, 1025, 5000}) {
    // The value already sits inside five open levels, so 1022 brackets here reach level 1027; the
    // bare brackets pushed next meet the limit without that offset.
    documents.push_back(with_value(std::string(depth, '[') + std::string(depth, ']')));
    documents.push_back(std::string(depth, '[') + std::string(depth, ']'));
    std::string objects;
    // Each round opens an object and an array, so a depth of 1000 means 2000 levels before the
    // inner graph begins.
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"graphs\": [";
    objects += graph;
    for (std::size_t i = 0; i < depth; ++i) objects += "]}";
    documents.push_back(objects);
  }
  for (const std::string& document : documents) expect_parsers_agree(document);
}

// Random small edits of a valid document, a stand-in for a differential
// fuzzer: whatever the edit breaks, both parsers give the same outcome.
TEST(JsonReader, BothParsersAgreeOnEditedDocuments) {
  const std::string_view base(kDocument);
  static constexpr char kAlphabet[] =
      "{}[]\",:\\ 0-1eEu.tfn\x00\x01\x7f\xC3\xA9\xED\xA0\xFF\xEF\xBB\xBF";
  // The length is taken from the array, because the alphabet contains a NUL at which a view made
  // from the pointer would stop. The minus one drops the terminator.
  const std::string_view alphabet(kAlphabet, sizeof kAlphabet - 1);
  // The fixed seed gives the same documents on each run, so a reported one can be produced again.
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string document(base);
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits; ++e) {
      // The modulo needs a document that is not empty. At most three edits of up to eight bytes
      // each cannot use up the base text.
      const std::size_t at = random() % document.size();
      // One byte in four is drawn from all 256 values; the rest come from characters that matter
      // to JSON or to UTF-8, which are likelier to hit a rule.
      const char byte = random() % 4 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: document[at] = byte; break;
        case 1: document.insert(document.begin() + std::ptrdiff_t(at), byte); break;
        // Removes one to eight bytes; near the end, erase stops at the last byte.
        default: document.erase(at, 1 + random() % 8); break;
      }
    }
    expect_parsers_agree(document);
    // Ends at the first disagreement, so that one document is reported instead of thousands.
    if (HasFailure()) return;
  }
}

TEST(JsonReader, ReadsWhatNodesSayAboutTerms) {
  // A bare graph object without the outer "graphs" array is read too. Two nodes share the id T:1,
  // and the synonyms include a number and a plain string in place of proper entries.
  constexpr const char* kDescribed = R"({"nodes": [
    {"id": "T:1", "type": "CLASS", "lbl": "one", "meta": {
      "definition": {"val": "The first.", "xrefs": ["X:1"]},
      "synonyms": [{"pred": "hasExactSynonym", "val": "uno"}, {"val": 7}, "bad"],
      "xrefs": [{"val": "UMLS:C1"}],
      "basicPropertyValues": [
        {"pred": "http://www.geneontology.org/formats/oboInOwl#hasOBONamespace", "val": "n"},
        {"pred": "http://www.geneontology.org/formats/oboInOwl#consider", "val": "T:2"}]}},
    {"id": "T:1", "type": "CLASS", "lbl": "later", "meta": {"synonyms": [{"val": "eins"}]}},
    {"id": "T:2", "type": "CLASS", "meta": {"basicPropertyValues": [
        {"pred": "http://www.geneontology.org/formats/oboInOwl#hasOBONamespace", "val": "n"}]}}
  ]})";
  const OntologyGraph graph = read_obographs_json(kDescribed, "t.json");
  // The second T:1 node is merged into the first instead of adding a term.
  ASSERT_EQ(graph.terms.size(), 2u);
  const TermEntry& one = graph.terms[0];
  // The first label stands; "later" from the repeated node does not replace it.
  EXPECT_EQ(graph.text(one.slots.name), "one");
  EXPECT_EQ(graph.text(one.slots.definition), "The first.");
  EXPECT_EQ(graph.text(one.slots.name_space), "n");
  EXPECT_EQ(graph.terms[1].slots.name_space, one.slots.name_space);  // kept once
  // Synonyms of both T:1 nodes are gathered in document order. The entry with the value 7 and the
  // bare string are skipped without an error.
  EXPECT_EQ(graph.texts_of(0, index::TextField::kSynonym), (std::vector<std::string>{"uno", "eins"}));
  EXPECT_EQ(graph.texts_of(0, index::TextField::kXref), std::vector<std::string>{"UMLS:C1"});
  EXPECT_EQ(graph.texts_of(0, index::TextField::kConsider), std::vector<std::string>{"T:2"});
  expect_parsers_agree(kDescribed);
}

}  // namespace
}  // namespace vantrel::ontology
