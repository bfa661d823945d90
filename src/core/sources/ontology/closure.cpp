/*
 * Turns a parsed ontology graph into the input an index is built from. Relation names are first
 * grouped, so that any spelling of a relation selects the same edges. The builder then numbers the
 * live terms, resolves the selected edges to those numbers and walks them depth first to gather
 * each term's ancestors. Its steps share lookup tables that earlier steps fill, so their order
 * matters. Contradictory input is rejected with the place it came from, and a closure over the
 * limit ends in ResourceLimit.
 */
#include "core/sources/ontology/closure.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "core/base/limits.hpp"
#include "core/sources/ontology/ontology_error.hpp"

namespace vantrel::ontology {
namespace {

constexpr std::string_view kOboPurl = "http://purl.obolibrary.org/obo/";

// Relations that ontologies use under their short names, so a selection by
// short name, CURIE or IRI works whether or not the file declares them.
constexpr std::pair<std::string_view, std::string_view> kCommonRelations[] = {
    {"part_of", "BFO:0000050"},          {"has_part", "BFO:0000051"},
    {"occurs_in", "BFO:0000066"},        {"located_in", "RO:0001025"},
    {"has_participant", "RO:0000057"},   {"happens_during", "RO:0002092"},
    {"ends_during", "RO:0002093"},       {"develops_from", "RO:0002202"},
    {"regulates", "RO:0002211"},         {"negatively_regulates", "RO:0002212"},
    {"positively_regulates", "RO:0002213"}, {"capable_of", "RO:0002215"},
};
constexpr std::string_view kIsANames[] = {
    "is_a", "rdfs:subClassOf", "http://www.w3.org/2000/01/rdf-schema#subClassOf"};

// Relation names grouped into relations (union-find over name ids).
class RelationNames {
 public:
  // is_a is entered first and so gets id 0, which stays the root of its group because join keeps
  // the smaller id. Names the file declares are joined after the common ones, so they extend those
  // groups.
  explicit RelationNames(const OntologyGraph& graph) {
    for (std::string_view name : kIsANames) join(kIsANames[0], name);
    for (const auto& [short_name, curie] : kCommonRelations) join(short_name, curie);
    for (const auto& names : graph.relation_names)
      for (const auto& name : names) join(names.front(), name);
    // A relation that only edges mention gets a group of its own here, so it can be selected, and
    // find never misses for an edge's relation.
    for (const Edge& edge : graph.edges) id_of(edge.relation);
  }

