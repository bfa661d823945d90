/*
 * Builds, checks and queries an index of terms whose ids follow their information content, highest
 * first. Both ways of building, from ancestor lists or from an existing index with new IC values,
 * sort the terms into a new order and then translate whatever refers to a term by its old id. The
 * finished tables go to the constructor, which checks them, fills the look-up tables and takes a
 * fingerprint of the content. Queries then read these tables without changing them, and giving an
 * index another IC yields a new index.
 */
#include "core/index/ancestor_index.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <numeric>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "core/index/annotation_corpus.hpp"
#include "core/index/index_derived.hpp"
#include "core/index/intrinsic_ic.hpp"
#include "core/base/information_content.hpp"

namespace vantrel::index {

namespace {

// NaN marks a missing IC, because 0 is a valid value that the checks below accept.
constexpr double kNoInformation = std::numeric_limits<double>::quiet_NaN();

std::string quoted(std::string_view text) {
  std::string out = "'";
  out += clip(text);
  out += "'";
  return out;
}

// The terms of one numbering (a source's positions, or an index's ids) with
// their IC, to be renumbered by IC.
struct Unordered {
  std::vector<std::string_view> names;
  std::vector<double> information_content;
  // Called with an old id. Like the names, the lists are borrowed, so whatever they come from must
  // stay unchanged until the ordering has packed them.
  std::function<std::span<const TermId>(TermId)> ancestors;
  std::vector<std::pair<std::string_view, TermId>> aliases;
  std::vector<std::pair<std::string_view, std::span<const TermId>>> replacements;
};

// The ordering puts the terms that pass this test first, so afterwards id < candidate_count
// answers the same question. The check of stored tables calls it again to confirm that.
bool can_be_mica(std::string_view name, double information_content) {
  return !std::isnan(information_content) && name != kRootTerm;
}

// Renumbers by IC (see the header) and packs the result; `order` receives
// the old id of each new id. Old ids in the ancestor lists may repeat and
// come in any order.
IndexData order_by_information_content(const Unordered& source, std::vector<TermId>& order) {
  const std::size_t count = source.names.size();
  // The largest TermId is refused as a count too, so neither the count nor an id ever reaches that
  // value.
  if (count >= std::numeric_limits<TermId>::max())
    throw InputError("too many terms for 32-bit ids");
  order.resize(count);
  std::iota(order.begin(), order.end(), TermId{0});
  std::vector<char> candidate(count);
  for (std::size_t i = 0; i < count; ++i)
    candidate[i] = can_be_mica(source.names[i], source.information_content[i]);
  // Candidates come first, then known IC from high to low, then NaN, with ties by name. Candidates
  // of IC 2 and 5, a root of IC 0 and a term without IC end up as 5, 2, root, NaN. With distinct
  // names no two terms tie, so the result does not depend on the order of the input.
  std::sort(order.begin(), order.end(), [&](TermId a, TermId b) {
    if (candidate[a] != candidate[b]) return candidate[a] > candidate[b];
    const double x = source.information_content[a];
    const double y = source.information_content[b];
    const bool x_known = !std::isnan(x);
    const bool y_known = !std::isnan(y);
    if (x_known != y_known) return x_known;
    if (x_known && x != y) return x > y;
    return source.names[a] < source.names[b];
  });
  // The inverse of order: if order is {2, 0, 1}, old id 2 becomes 0, old 0 becomes 1 and old 1
  // becomes 2, so new_id is {1, 2, 0}.
  std::vector<TermId> new_id(count);
  for (std::size_t i = 0; i < count; ++i) new_id[order[i]] = static_cast<TermId>(i);

  IndexData data;
  std::size_t name_bytes = 0;
  for (const auto name : source.names) name_bytes += name.size();
  data.names.reserve(count, name_bytes);
  data.information_content.reserve(count);
  data.ancestors.ends.reserve(count);
  std::vector<TermId> list;
  for (const TermId old : order) {
    data.names.push_back(source.names[old]);
    data.information_content.push_back(source.information_content[old]);
    data.candidate_count += candidate[old] ? 1 : 0;
    list.clear();
    for (const TermId ancestor : source.ancestors(old)) list.push_back(new_id[ancestor]);
    // Renumbering upsets any order the list had, and the constructor refuses lists that are not
    // strictly ascending.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    data.ancestors.push_back(list);
  }

  // Aliases and replaced names in byte order, so equal indexes serialize to
  // equal bytes.
  auto aliases = source.aliases;
  std::sort(aliases.begin(), aliases.end());
  for (const auto& [alias, target] : aliases) {
    data.alias_names.push_back(alias);
    data.alias_targets.push_back(new_id[target]);
  }
  auto replacements = source.replacements;
  // Compares names alone, as spans have no ordering of their own. A name given twice is left in
  // place here and refused when the look-up tables are built.
  std::sort(replacements.begin(), replacements.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [replaced, targets] : replacements) {
    data.replaced_names.push_back(replaced);
    list.clear();
    for (const TermId target : targets) list.push_back(new_id[target]);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    data.replacements.push_back(list);
  }
  return data;
}

// FNV-1a over 64-bit words: stable across processes and platforms of the
// same byte order, unlike the per-process seeded hash of the lookup tables.
class StableHash {
 public:
  // The multiplication carries a change only towards higher bits; the shift folds the high bits
  // back down, so that they also affect the low bits of the result.
  void add(std::uint64_t word) noexcept {
    state_ ^= word;
    state_ *= 0x100000001b3ULL;
    state_ ^= state_ >> 29;
  }
  void add_bytes(std::string_view bytes) noexcept {
    // The length goes in first because the last word is not padded in a way that shows its size:
    // \"a\" and a zero byte followed by \"a\" both pack to 0x61.
    add(bytes.size());
    std::uint64_t word = 0;
    std::size_t filled = 0;
    for (const char byte : bytes) {
      word = (word << 8) | static_cast<unsigned char>(byte);
      if (++filled == 8) {
        add(word);
        word = 0;
        filled = 0;
      }
    }
    if (filled != 0) add(word);
  }
  std::uint64_t value() const noexcept { return state_; }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

// Covers the names, the IC, the ancestor lists and, where present, the edges with their weights.
// Aliases, replacements and metadata are not hashed, so indexes that differ in those alone share a
// fingerprint.
std::uint64_t content_fingerprint(const IndexData& data) {
  StableHash hash;
  hash.add(data.names.size());
  hash.add(data.candidate_count);
  hash.add_bytes(std::string_view(data.names.bytes_.data(), data.names.bytes_.size()));
  // The ends tell apart names whose joined bytes are equal, such as \"ab\", \"c\" and \"a\",
  // \"bc\".
  for (const std::uint64_t end : data.names.ends_) hash.add(end);
  for (const double ic : data.information_content) hash.add(std::bit_cast<std::uint64_t>(ic));
  for (const std::uint64_t end : data.ancestors.ends) hash.add(end);
  auto add_ids = [&hash](const std::vector<std::uint32_t>& ids) {
    // Two ids fill one word, and an odd one left over goes in alone: 1, 2, 3 are added as
    // 0x100000002 and 3.
    for (std::size_t i = 0; i + 1 < ids.size(); i += 2)
      hash.add((std::uint64_t{ids[i]} << 32) | ids[i + 1]);
    if (ids.size() % 2 != 0) hash.add(ids.back());
  };
  add_ids(data.ancestors.ids);
  // Wang's scores read the direct edges and the relation weights: an index
  // that has them hashes them too (one without keeps its hash as it was).
  if (data.parents.size() != 0) {
    hash.add(data.parents.ids.size());
    for (const std::uint64_t end : data.parents.ends) hash.add(end);
    add_ids(data.parents.ids);
    add_ids(data.parent_relations);
    for (const double weight : data.relation_weights) hash.add(std::bit_cast<std::uint64_t>(weight));
  }
  return hash.value();
}

// The direct edges in new ids: list i is old term order[i]'s, ascending by
// parent then relation.
template <class ParentsOf>
void renumber_parents(IndexData& data, const std::vector<TermId>& order, ParentsOf&& parents_of) {
  std::vector<TermId> new_id(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) new_id[order[i]] = static_cast<TermId>(i);
  std::vector<std::pair<TermId, std::uint32_t>> list;
  for (const TermId old : order) {
    list.clear();
    parents_of(old, [&](TermId parent, std::uint32_t relation) {
      list.emplace_back(new_id[parent], relation);
    });
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (const auto& [parent, relation] : list) {
      data.parents.ids.push_back(parent);
      data.parent_relations.push_back(relation);
    }
    data.parents.ends.push_back(data.parents.ids.size());
  }
}

// IC values as the ordering leaves them: finite and non-negative or NaN,
// NaN and the root only among the non-candidates, and each id after the
// one before it by the order's rules. One pass; a stored index that breaks
// any of these was not written by this code.
void check_information_content(const IndexData& data) {
  const auto& ic = data.information_content;
  for (std::size_t i = 0; i < ic.size(); ++i) {
    const double x = ic[i];
    const std::string_view name = data.names[i];
    // Both comparisons are false for NaN, so a missing IC passes here and is judged by its place
    // below.
    if (std::isinf(x) || x < 0.0)
      throw InputError("information content " + std::to_string(x) + " of " +
                              quoted(name) + " is not a finite non-negative number");
    const bool candidate = i < data.candidate_count;
    if (candidate != can_be_mica(name, x))
      throw InputError("information content of " + quoted(name) +
                              " does not match its place in the stored order");
    // The first non-candidate starts a second run with an order of its own, so it is not compared
    // with the last candidate.
    if (i == 0 || i == data.candidate_count) continue;
    // Within a run the IC may not rise. A number may be followed by NaN, but NaN only by NaN, and
    // equal values need names in byte order.
    const double before = ic[i - 1];
    // Equal names are left for the look-up tables to report.
    const bool in_order = std::isnan(before) ? std::isnan(x) && data.names[i - 1] <= name
                          : std::isnan(x)    ? true
                          : before != x      ? before > x
                                             : data.names[i - 1] <= name;
    if (!in_order)
      throw InputError("information content of " + quoted(name) +
                              " is out of the stored order");
  }
}

// The IC's source agrees with the report, and its directly annotated ids
// are ascending, distinct and in range.
void check_ic_source(const IndexData& data) {
  const IcSource& source = data.ic_source;
  const bool annotated = source.kind == IcKind::kAnnotations;
  // A report is there exactly when the IC comes from annotations, and the other kinds may carry
  // neither the namespace flag nor annotated ids. An annotation source may leave its ids unknown,
  // but then the list must be empty.
  if (annotated != data.annotation_report.has_value() ||
      (!annotated && (source.per_namespace || !source.annotated_terms.empty())) ||
      (!source.annotated_terms_known && !source.annotated_terms.empty()))
    throw InputError("the source of the information content does not match the index");
  const auto& ids = source.annotated_terms;
  for (std::size_t k = 0; k < ids.size(); ++k)
    if (ids[k] >= data.names.size() || (k > 0 && ids[k] <= ids[k - 1]))
      throw InputError("malformed annotated terms");
}

void check_position(std::uint32_t position, std::size_t count, std::string_view owner) {
  if (position >= count)
    throw InputError("position " + std::to_string(position) + " given for " +
                            quoted(owner) + " is out of range (" + std::to_string(count) +
                            " terms)");
}

// List i runs from the end before it to its own end, so ends that never fall and finish at total
// keep every slice inside the table. Ends 2, 2, 5 over 5 entries give lists of 2, 0 and 3. A table
// without ends passes when total is 0.
void check_ends(const std::vector<std::uint64_t>& ends, std::size_t total, const char* what) {
  std::uint64_t previous = 0;
  for (const std::uint64_t end : ends) {
    if (end < previous || end > total)
      throw InputError(std::string("malformed ") + what + " table");
    previous = end;
  }
  if (previous != total) throw InputError(std::string("malformed ") + what + " table");
}

}  // namespace

AncestorIndex AncestorIndex::from_closure(ClosureInput input, StopPoll* poll) {
  StopPoll never;
  // A local poll stands in for a null one, so the code below need not test the pointer.
  StopPoll& stop = poll != nullptr ? *poll : never;
  const std::size_t count = input.terms.size();
  if (input.ancestors.size() != count)
    throw InputError("ancestor lists do not match the terms");
  // Counts how often each term is listed, against the length of all lists together. Lists {0}, {0,
  // 1}, {0, 2} give counts 3, 1, 1 of a total of 5. A repeat inside one list counts again here,
  // though the packed list drops it later. A term listed nowhere gets NaN as its IC.
  std::vector<std::uint64_t> occurrences(count, 0);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The extra 1 makes an empty list count as work too.
    stop.tick(input.ancestors[i].size() + 1);
    for (const std::uint32_t position : input.ancestors[i]) {
      check_position(position, count, input.terms[i]);
      ++occurrences[position];
    }
    total += input.ancestors[i].size();
  }

