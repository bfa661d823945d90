/*
 * Turns an index into one byte string and back. encode_index pushes the fields of IndexData
 * through a Writer in a fixed sequence, and decode_index pulls them through a Reader in the same
 * sequence, then builds an AncestorIndex from them. The bytes carry no field names or tags, so the
 * order and width of the calls are the format: a change on one side needs the same change on the
 * other, plus a new version number and a branch for older data. Input that fails a check ends in
 * an InputError.
 */
#include "core/index/index_codec.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/io/csv_records.hpp"

namespace vantrel::index {
namespace {

constexpr std::string_view kMagic = "VTIX";
// Version 2 adds the direct edges and the term metadata, version 3 the
// relations' Wang weights and the IC's source; version 1 data (without
// edges or metadata) and version 2 data (its relations given
// default_wang_weight, its IC source told by its annotation report) still
// load.
constexpr std::uint32_t kVersion = 3;

// Copies through a byte array, so it works for doubles as well as integers. Four bytes 0 1 2 3
// become 3 2 1 0; for a one-byte type the loop does not run.
template <class T>
T byte_swapped(T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

class Writer {
 public:
  template <class T>
  void put(T value) {
    // Keeps out structs and pointers, whose raw bytes could hold padding or addresses.
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::endian::native == std::endian::big) value = byte_swapped(value);
    out_.append(reinterpret_cast<const char*>(&value), sizeof(T));
  }
  template <class T>
  void put_array(const std::vector<T>& values) {
    // The element count goes first, as 64 bits whatever the platform's size_t, so two 32-bit
    // values take 8 + 8 = 16 bytes.
    put<std::uint64_t>(values.size());
    if constexpr (std::endian::native == std::endian::little) {
      if (!values.empty())
        out_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    } else {
      // On a big-endian host each element has to be swapped, so the block copy above cannot be
      // used.
      for (const T value : values) put(value);
    }
  }
  void put_strings(const StringTable& table) {
    put_array(table.bytes_);
    put_array(table.ends_);
  }
  void put_lists(const IdLists& lists) {
    put_array(lists.ends);
    put_array(lists.ids);
  }
  void put_text_lists(const TextLists& lists) {
    put_array(lists.ends);
    put_array(lists.ids);
  }
  // Moves the buffer out, so this is the last call on a Writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Consumes a view from the front. It does not own the bytes, so the caller's buffer must outlive
// it; the values it returns are copies.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  template <class T>
  T get() {
    T value;
    // The current position need not be aligned for T, hence a copy rather than a cast pointer.
    std::memcpy(&value, take(sizeof(T)), sizeof(T));
    if constexpr (std::endian::native == std::endian::big) value = byte_swapped(value);
    return value;
  }
  template <class T>
  std::vector<T> get_array() {
    const std::uint64_t count = get<std::uint64_t>();
    // Checked before allocating, so a damaged count cannot request a huge vector. Dividing avoids
    // the overflow that count * sizeof(T) could hit: with 20 bytes left and 8-byte elements, 2
    // passes and 3 is rejected.
    if (count > rest_.size() / sizeof(T)) malformed();
    std::vector<T> values(count);
    const char* source = take(count * sizeof(T));
    if (count > 0) std::memcpy(values.data(), source, count * sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
      for (T& value : values) value = byte_swapped(value);
    return values;
  }
  StringTable get_strings() {
    StringTable table;
    // Separate statements fix the reading order, bytes before ends, to match put_strings.
    table.bytes_ = get_array<char>();
    table.ends_ = get_array<std::uint64_t>();
    return table;
  }
  IdLists get_lists() {
    IdLists lists;
    lists.ends = get_array<std::uint64_t>();
    lists.ids = get_array<TermId>();
    return lists;
  }
  TextLists get_text_lists() {
    TextLists lists;
    lists.ends = get_array<std::uint64_t>();
    lists.ids = get_array<std::uint32_t>();
    return lists;
  }
  bool at_end() const noexcept { return rest_.empty(); }
  // Static, so that check_table and decode_index can report bad data through the same error.
  [[noreturn]] static void malformed() {
    throw InputError("the data is not an index of this version, or it is damaged");
  }

 private:
  // Every read goes through here. The length is compared before the view advances, so truncated
  // data throws instead of reading past the end.
  const char* take(std::size_t size) {
    if (size > rest_.size()) malformed();
    const char* data = rest_.data();
    rest_.remove_prefix(size);
    return data;
  }
  std::string_view rest_;
};

// Lets a plain list of strings share the encoding of the string tables.
StringTable to_table(const std::vector<std::string>& strings) {
  StringTable table;
  for (const auto& text : strings) table.push_back(text);
  return table;
}

// Reads entries by their ends, so the table must have passed check_table first.
std::vector<std::string> from_table(const StringTable& table) {
  std::vector<std::string> strings;
  strings.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) strings.emplace_back(table[i]);
  return strings;
}

// Every string must be UTF-8 text, as every source gives; a string table's
// ends are checked first, so its strings can be read.
void check_table(const StringTable& table) {
  // Ends must not decrease and must stay within the bytes. For 5 bytes, ends 2, 5 pass while 3, 2
  // and 2, 6 fail; equal neighbours are allowed and give an empty string.
  std::uint64_t previous = 0;
  for (const std::uint64_t end : table.ends_) {
    if (end < previous || end > table.bytes_.size()) Reader::malformed();
    previous = end;
  }
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!is_valid_utf8(table[i])) Reader::malformed();
}

}  // namespace

