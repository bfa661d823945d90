// Comma-separated records: UTF-8 text, one record per line, read field by
// field (association and closure files, the closure CSV of the index). The bytes come from
// the input layer (core/io/input.hpp), which skips a byte order mark.
//
// Format: CR, LF and CRLF end a record (the rule of core/io/line_ends.hpp);
// blank lines are skipped; a field that starts with a double quote is
// quoted (commas and line breaks inside are data, "" stands for one quote);
// no header, comments or trimming; every record has the first record's
// field count; field 1 is the key, field 2 the value, later fields are
// ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/errors.hpp"
#include "core/base/failure.hpp"
#include "core/io/input.hpp"
#include "core/io/line_ends.hpp"
#include "core/io/utf8.hpp"
#include "core/base/stop_poll.hpp"
#include "core/base/types.hpp"

namespace vantrel {

// Where a record starts in its file.
struct RecordPosition {
  std::uint64_t record = 0;  // 1-based; blank lines are not records
  std::uint64_t line = 0;    // 1-based; CR, LF and CRLF each end a line
  std::uint64_t byte = 0;    // 0-based offset from the start of the file
};

// The fields of one record. The views stay valid until the next call of the
// reader's next() or the reader's end, whichever comes first.
class Record {
 public:
  std::size_t size() const noexcept { return fields_.size(); }
  std::string_view field(std::size_t index) const noexcept { return fields_[index]; }
  const RecordPosition& position() const noexcept { return position_; }

 private:
  friend class RecordReader;
  // A record that lies whole in the reader's buffer with no quoted field is
  // seen in place there; any other is unescaped into bytes_ first.
  std::vector<std::string_view> fields_;
  std::string_view raw_;            // all the record's field bytes
  std::string bytes_;               // the fields back to back, when copied
  std::vector<std::size_t> ends_;   // end offset of each field in bytes_
  RecordPosition position_;
};

// Streams records from an input through a fixed 8192-byte buffer: one
// record is held at a time. Owns the input.
class RecordReader {
 public:
  enum class Outcome { kRecord, kEnd, kError };

  explicit RecordReader(io::Input input);
  RecordReader(RecordReader&& other) noexcept;
  RecordReader& operator=(RecordReader&&) = delete;
  RecordReader(const RecordReader&) = delete;
  ~RecordReader();

  // Reads the next record into `record`. kError means a read error (or a
  // damaged gzip stream), a record that is not valid UTF-8, or a record
  // whose field count differs from the first record's; diagnostic() then
  // says which and where, and every later call gives kError again. A limit
  // or an interruption of the input is thrown as it comes.
  Outcome next(Record& record);
  const std::string& diagnostic() const noexcept { return diagnostic_; }
  const std::string& path() const noexcept { return input_.name(); }

 private:
  bool refill();
  bool read_in_place(Record& record);
  bool read_fields(Record& record);
  bool read_quoted(std::string& bytes);
  void note_line_break(unsigned char byte) noexcept;
  Outcome error(std::string diagnostic);
  std::string where(const RecordPosition& position) const;

  static constexpr std::size_t kBufferSize = 8192;

  io::Input input_;
  unsigned char buffer_[kBufferSize];
  std::size_t begin_ = 0;            // next unread byte in buffer_
  std::size_t end_ = 0;              // bytes held in buffer_
  std::uint64_t buffer_offset_ = 0;  // content offset of buffer_[0]
  io::LineCounter lines_;
  std::uint64_t records_ = 0;
  std::size_t expected_fields_ = 0;  // the first record's count
  bool at_eof_ = false;
  bool failed_ = false;
  std::string diagnostic_;
};

// The batch run's reading of `path` (vantrel.run): plain text only (no
// gzip), no size limit, a directory failing at its first read. Throws
// FileOpenError ("Failed to open file: <path> <reason>") when the system
// refuses; a path holding a NUL byte is refused rather than cut short.
RecordReader read_file(std::string_view path);

// Reads records from `bytes` (which must outlive the reader) exactly as
// read_file would from a file holding them; `name` stands for the path in
// diagnostics.
RecordReader read_bytes(std::string_view bytes, std::string name);

// The one loop over a reader's records: on_record(record) for every record,
// in file order; on the reader's error, on_error(diagnostic), which throws
// the caller's failure (each caller words it its own way).
template <class OnRecord, class OnError>
void for_each_record(RecordReader& reader, OnRecord&& on_record, OnError&& on_error) {
  Record record;
  for (;;) {
    switch (reader.next(record)) {
      case RecordReader::Outcome::kEnd:
        return;
      case RecordReader::Outcome::kError:
        on_error(reader.diagnostic());
        fail("a record reader's error was not reported");  // on_error throws
      case RecordReader::Outcome::kRecord:
        break;
    }
    on_record(record);
  }
}

// The same, failing with InputError "<file>: <diagnostic>".
template <class OnRecord>
void for_each_record(RecordReader& reader, OnRecord&& on_record) {
  for_each_record(reader, on_record, [&](const std::string& diagnostic) {
    throw InputError(reader.path() + ": " + diagnostic, reader.path());
  });
}

}  // namespace vantrel