  // The relation a name belongs to, or -1 when no name matches.
  int find(std::string_view name) const {
    // Lookups and insertions both go through curie_of, so an IRI and its CURIE share one key.
    auto it = ids_.find(curie_of(std::string(name)));
    return it == ids_.end() ? -1 : root(it->second);
  }
  int is_a() const { return find(kIsANames[0]); }
  // Sorted because the hash map's order is arbitrary and these names go into error messages. Names
  // appear as curie_of left them.
  std::vector<std::string> known() const {
    std::vector<std::string> names;
    for (const auto& entry : ids_) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  int id_of(std::string_view name) {
    // The new id is the size of parent_ before the push, so a new name starts as its own root.
    auto [it, added] = ids_.try_emplace(curie_of(std::string(name)), int(parent_.size()));
    if (added) parent_.push_back(it->second);
    return it->second;
  }
  int root(int id) const {
    while (parent_[id] != id) id = parent_[id];
    return id;
  }
  // Linking the larger root under the smaller keeps each parent id at or below its child's, so
  // root always ends. With is_a as 0 and rdfs:subClassOf as 1, parent_[1] becomes 0 and both names
  // find relation 0.
  void join(std::string_view a, std::string_view b) {
    const int ra = root(id_of(a)), rb = root(id_of(b));
    if (ra != rb) parent_[std::max(ra, rb)] = std::min(ra, rb);
  }

  absl::flat_hash_map<std::string, int> ids_;
  std::vector<int> parent_;
};

std::string term_where(const OntologyGraph& graph, const TermEntry& term) {
  std::string where = graph.source;
  if (term.line != 0) where += ", line " + std::to_string(term.line);
  return where;
}

// One selected edge seen from its child: term is the parent's output position, edge the index in
// graph.edges, kept for error messages and for the relation's kind.
struct Parent {
  std::uint32_t term;
  std::uint32_t edge;
};

// Works with two numberings: a term's index in graph.terms, and its output position, which counts
// live terms only. For A, obsolete B and C, the indexes are 0, 1, 2, while A and C have positions
// 0 and 1. position_ leads from the first to the second.
class ClosureBuilder {
 public:
  ClosureBuilder(OntologyGraph& graph, const std::vector<std::string>& relations,
                 StopPoll* poll, const std::vector<index::RelationWeight>& wang_weights)
      : graph_(graph), names_(graph), poll_(poll) {
    // is_a is followed whatever the caller selects, as kind 0. Selecting part_of and then
    // BFO:0000050 adds a single kind 1 named part_of, because the second name finds its relation
    // already there.
    selected_.insert(names_.is_a());
    relation_kind_.emplace(names_.is_a(), 0);
    out_.relation_names.push_back("is_a");
    for (const std::string& name : relations) {
      const int relation = names_.find(name);
      if (relation < 0) {
        std::string known;
        for (const std::string& k : names_.known()) known += (known.empty() ? "" : ", ") + k;
        reject("unknown relation '" + clip(name) + "' for " + graph.source + " (known: " +
               clip(known, 4 * kQuoteLimit) + ")");
      }
      selected_.insert(relation);
      // Each selected relation is known by the first name the caller gave.
      if (relation_kind_.try_emplace(relation, std::uint32_t(out_.relation_names.size())).second)
        out_.relation_names.push_back(name);
    }
    assign_weights(wang_weights);
  }

  // Each followed relation's weight, resolved by the relations' names.
  void assign_weights(const std::vector<index::RelationWeight>& weights) {
    // One weight per kind, in the order of relation_names; a followed relation that weights does
    // not mention stays at 0.0.
    out_.relation_weights.assign(out_.relation_names.size(), 0.0);
    absl::flat_hash_map<int, std::string_view> weighed;  // relation -> the name it was given by
    for (const auto& [name, weight] : weights) {
      // Written as a negated range so that NaN, which fails every comparison, is rejected too.
      if (!(weight > 0.0 && weight <= 1.0))
        reject("wang_weights: the weight of '" + clip(name) + "' must be in (0, 1], not " +
               std::to_string(weight));
      const int relation = names_.find(name);
      if (relation < 0) {
        std::string known;
        for (const std::string& k : names_.known()) known += (known.empty() ? "" : ", ") + k;
        reject("wang_weights: unknown relation '" + clip(name) + "' for " + graph_.source +
               " (known: " + clip(known, 4 * kQuoteLimit) + ")");
      }
      // Two spellings of one relation are refused even with equal weights, so the outcome never
      // depends on their order.
      const auto [it, added] = weighed.try_emplace(relation, name);
      if (!added)
        reject("wang_weights: '" + clip(it->second) + "' and '" + clip(name) +
               "' name the same relation");
      // A weight for a known relation that is not followed is checked like the others, then
      // dropped.
      if (const auto kind = relation_kind_.find(relation); kind != relation_kind_.end())
        out_.relation_weights[kind->second] = weight;
    }
  }

  // Runs once, as it moves out_ away. Terms come first because the other steps need positions;
  // aliases precede parents and replacements, which resolve names through them; close needs the
  // parents collected.
  index::ClosureInput build() {
    collect_terms();
    collect_aliases();
    collect_parents();
    close();
    collect_replacements();
    collect_direct_parents();
    collect_records();
    return std::move(out_);
  }

 private:
  // Every step over the terms and edges counts on the poll: each is quick,
  // but the files hold hundreds of thousands.
  void tick() {
    if (poll_ != nullptr) poll_->tick();
  }

