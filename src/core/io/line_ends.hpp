// Where lines end, for every text format: LF, CRLF and a CR alone each end
// one line. The line readers (LineReader, the CSV RecordReader) count lines
// with this one rule.
#pragma once

#include <cstdint>

namespace vantrel::io {

class LineCounter {
 public:
  // Called with each CR or LF met outside quoted data.
  void note_break(unsigned char byte) noexcept {
    if (byte == '\r') {
      ++line_;
      after_cr_ = true;
    } else {  // LF: a new line unless it completes a CRLF
      if (!after_cr_) ++line_;
      after_cr_ = false;
    }
  }
  // Any other byte: an LF after it is a line end of its own.
  void note_other() noexcept { after_cr_ = false; }
  // The line being read, 1-based.
  std::uint64_t line() const noexcept { return line_; }
  bool after_cr() const noexcept { return after_cr_; }

 private:
  std::uint64_t line_ = 1;
  bool after_cr_ = false;
};

}  // namespace vantrel::io
