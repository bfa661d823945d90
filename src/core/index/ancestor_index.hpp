// An ontology's ancestor structure validated once and then queried: every
// term has a dense id, its ancestors are a sorted id array and its
// information content (IC) is stored with it.
//
// Ids are ordered by IC, most informative first (ties by the term's bytes),
// with the terms that can never be a most informative common ancestor (no
// IC, or the root "owl:Thing") after all others. The most informative common
// ancestor of two terms is therefore the first id their ancestor arrays
// share, provided it is a candidate id.
//
// Immutable once built; every const member is safe to call from many
// threads at once.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/base/errors.hpp"
#include "core/index/closure_input.hpp"
#include "core/index/ic_source.hpp"
#include "core/measures/mica_values.hpp"
#include "core/metadata/packed_tables.hpp"
#include "core/metadata/term_metadata.hpp"
#include "core/base/stop_poll.hpp"
#include "core/base/types.hpp"

namespace vantrel::index {

struct LabelTable;

// What with_annotation_ic met in the corpus.
struct AnnotationReport {
  std::uint64_t items = 0;    // items in the corpus (the IC's denominator)
  std::uint64_t mapped = 0;   // annotations given as a secondary or obsolete id
  std::uint64_t skipped = 0;  // annotations to unknown terms, left out
  std::vector<std::string> skipped_terms;  // those terms, distinct, byte order
};

// Everything an index holds; the lookup tables are derived from it.
struct IndexData {
  StringTable names;                      // by id
  std::vector<double> information_content;  // by id; NaN where there is none
  std::uint32_t candidate_count = 0;      // ids below it can be a MICA
  IdLists ancestors;                      // by id, ascending, distinct
  StringTable alias_names;
  std::vector<TermId> alias_targets;      // by alias
  StringTable replaced_names;
  IdLists replacements;                   // by replaced name
  std::optional<std::vector<std::string>> predicates;  // sorted, distinct
  std::optional<AnnotationReport> annotation_report;
  // What the source said about its terms (false: ids only).
  bool has_metadata = false;
  TermMetadata metadata;  // empty without metadata
  // The direct edges of the selected relations, by id, ascending by parent,
  // when the source gave them (an empty table otherwise: the index then
  // takes the transitive reduction of the ancestor lists). Each edge's
  // relation is an entry of relation_names (is_a first).
  IdLists parents;
  std::vector<std::uint32_t> parent_relations;  // parallel to parents.ids
  StringTable relation_names;
  // Wang's weight of each relation, parallel to relation_names: in (0, 1],
  // or 0.0 for a relation given no weight, whose edges do not propagate.
  std::vector<double> relation_weights;
  // Where the IC came from; kind kAnnotations exactly when
  // annotation_report is set.
  IcSource ic_source;
};

// The default weight of a relation as the index names it (is_a, part_of by
// its short name, CURIE or IRI), 0.0 for any other: what an index stored
// before it kept weights is given.
double default_wang_weight(std::string_view relation) noexcept;

// Wang's semantic values (Wang et al. 2007), derived once from the direct
// edges and the relation weights: for term t and each entry x of its
// ancestor list, S_t(x) = 1 for x = t, else the largest w(r) S_t(c) over
// the edges c -r-> x from a child c of x in the list; SV(t) sums them.
// S_t(x) is 0.0 for an ancestor t reaches only over edges of a relation
// without a weight: it is not in t's DAG.
struct WangTable {
  std::vector<double> values;  // parallel to IndexData::ancestors.ids
  std::vector<double> sums;    // by id: SV(t), plus 1.0 when t's list leaves t out
};

// How a corpus term was resolved to index terms.
struct Resolution {
  enum class Kind { kTerm, kMapped, kUnknown };
  Kind kind = Kind::kUnknown;
  std::span<const TermId> ids;  // one id, or every replacement
};

// Items of an annotation corpus, each as the ids its terms resolved to.
struct AnnotationCorpus {
  IdLists items;
  AnnotationReport report;  // `items` is filled in from the lists
};

class AncestorIndex {
 public:
  // Builds from a source, with the IC counted from the closure: each entry
  // of an ancestor list is one occurrence of that ancestor, and
  // IC = -log2(occurrences / all entries). Throws InputError on a
  // duplicate term or alias or a position out of range. `poll` (may be
  // null) is ticked per term and asked between the steps, each a fraction
  // of a second for the largest ontologies.
  static AncestorIndex from_closure(ClosureInput input, StopPoll* poll = nullptr);