  void collect_terms() {
    for (std::uint32_t i = 0; i < graph_.terms.size(); ++i) {
      tick();
      const TermEntry& term = graph_.terms[i];
      // Obsolete terms are registered too, before they are skipped below. That lets resolve tell
      // an obsolete id from an unknown one, and catches an id defined both live and obsolete.
      auto [it, added] = by_name_.try_emplace(term.id, i);
      if (!added)
        reject(term_where(graph_, term) + ": term " + clip(term.id) + " is defined twice");
      if (term.obsolete) continue;
      position_.emplace(i, std::uint32_t(out_.terms.size()));
      out_.terms.push_back(term.id);
    }
  }

  // alt_ids of live terms resolve to them; an alt_id that names a live term
  // or belongs to two terms would make a look-up ambiguous. An obsolete
  // term's id that is also an alt_id resolves as the alt_id here (edges,
  // replacements, annotations); the index's look-ups give it its own
  // frame (AncestorIndex::build_lookups).
  void collect_aliases() {
    for (const TermEntry& term : graph_.terms) {
      tick();
      if (term.obsolete) continue;
      const std::uint32_t to = position_.at(by_name_.at(term.id));
      for (const std::string& alt : term.alt_ids) {
        auto named = by_name_.find(alt);
        if (named != by_name_.end() && !graph_.terms[named->second].obsolete)
          reject(term_where(graph_, term) + ": alt_id " + clip(alt) + " of term " +
                 clip(term.id) + " is itself a term");
        auto [it, added] = alias_.try_emplace(alt, to);
        // An alt_id repeated within one term passes, as it leads to the same position, and is put
        // out only once.
        if (!added && it->second != to)
          reject(term_where(graph_, term) + ": alt_id " + clip(alt) + " of term " +
                 clip(term.id) + " is also an alt_id of " + clip(out_.terms[it->second]));
        if (added) out_.aliases.emplace_back(alt, to);
      }
    }
  }

  // The live term a name stands for, or -1 (unknown) / -2 (obsolete).
  std::int64_t resolve(const std::string& name) const {
    // Aliases go first so that an obsolete id reused as an alt_id leads to the live term. No live
    // id can be hidden this way, since collect_aliases rejects such an alt_id.
    if (auto it = alias_.find(name); it != alias_.end()) return it->second;
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return -1;
    auto live = position_.find(it->second);
    return live == position_.end() ? -2 : std::int64_t(live->second);
  }

  void collect_parents() {
    parents_.resize(out_.terms.size());
    // Remembers the answer for each spelling, so the name is normalised and its root looked up
    // once rather than for every edge.
    absl::flat_hash_map<std::string_view, bool> followed;  // per relation name
    for (std::uint32_t e = 0; e < graph_.edges.size(); ++e) {
      tick();
      const Edge& edge = graph_.edges[e];
      auto subject = position_.find(edge.subject);
      if (subject == position_.end()) continue;  // from an obsolete term
      auto [it, added] = followed.try_emplace(edge.relation, false);
      if (added) it->second = selected_.contains(names_.find(edge.relation));
      // Left before the object is resolved: an edge of an unselected relation may point to an
      // undefined or obsolete term without failing the load.
      if (!it->second) continue;
      const std::int64_t object = resolve(edge.object);
      if (object < 0)
        reject(describe_edge(graph_, edge) + ": term " + clip(graph_.terms[edge.subject].id) +
               " " + clip(edge.relation) + " " + clip(edge.object) + ", " +
               (object == -1 ? "a term the file does not define" : "an obsolete term"));
      // Repeated parents are kept here; close and collect_direct_parents each drop them in their
      // own way.
      parents_[subject->second].push_back({std::uint32_t(object), e});
    }
  }

