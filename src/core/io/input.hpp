// The input layer: every reader of the core gets its bytes here.
//
// An Input is a file opened by path (or bytes in memory standing for one).
// It recognises gzip by content (the magic bytes 1f 8b, never the name) and
// inflates it as it is read, member after member (multi-member files in
// linear time), with no copy of the whole compressed file; it skips a UTF-8
// byte order mark at the start of the content; it counts the content bytes
// against a limit (limits.hpp) and ticks the caller's stop poll as it reads.
// Line ends (LF, CRLF, CR) are the LineReader's business (line_reader.hpp)
// for the line formats and the RecordReader's for CSV (file_io.hpp), both
// by the rule of line_ends.hpp.
//
// Failures: FileOpenError when the path cannot be opened (a directory is
// refused at open, a path with a NUL byte before the system sees it),
// InputError for a read error or a damaged gzip stream (naming the file and
// the byte), ResourceLimit beyond the limit, Interrupted from the poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/stop_poll.hpp"

namespace vantrel::io {

struct InputOptions {
  // Inflate content that starts with the gzip magic bytes.
  bool gzip = true;
  // Refuse a directory when it is opened (else its first read fails).
  bool refuse_directories = true;
  // Skip EF BB BF at the start of the content.
  bool skip_byte_order_mark = true;
  // Content bytes allowed; kProcessLimit takes current_limits().input_bytes,
  // kNoLimit none.
  std::uint64_t max_bytes = kProcessLimit;
  // Ticked once per block read; may be null.
  StopPoll* poll = nullptr;

  static constexpr std::uint64_t kProcessLimit = 0;
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
};

class Input {
 public:
  // Opens `path` for reading (never creating or writing it).
  static Input open(std::string_view path, const InputOptions& options = {});
  // `bytes` (which must outlive the input) read as a file holding them
  // would be; `name` stands for the path in messages.
  static Input memory(std::string_view bytes, std::string name,
                      const InputOptions& options = {});

  Input(Input&& other) noexcept;
  Input& operator=(Input&&) = delete;
  Input(const Input&) = delete;
  ~Input();

  // Up to `capacity` next content bytes into `into`; 0 only at the end.
  std::size_t read(char* into, std::size_t capacity);
  // The rest of the content; `padding` more bytes are reserved (and zeroed)
  // past its end, for parsers that read beyond it.
  std::string read_all(std::size_t padding = 0);

  const std::string& name() const noexcept { return name_; }
  // The poll the input asks between reads (null: none), for the parser
  // that reads its content to go on asking.
  StopPoll* poll() const noexcept { return poll_; }
  bool compressed() const noexcept { return state_ == State::kInflating; }
  // Content bytes delivered so far (after any byte order mark).
  std::uint64_t offset() const noexcept { return delivered_; }
  // 3 once a byte order mark was skipped, else 0.
  std::uint64_t mark_bytes() const noexcept { return skipped_mark_ ? 3 : 0; }

 private:
  enum class State { kStart, kPlain, kInflating, kEnd };
  struct Inflater;

  Input(int fd, std::string_view memory, std::string name, const InputOptions& options);

  std::size_t read_raw(char* into, std::size_t capacity);
  bool fill_raw();
  void start();
  std::size_t inflate_some(char* into, std::size_t capacity);
  void skip_zero_padding();
  std::size_t content(char* into, std::size_t capacity);
  [[noreturn]] void damaged(const std::string& why) const;
  [[noreturn]] void read_failed(int error) const;

  int fd_;                   // -1 when reading memory_
  std::string_view memory_;  // the bytes not yet read, when not from a file
  std::string name_;
  bool gzip_;
  bool skip_mark_;
  std::uint64_t max_bytes_;
  StopPoll* poll_;
  State state_ = State::kStart;
  std::unique_ptr<Inflater> inflater_;
  // Raw bytes read but not yet consumed (gzip input, or the bytes looked at
  // to recognise the format).
  std::unique_ptr<char[]> raw_;
  std::size_t raw_begin_ = 0, raw_end_ = 0;
  bool raw_eof_ = false;
  std::uint64_t raw_offset_ = 0;  // raw bytes consumed before raw_[raw_begin_]
  std::uint64_t delivered_ = 0;
  std::uint64_t file_size_ = 0;    // a regular file's size, when known
  std::uint64_t file_offset_ = 0;  // bytes read from the file descriptor
  // The first content bytes, held while the byte order mark is looked for.
  char pending_[3] = {};
  std::size_t pending_size_ = 0, pending_begin_ = 0;
  bool skipped_mark_ = false;
};

// Opens `path` with the process limit and `poll`: the options every reader
// of the index uses.
Input open_input(std::string_view path, StopPoll* poll);

}  // namespace vantrel::io
