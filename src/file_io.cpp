#include "file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vantrel {
namespace {

constexpr unsigned char kComma = ',';
constexpr unsigned char kQuote = '"';
constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

// Bytes that end a run of ordinary bytes, outside and inside quotes.
constexpr std::array<bool, 256> stop_table(std::initializer_list<unsigned char> stops) {
  std::array<bool, 256> table{};
  for (unsigned char byte : stops) table[byte] = true;
  return table;
}
constexpr auto kUnquotedStops = stop_table({kComma, kCr, kLf});
constexpr auto kQuotedStops = stop_table({kQuote, kCr, kLf});

bool is_ascii(std::string_view text) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; p < end; ++p)
    if (static_cast<unsigned char>(*p) & 0x80) return false;
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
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

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

RecordReader::RecordReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

RecordReader::RecordReader(RecordReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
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

// Replaces the buffer's content with the next bytes of the file. False at
// the end of the file or on a read error (failed_ tells which).
bool RecordReader::refill() {
  if (at_eof_ || failed_) return false;
  buffer_offset_ += end_;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, kBufferSize);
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
    const ssize_t got = ::read(fd_, buffer_ + end_, kBufferSize - end_);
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
  record.bytes_.clear();
  record.ends_.clear();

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

  if (!read_fields(record)) return Outcome::kError;

  if (records_ == 1) {
    expected_fields_ = record.size();
  } else if (record.size() != expected_fields_) {
    return error("unequal field count: " + where(record.position_) + " has " +
                 std::to_string(record.size()) + (record.size() == 1 ? " field" : " fields") +
                 ", expected " + std::to_string(expected_fields_) + " as in the first record");
  }
  if (!is_ascii(record.bytes_)) {
    for (std::size_t i = 0; i < record.size(); ++i)
      if (!is_valid_utf8(record.field(i)))
        return error("invalid UTF-8 in field " + std::to_string(i + 1) + " of " +
                     where(record.position_));
  }
  return Outcome::kRecord;
}

// Reads the fields of one record up to and including its terminator, or to
// the end of the file. False on a read error.
bool RecordReader::read_fields(Record& record) {
  enum class State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };
  State state = State::kFieldStart;
  std::string& bytes = record.bytes_;
  auto end_field = [&] { record.ends_.push_back(bytes.size()); };

  for (;;) {
    if (begin_ == end_ && !refill()) {
      if (failed_) return false;
      end_field();  // the end of the file ends the record, quoted or not
      return true;
    }
    switch (state) {
      case State::kFieldStart:
        if (buffer_[begin_] == kQuote) {
          ++begin_;
          state = State::kQuoted;
        } else {
          state = State::kUnquoted;
        }
        break;

      case State::kUnquoted: {
        const std::size_t start = begin_;
        while (begin_ < end_ && !kUnquotedStops[buffer_[begin_]]) ++begin_;
        bytes.append(reinterpret_cast<const char*>(buffer_ + start), begin_ - start);
        if (begin_ == end_) break;  // the field goes on in the next block
        const unsigned char byte = buffer_[begin_++];
        end_field();
        if (byte == kComma) {
          state = State::kFieldStart;
          break;
        }
        note_line_break(byte);
        return true;
      }

      case State::kQuoted: {
        const std::size_t start = begin_;
        while (begin_ < end_ && !kQuotedStops[buffer_[begin_]]) ++begin_;
        if (begin_ > start) after_cr_ = false;
        bytes.append(reinterpret_cast<const char*>(buffer_ + start), begin_ - start);
        if (begin_ == end_) break;
        const unsigned char byte = buffer_[begin_++];
        if (byte == kQuote) {
          state = State::kQuoteInQuoted;
        } else {  // a line break inside quotes is data
          note_line_break(byte);
          bytes.push_back(static_cast<char>(byte));
        }
        break;
      }

      case State::kQuoteInQuoted:
        after_cr_ = false;
        if (buffer_[begin_] == kQuote) {  // "" inside quotes is one quote
          ++begin_;
          bytes.push_back('"');
          state = State::kQuoted;
        } else {
          // The quoted part has ended; whatever follows up to the next comma
          // or line break is taken as it stands.
          state = State::kUnquoted;
        }
        break;
    }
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

IdGroups parse_associations(RecordReader reader, TermPool& pool) {
  std::vector<TermIdPair> pairs;
  // Files list a key's records together as a rule, so the key of the
  // previous record is checked before the pool is asked.
  std::string_view last_key;
  TermId last_key_id = 0;
  for_each_association(reader, [&](std::string_view key, std::string_view value) {
    if (pairs.empty() || key != last_key) {
      last_key_id = pool.intern(key);
      last_key = pool.text(last_key_id);
    }
    pairs.emplace_back(last_key_id, pool.intern(value));
  });
  return IdGroups(pairs, pool.size());
}

}  // namespace vantrel