std::string encode_index(const AncestorIndex& index) {
  const IndexData& data = index.data();
  Writer out;
  for (const char c : kMagic) out.put(c);
  out.put(kVersion);
  out.put_strings(data.names);
  out.put_array(data.information_content);
  // The width written here follows the field's declared type, while decode_index names its width
  // explicitly, so changing the type means changing both.
  out.put(data.candidate_count);
  out.put_lists(data.ancestors);
  out.put_strings(data.alias_names);
  out.put_array(data.alias_targets);
  out.put_strings(data.replaced_names);
  out.put_lists(data.replacements);
  // A presence byte, with the table following only when it is set, keeps an absent selection
  // distinct from an empty one.
  out.put<std::uint8_t>(data.predicates.has_value());
  if (data.predicates) out.put_strings(to_table(*data.predicates));
  out.put<std::uint8_t>(data.annotation_report.has_value());
  if (const auto& report = data.annotation_report) {
    out.put(report->items);
    out.put(report->mapped);
    out.put(report->skipped);
    out.put_strings(to_table(report->skipped_terms));
  }
  out.put_lists(data.parents);
  out.put_array(data.parent_relations);
  out.put_strings(data.relation_names);
  out.put_array(data.relation_weights);
  out.put<std::uint8_t>(data.has_metadata);
  if (data.has_metadata) {
    const TermMetadata& meta = data.metadata;
    out.put_strings(meta.texts);
    out.put_strings(meta.obsolete_ids);
    // The order inside these braces is part of the format too, and decode_index repeats it.
    for (const auto* slots : {&meta.name, &meta.definition, &meta.name_space}) out.put_array(*slots);
    for (const TextLists* lists :
         {&meta.synonyms, &meta.alt_ids, &meta.xrefs, &meta.replaced_by, &meta.consider})
      out.put_text_lists(*lists);
  }
  const IcSource& ic_source = data.ic_source;
  out.put(static_cast<std::uint8_t>(ic_source.kind));
  out.put(static_cast<std::uint8_t>(ic_source.method));
  out.put<std::uint8_t>(ic_source.per_namespace);
  out.put<std::uint8_t>(ic_source.annotated_terms_known);
  out.put_array(ic_source.annotated_terms);
  return out.take();
}

