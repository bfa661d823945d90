// The input layer: files and memory, gzip by content (one member or many),
// the byte order mark, the size limit, the stop poll, and the failures of
// the one error family. The LineReader's line ends over every form.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/base/errors.hpp"
#include "core/io/input.hpp"
#include "core/io/line_reader.hpp"
#include "core/io/read_error.hpp"
#include "core/base/limits.hpp"
#include "temp_files.hpp"

namespace vantrel::io {
namespace {

// Packs data as a single gzip member, so joining several results gives a file of many members.
std::string gzip(const std::string& data, int level = 6) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound covers the worst case for this size, so one deflate call with Z_FINISH can end
  // the stream; the string is then cut to the bytes really written.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The whole content, read `step` bytes at a time.
std::string content(Input input, std::size_t step = 1 << 16) {
  // A read of 0 bytes means the end, so the loop relies on read returning at least one byte while
  // content remains.
  std::string out;
  std::vector<char> buffer(step);
  while (const std::size_t got = input.read(buffer.data(), buffer.size())) out.append(buffer.data(), got);
  return out;
}

// About 539 kB of text, so that reading it takes more than one block of 2^18 bytes.
std::string sample() {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(Input, EveryFormGivesTheSameContent) {
  const std::string text = sample();
  // The empty members at both ends and the cut after 1000 bytes check that a member's end, even
  // one that gave no content, is not taken for the end of the input.
  const std::string members = gzip("") + gzip(text.substr(0, 1000)) + gzip(text.substr(1000)) + gzip("");
  // Steps of 1 and 3 are tiny beside the mark and the gzip header; 2^20 is more than the whole
  // text.
  for (std::size_t step : {1u, 3u, 4096u, 1u << 20}) {
    EXPECT_EQ(content(Input::memory(text, "t"), step), text);
    EXPECT_EQ(content(Input::memory(gzip(text), "t"), step), text);
    EXPECT_EQ(content(Input::memory(members, "t"), step), text);
    EXPECT_EQ(content(Input::memory("\xEF\xBB\xBF" + text, "t"), step), text);
    // Here the mark is inside the compressed data, so it can be found only after unpacking.
    EXPECT_EQ(content(Input::memory(gzip("\xEF\xBB\xBF" + text), "t"), step), text);
  }
  // Only the first mark is the file's: a second one is content.
  EXPECT_EQ(content(Input::memory("\xEF\xBB\xBF\xEF\xBB\xBFx", "t")), "\xEF\xBB\xBFx");
  // Two of the mark's three bytes, then the end: they are no mark and must not be lost.
  EXPECT_EQ(content(Input::memory("\xEF\xBB", "t")), "\xEF\xBB");
  EXPECT_EQ(content(Input::memory("", "t")), "");
  EXPECT_EQ(content(Input::memory(gzip(""), "t")), "");
  // Without gzip the compressed bytes are the content.
  InputOptions plain;
  plain.gzip = false;
  EXPECT_EQ(content(Input::memory(gzip("a"), "t", plain)), gzip("a"));
}

TEST(Input, ReadAllHasRoomForPadding) {
  const std::string text = sample();
  const std::string packed = gzip(text);  // outlives the input
  Input input = Input::memory(packed, "t");
  const std::string all = input.read_all(64);
  EXPECT_EQ(all, text);
  // The caller can add 64 bytes after the content without the string having to reallocate.
  EXPECT_GE(all.capacity(), all.size() + 64);
}

TEST(Input, ManyEmptyMembersReadInLinearTime) {
  std::string members;
  const std::string empty = gzip("");
  // Only the content is checked, so a cost per member that grew with the input would show as a
  // very slow run.
  for (int i = 0; i < 200000; ++i) members += empty;
  members += gzip("end");
  EXPECT_EQ(content(Input::memory(members, "t")), "end");
}

TEST(Input, DamagedGzipIsAReadErrorNamingTheFile) {
  const std::string whole = gzip(sample());
  // In order: a stream cut in half, bytes after the last member that start no new one, zero
  // padding followed by something else, and 100 bytes overwritten inside the compressed data with
  // the length unchanged.
  for (const std::string& damaged :
       {whole.substr(0, whole.size() / 2), whole + "junk", whole + std::string(10, '\0') + "x",
        whole.substr(0, 20) + std::string(100, 'x') + whole.substr(120)}) {
    try {
      content(Input::memory(damaged, "d.gz"));
      ADD_FAILURE() << "no error";
    } catch (const ReadError& error) {
      // rfind from position 0 compares only the start of the message, which leaves the detail in
      // the parentheses open.
      EXPECT_EQ(error.message().rfind("d.gz: not a readable gzip file (", 0), 0u) << error.message();
      EXPECT_EQ(error.source(), "d.gz");
    }
  }
}

// tar and some downloaders leave zeros after the last member; gzip -d
// reads such a file.
TEST(Input, ZeroPaddingAfterTheLastMemberIsSkipped) {
  // Zeros must run to the end of the file to be skipped; zeros followed by another byte are the
  // error tested above.
  const std::string whole = gzip(sample());
  for (const std::size_t padding : {std::size_t{1}, std::size_t{10240}, (std::size_t{1} << 17) + 5})
    EXPECT_EQ(content(Input::memory(whole + std::string(padding, '\0'), "p.gz")), sample())
        << padding;
}

TEST(Input, LimitCountsContentBytes) {
  const std::string text(1000, 'x');
  InputOptions at;
  // The limit is inclusive: exactly 1000 bytes of content pass.
  at.max_bytes = 1000;
  EXPECT_EQ(content(Input::memory(gzip(text), "t", at)), text);
  InputOptions below;
  below.max_bytes = 999;
  // A thousand equal bytes pack to far fewer than 999, so the gzip form fails only because
  // unpacked bytes are what is counted.
  for (const std::string& form : {text, gzip(text)}) {
    try {
      content(Input::memory(form, "big", below));
      ADD_FAILURE() << "no error";
    } catch (const ResourceLimit& error) {
      EXPECT_EQ(error.message().rfind("big: the content is larger than the input limit of 999 bytes", 0),
                0u)
          << error.message();
    }
  }
  // The process limit, when none is given.
  const Limits before = current_limits();
  // This limit holds for the whole process, so it has to be put back for the tests that follow.
  // EXPECT_THROW lets the test go on after a mismatch, so the restore is still reached.
  set_limits({500, before.closure_entries});
  EXPECT_THROW(content(Input::memory(text, "t")), ResourceLimit);
  set_limits(before);
  EXPECT_EQ(content(Input::memory(text, "t")), text);
}

TEST(Input, PollStopsTheRead) {
  int asked = 0;
  // With an interval of zero the poll need not wait before it asks. The options hold only a
  // pointer to it, so it is declared before them and outlives the read.
  StopPoll poll(
      [&] {
        ++asked;
        return true;
      },
      std::chrono::milliseconds(0));
  InputOptions options;
  options.poll = &poll;
  EXPECT_THROW(content(Input::memory(gzip(sample()), "t", options), 100), Interrupted);
  // The first yes ends the read, although steps of 100 bytes would have given many chances to ask
  // again.
  EXPECT_EQ(asked, 1);
  // Once it said stop, it says so without asking again.
  EXPECT_TRUE(poll.stop_requested());
  EXPECT_EQ(asked, 1);
}

class InputFiles : public testing::TempDir {};

TEST_F(InputFiles, OpenFailuresAreFileOpenErrors) {
  // If nothing is thrown the result is -1 and an empty text, which matches none of the
  // expectations.
  auto error_of = [](const std::string& path) -> std::pair<int, std::string> {
    try {
      Input::open(path);
    } catch (const FileOpenError& error) {
      return {error.error(), error.message()};
    }
    return {-1, ""};
  };
  const std::string missing = path("missing.csv");
  EXPECT_EQ(error_of(missing),
            std::make_pair(ENOENT, "Failed to open file: " + missing + " No such file or directory"));
  // A directory is refused at open already, before any read.
  EXPECT_EQ(error_of(dir_.string()).first, EISDIR);
  // The file "cut" exists, so a path cut at the NUL would open. The length 5 is the NUL and
  // ".csv".
  const std::string with_nul = write("cut", "x") + std::string("\0.csv", 5);
  EXPECT_EQ(error_of(with_nul),
            std::make_pair(0, "Failed to open file: " + with_nul + " path contains a NUL byte"));
}

TEST_F(InputFiles, FilesReadAsMemoryDoes) {
  const std::string text = sample();
  EXPECT_EQ(content(Input::open(write("plain", text))), text);
  EXPECT_EQ(content(Input::open(write("packed", gzip(text)))), text);
  EXPECT_EQ(Input::open(write("packed2", gzip(text))).read_all(), text);
}

std::vector<std::string> lines_of(const std::string& bytes) {
  Input input = Input::memory(bytes, "t");
  LineReader reader(input);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) {
    // The view is copied before the next call, which may reuse the memory behind it. The line
    // number counts from one, so it equals the number of lines taken so far.
    lines.emplace_back(line);
    EXPECT_EQ(reader.number(), lines.size());
  }
  return lines;
}

TEST(LineReader, EveryLineEndEndsOneLine) {
  using Lines = std::vector<std::string>;
  // No bytes give no line, and a terminator at the very end adds no empty line after it. CR then
  // LF is one end, but LF then CR is two, so "a\n\rb" has an empty line in the middle.
  EXPECT_EQ(lines_of(""), Lines{});
  EXPECT_EQ(lines_of("a"), Lines{"a"});
  EXPECT_EQ(lines_of("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("a\rb\r"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(lines_of("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(lines_of("a\r\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(lines_of("\xEF\xBB\xBF" "a\rb"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of(gzip("a\rb\r\nc")), (Lines{"a", "b", "c"}));
}

TEST(LineReader, LinesAcrossBlocksAndLongerThanTheBuffer) {
  // CRLF split at every position around the first block's end, and a line
  // of several buffers.
  for (std::size_t at = (1u << 18) - 3; at < (1u << 18) + 3; ++at) {
    // When at is 2^18 - 1 the CR is the last byte of the first 2^18 and the LF the first byte
    // after it.
    const std::string bytes = std::string(at, 'x') + "\r\ny\rz";
    const auto lines = lines_of(bytes);
    // An LF counted apart from its CR would give a fourth, empty line. The check is fatal because
    // the lines are indexed next.
    ASSERT_EQ(lines.size(), 3u) << at;
    EXPECT_EQ(lines[0].size(), at);
    EXPECT_EQ(lines[1], "y");
  }
  // 3 MiB, twelve times 2^18 bytes.
  const std::string long_line(3 << 20, 'q');
  EXPECT_EQ(lines_of("a\n" + long_line + "\nb"), (std::vector<std::string>{"a", long_line, "b"}));
  // The content ends in a lone CR, so the reader must meet the end while an LF could still follow,
  // and add no line.
  EXPECT_EQ(lines_of(gzip("a\n" + long_line + "\r")), (std::vector<std::string>{"a", long_line}));
}

}  // namespace
}  // namespace vantrel::io
