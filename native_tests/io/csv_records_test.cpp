/*
 * Checks how two-column CSV bytes become a map from each key to its set of values, and the exact
 * text of each failure. A test writes its bytes to a temporary file, opens it with read_file, and
 * then either parses the whole file or walks the raw records one at a time. The later tests parse
 * the same data twice, into owned strings and into ids of a term pool, or from a file and from
 * memory, and require equal results. Failure texts name the path, so expected messages are built
 * from the fixture's own paths.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/contract/associations.hpp"
#include "core/io/csv_records.hpp"
#include "temp_files.hpp"

namespace vantrel {
namespace {

using testing::failure_of;

// The helpers write to the same name, data.csv, so a test can call them repeatedly and still know
// which path a failure message will hold.
class ReadAssociations : public testing::TempDir {
 protected:
  AssociationMap parse(std::string_view bytes) {
    return parse_associations(read_file(write("data.csv", bytes)));
  }
  // The write stays outside the lambda, so the text returned comes from opening, reading or
  // parsing and not from preparing the file.
  std::string failure(std::string_view bytes) {
    const std::string file = write("data.csv", bytes);
    return failure_of([&] { parse_associations(read_file(file)); });
  }
  // Every record as its fields, read straight from the reader.
  std::vector<std::vector<std::string>> records(std::string_view bytes) {
    RecordReader reader = read_file(write("data.csv", bytes));
    std::vector<std::vector<std::string>> all;
    Record record;
    // The same Record is filled again on each turn, so its fields are copied into strings before
    // the next call. The loop ends on any outcome other than kRecord.
    while (reader.next(record) == RecordReader::Outcome::kRecord) {
      auto& fields = all.emplace_back();
      for (std::size_t i = 0; i < record.size(); ++i) fields.emplace_back(record.field(i));
    }
    return all;
  }
};

// The values are sets: the pair a,x stands twice in the inputs below but x appears once here.
const AssociationMap kGrouped{{"a", {"x", "z"}}, {"b", {"y"}}};

TEST_F(ReadAssociations, GroupsValuesByKeyAcrossTheFile) {
  EXPECT_EQ(parse("a,x\nb,y\na,z\na,x\n"), kGrouped);
}

TEST_F(ReadAssociations, TerminatorsAndBlankLinesDoNotChangeTheMap) {
  // In the third input "b,y\r\r\n" is a record ended by a lone CR and then a blank line ended by
  // CRLF. The second and fourth inputs have no terminator after the last record, which must still
  // count.
  for (const char* bytes : {
           "a,x\r\nb,y\r\na,z\r\na,x\r\n",
           "a,x\rb,y\ra,z\ra,x",
           "\n\r\na,x\n\nb,y\r\r\na,z\n\r\n\ra,x\n\n",
           "a,x\nb,y\r\na,z\ra,x",
           "\xEF\xBB\xBF" "a,x\nb,y\na,z\na,x\n",
       })
    EXPECT_EQ(parse(bytes), kGrouped) << bytes;
}

TEST_F(ReadAssociations, EmptyInputsGiveAnEmptyMap) {
  // A file with nothing but blank lines or a mark has no record at all, so it must not fail for
  // want of a value either.
  for (const char* bytes : {"", "\n\n\r\n\r", "\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n"})
    EXPECT_TRUE(parse(bytes).empty()) << bytes;
}

TEST_F(ReadAssociations, ByteOrderMarkIsSkippedOnlyAtTheStart) {
  // The literal is split after the mark because a hex escape takes every hex digit that follows:
  // "\xBFa" would be read as one escape. The second mark stays in its key, which is therefore four
  // bytes long.
  EXPECT_EQ(parse("\xEF\xBB\xBF" "a,x\n\xEF\xBB\xBF" "b,y\n"),
            (AssociationMap{{"a", {"x"}}, {"\xEF\xBB\xBF" "b", {"y"}}}));
}

TEST_F(ReadAssociations, FieldsAreTakenAsTheyStand) {
  // Spaces and tabs are kept, a leading # starts no comment, and a lone comma is a record of two
  // empty fields, unlike a blank line, which is no record.
  EXPECT_EQ(records("a, x\na,x \n\tb\t,\"q\"\n#c,HP:1\n,\na,\n,x\n"),
            (std::vector<std::vector<std::string>>{{"a", " x"},
                                                   {"a", "x "},
                                                   {"\tb\t", "q"},
                                                   {"#c", "HP:1"},
                                                   {"", ""},
                                                   {"a", ""},
                                                   {"", "x"}}));
}

TEST_F(ReadAssociations, QuotedFields) {
  // A quote opens a quoted field only as the field's first byte, so a"b keeps its quote and c"d"
  // keeps both. Inside quotes a doubled quote gives one, and line breaks stay byte for byte. The
  // last record holds two empty fields and is not taken for a blank line.
  EXPECT_EQ(records("\"a,b\",c\n"
                    "k,\"x\"\"y\"\n"
                    "a\"b,c\"d\"\n"
                    "k,\"two\r\nlines\nand\rmore\"\n"
                    "\"\",\"\"\n"),
            (std::vector<std::vector<std::string>>{{"a,b", "c"},
                                                   {"k", "x\"y"},
                                                   {"a\"b", "c\"d\""},
                                                   {"k", "two\r\nlines\nand\rmore"},
                                                   {"", ""}}));
}

TEST_F(ReadAssociations, MalformedQuotingIsNoError) {
  // Text after a closing quote is joined to the field, so "ab"cd gives abcd. A quote that is never
  // closed takes everything up to the end of the input, commas and line feeds included.
  EXPECT_EQ(records("\"ab\"cd,x\nk,\"open to the end\n,,"),
            (std::vector<std::vector<std::string>>{{"abcd", "x"},
                                                   {"k", "open to the end\n,,"}}));
}

TEST_F(ReadAssociations, ColumnsAfterTheSecondAreIgnored) {
  EXPECT_EQ(parse("a,x,1\nb,y,2\n"), (AssociationMap{{"a", {"x"}}, {"b", {"y"}}}));
  // A header line gets no special treatment: it becomes an ordinary pair.
  EXPECT_EQ(parse("subject,object\n"), (AssociationMap{{"subject", {"object"}}}));
}

TEST_F(ReadAssociations, SingleFieldRecordsLackAValue) {
  // With tabs for separators each line is one field. The message is the bare constant, without the
  // path or a record position.
  EXPECT_EQ(failure("a\tx\nb\ty\n"), kAbsentValueMessage);
  EXPECT_EQ(failure("a\n"), kAbsentValueMessage);
}

TEST_F(ReadAssociations, UnequalFieldCountNamesCountsAndPosition) {
  const std::string prefix = "an error result was met while reading " + path("data.csv") + ": ";
  // Record 3 starts on line 4 (a blank line is skipped) at byte 9.
  EXPECT_EQ(failure("a,x\nb,y\n\nc,z,1\n"),
            prefix + "unequal field count: record 3 (line 4, byte 9) has 3 fields, "
                     "expected 2 as in the first record");
  // Short records fail as an unequal count, not as a missing value.
  EXPECT_EQ(failure("a,x\nb\n"),
            prefix + "unequal field count: record 2 (line 2, byte 4) has 1 field, "
                     "expected 2 as in the first record");
  // The first record sets the expected count even when it is not two. The byte offset is where the
  // failing record starts: "a,x,1\n" takes bytes 0 to 5, so record 2 is at 6.
  EXPECT_EQ(failure("a,x,1\nb,y\n"),
            prefix + "unequal field count: record 2 (line 2, byte 6) has 2 fields, "
                     "expected 3 as in the first record");
}

TEST_F(ReadAssociations, InvalidUtf8IsReportedWithItsRecord) {
  const std::string prefix = "an error result was met while reading " + path("data.csv") + ": ";
  // Well-formed two-byte and four-byte sequences pass through unchanged.
  EXPECT_EQ(parse("\xC3\xA9,\xF0\x9D\x84\x9E\n"),
            (AssociationMap{{"\xC3\xA9", {"\xF0\x9D\x84\x9E"}}}));
  // In order: a byte that UTF-8 never uses, an overlong slash, a surrogate, a code point above
  // U+10FFFF, and a three-byte and a two-byte sequence each cut short.
  for (const char* bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82",
                          "\xC3"}) {
    // The position is the start of the record, byte 4 after "a,x\n", although the bad byte itself
    // is at 6.
    EXPECT_EQ(failure(std::string("a,x\nb,") + bad + "\n"),
              prefix + "invalid UTF-8 in field 2 of record 2 (line 2, byte 4)")
        << bad;
  }
  // A sequence cut in two by a comma is invalid in both halves.
  EXPECT_EQ(failure("\xC3,\xA9\n"),
            prefix + "invalid UTF-8 in field 1 of record 1 (line 1, byte 0)");
}

TEST_F(ReadAssociations, UnopenableFiles) {
  const std::string missing = path("missing.csv");
  // No parse is needed for this failure: read_file itself reports a file it cannot open.
  EXPECT_EQ(failure_of([&] { read_file(missing); }),
            "Failed to open file: " + missing + " No such file or directory");
  // A directory opens but cannot be read.
  EXPECT_EQ(failure_of([&] { parse_associations(read_file(dir_.string())); }),
            "an error result was met while reading " + dir_.string() +
                ": read error at byte 0: Is a directory");
}

TEST_F(ReadAssociations, PathWithNulIsRefusedNotTruncated) {
  // The file named by the part before the NUL exists, so a path cut there would open and the test
  // would see no failure.
  write("prefix", "a,x\n");
  // The length is given because a constructor taking only the pointer would stop at the NUL; 7 is
  // the NUL and six letters.
  const std::string with_nul = path("prefix") + std::string("\0suffix", 7);
  EXPECT_EQ(failure_of([&] { read_file(with_nul); }),
            "Failed to open file: " + with_nul + " path contains a NUL byte");
}

TEST_F(ReadAssociations, PositionsSurviveBufferBoundaries) {
  // CRLF lines; the CR of one terminator is the last byte of the first 8192
  // byte block and its LF the first of the next.
  std::string bytes;
  std::uint64_t lines = 0;
  // Each line is 6 bytes, as the modulo keeps the number to one digit. The loop stops at 1364
  // lines, 8184 bytes, which leaves room for "k,", some padding and the CR.
  while (bytes.size() + 12 < 8191) {
    bytes += "k,v" + std::to_string(lines % 10) + "\r\n";
    ++lines;
  }
  // Here 8191 - 8184 - 2 = 5 bytes of padding, which puts the CR at index 8191.
  const std::string padding(8191 - bytes.size() - 2, 'p');
  bytes += "k," + padding + "\r\n";
  ++lines;
  ASSERT_EQ(bytes[8191], '\r');
  bytes += "k,\"quoted\r\nacross\"\r\n";  // one record over two lines
  lines += 2;
  const std::uint64_t offset = bytes.size();
  bytes += "k,v,extra\r\n";
  const std::string message = failure(bytes);
  // The quoted record took two lines, so after it the line count is one more than the record
  // count. The failing record's number is thus equal to lines, and it starts on line lines + 1.
  const std::string expected = "unequal field count: record " + std::to_string(lines) +
                               " (line " + std::to_string(lines + 1) + ", byte " +
                               std::to_string(offset) + ") has 3 fields";
  EXPECT_NE(message.find(expected), std::string::npos) << message;
}

TEST_F(ReadAssociations, LongFieldsAndRecordsSpanManyBlocks) {
  const std::string big(5'000'000, 'x');
  std::string quoted_big;
  // Each piece is four bytes in the file and three once the doubled quote is undone, so 400,000
  // bytes become a key of 300,000.
  for (int i = 0; i < 100'000; ++i) quoted_big += "ab\"\"";
  const auto map = parse("k," + big + "\n\"" + quoted_big + "\"," + big + "y\n");
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("k"), TermSet{big});
  std::string unescaped;
  for (int i = 0; i < 100'000; ++i) unescaped += "ab\"";
  EXPECT_EQ(map.at(unescaped), TermSet{big + "y"});
}

TEST_F(ReadAssociations, PooledParseMatchesOwnedParse) {
  // The seed is fixed, so each run tests the same bytes.
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {"HP:0001250", "a,b", "\"q\"", "", " s ", "\xC3\xA9"};
  std::string bytes;
  auto field = [&] {
    const std::string& piece = pieces[random() % pieces.size()];
    // Every piece is quoted and its inner quotes doubled, so "a,b" stays one field and the empty
    // piece is written as "" and never leaves a blank line.
    std::string quoted = "\"";
    for (char c : piece) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  for (int i = 0; i < 2000; ++i) bytes += field() + "," + field() + (i % 3 ? "\n" : "\r\n");
  const std::string file = write("data.csv", bytes);
  const AssociationMap owned = parse_associations(read_file(file));

  TermPool pool;
  // The pool starts with a term that is not in the file, so the parse has to work with a pool
  // already in use.
  pool.intern("already here");
  const IdGroups pooled = parse_associations(read_file(file), pool);
  AssociationMap rebuilt;
  for (const TermId key : pooled.keys())
    for (const TermId value : pooled.values(key))
      rebuilt[std::string(pool.text(key))].emplace(pool.text(value));
  EXPECT_EQ(rebuilt, owned);
  // A key without values would not show up in rebuilt, which gains a key only along with a value;
  // comparing the sizes covers that.
  EXPECT_EQ(pooled.size(), owned.size());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Reading from memory gives what reading the same bytes from a file gives,
// records and diagnostics alike (the name standing for the path).
class ReadBytes : public testing::TempDir {};

TEST_F(ReadBytes, MatchesReadingTheSameFile) {
  const std::string long_field(20000, 'x');
  // Two inputs parse cleanly apart from the empty one: a mark with CRLF and a quoted line break,
  // and a 20,000 byte field. The last two fail, by field count and by invalid UTF-8.
  for (const std::string& bytes : {
           std::string(""), std::string("\xEF\xBB\xBF" "a,x\r\nb,\"y\nz\"\n"),
           "k," + long_field + "\nk,y\n", std::string("a,x\nb\n"), std::string("a,\xff\n"),
       }) {
    const std::string file = write("same", bytes);
    const std::string from_file =
        testing::failure_of([&] { parse_associations(read_file(file)); });
    // The file's path is passed as the name, so the two messages can be compared word for word.
    const std::string from_memory =
        testing::failure_of([&] { parse_associations(read_bytes(bytes, file)); });
    EXPECT_EQ(from_memory, from_file) << bytes.substr(0, 40);
    // This text is what failure_of gives when nothing was thrown. Only then are there maps to
    // compare, and the name "m" shows that the name has no part in the result.
    if (from_file == "<no failure>")
      EXPECT_EQ(parse_associations(read_bytes(bytes, "m")),
                parse_associations(read_file(file)));
  }
}

}  // namespace
}  // namespace vantrel
