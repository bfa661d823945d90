/*
 * Reads an OBO Graphs JSON document into an OntologyGraph: classes become terms, properties become
 * lists of relation names, and edges lead from a term's index to the target's id. The text is
 * parsed whole, then every graph is walked twice, nodes before edges, because position_, filled by
 * the node pass, decides which edges are kept. Malformed structure goes to reject with the path of
 * the element, while property entries of another shape are passed over. A reader serves one read,
 * since the graph is moved out at the end.
 */
#include "json_reader.hpp"

#include <cstdint>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "closure.hpp"
#include "ontology_error.hpp"
#include "nlohmann/json.hpp"

namespace vantrel::ontology {
namespace {

constexpr std::string_view kAltId = "http://www.geneontology.org/formats/oboInOwl#hasAlternativeId";
constexpr std::string_view kShorthand = "http://www.geneontology.org/formats/oboInOwl#shorthand";
// IAO's term_replaced_by, and the oboInOwl name some converters write.
constexpr std::string_view kReplacedBy = "http://purl.obolibrary.org/obo/IAO_0100001";
constexpr std::string_view kOboInOwlReplacedBy =
    "http://www.geneontology.org/formats/oboInOwl#replacedBy";

using Value = nlohmann::json;

// For values already checked to be strings: get_ref throws on any other type. The view points into
// the document.
std::string_view view(const Value& v) { return v.get_ref<const std::string&>(); }

// The parser's message without its prefix ("[json.exception...] parse error
// at line L, column C: ") and without the bytes it last read, which may be
// invalid UTF-8.
std::string reason(const nlohmann::json::exception& error) {
  std::string why = error.what();
  if (const std::size_t bracket = why.find("] "); bracket != std::string::npos)
    why = why.substr(bracket + 2);
  // Only a parse error has a position to cut off, so other messages keep any colon they contain.
  if (const std::size_t colon = why.find(": "); colon != std::string::npos &&
                                                why.compare(0, 11, "parse error") == 0)
    why = why.substr(colon + 2);
  if (const std::size_t last = why.find("; last read"); last != std::string::npos)
    why.resize(last);
  return why;
}

class JsonReader {
 public:
  explicit JsonReader(std::string source) { graph_.source = std::move(source); }

  OntologyGraph read(std::string_view text) {
    // The parser keeps its own stack (no recursion), checks UTF-8 in strings
    // and reports the byte where the text stops being JSON.
    Value document;
    try {
      document = Value::parse(text.begin(), text.end());
    } catch (const Value::parse_error& error) {
      const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;  // byte is 1-based
      reject(graph_.source + ": invalid JSON at byte " + std::to_string(offset) + ": " +
             reason(error));
    } catch (const Value::exception& error) {  // e.g. a number beyond double's range
      reject(graph_.source + ": invalid JSON: " + reason(error));
    }
    if (!document.is_object()) reject(graph_.source + ": the document is not a JSON object");
    // Every graph's nodes first: an edge may name a node of a later graph.
    for (const bool edges : {false, true}) {
      // A document with its own "nodes" is taken as a single graph; otherwise "graphs" is
      // required.
      if (document.contains("nodes")) {
        read_graph(document, "graph", edges);
        continue;
      }
      const Value& graphs = member(document, "graphs", graph_.source);
      if (!graphs.is_array()) reject(graph_.source + ": 'graphs' is not an array");
      for (std::size_t g = 0; g < graphs.size(); ++g)
        read_graph(graphs[g], "graphs[" + std::to_string(g) + "]", edges);
    }
    return std::move(graph_);
  }

 private:
  const Value& member(const Value& object, const char* name, const std::string& where) const {
    auto it = object.find(name);
    if (it == object.end()) reject(where + ": no '" + name + "'");
    // Reached only when the member exists: the dereference relies on reject not returning.
    return *it;
  }
  std::string string_member(const Value& object, const char* name, const std::string& where) const {
    const Value& value = member(object, name, where);
    if (!value.is_string()) reject(where + ": '" + name + "' is not a string");
    return std::string(view(value));
  }
  // An optional array member; null when absent.
  const Value* array_member(const Value& object, const char* name, const std::string& where) const {
    auto it = object.find(name);
    // An explicit null counts as absent. The pointer returned otherwise leads into the document
    // and is good only as long as that lives.
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_array()) reject(where + ": '" + name + "' is not an array");
    return &*it;
  }

