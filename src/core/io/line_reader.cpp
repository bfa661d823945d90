#include "core/io/line_reader.hpp"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vantrel::io {
namespace {

constexpr std::size_t kInitialCapacity = std::size_t{1} << 18;  // 256 KiB

// The first position in [from, to) holding CR or LF, or `to`.
std::size_t find_break(const char* bytes, std::size_t from, std::size_t to) noexcept {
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

}  // namespace

LineReader::LineReader(Input& input, StopPoll* poll)
    : input_(input), poll_(poll), buffer_(new char[kInitialCapacity]),
      capacity_(kInitialCapacity) {}

// Keeps the unread part, moved to the front (the buffer doubles when a line
// fills it), and reads more after it. False at the end of the input.
bool LineReader::refill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scan_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    std::unique_ptr<char[]> larger(new char[2 * capacity_]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  const std::size_t got = input_.read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (poll_ != nullptr) poll_->tick();
  if (after_cr_) {
    if (begin_ == end_) refill();
    if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
    scan_ = begin_;
    after_cr_ = false;
  }
  for (;;) {
    const std::size_t stop = find_break(buffer_.get(), scan_, end_);
    if (stop < end_) {
      line = std::string_view(buffer_.get() + begin_, stop - begin_);
      begin_ = stop + 1;
      if (buffer_[stop] == '\r') {
        if (begin_ < end_) {
          if (buffer_[begin_] == '\n') ++begin_;
        } else {
          after_cr_ = true;  // the LF, if any, is in the next block
        }
      }
      scan_ = begin_;
      ++number_;
      return true;
    }
    scan_ = end_;
    if (!refill()) {
      if (begin_ == end_) return false;
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = scan_ = end_;
      ++number_;
      return true;
    }
  }
}

}  // namespace vantrel::io
