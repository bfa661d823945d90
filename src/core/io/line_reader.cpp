#include "core/io/line_reader.hpp"

#include <cstring>

namespace vantrel::io {
namespace {

constexpr std::size_t kInitialCapacity = std::size_t{1} << 18;  // 256 KiB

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
  find_cr();
  return true;
}

// Every line the inline next() leaves: after a CR at a block's end, with a
// CR alone, across the end of the buffer, or the last line.
bool LineReader::next_slow(std::string_view& line) {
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
      find_cr();
      return true;
    }
    scan_ = end_;
    if (!refill()) {
      if (begin_ == end_) return false;
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = scan_ = cr_ = end_;
      ++number_;
      return true;
    }
  }
}

}  // namespace vantrel::io