  // Depth-first over parents: a term's ancestors are known once all its
  // parents' are (post-order); meeting a term still on the path is a cycle.
  void close() {
    // The path is an explicit stack, so a deep ontology does not use up the call stack.
    const std::size_t n = out_.terms.size();
    const std::uint64_t limit = current_limits().closure_entries;
    std::uint64_t entries = 0;
    out_.ancestors.resize(n);
    std::vector<std::uint8_t> state(n, 0);  // 0 new, 1 on the path, 2 done
    // seen[a] == term means a is already in the list of term. Each term is finished once, so the
    // marks need no clearing between terms.
    std::vector<std::uint32_t> seen(n, UINT32_MAX);
    std::vector<std::pair<std::uint32_t, std::size_t>> path;  // term, next parent
    for (std::uint32_t start = 0; start < n; ++start) {
      if (state[start] != 0) continue;
      path.emplace_back(start, 0);
      state[start] = 1;
      while (!path.empty()) {
        auto& [term, next] = path.back();
        if (next < parents_[term].size()) {
          // Copied and advanced before the push below, which may move the path's storage and leave
          // term and next dangling; hence also the continue right after it.
          const Parent parent = parents_[term][next++];
          if (state[parent.term] == 1) report_cycle(path, parent);
          if (state[parent.term] == 0) {
            state[parent.term] = 1;
            path.emplace_back(parent.term, 0);
          }
          continue;
        }
        auto& ancestors = out_.ancestors[term];
        // A term is its own first ancestor. If A has parents B and C, both under D, the lists are
        // D: D; B: B, D; C: C, D; and A: A, B, D, C, with D taken once. That makes 9 entries.
        ancestors.push_back(term);
        seen[term] = term;
        for (const Parent& parent : parents_[term])
          for (std::uint32_t a : out_.ancestors[parent.term])
            if (seen[a] != term) {
              seen[a] = term;
              ancestors.push_back(a);
            }
        state[term] = 2;
        entries += ancestors.size();
        if (entries > limit) too_large(limit);
        // Charges the poll by the work done: 130 ancestors count as 130 / 64 + 1 = 3 ticks.
        if (poll_ != nullptr) poll_->tick(ancestors.size() / 64 + 1);
        path.pop_back();
      }
    }
  }

  [[noreturn]] void too_large(std::uint64_t limit) const {
    throw ResourceLimit(graph_.source + ": the closure has more than " + std::to_string(limit) +
                        " entries (term, ancestor), the closure limit; " +
                        std::to_string(out_.terms.size()) + " terms");
  }

  [[noreturn]] void report_cycle(const std::vector<std::pair<std::uint32_t, std::size_t>>& path,
                                 const Parent& closing) const {
    // The closing term is in state 1, so it is on the path and the search back must meet it. For
    // the path A, B, C and an edge from C to B, the message shows B -> C -> B, without A.
    std::size_t from = path.size() - 1;
    while (path[from].first != closing.term) --from;
    std::string terms;
    for (std::size_t i = from; i < path.size(); ++i)
      terms += clip(out_.terms[path[i].first]) + " -> ";
    terms += clip(out_.terms[closing.term]);
    reject(describe_edge(graph_, graph_.edges[closing.edge]) + ": cycle " +
           clip(terms, 4 * kQuoteLimit));
  }

  void collect_replacements() {
    for (const TermEntry& term : graph_.terms) {
      tick();
      // An obsolete id that is also an alias already resolves to a live term, so it gets no
      // replacement entry.
      if (!term.obsolete || term.replaced_by.empty() || alias_.contains(term.id)) continue;
      std::vector<std::uint32_t> to;
      // Names that resolve to no live term are left out, and a term left with none gets no entry.
      // Chains are not followed: a replacement that is itself obsolete counts as none, unless it
      // is an alias.
      for (const std::string& name : term.replaced_by)
        if (const std::int64_t r = resolve(name); r >= 0) to.push_back(std::uint32_t(r));
      if (!to.empty()) out_.replacements.emplace_back(term.id, std::move(to));
    }
  }

