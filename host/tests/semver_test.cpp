/*
 * Checks version parsing and precedence: an ascending list is compared pair by pair, and malformed
 * texts must fail to parse.
 */
#include <gtest/gtest.h>

#include "semver.hpp"

namespace tambry {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version is lower than the next (semver.org's own example sequence and more).
  const char* ascending[] = {"0.2.9",      "0.3.0-alpha",  "0.3.0-alpha.1", "0.3.0-alpha.beta",
                             "0.3.0-beta", "0.3.0-beta.2", "0.3.0-beta.11", "0.3.0-rc.1",
                             "0.3.0",      "0.3.1",        "0.10.0",        "1.0.0",
                             "2.0.0",      "10.0.0"};
  // Comparing neighbours in both directions also catches an ordering that is not symmetric. The
  // list has beta.2 before beta.11 and 0.3.1 before 0.10.0, which a plain text comparison would
  // reverse.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = parse_version(ascending[i]);
    const auto b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_TRUE(compare_versions(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_versions(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in precedence, so these two compare as equal.
  EXPECT_TRUE(compare_versions(*parse_version("0.3.0+build.7"), *parse_version("0.3.0")) == 0);
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
  // The last text has the right shape, but its major number does not fit in 64 bits.
  for (const char* text : {"", "0.3", "0.3.0.1", "v0.3.0", "01.3.0", "0.3.0-", "0.3.0-01", "0.3.0+", "0..3",
                           "0.3.x", " 0.3.0", "0.3.0-al..pha", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(text)) << text;
  }
  const auto full = parse_version("1.2.3-rc.1+sha.5114f85");
  ASSERT_TRUE(full);
  // The text keeps the build metadata that comparison ignores.
  EXPECT_EQ(full->text(), "1.2.3-rc.1+sha.5114f85");
}

}  // namespace
}  // namespace tambry
