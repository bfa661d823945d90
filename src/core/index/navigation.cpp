// The index's navigation and name search, derived on first use.
#include <algorithm>
#include <mutex>

#include "core/index/ancestor_index.hpp"
#include "core/index/index_derived.hpp"

namespace vantrel::index {
namespace {

// Each term's ancestors that no other proper ancestor of it lies under.
IdLists transitive_reduction(const AncestorIndex& index) {
  IdLists out;
  const std::size_t count = index.size();
  // stamp[b] == t marks b as lying above another proper ancestor of t. Storing the term instead of
  // a flag means nothing has to be cleared between terms, and the start value matches no t of the
  // loop.
  std::vector<TermId> stamp(count, UINT32_MAX);
  std::vector<TermId> list;
  for (TermId t = 0; t < count; ++t) {
    // The marks for t must be complete before the second loop reads them, since an ancestor can be
    // marked by one that comes later in the list. With a chain 0, 1, 2 from the root down, t = 2
    // has proper ancestors 0 and 1; 1 marks 0, so only 1 is kept.
    for (const TermId a : index.ancestors(t))
      if (a != t)
        for (const TermId b : index.ancestors(a))
          if (b != a) stamp[b] = t;
    list.clear();
    for (const TermId a : index.ancestors(t))
      if (a != t && stamp[a] != t) list.push_back(a);
    out.push_back(list);
  }
  return out;
}

// Children by parent, ascending. A parent list holds a parent once per
// relation, next to each other (lists are sorted), so repeats are skipped.
IdLists reverse(const IdLists& parents, std::size_t count) {
  // Shared by the counting and the filling pass, so both see the same edges and the counts match
  // the slots filled.
  auto for_each_edge = [&](auto&& visit) {
    for (TermId child = 0; child < count; ++child) {
      const auto list = parents[child];
      for (std::size_t k = 0; k < list.size(); ++k)
        if (k == 0 || list[k] != list[k - 1]) visit(child, list[k]);
    }
  };
  std::vector<std::uint64_t> next(count + 1, 0);
  // Counts go one place up, so that after the running sum next[p] is where the children of p
  // begin. If 1 and 2 are the children of 0 among three terms, the counts 0, 2, 0, 0 become 0, 2,
  // 2, 2 and the ends are 2, 2, 2.
  for_each_edge([&](TermId, TermId parent) { ++next[parent + 1]; });
  for (std::size_t i = 1; i <= count; ++i) next[i] += next[i - 1];
  IdLists children;
  // Taken before the filling pass, which moves the entries of next forward.
  children.ends.assign(next.begin() + 1, next.end());
  children.ids.resize(next[count]);
  for_each_edge([&](TermId child, TermId parent) { children.ids[next[parent]++] = child; });
  return children;
}

// Longest path from a root, by an iterative depth-first walk over parents.
// An edge back into the walk's path (only a damaged or cyclic closure has
// one) is not followed, so the walk always ends.
std::vector<std::uint32_t> depths(const IdLists& parents, std::size_t count) {
  std::vector<std::uint32_t> depth(count, 0);
  std::vector<std::uint8_t> state(count, 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<TermId, std::size_t>> path;
  for (TermId start = 0; start < count; ++start) {
    if (state[start] != 0) continue;
    path.emplace_back(start, 0);
    state[start] = 1;
    while (!path.empty()) {
      // These refer into path, and emplace_back below may move its storage, so the loop starts
      // over after a push without touching them again. The position is advanced before the push,
      // so the term later resumes at its next parent.
      auto& [term, next] = path.back();
      const auto list = parents[term];
      if (next < list.size()) {
        const TermId parent = list[next++];
        if (state[parent] == 0) {
          state[parent] = 1;
          path.emplace_back(parent, 0);
        }
        continue;
      }
      // Reached once the parent list is used up. A parent still on the path has no final depth and
      // is left out; without finished parents the depth is 0, and finished parents of depth 0 and
      // 2 give 3.
      std::uint32_t d = 0;
      for (const TermId parent : list)
        if (state[parent] == 2) d = std::max(d, depth[parent] + 1);
      depth[term] = d;
      state[term] = 2;
      path.pop_back();
    }
  }
  return depth;
}

// Lowers ASCII letters only; other bytes, including those of multi-byte UTF-8 characters, stay as
// they are.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

const AncestorIndex::Derived& AncestorIndex::navigation() const {
  Derived& derived = *derived_;
  std::call_once(derived.navigation_once, [&] {
    // The reduction is filled only for an index without direct edges, and must come first because
    // children and depths are built from it. parents() makes the same choice.
    if (!has_direct_edges()) derived.reduction = transitive_reduction(*this);
    const IdLists& parents = has_direct_edges() ? data_.parents : derived.reduction;
    derived.children = reverse(parents, size());
    derived.depth = depths(parents, size());
    derived.byte_order.resize(size());
    for (TermId id = 0; id < size(); ++id) derived.byte_order[id] = id;
    std::sort(derived.byte_order.begin(), derived.byte_order.end(),
              [&](TermId a, TermId b) { return name(a) < name(b); });
  });
  return derived;
}

const AncestorIndex::Derived& AncestorIndex::search() const {
  Derived& derived = *derived_;
  std::call_once(derived.search_once, [&] {
    const TermMetadata& meta = data_.metadata;
    // Runs over records, not terms, so obsolete ids can be found by their texts too.
    for (std::uint32_t r = 0; r < meta.records(); ++r) {
      const std::string_view text = meta.text(meta.name[r]);
      if (text.empty()) continue;
      derived.by_name[text].push_back(r);
      derived.by_folded[folded(text)].push_back(r);
    }
    for (std::uint32_t r = 0; r < meta.records(); ++r)
      for (std::uint64_t k = meta.synonyms.begin(r); k < meta.synonyms.end(r); ++k) {
        const std::string_view text = meta.item(meta.synonyms, k);
        derived.by_synonym[text].push_back(r);
        derived.by_folded[folded(text)].push_back(r);
      }
  });
  return derived;
}

// Matches come in three tiers: exact name, exact synonym, then either one ignoring ASCII case. A
// record stays in the first tier that finds it, and each tier is ordered by record id.
std::vector<std::uint32_t> AncestorIndex::find_text(std::string_view text) const {
  std::vector<std::uint32_t> out;
  if (!has_metadata()) return out;
  const Derived& derived = search();
  auto by_id = [&](std::uint32_t a, std::uint32_t b) { return record_id(a) < record_id(b); };
  auto add_group = [&](const std::vector<std::uint32_t>* group) {
    if (group == nullptr) return;
    const std::size_t from = out.size();
    // Searching the whole of out drops records found by an earlier tier as well as repeats within
    // a group, as when a name and a synonym of one record fold to the same text.
    for (const std::uint32_t r : *group)
      if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    // Only the part just added is sorted, so earlier tiers stay in front.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), by_id);
  };
  const auto name_it = derived.by_name.find(text);
  add_group(name_it == derived.by_name.end() ? nullptr : &name_it->second);
  const auto synonym_it = derived.by_synonym.find(text);
  add_group(synonym_it == derived.by_synonym.end() ? nullptr : &synonym_it->second);
  const auto folded_it = derived.by_folded.find(folded(text));
  add_group(folded_it == derived.by_folded.end() ? nullptr : &folded_it->second);
  return out;
}

std::span<const TermId> AncestorIndex::parents(TermId id) const {
  return has_direct_edges() ? data_.parents[id] : navigation().reduction[id];
}

// Runs parallel to parents(id): entry k is the relation of parent k. Empty when the index has no
// direct edges.
std::span<const std::uint32_t> AncestorIndex::parent_relations(TermId id) const noexcept {
  if (!has_direct_edges()) return {};
  const std::uint64_t end = data_.parents.ends[id];
  const std::uint64_t begin = id == 0 ? 0 : data_.parents.ends[id - 1];
  return {data_.parent_relations.data() + begin, static_cast<std::size_t>(end - begin)};
}

std::span<const TermId> AncestorIndex::children(TermId id) const {
  return navigation().children[id];
}

std::uint32_t AncestorIndex::depth(TermId id) const { return navigation().depth[id]; }

std::span<const TermId> AncestorIndex::in_byte_order() const { return navigation().byte_order; }

// Replaces the content of out with id itself and what lies below it, ascending.
void AncestorIndex::descendants(TermId id, std::vector<TermId>& out) const {
  const Derived& derived = navigation();
  out.assign(1, id);
  std::vector<char> seen(size(), 0);
  seen[id] = 1;
  // out doubles as the queue of a breadth-first walk. It grows inside the loop, hence the index
  // instead of iterators; seen keeps a term with several parents from being added twice.
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const TermId child : derived.children[out[i]])
      if (!seen[child]) {
        seen[child] = 1;
        out.push_back(child);
      }
  std::sort(out.begin(), out.end());
}

}  // namespace vantrel::index