  // What source refers to belongs to input, so input may not be changed or moved from before the
  // ordering below has packed it.
  Unordered source;
  source.names.assign(input.terms.begin(), input.terms.end());
  source.information_content.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    source.information_content[i] =
        occurrences[i] > 0 ? vantrel::information_content(occurrences[i], total) : kNoInformation;
  source.ancestors = [&input](TermId i) { return std::span<const TermId>(input.ancestors[i]); };
  for (const auto& [alias, target] : input.aliases) {
    check_position(target, count, alias);
    source.aliases.emplace_back(alias, target);
  }
  for (const auto& [replaced, targets] : input.replacements) {
    for (const std::uint32_t target : targets) check_position(target, count, replaced);
    source.replacements.emplace_back(replaced, targets);
  }

  // The sort and the packing do not poll, so a stop is looked for right before and right after
  // them.
  stop.check();
  std::vector<TermId> order;
  IndexData data = order_by_information_content(source, order);
  stop.check();
  if (!input.parents.empty()) {
    if (input.parents.size() != count)
      throw InputError("direct edges do not match the terms");
    // Edges are still in input positions here. They are checked before renumbering, which uses
    // each parent as a subscript without a test of its own.
    for (std::size_t i = 0; i < count; ++i)
      for (const auto& parent : input.parents[i]) {
        check_position(parent.term, count, input.terms[i]);
        if (parent.relation >= input.relation_names.size())
          throw InputError("relation of an edge of " + quoted(input.terms[i]) +
                                  " out of range");
      }
    renumber_parents(data, order, [&](TermId old, auto&& add) {
      for (const auto& parent : input.parents[old]) add(parent.term, parent.relation);
    });
    for (const std::string& relation : input.relation_names) data.relation_names.push_back(relation);
    if (input.relation_weights.empty()) {
      for (const std::string& relation : input.relation_names)
        data.relation_weights.push_back(default_wang_weight(relation));
    } else if (input.relation_weights.size() != input.relation_names.size()) {
      throw InputError("relation weights do not match the relations");
    } else {
      data.relation_weights = input.relation_weights;
    }
  }
  if (input.described) {
    // The positions that the packing is given are tested first: record_sources needs one entry for
    // each term and each obsolete id, all pointing into slots, and a text position is either
    // kNoText or inside texts. The flag gathers all failures into one error.
    const std::size_t sources = input.slots.size();
    bool fits = input.record_sources.size() == count + input.obsolete_ids.size();
    for (const std::uint32_t source : input.record_sources) fits = fits && source < sources;
    for (const std::uint32_t term : input.texts.term) fits = fits && term < sources;
    for (const TextSlots& slot : input.slots)
      for (const std::uint32_t text : {slot.name, slot.definition, slot.name_space})
        fits = fits && (text == kNoText || text < input.texts.size());
    if (!fits) throw InputError("term records do not match the terms");
    stop.check();
    data.has_metadata = true;
    data.metadata = pack_metadata(std::move(input.texts), input.slots, input.record_sources,
                                  order, input.obsolete_ids);
  }
  stop.check();
  if (input.predicates) {
    auto& predicates = *input.predicates;
    // Sorted and without repeats, so the order in which the input lists its predicates leaves no
    // trace in the index.
    std::sort(predicates.begin(), predicates.end());
    predicates.erase(std::unique(predicates.begin(), predicates.end()), predicates.end());
    data.predicates = std::move(predicates);
  }
  return AncestorIndex(std::move(data));
}

// Both builders end here, so their own output meets the same checks as any other tables. The order
// matters: the ends are checked before any name or list is cut out by them, and the table sizes
// before one table's ids are used in another. A failure throws, so no half-checked index comes
// into being.
AncestorIndex::AncestorIndex(IndexData data) : data_(std::move(data)) {
  const std::size_t count = data_.names.size();
  check_ends(data_.names.ends_, data_.names.bytes_.size(), "name");
  check_ends(data_.alias_names.ends_, data_.alias_names.bytes_.size(), "alias");
  check_ends(data_.replaced_names.ends_, data_.replaced_names.bytes_.size(), "replacement");
  check_ends(data_.ancestors.ends, data_.ancestors.ids.size(), "ancestor");
  check_ends(data_.replacements.ends, data_.replacements.ids.size(), "replacement");
  if (count >= std::numeric_limits<TermId>::max() || data_.information_content.size() != count ||
      data_.ancestors.size() != count || data_.candidate_count > count ||
      data_.alias_targets.size() != data_.alias_names.size() ||
      data_.replacements.size() != data_.replaced_names.size())
    throw InputError("index tables of different sizes");
  for (std::size_t i = 0; i < count; ++i) {
    const auto list = data_.ancestors[i];
    // Besides the range, each list must be strictly ascending, which rules out repeats and lets
    // queries hand out a single list as it stands.
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k] >= count || (k > 0 && list[k] <= list[k - 1]))
        throw InputError("malformed ancestors of " + quoted(data_.names[i]));
  }
  check_information_content(data_);
  if (data_.parents.size() != 0) {
    check_ends(data_.parents.ends, data_.parents.ids.size(), "edge");
    check_ends(data_.relation_names.ends_, data_.relation_names.bytes_.size(), "relation");
    if (data_.parents.size() != count || data_.parent_relations.size() != data_.parents.ids.size())
      throw InputError("index tables of different sizes");
    for (const TermId parent : data_.parents.ids)
      if (parent >= count) throw InputError("edge out of range");
    for (const std::uint32_t relation : data_.parent_relations)
      if (relation >= data_.relation_names.size()) throw InputError("relation out of range");
    if (data_.relation_weights.size() != data_.relation_names.size())
      throw InputError("index tables of different sizes");
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    for (const double weight : data_.relation_weights)
      if (!(weight >= 0.0 && weight <= 1.0))
        throw InputError("relation weight " + std::to_string(weight) + " out of range [0, 1]");
  } else if (!data_.parent_relations.empty() || data_.relation_names.size() != 0 ||
             !data_.relation_weights.empty()) {
    // An index without edge lists may not carry relations or weights either.
    throw InputError("index tables of different sizes");
  }
  if (data_.has_metadata ? !metadata_fits(data_.metadata, count)
                         : data_.metadata.records() != 0 || data_.metadata.obsolete_ids.size() != 0 ||
                               data_.metadata.texts.size() != 0)
    throw InputError("malformed term metadata");
  for (const TermId target : data_.alias_targets)
    if (target >= count) throw InputError("alias target out of range");
  for (const TermId target : data_.replacements.ids)
    if (target >= count) throw InputError("replacement out of range");
  check_ic_source(data_);
  build_lookups();
  fingerprint_ = content_fingerprint(data_);
}

