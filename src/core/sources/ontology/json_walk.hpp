// The walk from a parsed OBO Graphs JSON document to an ontology graph, over
// any parsed tree whose values offer the small interface of json_values.hpp.
// Both parsers' trees take this one walk, so a document either accepts gives
// the same graph or the same message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/graph.hpp"
#include "core/sources/ontology/ontology_error.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::ontology {

inline constexpr std::string_view kAltId =
    "http://www.geneontology.org/formats/oboInOwl#hasAlternativeId";
inline constexpr std::string_view kShorthand =
    "http://www.geneontology.org/formats/oboInOwl#shorthand";
// IAO's term_replaced_by, and the oboInOwl name some converters write.
inline constexpr std::string_view kReplacedBy = "http://purl.obolibrary.org/obo/IAO_0100001";
inline constexpr std::string_view kOboInOwlReplacedBy =
    "http://www.geneontology.org/formats/oboInOwl#replacedBy";
inline constexpr std::string_view kNamespace =
    "http://www.geneontology.org/formats/oboInOwl#hasOBONamespace";
inline constexpr std::string_view kConsider =
    "http://www.geneontology.org/formats/oboInOwl#consider";

template <class Value>
class JsonGraphWalk {
 public:
  // `poll` (may be null) is ticked once a node and once an edge.
  explicit JsonGraphWalk(std::string source, StopPoll* poll = nullptr) : poll_(poll) {
    graph_.source = std::move(source);
  }

  OntologyGraph read(const Value& document) {
    if (!document.is_object()) reject(graph_.source + ": the document is not a JSON object");
    // Every graph's nodes first: an edge may name a node of a later graph.
    for (const bool edges : {false, true}) {
      if (document.find("nodes")) {
        read_graph(document, "graph", edges);
        continue;
      }
      const Value graphs = member(document, "graphs", graph_.source);
      if (!graphs.is_array()) reject(graph_.source + ": 'graphs' is not an array");
      std::size_t g = 0;
      graphs.for_each_element([&](const Value& graph) {
        read_graph(graph, "graphs[" + std::to_string(g++) + "]", edges);
      });
    }
    return std::move(graph_);
  }

 private:
  void tick() {
    if (poll_ != nullptr) poll_->tick();
  }

  Value member(const Value& object, const char* name, const std::string& where) const {
    std::optional<Value> found = object.find(name);
    if (!found) reject(where + ": no '" + name + "'");
    return *found;
  }
  std::string string_member(const Value& object, const char* name, const std::string& where) const {
    const Value value = member(object, name, where);
    if (!value.is_string()) reject(where + ": '" + name + "' is not a string");
    return std::string(value.as_string());
  }
  // An optional array member; nothing when absent or null.
  std::optional<Value> array_member(const Value& object, const char* name,
                                    const std::string& where) const {
    std::optional<Value> found = object.find(name);
    if (!found || found->is_null()) return std::nullopt;
    if (!found->is_array()) reject(where + ": '" + name + "' is not an array");
    return found;
  }

  void read_graph(const Value& graph, const std::string& where, bool edges_pass) {
    if (!graph.is_object()) reject(graph_.source + ", " + where + ": not an object");
    const std::string here = graph_.source + ", " + where;
    std::size_t i = 0;
    if (!edges_pass) {
      if (const std::optional<Value> nodes = array_member(graph, "nodes", here))
        nodes->for_each_element([&](const Value& node) {
          tick();
          read_node(node, here + ".nodes[" + std::to_string(i++) + "]");
        });
      return;
    }
    if (const std::optional<Value> edges = array_member(graph, "edges", here))
      edges->for_each_element([&](const Value& edge) {
        tick();
        read_edge(edge, here + ".edges[" + std::to_string(i++) + "]");
      });
  }

