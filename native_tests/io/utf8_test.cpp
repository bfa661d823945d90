/*
 * Checks is_valid_utf8 on well-formed and malformed sequences, each shifted by 0 to 16 bytes of
 * ASCII so that it falls at every offset within a 16-byte block.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/utf8.hpp"

namespace vantrel {
namespace {

TEST(Utf8, AcceptsWellFormedTextAtEveryOffset) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL in "a\0b". The list includes the last code point before the
  // surrogates and U+10FFFF, the highest there is.
  for (const std::string& text : {""s, "HP:0000001"s, "caf\xC3\xA9"s, "\xE2\x82\xAC"s,
                                  "\xF0\x9F\x98\x80"s, "\xED\x9F\xBF"s, "\xF4\x8F\xBF\xBF"s,
                                  "a\0b"s})
    for (std::size_t pad = 0; pad < 17; ++pad)
      EXPECT_TRUE(is_valid_utf8(std::string(pad, 'x') + text + std::string(pad, 'y'))) << text;
}

TEST(Utf8, RejectsMalformedSequencesAtEveryOffset) {
  for (const char* text : {"\x80", "\xC0\xAF", "\xC1\xBF", "\xC3", "\xC3(", "\xE0\x9F\xBF",
                           "\xED\xA0\x80", "\xE2\x82", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                           "\xF5\x80\x80\x80", "\xFF"})
    for (std::size_t pad = 0; pad < 17; ++pad) {
      // Without padding behind it a cut sequence meets the end of the text; in the next check it
      // meets an ASCII byte.
      EXPECT_FALSE(is_valid_utf8(std::string(pad, 'x') + text)) << pad;
      EXPECT_FALSE(is_valid_utf8(std::string(pad, 'x') + text + std::string(pad, 'y'))) << pad;
    }
}

}  // namespace
}  // namespace vantrel
