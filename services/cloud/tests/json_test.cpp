#include <gtest/gtest.h>

#include "json_input.hpp"

using namespace tambry;

namespace {

std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace

TEST(JsonInput, RefusesNestingBeyondTheLimitWhateverItHides) {
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).is_array());
  std::string why;
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth + 1), &why).is_discarded());
  EXPECT_EQ(why, "JSON nests deeper than 256 levels");
  // 100,000 levels: refused before any parsing, so nothing recurses.
  EXPECT_TRUE(parse_json(nested(100000)).is_discarded());
  EXPECT_TRUE(parse_json("{\"a\":" + nested(300) + "}").is_discarded());
  // Brackets inside strings, escaped quotes included, are text, not nesting.
  std::string text = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
  EXPECT_TRUE(parse_json(text).is_array());
  EXPECT_FALSE(nests_deeper_than(text, 1));
  // Unbalanced closers cannot lower the count below zero and hide a deep value behind them.
  EXPECT_TRUE(nests_deeper_than(std::string(10, ']') + nested(3), 2));
  why.clear();
  EXPECT_TRUE(parse_json("{not json", &why).is_discarded());
  EXPECT_EQ(why, "invalid JSON");
}
