// The lines of an Input, for the line formats (OBO, GAF, HPOA): LF, CRLF
// and a CR alone each end a line (line_ends.hpp), the byte order mark is
// already gone (input.hpp). A line is seen in place in a buffer that grows
// only for a line longer than itself; the stop poll is ticked once a line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/io/input.hpp"

namespace vantrel::io {

class LineReader {
 public:
  // `poll` (may be null) is ticked once per line.
  explicit LineReader(Input& input, StopPoll* poll = nullptr);

  // The next line without its terminator; false at the end. The view stays
  // valid until the next call.
  bool next(std::string_view& line);
  // The 1-based number of the line next() gave last.
  std::uint64_t number() const noexcept { return number_; }
  const std::string& name() const noexcept { return input_.name(); }

 private:
  bool refill();

  Input& input_;
  StopPoll* poll_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0, scan_ = 0, end_ = 0;
  bool eof_ = false;
  bool after_cr_ = false;  // the last line ended with a CR: skip an LF next
  std::uint64_t number_ = 0;
};

}  // namespace vantrel::io