// The tables are filled in order of precedence, since each step looks at the ones before it: live
// terms, secondary ids, replaced ids, then records of obsolete ids. An id that would mean two
// things among the first three is an error, while the obsolete records give way quietly.
void AncestorIndex::build_lookups() {
  terms_.reserve(data_.names.size());
  for (TermId id = 0; id < data_.names.size(); ++id)
    if (!terms_.emplace(data_.names[id], id).second)
      throw InputError("term " + quoted(data_.names[id]) + " is given twice");
  // An id the file describes in an obsolete frame of its own keeps that
  // record, even where a live term lists it as an alt_id: a user giving it
  // is told it is obsolete and what replaces it, rather than silently
  // scored as another term. Annotation corpora still map it as the alt_id
  // (resolve), as they always have.
  const auto& meta = data_.metadata;
  absl::flat_hash_set<std::string_view, TermHash, TermEqual> framed;
  framed.reserve(meta.obsolete_ids.size());
  for (std::uint32_t i = 0; i < meta.obsolete_ids.size(); ++i) framed.insert(meta.obsolete_ids[i]);
  aliases_.reserve(data_.alias_names.size());
  for (std::size_t i = 0; i < data_.alias_names.size(); ++i) {
    const std::string_view alias = data_.alias_names[i];
    // All secondary ids go into framed_aliases_, which also catches duplicates; those with an
    // obsolete frame are kept out of aliases_. So find() misses such an id, while resolve() and
    // merged_into() still map it.
    if (terms_.contains(alias) ||
        !framed_aliases_.try_emplace(alias, data_.alias_targets[i]).second)
      throw InputError("secondary id " + quoted(alias) +
                              " is also a term or another secondary id");
    if (!framed.contains(alias)) aliases_.emplace(alias, data_.alias_targets[i]);
  }
  replaced_.reserve(data_.replaced_names.size());
  for (std::uint32_t i = 0; i < data_.replaced_names.size(); ++i) {
    const std::string_view replaced = data_.replaced_names[i];
    if (terms_.contains(replaced) || framed_aliases_.contains(replaced) ||
        !replaced_.emplace(replaced, i).second)
      throw InputError("obsolete id " + quoted(replaced) +
                              " is also a term, a secondary id or given twice");
  }
  // Obsolete ids, then their alt_ids, find their records; an id that is
  // already a term or (without a frame of its own) an alt_id keeps that
  // meaning.
  for (std::uint32_t i = 0; i < meta.obsolete_ids.size(); ++i)
    if (!terms_.contains(meta.obsolete_ids[i]) && !aliases_.contains(meta.obsolete_ids[i]))
      obsolete_records_.try_emplace(meta.obsolete_ids[i], std::uint32_t(size() + i));
  // A second loop, so that all obsolete ids have claimed their own records before any alt_id is
  // entered; try_emplace keeps the first entry. Records of obsolete ids are numbered after those
  // of the live terms: with 100 terms, obsolete id 2 has record 102.
  for (std::uint32_t i = 0; i < meta.obsolete_ids.size(); ++i) {
    const std::uint32_t r = std::uint32_t(size() + i);
    for (std::uint64_t k = meta.alt_ids.begin(r); k < meta.alt_ids.end(r); ++k) {
      const std::string_view alt = meta.item(meta.alt_ids, k);
      if (!terms_.contains(alt) && !aliases_.contains(alt)) obsolete_records_.try_emplace(alt, r);
    }
  }
  derived_ = std::make_unique<Derived>();
}

