// Where an index's information content came from, kept with the index (and
// in its serialized form) so that a copy, an unpickled index and an index
// read by load() all say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/metadata/packed_tables.hpp"

namespace vantrel::index {

enum class IcKind : std::uint8_t {
  kClosure,      // each entry of the ancestor lists counts once
  kAnnotations,  // the share of a corpus' items annotated at or below a term
  kIntrinsic,    // a function of the ontology's shape alone
};

// The intrinsic IC formulas (see intrinsic_ic.hpp).
enum class IntrinsicMethod : std::uint8_t { kSeco, kZhou, kSanchez };

inline constexpr std::string_view kIntrinsicMethodNames[] = {"seco", "zhou", "sanchez"};
// Also the listing an error about a bad method name gives.
inline constexpr std::string_view kIntrinsicMethodList = "'seco', 'zhou', 'sanchez'";

inline std::string_view name_of(IntrinsicMethod method) {
  return kIntrinsicMethodNames[static_cast<std::size_t>(method)];
}

// The method of that name, in any ASCII letter case.
inline std::optional<IntrinsicMethod> intrinsic_method_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kIntrinsicMethodNames); ++i) {
    const std::string_view known = kIntrinsicMethodNames[i];
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      const char c = name[k];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known[k];
    }
    if (same) return static_cast<IntrinsicMethod>(i);
  }
  return std::nullopt;
}

struct IcSource {
  IcKind kind = IcKind::kClosure;
  // Annotations: whether each namespace's terms were counted over the items
  // annotated in that namespace (only ever true for an index with two
  // namespaces or more, the one case where it changes a value).
  bool per_namespace = false;
  IntrinsicMethod method = IntrinsicMethod::kSeco;  // intrinsic only
  // Annotations: the ids the corpus names directly (after secondary and
  // obsolete ids are mapped), ascending. Empty for an index serialized
  // before they were kept (`annotated_terms_known` false).
  std::vector<TermId> annotated_terms;
  bool annotated_terms_known = false;
};

}  // namespace vantrel::index
