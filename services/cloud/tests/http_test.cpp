/*
 * Checks that query strings split into ordered, decoded pairs and that broken percent escapes are
 * refused.
 */
#include <gtest/gtest.h>

#include "http.hpp"

using namespace tambry::http;

TEST(Query, DecodesPairsInOrderAndRefusesBrokenEscapes) {
  // Repeated names stay separate, and both `flag` without a value and `=x` without a name count
  // towards the six.
  auto q = parse_query("select=a%2Cb&id=in.%281%2C2%29&id=gt.1&name=a+b&flag&=x");
  ASSERT_TRUE(q.has_value());
  ASSERT_EQ(q->size(), 6u);
  EXPECT_EQ((*q)[0], (std::pair<std::string, std::string>{"select", "a,b"}));
  EXPECT_EQ((*q)[1].second, "in.(1,2)");
  EXPECT_EQ((*q)[2].second, "gt.1");
  EXPECT_EQ((*q)[3].second, "a b");
  EXPECT_EQ((*q)[4].second, "");
  for (const char* bad : {"a=%", "a=%4", "a=%zz", "%g0=1"}) EXPECT_FALSE(parse_query(bad).has_value()) << bad;
  // Passing false keeps "+" literal.
  EXPECT_EQ(percent_decode("a+b%2B", false), "a+b+");
  EXPECT_EQ(percent_encode("a b/é"), "a%20b%2F%C3%A9");
}
