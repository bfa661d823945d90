#include "core/io/csv_records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/io/read_error.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vantrel {
namespace {

constexpr unsigned char kComma = ',';
constexpr unsigned char kQuote = '"';
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// The first position in [from, to) holding one of the three stop bytes, or
// `to`. Fields are short and files long, so sixteen bytes are looked at per
// step where SSE2 is there (always, on x86-64).
template <unsigned char A, unsigned char B, unsigned char C>
std::size_t find_stop(const unsigned char* bytes, std::size_t from, std::size_t to) noexcept {
#ifdef __SSE2__
  const __m128i a = _mm_set1_epi8(static_cast<char>(A));
  const __m128i b = _mm_set1_epi8(static_cast<char>(B));
  const __m128i c = _mm_set1_epi8(static_cast<char>(C));
  for (; from + 16 <= to; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
        _mm_cmpeq_epi8(block, c));
    if (const int mask = _mm_movemask_epi8(hits)) return from + __builtin_ctz(mask);
  }
#endif
  while (from < to && bytes[from] != A && bytes[from] != B && bytes[from] != C) ++from;
  return from;
}

bool is_ascii(std::string_view text) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* p = text.data();
  const std::size_t size = text.size();
  if (size < 8) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x80) == 0;
  }
  // Whole words, the last one overlapping the one before when the size is
  // not a multiple of eight.
  std::uint64_t any = 0, word;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  std::memcpy(&word, p + size - 8, 8);
  return ((any | word) & kHighBits) == 0;
}

}  // namespace

RecordReader::RecordReader(io::Input input) : input_(std::move(input)) {}

RecordReader::RecordReader(RecordReader&& other) noexcept
    : input_(std::move(other.input_)),
      begin_(other.begin_),
      end_(other.end_),
      buffer_offset_(other.buffer_offset_),
      lines_(other.lines_),
      records_(other.records_),
      expected_fields_(other.expected_fields_),
      at_eof_(other.at_eof_),
      failed_(other.failed_),
      diagnostic_(std::move(other.diagnostic_)) {
  std::memcpy(buffer_, other.buffer_, end_);
}

RecordReader::~RecordReader() = default;

namespace {

// What the batch run has always read: the bytes as they are.
io::InputOptions batch_run_options() {
  io::InputOptions options;
  options.gzip = false;
  options.refuse_directories = false;
  options.max_bytes = io::InputOptions::kNoLimit;
  return options;
}

}  // namespace

RecordReader read_file(std::string_view path) {
  return RecordReader(io::Input::open(path, batch_run_options()));
}

RecordReader read_bytes(std::string_view bytes, std::string name) {
  return RecordReader(io::Input::memory(bytes, std::move(name), batch_run_options()));
}

// Replaces the buffer's content with the next bytes of the input. False at
// the end of the input or on a read error (failed_ tells which).
bool RecordReader::refill() {
  if (at_eof_ || failed_) return false;
  begin_ = end_ = 0;
  std::size_t got;
  try {
    got = input_.read(reinterpret_cast<char*>(buffer_), kBufferSize);
  } catch (const io::ReadError& failure) {
    error(failure.reason());
    return false;
  }
  // Offsets count the byte order mark, as the file holds it.
  buffer_offset_ = input_.offset() - got + input_.mark_bytes();
  if (got == 0) {
    at_eof_ = true;
    return false;
  }
  end_ = got;
  return true;
}

RecordReader::Outcome RecordReader::error(std::string diagnostic) {
  failed_ = true;
  diagnostic_ = std::move(diagnostic);
  return Outcome::kError;
}

std::string RecordReader::where(const RecordPosition& position) const {
  return "record " + std::to_string(position.record) + " (line " +
         std::to_string(position.line) + ", byte " + std::to_string(position.byte) + ")";
}