// Defaulted here, where index_derived.hpp is included, because destroying the owned Derived needs
// its full definition.
AncestorIndex::AncestorIndex(AncestorIndex&&) noexcept = default;
AncestorIndex& AncestorIndex::operator=(AncestorIndex&&) noexcept = default;
AncestorIndex::~AncestorIndex() = default;

std::optional<TermId> AncestorIndex::merged_into(std::string_view id) const {
  if (const auto it = framed_aliases_.find(id); it != framed_aliases_.end()) return it->second;
  return std::nullopt;
}

// A live term's record number is its id, so a result of size() or more means an obsolete record.
std::optional<std::uint32_t> AncestorIndex::record(std::string_view id) const {
  if (const auto found = find(id)) return *found;
  if (const auto it = obsolete_records_.find(id); it != obsolete_records_.end()) return it->second;
  return std::nullopt;
}

std::optional<TermId> AncestorIndex::find(std::string_view term) const {
  if (const auto it = terms_.find(term); it != terms_.end()) return it->second;
  if (aliases_.empty()) return std::nullopt;
  if (const auto it = aliases_.find(term); it != aliases_.end()) return it->second;
  return std::nullopt;
}

// The ids returned are borrowed from the index's own tables, so a Resolution must not outlive the
// index. A replaced id can map to several terms or, if its list is empty, to none; an unknown id
// gives the default Resolution.
Resolution AncestorIndex::resolve(std::string_view term) const {
  if (const auto it = terms_.find(term); it != terms_.end())
    return {Resolution::Kind::kTerm, {&it->second, 1}};
  if (const auto it = framed_aliases_.find(term); it != framed_aliases_.end())
    return {Resolution::Kind::kMapped, {&it->second, 1}};
  if (const auto it = replaced_.find(term); it != replaced_.end())
    return {Resolution::Kind::kMapped, data_.replacements[it->second]};
  return {};
}

