#include "core/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  auto continuation = [&](std::size_t offset) {
    return p + offset < end && (p[offset] & 0xC0) == 0x80;
  };
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (p + 1 >= end || p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i)
      if (!continuation(i)) return false;
    p += length;
  }
  return true;
}

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

RecordReader::RecordReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

RecordReader::RecordReader(std::string_view bytes, std::string name)
    : fd_(-1), path_(std::move(name)), memory_(bytes) {}

RecordReader::RecordReader(RecordReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      memory_(other.memory_),
      begin_(other.begin_),
      end_(other.end_),
      buffer_offset_(other.buffer_offset_),
      line_(other.line_),
      records_(other.records_),
      expected_fields_(other.expected_fields_),
      started_(other.started_),
      at_eof_(other.at_eof_),
      after_cr_(other.after_cr_),
      failed_(other.failed_),
      diagnostic_(std::move(other.diagnostic_)) {
  std::memcpy(buffer_, other.buffer_, end_);
}

RecordReader::~RecordReader() {
  if (fd_ >= 0) ::close(fd_);
}

RecordReader read_file(std::string_view path) {
  std::string owned(path);
  // open() would read only up to the first NUL and open some other file.
  if (owned.find('\0') != std::string::npos)
    fail("Failed to open file: " + owned + " " + "path contains a NUL byte");
  int fd;
  do {
    fd = ::open(owned.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("Failed to open file: " + owned + " " + system_error_text(errno));
  return RecordReader(fd, std::move(owned));
}

RecordReader read_bytes(std::string_view bytes, std::string name) {
  return RecordReader(bytes, std::move(name));
}

// Up to `capacity` next bytes of the source, as read(2) gives them.
ssize_t RecordReader::read_some(unsigned char* into, std::size_t capacity) {
  if (fd_ >= 0) return ::read(fd_, into, capacity);
  const std::size_t count = std::min(capacity, memory_.size());
  std::memcpy(into, memory_.data(), count);
  memory_.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

// Replaces the buffer's content with the next bytes of the file. False at
// the end of the file or on a read error (failed_ tells which).
bool RecordReader::refill() {
  if (at_eof_ || failed_) return false;
  buffer_offset_ += end_;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t got = read_some(buffer_, kBufferSize);
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      at_eof_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    error("read error at byte " + std::to_string(buffer_offset_) + ": " +
          system_error_text(errno));
    return false;
  }
}

// Skips EF BB BF at the start of the file. Short reads (pipes) may deliver
// the mark in pieces, so up to three bytes are gathered first.
bool RecordReader::skip_byte_order_mark() {
  static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
  while (end_ < 3 && !at_eof_) {
    const ssize_t got = read_some(buffer_ + end_, kBufferSize - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
    } else if (got == 0) {
      at_eof_ = true;
    } else if (errno != EINTR) {
      error("read error at byte " + std::to_string(end_) + ": " + system_error_text(errno));
      return false;
    }
  }
  if (end_ >= 3 && std::memcmp(buffer_, kMark, 3) == 0) begin_ = 3;
  return true;
}

void RecordReader::note_line_break(unsigned char byte) noexcept {
  if (byte == kCr) {
    ++line_;
    after_cr_ = true;
  } else {  // LF: a new line unless it completes a CRLF
    if (!after_cr_) ++line_;
    after_cr_ = false;
  }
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
  if (!started_) {
    started_ = true;
    if (!skip_byte_order_mark()) return Outcome::kError;
  }
  // Blank lines are not records.
  for (;;) {
    if (begin_ == end_ && !refill()) return failed_ ? Outcome::kError : Outcome::kEnd;
    const unsigned char byte = buffer_[begin_];
    if (byte != kCr && byte != kLf) break;
    note_line_break(byte);
    ++begin_;
  }
  after_cr_ = false;
  record.position_ = {++records_, line_, buffer_offset_ + begin_};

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
    note_line_break(data[stop]);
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
      note_line_break(byte);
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
    if (begin_ > start) after_cr_ = false;
    bytes.append(reinterpret_cast<const char*>(buffer_ + start), begin_ - start);
    if (begin_ == end_) continue;
    const unsigned char byte = buffer_[begin_++];
    if (byte != kQuote) {
      note_line_break(byte);
      bytes.push_back(static_cast<char>(byte));
      continue;
    }
    after_cr_ = false;
    if (begin_ == end_ && !refill()) return !failed_;
    if (buffer_[begin_] != kQuote) return true;  // the closing quote
    ++begin_;
    bytes.push_back('"');
  }
}

AssociationMap parse_associations(RecordReader reader) {
  AssociationMap map;
  for_each_association(reader, [&](std::string_view key, std::string_view value) {
    // abseil's heterogeneous lookup takes its own string_view type.
    auto it = map.find(absl::string_view(key.data(), key.size()));
    if (it == map.end()) it = map.try_emplace(std::string(key)).first;
    it->second.emplace(value);
  });
  return map;
}

IdGroups parse_associations(RecordReader reader, TermPool& pool, StopPoll* poll) {
  std::vector<TermIdPair> pairs;
  // Files list a key's records together as a rule, so the key of the
  // previous record is checked before the pool is asked.
  TermId last_key = 0;
  for_each_association(reader, [&](std::string_view key, std::string_view value) {
    if (poll != nullptr) poll->tick();
    if (pairs.empty() || !same_bytes(key, pool.text(last_key))) last_key = pool.intern(key);
    pairs.emplace_back(last_key, pool.intern(value));
  });
  return IdGroups(pairs, pool.size());
}

}  // namespace vantrel