RecordReader::Outcome RecordReader::next(Record& record) {
  if (failed_) return Outcome::kError;
  // Blank lines are not records.
  for (;;) {
    if (begin_ == end_ && !refill()) return failed_ ? Outcome::kError : Outcome::kEnd;
    const unsigned char byte = buffer_[begin_];
    if (byte != kCr && byte != kLf) break;
    lines_.note_break(byte);
    ++begin_;
  }
  lines_.note_other();
  record.position_ = {++records_, lines_.line(), buffer_offset_ + begin_};

  record.fields_.clear();
  if (!read_in_place(record)) {
    record.fields_.clear();
    record.bytes_.clear();
    record.ends_.clear();
    if (!read_fields(record)) return Outcome::kError;
    std::size_t begin = 0;
    for (const std::size_t end : record.ends_) {
      record.fields_.emplace_back(record.bytes_.data() + begin, end - begin);
      begin = end;
    }
    record.raw_ = record.bytes_;
  }

  if (records_ == 1) {
    expected_fields_ = record.size();
  } else if (record.size() != expected_fields_) {
    return error("unequal field count: " + where(record.position_) + " has " +
                 std::to_string(record.size()) + (record.size() == 1 ? " field" : " fields") +
                 ", expected " + std::to_string(expected_fields_) + " as in the first record");
  }
  if (!is_ascii(record.raw_)) {
    for (std::size_t i = 0; i < record.size(); ++i)
      if (!is_valid_utf8(record.field(i)))
        return error("invalid UTF-8 in field " + std::to_string(i + 1) + " of " +
                     where(record.position_));
  }
  return Outcome::kRecord;
}

// The common case, read without copying: a record that ends inside the
// buffer and has no field that starts with a quote. On false nothing has
// been consumed.
bool RecordReader::read_in_place(Record& record) {
  const unsigned char* const data = buffer_;
  std::size_t from = begin_;
  for (;;) {
    if (from == end_ || data[from] == kQuote) return false;
    const std::size_t stop = find_stop<kComma, kCr, kLf>(data, from, end_);
    if (stop == end_) return false;
    record.fields_.emplace_back(reinterpret_cast<const char*>(data + from), stop - from);
    if (data[stop] == kComma) {
      from = stop + 1;
      continue;
    }
    record.raw_ = std::string_view(reinterpret_cast<const char*>(data + begin_), stop - begin_);
    begin_ = stop + 1;
    lines_.note_break(data[stop]);
    return true;
  }
}

// Reads the fields of one record up to and including its terminator, or to
// the end of the file, unescaping them into record.bytes_. False on a read
// error.
bool RecordReader::read_fields(Record& record) {
  std::string& bytes = record.bytes_;
  auto end_field = [&] { record.ends_.push_back(bytes.size()); };
  for (;;) {  // one field per pass
    if (begin_ == end_ && !refill()) {
      if (failed_) return false;
      end_field();  // the end of the file ends the record
      return true;
    }
    if (buffer_[begin_] == kQuote) {
      ++begin_;
      if (!read_quoted(bytes)) return false;
    }
    // Up to the next comma or line break. After a closing quote, whatever
    // comes before them is taken as it stands.
    for (;;) {
      const std::size_t start = begin_;
      begin_ = find_stop<kComma, kCr, kLf>(buffer_, begin_, end_);
      bytes.append(reinterpret_cast<const char*>(buffer_ + start), begin_ - start);
      if (begin_ < end_) break;
      if (!refill()) {
        if (failed_) return false;
        end_field();
        return true;
      }
    }
    const unsigned char byte = buffer_[begin_++];
    end_field();
    if (byte != kComma) {
      lines_.note_break(byte);
      return true;
    }
  }
}

// Reads a quoted part after its opening quote, through its closing quote;
// "" stands for one quote and line breaks are data. An unclosed quote ends
// with the file. False on a read error.
bool RecordReader::read_quoted(std::string& bytes) {
  for (;;) {
    if (begin_ == end_ && !refill()) return !failed_;
    const std::size_t start = begin_;
    begin_ = find_stop<kQuote, kCr, kLf>(buffer_, begin_, end_);
    if (begin_ > start) lines_.note_other();
    bytes.append(reinterpret_cast<const char*>(buffer_ + start), begin_ - start);
    if (begin_ == end_) continue;
    const unsigned char byte = buffer_[begin_++];
    if (byte != kQuote) {
      lines_.note_break(byte);
      bytes.push_back(static_cast<char>(byte));
      continue;
    }
    lines_.note_other();
    if (begin_ == end_ && !refill()) return !failed_;
    if (buffer_[begin_] != kQuote) return true;  // the closing quote
    ++begin_;
    bytes.push_back('"');
  }
}

}  // namespace vantrel
