// The index's navigation and name search, derived on first use.
#include <algorithm>
#include <string>
#include <functional>
#include <mutex>

#include "core/index/ancestor_index.hpp"
#include "core/index/index_derived.hpp"

namespace vantrel::index {
namespace {

// Each term's ancestors that no other proper ancestor of it lies under.
IdLists transitive_reduction(const AncestorIndex& index) {
  // Two passes per term: the first stamps whatever lies above one of t's proper ancestors, the
  // second keeps the proper ancestors left unstamped. With p above t and g above p, g is stamped
  // through p and the list is just p.
  IdLists out;
  const std::size_t count = index.size();
  // Stamping with t itself saves clearing the array between terms, since an older stamp never
  // equals the current t. The start value is no term's id.
  std::vector<TermId> stamp(count, UINT32_MAX);
  std::vector<TermId> list;
  for (TermId t = 0; t < count; ++t) {
    for (const TermId a : index.ancestors(t))
      if (a != t)
        for (const TermId b : index.ancestors(a))
          if (b != a) stamp[b] = t;
    list.clear();
    for (const TermId a : index.ancestors(t))
      if (a != t && stamp[a] != t) list.push_back(a);
    // Pushed even when empty, so that list t stays term t's.
    out.push_back(list);
  }
  return out;
}

// Children by parent, ascending. A parent list holds a parent once per
// relation, next to each other (lists are sorted), so repeats are skipped.
IdLists reverse(const IdLists& parents, std::size_t count) {
  // Run twice, to count and then to place; both runs must visit the same edges or the placing
  // would overrun a list.
  auto for_each_edge = [&](auto&& visit) {
    for (TermId child = 0; child < count; ++child) {
      const auto list = parents[child];
      for (std::size_t k = 0; k < list.size(); ++k)
        if (k == 0 || list[k] != list[k - 1]) visit(child, list[k]);
    }
  };
  // Counts go one slot up, so the running sum turns next[p] into the start of p's list. Parent
  // lists {}, {0}, {0, 1} give {0, 2, 1, 0}, then {0, 2, 3, 3}: term 0 has children 1 and 2, term
  // 1 has child 2.
  std::vector<std::uint64_t> next(count + 1, 0);
  for_each_edge([&](TermId, TermId parent) { ++next[parent + 1]; });
  for (std::size_t i = 1; i <= count; ++i) next[i] += next[i - 1];
  IdLists children;
  // Copied before the placing loop, which advances `next` as its write positions.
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
  // Each step holds a term and the position of its next parent to try, which replaces recursion
  // and spares the call stack on deep graphs.
  std::vector<std::pair<TermId, std::size_t>> path;
  for (TermId start = 0; start < count; ++start) {
    if (state[start] != 0) continue;
    path.emplace_back(start, 0);
    state[start] = 1;
    while (!path.empty()) {
      // These references die when emplace_back grows the path, so `next` is advanced before that
      // and neither is used after it.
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
      std::uint32_t d = 0;
      // Parents still on the path are left out, as their depth is not known yet. Finished parents
      // at depths 0 and 2 give 3; a term without parents gets 0.
      for (const TermId parent : list)
        if (state[parent] == 2) d = std::max(d, depth[parent] + 1);
      depth[term] = d;
      state[term] = 2;
      path.pop_back();
    }
  }
  return depth;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte order of the texts with ASCII letters folded to lower case.
bool folded_less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes above ASCII sort after it whether or not plain char is
    // signed.
    const auto x = static_cast<unsigned char>(folded(a[i]));
    const auto y = static_cast<unsigned char>(folded(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

using Entry = SearchEntry;

// The records of the entries whose text equals `text` under `less`.
template <class Less>
void add_matches(const std::vector<Entry>& entries, const TermMetadata& meta,
                 std::string_view text, Less less, std::vector<std::uint32_t>& out) {
  // `entries` must already be sorted by the same `less`. From the lower bound on no entry is below
  // `text`, so the run of equals ends at the first entry above it.
  auto below = std::lower_bound(entries.begin(), entries.end(), text,
                                [&](const Entry& e, std::string_view t) {
                                  return less(meta.texts[e.text], t);
                                });
  for (; below != entries.end() && !less(text, meta.texts[below->text]); ++below)
    out.push_back(below->record);
}

}  // namespace

// Builds the tables once, also when threads race for the first call. Code inside the lambda must
// not call children() or depth(), nor parents() on an index without direct edges: they come back
// here and would enter the same call_once again.
const AncestorIndex::Derived& AncestorIndex::navigation() const {
  Derived& derived = *derived_;
  std::call_once(derived.navigation_once, [&] {
    // The reduction is filled only in this case, and parents() chooses by the same test.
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

// Builds three sorted tables of text and record for find_exact_text: names, synonyms, and both
// together with case folded.
const AncestorIndex::Derived& AncestorIndex::search() const {
  Derived& derived = *derived_;
  std::call_once(derived.search_once, [&] {
    const TermMetadata& meta = data_.metadata;
    for (std::uint32_t r = 0; r < meta.records(); ++r)
      if (meta.name[r] != kNoText && !meta.texts[meta.name[r]].empty())
        derived.by_name.push_back({meta.name[r], r});
    for (std::uint32_t r = 0; r < meta.records(); ++r)
      for (std::uint64_t k = meta.synonyms.begin(r); k < meta.synonyms.end(r); ++k)
        derived.by_synonym.push_back({meta.synonyms.ids[k], r});
    derived.by_folded = derived.by_name;
    derived.by_folded.insert(derived.by_folded.end(), derived.by_synonym.begin(),
                             derived.by_synonym.end());
    auto sort = [&](std::vector<Entry>& entries, auto less) {
      // The order among equal texts is left open here; find_exact_text sorts its matches by id.
      std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return less(meta.texts[a.text], meta.texts[b.text]);
      });
      entries.shrink_to_fit();
    };
    // Each table's order must match the comparison find_exact_text uses on it, or the binary
    // search misses entries.
    sort(derived.by_name, std::less<std::string_view>());
    sort(derived.by_synonym, std::less<std::string_view>());
    sort(derived.by_folded, folded_less);
  });
  return derived;
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text as a person means it: blanks around it dropped, each run of
// blanks inside one space (a name pasted with a trailing space, say).
std::string tidied(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (const char c : text) {
    if (is_blank(c)) {
      // Set only once something has been written, which drops leading blanks; trailing ones set it
      // but are never followed by a character. "  a \t b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

// The tidied text goes first, and the text as given is tried only when that finds nothing and the
// two differ.
std::vector<std::uint32_t> AncestorIndex::find_text(std::string_view text) const {
  const std::string tidy = tidied(text);
  std::vector<std::uint32_t> found = find_exact_text(tidy);
  // A file's own name may hold the blanks a person would not type.
  if (found.empty() && tidy != text) found = find_exact_text(text);
  return found;
}

// Matches come in three groups, exact names, exact synonyms, then either with case ignored, each
// ordered by record id. A record stays in the first group that finds it.
std::vector<std::uint32_t> AncestorIndex::find_exact_text(std::string_view text) const {
  std::vector<std::uint32_t> out;
  if (!has_metadata()) return out;
  const Derived& derived = search();
  const TermMetadata& meta = data_.metadata;
  auto by_id = [&](std::uint32_t a, std::uint32_t b) { return record_id(a) < record_id(b); };
  std::vector<std::uint32_t> group;
  auto add_group = [&](const std::vector<Entry>& entries, auto less) {
    group.clear();
    add_matches(entries, meta, text, less, group);
    std::sort(group.begin(), group.end(), by_id);
    for (const std::uint32_t r : group)
      if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  };
  add_group(derived.by_name, std::less<std::string_view>());
  add_group(derived.by_synonym, std::less<std::string_view>());
  add_group(derived.by_folded, folded_less);
  return out;
}

// With direct edges a parent recurs once per relation; from the reduction it appears once. The
// latter may build the navigation tables on first use.
std::span<const TermId> AncestorIndex::parents(TermId id) const {
  return has_direct_edges() ? data_.parents[id] : navigation().reduction[id];
}

// Entry k is the relation of parents(id)[k]. Without direct edges this is empty even where
// parents(id) is not, so check before indexing the two together.
std::span<const std::uint32_t> AncestorIndex::parent_relations(TermId id) const noexcept {
  if (!has_direct_edges()) return {};
  const std::uint64_t end = data_.parents.ends[id];
  const std::uint64_t begin = id == 0 ? 0 : data_.parents.ends[id - 1];
  return {data_.parent_relations.data() + begin, static_cast<std::size_t>(end - begin)};
}

// Each child appears once, even when several relations link it to this parent.
std::span<const TermId> AncestorIndex::children(TermId id) const {
  return navigation().children[id];
}

std::uint32_t AncestorIndex::depth(TermId id) const { return navigation().depth[id]; }

std::span<const TermId> AncestorIndex::in_byte_order() const { return navigation().byte_order; }

// `out` is both result and queue: its old content is replaced, `id` comes first, and the loop runs
// by index because push_back may move the buffer. `seen` keeps a term reached by two routes from
// entering twice and ends the walk on a cycle.
void AncestorIndex::descendants(TermId id, std::vector<TermId>& out) const {
  const Derived& derived = navigation();
  out.assign(1, id);
  std::vector<char> seen(size(), 0);
  seen[id] = 1;
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const TermId child : derived.children[out[i]])
      if (!seen[child]) {
        seen[child] = 1;
        out.push_back(child);
      }
  std::sort(out.begin(), out.end());
}

}  // namespace vantrel::index
