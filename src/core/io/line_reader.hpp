// The lines of an Input, for the line formats (OBO, GAF, HPOA): LF, CRLF
// and a CR alone each end a line (line_ends.hpp), the byte order mark is
// already gone (input.hpp). A line is seen in place in a buffer that grows
// only for a line longer than itself; the stop poll is ticked once a line.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/io/input.hpp"

namespace vantrel::io {

class LineReader {
 public:
  // `poll` (may be null) is ticked once per line.
  explicit LineReader(Input& input, StopPoll* poll = nullptr);

  // The next line without its terminator; false at the end. The view stays
  // valid until the next call. The common case (an LF or CRLF line inside
  // the buffer) is taken inline; every other goes to next_slow().
  bool next(std::string_view& line) {
    if (poll_ != nullptr) poll_->tick();
    if (!after_cr_) {
      char* const data = buffer_.get();
      const void* found = std::memchr(data + scan_, '\n', end_ - scan_);
      if (found != nullptr) {
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        // No CR before the LF: an LF line, the rule of most files.
        if (stop < cr_) {
          line = std::string_view(data + begin_, stop - begin_);
          begin_ = scan_ = stop + 1;
          ++number_;
          return true;
        }
        // The CR right before it: a CRLF line.
        if (cr_ + 1 == stop) {
          line = std::string_view(data + begin_, cr_ - begin_);
          begin_ = scan_ = stop + 1;
          ++number_;
          find_cr();
          return true;
        }
      }
    }
    return next_slow(line);
  }

  // The first position in [from, to) holding CR or LF, or `to`: sixteen
  // bytes a step where SSE2 is there (always, on x86-64).
  static std::size_t find_break(const char* bytes, std::size_t from, std::size_t to) noexcept {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; from + 16 <= to; from += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
      const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
      if (const int mask = _mm_movemask_epi8(hits)) return from + __builtin_ctz(mask);
    }
#endif
    while (from < to && bytes[from] != '\r' && bytes[from] != '\n') ++from;
    return from;
  }
  // The 1-based number of the line next() gave last.
  std::uint64_t number() const noexcept { return number_; }
  const std::string& name() const noexcept { return input_.name(); }

 private:
  bool refill();
  bool next_slow(std::string_view& line);
  // cr_ = the first CR in [begin_, end_), or end_.
  void find_cr() noexcept {
    const void* found = std::memchr(buffer_.get() + begin_, '\r', end_ - begin_);
    cr_ = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get())
                           : end_;
  }

  Input& input_;
  StopPoll* poll_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0, scan_ = 0, end_ = 0;
  std::size_t cr_ = 0;  // the first CR at or after begin_, or end_ (find_cr)
  bool eof_ = false;
  bool after_cr_ = false;  // the last line ended with a CR: skip an LF next
  std::uint64_t number_ = 0;
};

}  // namespace vantrel::io