  void read_node(const Value& node, const std::string& where) {
    if (!node.is_object()) reject(where + ": not an object");
    const std::string id = curie_of(string_member(node, "id", where));
    const std::optional<Value> type = node.find("type");
    if (!type || !type->is_string()) return;
    const std::string_view kind = type->as_string();
    const std::optional<Value> found_meta = node.find("meta");
    const Value* meta = found_meta && found_meta->is_object() ? &*found_meta : nullptr;
    if (kind == "PROPERTY") {
      auto& names = graph_.relation_names.emplace_back(1, id);
      for_each_property(meta, where, [&](std::string_view pred, std::string_view value) {
        if (pred == kShorthand) names.push_back(curie_of(std::string(value)));
      });
      return;
    }
    if (kind != "CLASS") return;
    auto [it, added] = position_.try_emplace(id, std::uint32_t(graph_.terms.size()));
    if (added) graph_.terms.emplace_back().id = id;
    const std::uint32_t at = it->second;
    TermEntry& term = graph_.terms[at];
    if (meta != nullptr) {
      if (const std::optional<Value> deprecated = meta->find("deprecated");
          deprecated && deprecated->is_bool())
        term.obsolete = term.obsolete || deprecated->as_bool();
    }
    index::TermTexts& texts = graph_.texts;
    // A node given twice keeps the first name, definition and namespace.
    auto single = [&](std::uint32_t& slot, index::TextField field, std::string_view text) {
      if (slot == index::kNoText) slot = texts.add(at, field, text);
    };
    if (const std::optional<Value> label = node.find("lbl"); label && label->is_string())
      single(term.slots.name, index::TextField::kName, label->as_string());
    for_each_property(meta, where, [&](std::string_view pred, std::string_view value) {
      if (pred == kAltId) {
        term.alt_ids.push_back(curie_of(std::string(value)));
        texts.add(at, index::TextField::kAltId, term.alt_ids.back());
      } else if (pred == kReplacedBy || pred == kOboInOwlReplacedBy) {
        term.replaced_by.push_back(curie_of(std::string(value)));
        texts.add(at, index::TextField::kReplacedBy, term.replaced_by.back());
      } else if (pred == kConsider) {
        texts.add(at, index::TextField::kConsider, curie_of(std::string(value)));
      } else if (pred == kNamespace && term.slots.name_space == index::kNoText) {
        // Namespaces repeat on every node: each is kept once.
        auto [known, added] = namespaces_.try_emplace(std::string(value), 0);
        if (added) known->second = texts.add(at, index::TextField::kNamespace, value);
        term.slots.name_space = known->second;
      }
    });
    if (meta == nullptr) return;
    // The texts a node states for people; entries of another shape are
    // skipped, as property values are.
    if (const std::optional<Value> definition = meta->find("definition");
        definition && definition->is_object())
      if (const std::optional<Value> val = definition->find("val"); val && val->is_string())
        single(term.slots.definition, index::TextField::kDefinition, val->as_string());
    for_val(*meta, "synonyms", at, index::TextField::kSynonym);
    for_val(*meta, "xrefs", at, index::TextField::kXref);
  }

  // Adds the string "val" of each object in meta's array `name`.
  void for_val(const Value& meta, const char* name, std::uint32_t term, index::TextField field) {
    const std::optional<Value> entries = meta.find(name);
    if (!entries || !entries->is_array()) return;
    entries->for_each_element([&](const Value& entry) {
      if (!entry.is_object()) return;
      const std::optional<Value> val = entry.find("val");
      if (val && val->is_string()) graph_.texts.add(term, field, val->as_string());
    });
  }

  // Calls on_value(pred, val) for each entry of meta.basicPropertyValues
  // whose pred and val are strings; entries of another shape are skipped.
  template <class OnValue>
  void for_each_property(const Value* meta, const std::string& where, OnValue&& on_value) const {
    if (meta == nullptr) return;
    const std::optional<Value> values = array_member(*meta, "basicPropertyValues", where + ".meta");
    if (!values) return;
    values->for_each_element([&](const Value& entry) {
      if (!entry.is_object()) return;
      const std::optional<Value> pred = entry.find("pred");
      const std::optional<Value> val = entry.find("val");
      if (!pred || !val || !pred->is_string() || !val->is_string()) return;
      on_value(pred->as_string(), val->as_string());
    });
  }

  void read_edge(const Value& edge, const std::string& where) {
    if (!edge.is_object()) reject(where + ": not an object");
    const std::string subject = curie_of(string_member(edge, "sub", where));
    std::string relation = string_member(edge, "pred", where);
    std::string object = curie_of(string_member(edge, "obj", where));
    // Edges between properties, or from classes the document does not
    // declare, concern no term of the index.
    auto it = position_.find(subject);
    if (it == position_.end()) return;
    graph_.edges.push_back(Edge{it->second, std::move(relation), std::move(object), 0});
  }

  OntologyGraph graph_;
  StopPoll* poll_;
  absl::flat_hash_map<std::string, std::uint32_t> position_;
  absl::flat_hash_map<std::string, std::uint32_t> namespaces_;  // text -> its number
};

}  // namespace vantrel::ontology
