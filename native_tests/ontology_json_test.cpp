/*
 * Reads OBO Graphs JSON, builds the closure from the result and checks the terms and edges that
 * come out as well as the error texts. The good document spreads its classes over two graphs, so
 * an edge in the first reaches a class in the second. The failing texts pass through error_of,
 * which turns an OntologyError from either stage into a string; another type of exception would
 * fail the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ontology/closure.hpp"
#include "ontology/json_reader.hpp"
#include "ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

std::string error_of(std::string_view json, std::vector<std::string> relations = {}) {
  try {
    build_closure(read_obographs_json(json, "t.json"), relations);
  } catch (const OntologyError& error) {
    return error.what();
  }
  return "no error";
}

// T_3 is deprecated and names T_2 as its replacement, the property carries a short name, and the
// last node of the first graph has no type.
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
  // Nodes of type CLASS become terms, the deprecated one included; the property and the node
  // without a type do not. The long ids are shortened, so the one ending in T_1 is read as T:1.
  ASSERT_EQ(graph.terms.size(), 4u);
  EXPECT_EQ(graph.terms[0].id, "T:1");
  EXPECT_EQ(graph.terms[0].alt_ids, std::vector<std::string>{"T:10"});
  EXPECT_TRUE(graph.terms[2].obsolete);
  EXPECT_EQ(graph.terms[2].replaced_by, std::vector<std::string>{"T:2"});
  EXPECT_EQ(graph.terms[3].id, "T:4");
  EXPECT_EQ(graph.relation_names,
            (std::vector<std::vector<std::string>>{{"RO:0009999", "touches"}}));
  // Three of the document's four edges are kept.
  EXPECT_EQ(graph.edges.size(), 3u);

  // The relation is asked for by its short name. The obsolete T:3 is in the graph but not in the
  // closure, so T:2 and T:4 sit at positions 1 and 2.
  const index::ClosureInput input = build_closure(graph, {"touches"});
  EXPECT_EQ(input.terms, (std::vector<std::string>{"T:1", "T:2", "T:4"}));
  EXPECT_EQ(input.ancestors[1].size(), 3u);  // T:2, T:1 and, through T:1, T:4
  EXPECT_EQ(input.replacements.size(), 1u);
}

TEST(JsonReader, ErrorsNameTheFileAndThePlace) {
  struct Case {
    std::string_view json;
    const char* message;
  };
  for (const Case& c : {
           // Bytes are counted from zero: this text is 12 bytes long, so its end is byte 12. In
           // the last case 31 bytes come before the bad one, which is reported as byte 31.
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
  const std::string open(1000000, '[');
  // The reported byte shows that all the brackets were read. With position 0, rfind matches only
  // at the start, so the result 0 means that the message begins with this text.
  EXPECT_EQ(error_of(open).rfind("t.json: invalid JSON at byte 1000000: ", 0), 0u);
  // Closed nesting is valid JSON, so the refusal is about the outer array and not the depth.
  const std::string closed = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(error_of(closed), "t.json: the document is not a JSON object");
}

}  // namespace
}  // namespace vantrel::ontology