  // Takes data as built or deserialized; checks only what keeps look-ups in
  // bounds (sizes, ranges, order of the ancestor lists, distinct names).
  explicit AncestorIndex(IndexData data);

  AncestorIndex(AncestorIndex&&) noexcept;
  AncestorIndex& operator=(AncestorIndex&&) noexcept;
  ~AncestorIndex();
  // The lookup tables view the string tables in place.
  AncestorIndex(const AncestorIndex&) = delete;
  AncestorIndex& operator=(const AncestorIndex&) = delete;

  std::size_t size() const noexcept { return data_.names.size(); }
  // A term's id; a secondary id resolves to its primary term.
  std::optional<TermId> find(std::string_view term) const;
  Resolution resolve(std::string_view term) const;
  std::string_view name(TermId id) const noexcept { return data_.names[id]; }
  double information_content(TermId id) const noexcept { return data_.information_content[id]; }
  std::span<const TermId> ancestors(TermId id) const noexcept { return data_.ancestors[id]; }
  bool is_candidate(TermId id) const noexcept { return id < data_.candidate_count; }

  // The most informative common ancestor, ties broken by byte order.
  std::optional<TermId> mica(TermId a, TermId b) const noexcept;
  // IC of the MICA, 0.0 when there is none (as a value type of
  // mica_values.hpp receives it).
  double mica_information_content(TermId a, TermId b) const noexcept;
  // IC of the MICA, 0.0 when there is none (never -0.0).
  double resnik(TermId a, TermId b) const noexcept;
  // 2 resnik / (IC(a) + IC(b)); NaN where either IC is missing or both are 0.
  double lin(TermId a, TermId b) const noexcept;
  // |A & B| / |A | B| of the two ancestor arrays; NaN when both are empty.
  double semantic_jaccard(TermId a, TermId b) const noexcept;
  // Wang et al. 2007: the semantic values of the common ancestors, summed,
  // over SV(a) + SV(b); 1.0 for a term itself, 0.0 without a common
  // ancestor, NaN on an index without direct edges (see wang_table). An
  // ancestor counts in a term's DAG when it reaches it over weighted edges
  // (in_both_dags of term_measures.hpp).
  double wang(TermId a, TermId b) const;
  // The semantic values, computed on first use (thread-safe, once) in one
  // pass over the terms in topological order; an index without direct
  // edges gets an empty table.
  const WangTable& wang_table() const;

  // The distinct ancestors of every id of `terms`, ascending.
  void expand(std::span<const TermId> terms, std::vector<TermId>& out) const;

  // A new index on the same structure whose IC is the share of items whose
  // terms or their ancestors include a term; with `per_namespace` and two
  // namespaces or more, the share among the items annotated in the term's
  // namespace (annotation_corpus.hpp).
  AncestorIndex with_annotation_ic(AnnotationCorpus corpus, bool per_namespace = false) const;
  // A new index on the same structure with an IC of the ontology's shape
  // (intrinsic_ic.hpp).
  AncestorIndex with_intrinsic_ic(IntrinsicMethod method) const;

  const IndexData& data() const noexcept { return data_; }

  // A hash of what scores depend on (terms, ancestors, IC), the same in
  // every process for the same content: an index and its unpickled copy
  // agree, an index of other content almost surely does not. Computed once,
  // when the index is built or read.
  std::uint64_t fingerprint() const noexcept { return fingerprint_; }
  // Metadata records: ids 0..size() are the terms' records, the obsolete
  // ids' records follow. A term, an alt_id (its term's record) or an
  // obsolete id of the source; nothing for an id the index does not know.
  // Without metadata only terms and alt_ids resolve.
  bool has_metadata() const noexcept { return data_.has_metadata; }
  std::optional<std::uint32_t> record(std::string_view id) const;
  // The live term that lists `id` as an alt_id, for an obsolete id with a
  // frame of its own too (which find() and record() leave to that frame).
  std::optional<TermId> merged_into(std::string_view id) const;
  std::string_view record_id(std::uint32_t record) const noexcept {
    return record < size() ? name(record) : data_.metadata.obsolete_ids[record - size()];
  }
  // Records whose name or synonym is `text`: exact names, then exact
  // synonyms, then names and synonyms equal but for ASCII letter case; each
  // group by id bytes, each record once. Blanks around `text` are ignored
  // and a run of them inside counts as one space.
  std::vector<std::uint32_t> find_text(std::string_view text) const;
  // The folded labels term_search reads, derived on first use (thread-safe,
  // once).
  const LabelTable& search_labels() const;