  // Every selected edge once per (parent, relation), with its relation's
  // kind (is_a or the name the caller selected it by).
  void collect_direct_parents() {
    out_.parents.resize(out_.terms.size());
    for (std::size_t t = 0; t < parents_.size(); ++t) {
      tick();
      auto& list = out_.parents[t];
      for (const Parent& parent : parents_[t]) {
        // Both lookups succeed because collect_parents kept only edges of selected relations, each
        // of which was given a kind in the constructor.
        const std::uint32_t kind =
            relation_kind_.at(names_.find(graph_.edges[parent.edge].relation));
        const index::ClosureInput::Parent entry{parent.term, kind};
        // Compares kinds, not spellings: part_of X and BFO:0000050 X make one entry, is_a X and
        // part_of X make two.
        if (std::none_of(list.begin(), list.end(), [&](const auto& p) {
              return p.term == entry.term && p.relation == entry.relation;
            }))
          list.push_back(entry);
      }
    }
  }

  // The texts move over; each record names its source term: live terms in
  // output order, then obsolete terms in file order.
  void collect_records() {
    out_.described = true;
    out_.slots.reserve(graph_.terms.size());
    for (const TermEntry& term : graph_.terms) out_.slots.push_back(term.slots);
    // Sized for the live terms, which are filled in by position; obsolete ones are appended after
    // them, in step with obsolete_ids. For A, obsolete B and C this gives 0, 2, 1.
    out_.record_sources.resize(out_.terms.size());
    for (std::uint32_t i = 0; i < graph_.terms.size(); ++i) {
      tick();
      if (auto live = position_.find(i); live != position_.end()) {
        out_.record_sources[live->second] = i;
      } else {
        out_.obsolete_ids.push_back(graph_.terms[i].id);
        out_.record_sources.push_back(i);
      }
    }
    // Moved, not copied, so the graph has no usable texts afterwards.
    out_.texts = std::move(graph_.texts);
  }

  OntologyGraph& graph_;
  const RelationNames names_;
  StopPoll* poll_;
  // Holds group roots. They stay valid because names are joined only while names_ is constructed.
  absl::flat_hash_set<int> selected_;
  absl::flat_hash_map<int, std::uint32_t> relation_kind_;  // relation -> relation_names
  // The keys here and in alias_ view text held by the graph, so its terms must not change while
  // the builder lives.
  absl::flat_hash_map<std::string_view, std::uint32_t> by_name_;  // id -> graph term
  absl::flat_hash_map<std::uint32_t, std::uint32_t> position_;    // live graph term -> output
  absl::flat_hash_map<std::string_view, std::uint32_t> alias_;    // alt_id -> output
  std::vector<std::vector<Parent>> parents_;
  index::ClosureInput out_;
};

}  // namespace

// After the prefix, GO_0008150 becomes GO:0008150; only the first underscore changes. Anything
// else comes back as given: another prefix, nothing after the prefix, no underscore or a leading
// one, or a slash in the rest.
std::string curie_of(const std::string& iri) {
  if (iri.size() <= kOboPurl.size() || iri.compare(0, kOboPurl.size(), kOboPurl) != 0) return iri;
  std::string local = iri.substr(kOboPurl.size());
  const std::size_t underscore = local.find('_');
  if (underscore == std::string::npos || underscore == 0 || local.find('/') != std::string::npos)
    return iri;
  local[underscore] = ':';
  return local;
}

// Without a line number the edge is told by its subject's id, its relation and its object as the
// file wrote them.
std::string describe_edge(const OntologyGraph& graph, const Edge& edge) {
  if (edge.line != 0) return graph.source + ", line " + std::to_string(edge.line);
  return graph.source + ", edge " + clip(graph.terms[edge.subject].id) + " " +
         clip(edge.relation) + " " + clip(edge.object);
}

// The graph is taken by value because the builder refers to it throughout and moves its texts out;
// a caller that still needs its graph must pass a copy.
index::ClosureInput build_closure(OntologyGraph graph, const std::vector<std::string>& relations,
                                  StopPoll* poll,
                                  const std::vector<index::RelationWeight>& wang_weights) {
  return ClosureBuilder(graph, relations, poll, wang_weights).build();
}

}  // namespace vantrel::ontology
