// The terms an index uses for ids a user brings (a patient's list from an
// older release, say): alt_ids become their terms, obsolete ids the live
// terms their replaced_by entries name, or are kept or refused; unknown ids
// are refused or skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

enum class ObsoleteIds { kReplace, kKeep, kRaise };
enum class UnknownIds { kRaise, kSkip };

// What resolve_ids made of the ids, by their positions among the ids given.
struct ResolvedIds {
  struct Replaced {
    std::size_t given;
    std::vector<TermId> terms;  // the live replacements, each once, in the file's order
  };
  struct Dropped {
    std::size_t given;
    std::uint32_t record;  // the obsolete id's metadata record (its consider list)
  };

  // The terms to use, in the order given, each once: an index term, or an
  // obsolete id kept as given (by its position among the ids given).
  struct Use {
    bool kept_obsolete;
    std::size_t value;  // a TermId, or the position given
  };
  std::vector<Use> terms;
  std::vector<std::pair<std::size_t, TermId>> alt_ids;
  std::vector<Replaced> replaced;
  std::vector<Dropped> dropped;
  std::vector<std::size_t> kept;
  std::vector<std::size_t> unknown;
  // With UnknownIds::kRaise, the first unknown id's position; resolution
  // stops there.
  std::optional<std::size_t> refused;
};

// The live terms an obsolete record stands for, in the file's order, each
// once: its replaced_by entries' terms (alt_ids resolved, unknown and
// obsolete ones left out), or failing those the live term that lists the
// id as an alt_id; empty when neither names one.
std::vector<TermId> obsolete_successors(const AncestorIndex& index, std::uint32_t record);

// Why `id` cannot be used where a live term is needed, in words a user can
// act on: "unknown term 'X'", or "term 'X' is obsolete (replaced by: Y
// (its name); consider: Z (its name))". Every call taking terms words its
// refusal with it. Empty for a live term or an alt_id.
std::string refused_id_message(const AncestorIndex& index, std::string_view id);

// Resolves `ids` in order. An id the index does not know stops resolution
// as `refused` (UnknownIds::kRaise); an obsolete id with ObsoleteIds::kRaise
// throws InputError naming its replaced_by entries.
// An index without metadata knows its terms and alt_ids only.
ResolvedIds resolve_ids(const AncestorIndex& index, std::span<const std::string_view> ids,
                        ObsoleteIds obsolete, UnknownIds unknown);

}  // namespace vantrel::index