  // Navigation over the direct edges (or, for sources without them, the
  // transitive reduction of the ancestor lists); parents and children
  // ascending by id.
  bool has_direct_edges() const noexcept { return data_.parents.size() == size() && size() > 0; }
  std::span<const TermId> parents(TermId id) const;
  // Each parent's relation (an index into data().relation_names); empty
  // for the transitive reduction.
  std::span<const std::uint32_t> parent_relations(TermId id) const noexcept;
  std::span<const TermId> children(TermId id) const;
  // The longest path from a root (a term without parents) to the term.
  std::uint32_t depth(TermId id) const;
  // The term and everything below it, ascending.
  void descendants(TermId id, std::vector<TermId>& out) const;
  // Every term id, ordered by the term's bytes.
  std::span<const TermId> in_byte_order() const;

 private:
  struct Derived;
  // This index's terms, ancestors, names and edges renumbered by a new IC
  // (by id), with the source and report the new IC has.
  AncestorIndex with_information_content(const std::vector<double>& information_content,
                                         IcSource ic_source,
                                         std::optional<AnnotationReport> report) const;
  void build_lookups();
  const Derived& navigation() const;
  std::vector<std::uint32_t> find_exact_text(std::string_view text) const;
  const Derived& search() const;

  IndexData data_;
  std::uint64_t fingerprint_ = 0;
  // Tables derived on first use (under a once flag each).
  std::unique_ptr<Derived> derived_;
  absl::flat_hash_map<std::string_view, std::uint32_t, TermHash, TermEqual> obsolete_records_;
  absl::flat_hash_map<std::string_view, TermId, TermHash, TermEqual> terms_;
  absl::flat_hash_map<std::string_view, TermId, TermHash, TermEqual> aliases_;
  // Every alt_id, those with an obsolete frame of their own among them.
  absl::flat_hash_map<std::string_view, TermId, TermHash, TermEqual> framed_aliases_;
  absl::flat_hash_map<std::string_view, std::uint32_t, TermHash, TermEqual> replaced_;
};

inline std::optional<TermId> AncestorIndex::mica(TermId a, TermId b) const noexcept {
  const auto first = ancestors(a);
  const auto second = ancestors(b);
  auto i = first.begin();
  auto j = second.begin();
  const TermId limit = data_.candidate_count;
  while (i != first.end() && j != second.end()) {
    const TermId x = *i;
    const TermId y = *j;
    if (x >= limit || y >= limit) return std::nullopt;
    if (x == y) return x;
    if (x < y) ++i; else ++j;
  }
  return std::nullopt;
}

inline double AncestorIndex::mica_information_content(TermId a, TermId b) const noexcept {
  const std::optional<TermId> common = mica(a, b);
  return common ? information_content(*common) : 0.0;
}

inline double AncestorIndex::resnik(TermId a, TermId b) const noexcept {
  return ResnikValue{}(information_content(a), information_content(b),
                       mica_information_content(a, b));
}

inline double AncestorIndex::lin(TermId a, TermId b) const noexcept {
  return LinValue{}(information_content(a), information_content(b),
                    mica_information_content(a, b));
}

inline double AncestorIndex::semantic_jaccard(TermId a, TermId b) const noexcept {
  const auto first = ancestors(a);
  const auto second = ancestors(b);
  std::uint64_t common = 0;
  auto i = first.begin();
  auto j = second.begin();
  while (i != first.end() && j != second.end()) {
    if (*i == *j) {
      ++common;
      ++i;
      ++j;
    } else if (*i < *j) {
      ++i;
    } else {
      ++j;
    }
  }
  const std::uint64_t either = first.size() + second.size() - common;
  return static_cast<double>(common) / static_cast<double>(either);
}

}  // namespace vantrel::index
