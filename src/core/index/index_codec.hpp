// The serialized form of an index: a compact binary image of its tables
// (one string table per kind of name, ids as 32-bit integers, IC as 64-bit
// floats, all little-endian). Decoding restores the tables as they were and
// checks only what keeps every look-up in bounds; nothing is recounted.
#pragma once

#include <string>
#include <string_view>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

std::string encode_index(const AncestorIndex& index);

// Throws InputError on data that is truncated, of another format
// version or inconsistent.
AncestorIndex decode_index(std::string_view bytes);

}  // namespace vantrel::index
