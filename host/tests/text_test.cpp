/*
 * Checks the text helpers byte by byte: UTF-8 validation, cutting by character count, and the
 * replacement of characters in proposed file names.
 */
#include <gtest/gtest.h>

#include "text.hpp"

namespace tambry {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesEveryMalformedShape) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain {\"json\": 1}", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x9E", true},  // 2-, 3- and 4-byte forms
      {"\x80", false},                                      // continuation without a lead
      {"\xC3", false},                                      // truncated
      {"\xE2\x82", false},                                  // truncated
      {"\xC0\xAF", false},                                  // overlong '/'
      {"\xE0\x80\xAF", false},                              // overlong
      {"\xED\xA0\x80", false},                              // surrogate U+D800
      {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
      {"\xFF", false},
      {"ok\xC3\x28", false},  // bad continuation
  };
  // The stray continuation, cut-off and overlong cases each break a different rule, so a validator
  // that looks only at lead bytes would fail here.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, CutsByScalarValuesNeverInsideACharacter) {
  // 100 characters, every other one outside the Basic Multilingual Plane (4 bytes, 2 UTF-16 units).
  std::string title;
  for (int i = 0; i < 50; ++i) title += "a\xF0\x9F\x90\x9E";
  // Each pair is 5 bytes and 2 scalar values, so a limit of 80 keeps 40 pairs, or 200 bytes.
  // Counting bytes or UTF-16 units would cut earlier.
  const std::string cut = take_scalar_values(title, 80);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "a\xF0\x9F\x90\x9E";
  EXPECT_EQ(cut, expected);
  EXPECT_EQ(take_scalar_values("short", 80), "short");
  // One character is kept with both of its bytes.
  EXPECT_EQ(take_scalar_values("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9");
  EXPECT_EQ(take_scalar_values("abc", 0), "");
}

TEST(ProposedFileName, ReplacesTheNineCharactersAndKeepsEverythingElse) {
  // Replacement is one for one, so nine listed characters give nine dashes. Control characters and
  // accented letters pass through, and an empty name stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"a:b?.json", "a-b-.json"},
      {"", ""},
      {"\"*/:<>?\\|", "---------"},
      {"tab\there\x01.json", "tab\there\x01.json"},
      {"Board \xC3\xA9t\xC3\xA9.json", "Board \xC3\xA9t\xC3\xA9.json"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(proposed_file_name(in), out);
}

}  // namespace
}  // namespace tambry