AncestorIndex decode_index(std::string_view bytes) {
  Reader in(bytes);
  for (const char c : kMagic)
    if (in.get<char>() != c) Reader::malformed();
  const std::uint32_t version = in.get<std::uint32_t>();
  // Checked before anything else is read, because the version decides which sections follow.
  if (version < 1 || version > kVersion) Reader::malformed();
  IndexData data;
  data.names = in.get_strings();
  check_table(data.names);
  data.information_content = in.get_array<double>();
  data.candidate_count = in.get<std::uint32_t>();
  data.ancestors = in.get_lists();
  data.alias_names = in.get_strings();
  check_table(data.alias_names);
  data.alias_targets = in.get_array<TermId>();
  data.replaced_names = in.get_strings();
  check_table(data.replaced_names);
  data.replacements = in.get_lists();
  if (in.get<std::uint8_t>() != 0) {
    const StringTable predicates = in.get_strings();
    check_table(predicates);
    data.predicates = from_table(predicates);
  }
  if (in.get<std::uint8_t>() != 0) {
    AnnotationReport report;
    report.items = in.get<std::uint64_t>();
    report.mapped = in.get<std::uint64_t>();
    report.skipped = in.get<std::uint64_t>();
    const StringTable skipped = in.get_strings();
    check_table(skipped);
    report.skipped_terms = from_table(skipped);
    data.annotation_report = std::move(report);
  }
  // Version 1 data ends after the annotation report, so these fields keep their defaults.
  if (version >= 2) {
    data.parents = in.get_lists();
    data.parent_relations = in.get_array<std::uint32_t>();
    data.relation_names = in.get_strings();
    check_table(data.relation_names);
    if (version >= 3) {
      data.relation_weights = in.get_array<double>();
    } else {
      // One weight per name, which keeps relation_weights parallel to relation_names.
      for (std::size_t i = 0; i < data.relation_names.size(); ++i)
        data.relation_weights.push_back(default_wang_weight(data.relation_names[i]));
    }
    data.has_metadata = in.get<std::uint8_t>() != 0;
    if (data.has_metadata) {
      TermMetadata& meta = data.metadata;
      for (StringTable* table : {&meta.texts, &meta.obsolete_ids}) {
        *table = in.get_strings();
        check_table(*table);
      }
      for (auto* slots : {&meta.name, &meta.definition, &meta.name_space})
        *slots = in.get_array<std::uint32_t>();
      for (TextLists* lists :
           {&meta.synonyms, &meta.alt_ids, &meta.xrefs, &meta.replaced_by, &meta.consider})
        *lists = in.get_text_lists();
    }
  }
  IcSource& ic_source = data.ic_source;
  if (version >= 3) {
    const auto kind = in.get<std::uint8_t>();
    const auto method = in.get<std::uint8_t>();
    const auto per_namespace = in.get<std::uint8_t>();
    const auto known = in.get<std::uint8_t>();
    // The bytes are range-checked before the casts, since name_of uses the method as an array
    // position. Kinds 0 to 2 pass and 3 is rejected. The bounds are the last enumerators, so
    // adding one after them means updating this test.
    if (kind > static_cast<std::uint8_t>(IcKind::kIntrinsic) ||
        method > static_cast<std::uint8_t>(IntrinsicMethod::kSanchez) || per_namespace > 1 ||
        known > 1)
      Reader::malformed();
    ic_source.kind = static_cast<IcKind>(kind);
    ic_source.method = static_cast<IntrinsicMethod>(method);
    ic_source.per_namespace = per_namespace != 0;
    ic_source.annotated_terms_known = known != 0;
    ic_source.annotated_terms = in.get_array<TermId>();
  } else {
    // Before version 3 the IC came from annotations exactly when a report
    // was kept, counted over all items; the directly annotated ids were
    // not kept.
    ic_source.kind = data.annotation_report ? IcKind::kAnnotations : IcKind::kClosure;
  }
  // Leftover bytes mean the layout was not the one expected, so the input must be used up exactly.
  if (!in.at_end()) Reader::malformed();
  return AncestorIndex(std::move(data));
}

}  // namespace vantrel::index