  void read_graph(const Value& graph, const std::string& where, bool edges_pass) {
    if (!graph.is_object()) reject(graph_.source + ", " + where + ": not an object");
    const std::string here = graph_.source + ", " + where;
    if (!edges_pass) {
      if (const Value* nodes = array_member(graph, "nodes", here))
        for (std::size_t i = 0; i < nodes->size(); ++i)
          read_node((*nodes)[i], here + ".nodes[" + std::to_string(i) + "]");
      return;
    }
    if (const Value* edges = array_member(graph, "edges", here))
      for (std::size_t i = 0; i < edges->size(); ++i)
        read_edge((*edges)[i], here + ".edges[" + std::to_string(i) + "]");
  }

  void read_node(const Value& node, const std::string& where) {
    if (!node.is_object()) reject(where + ": not an object");
    // The id is required of every node, even one whose type is then passed over.
    const std::string id = curie_of(string_member(node, "id", where));
    auto type = node.find("type");
    if (type == node.end() || !type->is_string()) return;
    const std::string_view kind = view(*type);
    const Value* meta = nullptr;
    if (auto m = node.find("meta"); m != node.end() && m->is_object()) meta = &*m;
    if (kind == "PROPERTY") {
      // The list starts with the property's own id, and its shorthands follow. The reference stays
      // valid because nothing is added to relation_names while the properties are visited.
      auto& names = graph_.relation_names.emplace_back(1, id);
      for_each_property(meta, where, [&](std::string_view pred, std::string value) {
        if (pred == kShorthand) names.push_back(std::move(value));
      });
      return;
    }
    if (kind != "CLASS") return;
    // The index offered is the one a new term is about to get. A class met again, in this graph or
    // another, finds its first entry and adds to it: alt_ids and replacements are appended, and
    // one deprecated node is enough to make the term obsolete.
    auto [it, added] = position_.try_emplace(id, std::uint32_t(graph_.terms.size()));
    if (added) graph_.terms.emplace_back().id = id;
    TermEntry& term = graph_.terms[it->second];
    if (meta != nullptr) {
      if (auto d = meta->find("deprecated"); d != meta->end() && d->is_boolean())
        term.obsolete = term.obsolete || d->get<bool>();
    }
    for_each_property(meta, where, [&](std::string_view pred, std::string value) {
      if (pred == kAltId) term.alt_ids.push_back(std::move(value));
      if (pred == kReplacedBy || pred == kOboInOwlReplacedBy) term.replaced_by.push_back(std::move(value));
    });
  }

  template <class OnValue>
  void for_each_property(const Value* meta, const std::string& where, OnValue&& on_value) const {
    if (meta == nullptr) return;
    const Value* values = array_member(*meta, "basicPropertyValues", where + ".meta");
    if (values == nullptr) return;
    for (const Value& entry : *values) {
      if (!entry.is_object()) continue;
      auto pred = entry.find("pred");
      auto val = entry.find("val");
      if (pred == entry.end() || val == entry.end() || !pred->is_string() || !val->is_string())
        continue;
      // The predicate stays as written, to match the full IRIs of the constants, while the value
      // goes through curie_of as node ids do, so the two can be compared.
      on_value(view(*pred), curie_of(std::string(view(*val))));
    }
  }

  void read_edge(const Value& edge, const std::string& where) {
    if (!edge.is_object()) reject(where + ": not an object");
    const std::string subject = curie_of(string_member(edge, "sub", where));
    // Only the two ends go through curie_of; the relation is kept as written.
    std::string relation = string_member(edge, "pred", where);
    std::string object = curie_of(string_member(edge, "obj", where));
    // Edges between properties, or from classes the document does not
    // declare, concern no term of the index.
    auto it = position_.find(subject);
    if (it == position_.end()) return;
    // The target is kept unchecked, even if no node declares it. The 0 stands where the OBO reader
    // puts a line number.
    graph_.edges.push_back(Edge{it->second, std::move(relation), std::move(object), 0});
  }

  OntologyGraph graph_;
  // From a class's id, as curie_of gives it, to its place in graph_.terms. Indexes are kept rather
  // than pointers because terms grows and may move its entries.
  absl::flat_hash_map<std::string, std::uint32_t> position_;
};

}  // namespace

OntologyGraph read_obographs_json(std::string_view text, std::string source) {
  return JsonReader(std::move(source)).read(text);
}

}  // namespace vantrel::ontology