// Leaves in out the union of the terms' ancestor lists, ascending and without repeats. terms must
// not view out, which is cleared before terms is read.
void AncestorIndex::expand(std::span<const TermId> terms, std::vector<TermId>& out) const {
  out.clear();
  std::size_t listed = 0;
  for (const TermId term : terms) listed += ancestors(term).size();
  out.reserve(listed);
  // One list is already ascending and distinct, so it is copied as it is; no terms leave out
  // empty.
  if (terms.size() <= 1) {
    for (const TermId term : terms) out.assign(ancestors(term).begin(), ancestors(term).end());
    return;
  }
  // Few ids are sorted; more are marked in a bitmap of every id and read
  // back in ascending order, which costs one pass over the bitmap's words.
  const std::size_t words = (size() + 63) / 64;
  // With 64000 terms the bitmap has 1000 words, so up to 124 listed ids are sorted and from 125 on
  // they are marked.
  if (listed * 8 < words) {
    for (const TermId term : terms) {
      const auto list = ancestors(term);
      out.insert(out.end(), list.begin(), list.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return;
  }
  std::vector<std::uint64_t> marks(words, 0);
  // The upper bits of an id choose the word and the lowest six the bit: id 70 is bit 6 of word 1.
  for (const TermId term : terms)
    for (const TermId id : ancestors(term)) marks[id >> 6] |= std::uint64_t{1} << (id & 63);
  for (std::size_t word = 0; word < words; ++word) {
    // bits & (bits - 1) clears the lowest set bit, so each pass yields one id: binary 10100 gives
    // bit 2, then bit 4.
    for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
      out.push_back(static_cast<TermId>(word * 64 + bit));
    }
  }
}

AncestorIndex AncestorIndex::with_annotation_ic(AnnotationCorpus corpus, bool per_namespace) const {
  IcSource ic_source;
  ic_source.kind = IcKind::kAnnotations;
  const std::vector<double> ic =
      annotation_information_content(*this, corpus, per_namespace, ic_source.per_namespace);
  // These are ids of the present index; with_information_content() translates them once the new
  // order is known.
  ic_source.annotated_terms = directly_annotated(corpus);
  ic_source.annotated_terms_known = true;
  corpus.report.items = corpus.items.size();
  auto& skipped = corpus.report.skipped_terms;
  std::sort(skipped.begin(), skipped.end());
  skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
  return with_information_content(ic, std::move(ic_source), std::move(corpus.report));
}

// Passes no report, as check_ic_source() refuses one for an IC that does not come from
// annotations.
AncestorIndex AncestorIndex::with_intrinsic_ic(IntrinsicMethod method) const {
  IcSource ic_source;
  ic_source.kind = IcKind::kIntrinsic;
  ic_source.method = method;
  return with_information_content(intrinsic_information_content(*this, method),
                                  std::move(ic_source), std::nullopt);
}

// Expects one IC value per term, in the order of the present ids. Names, aliases, replacements,
// edges and metadata are carried over into the new order, while the IC, its source and the report
// are the new ones.
AncestorIndex AncestorIndex::with_information_content(
    const std::vector<double>& information_content, IcSource ic_source,
    std::optional<AnnotationReport> report) const {
  const std::size_t count = size();
  Unordered source;
  source.names.reserve(count);
  for (TermId id = 0; id < count; ++id) source.names.push_back(name(id));
  source.information_content = information_content;
  source.ancestors = [this](TermId id) { return ancestors(id); };
  for (std::size_t i = 0; i < data_.alias_names.size(); ++i)
    source.aliases.emplace_back(data_.alias_names[i], data_.alias_targets[i]);
  for (std::size_t i = 0; i < data_.replaced_names.size(); ++i)
    source.replacements.emplace_back(data_.replaced_names[i], data_.replacements[i]);

  std::vector<TermId> order;
  IndexData data = order_by_information_content(source, order);
  data.predicates = data_.predicates;
  if (has_direct_edges()) {
    renumber_parents(data, order, [&](TermId old, auto&& add) {
      const auto list = data_.parents[old];
      // The relations have no ends of their own; a list starts at its end less its length. With
      // ends 2 and 5, list 1 has 3 edges and its relations start at 2.
      for (std::size_t k = 0; k < list.size(); ++k)
        add(list[k], data_.parent_relations[data_.parents.ends[old] - list.size() + k]);
    });
    data.relation_names = data_.relation_names;
    data.relation_weights = data_.relation_weights;
  }
  data.has_metadata = data_.has_metadata;
  if (data_.has_metadata) data.metadata = reorder_metadata(data_.metadata, order);
  data.annotation_report = std::move(report);
  std::vector<TermId> new_id(count);
  for (std::size_t i = 0; i < count; ++i) new_id[order[i]] = static_cast<TermId>(i);
  for (TermId& id : ic_source.annotated_terms) id = new_id[id];
  // The new ids no longer follow the old order, and check_ic_source() wants them ascending. They
  // stay distinct, since new_id gives no id twice.
  std::sort(ic_source.annotated_terms.begin(), ic_source.annotated_terms.end());
  data.ic_source = std::move(ic_source);
  return AncestorIndex(std::move(data));
}

}  // namespace vantrel::index
