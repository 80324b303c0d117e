/*
 * Checks the text and time helpers that the Discord code builds on: repair of malformed UTF-8,
 * cutting by UTF-16 length, snowflake ids and ISO times. The tests are mostly tables of input and
 * exact output, with the awkward edges spelled out as bytes. Unreadable ids and times give an
 * empty optional, while malformed text is always repaired.
 */
#include <gtest/gtest.h>

#include "discord/snowflake.hpp"
#include "discord/text.hpp"

namespace {

using namespace tambry::discord;

const std::string kFffd = "\xEF\xBF\xBD";

// Every byte that isn't part of a valid sequence gets its own replacement. The cut-off E2 82
// therefore becomes two U+FFFD, where some decoders would write one, and the four bytes past
// U+10FFFF become four.
TEST(DiscordText, RepairsEveryKindOfMalformedUtf8) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"valid text stays", "Crash – on load 🐛", "Crash – on load 🐛"},
      {"stray continuation byte", "a\x80z", "a" + kFffd + "z"},
      {"lone lead byte at the end", "ab\xE2", "ab" + kFffd},
      {"cut-off sequence inside", "a\xE2\x82z", "a" + kFffd + kFffd + "z"},
      {"overlong slash", "\xC0\xAF", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"UTF-16 surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"invalid lead 0xFF", "\xFF", kFffd},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_utf8(c.in), c.out) << c.what;
}

// Characters outside the basic plane take two units. In "a🐛b" a limit of 2 leaves one unit after
// "a", which is half an emoji, so the result is "a" and stays under the limit; a limit of 3 fits
// both. With an ellipsis, "abcdef" at 4 keeps three letters.
TEST(DiscordText, CutsByUtf16UnitsWithoutSplittingCharacters) {
  struct Case {
    const char* what;
    std::string in;
    std::size_t limit;
    bool ellipsis;
    std::string out;
  } cases[] = {
      {"fits", "abc", 3, true, "abc"},
      {"plain cut", "abcdef", 4, false, "abcd"},
      {"cut with ellipsis keeps the limit", "abcdef", 4, true, "abc…"},
      {"an emoji counts two units", "a🐛b", 2, false, "a"},
      {"emoji fits exactly", "a🐛b", 3, false, "a🐛"},
      {"accented letters count one", "ééé", 2, false, "éé"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_utf16(c.in, c.limit, c.ellipsis), c.out) << c.what;
    EXPECT_LE(utf16_length(cut_utf16(c.in, c.limit, c.ellipsis)), c.limit) << c.what;
  }
}

TEST(DiscordSnowflake, CarriesItsCreationTime) {
  std::int64_t at = *parse_iso_time("2027-01-03T05:06:07.089+00:00");
  std::string id = snowflake_at(at, 7);
  EXPECT_EQ(snowflake_time_ms(id), at);
  EXPECT_EQ(iso_time(at), "2027-01-03T05:06:07.089000+00:00");
  // This compares text, which agrees with numeric order because both ids have the same number of
  // digits. The time outweighs the second argument, so any later millisecond sorts after.
  EXPECT_LT(snowflake_at(at, 1), snowflake_at(at + 1, 0));
  // Besides text that isn't all digits, numbers too large for 64 bits are refused; the last one
  // has only 20 digits but still exceeds that range.
  for (std::string bad : {"", "12a", "-5", "123456789012345678901", "99999999999999999999"})
    EXPECT_FALSE(snowflake_time_ms(bad)) << bad;
}

TEST(DiscordSnowflake, ReadsIsoTimesWithTheirOffsets) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:01.5Z", 1500},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T23:00:00-01:00", 0},
      {"2027-01-03T05:06:07.089000+00:00", 1798952767089},
      {"2027-02-30T00:00:00Z", std::nullopt},
      {"2027-01-03T05:06:07", std::nullopt},
      {"2027-01-03T05:06:07.Z", std::nullopt},
      {"2027-01-03T05:06:07Zjunk", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso_time(c.text), c.ms) << c.text;
}

}  // namespace
