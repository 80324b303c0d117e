/*
 * Checks that sealing the same key twice gives different texts, and that a sealed text opens only
 * with the same owner and secret, giving nullopt otherwise.
 */
#include <gtest/gtest.h>

#include "key_box.hpp"

using namespace tambry::intake;

TEST(KeyBox, SealsWithAFreshNonceAndOpensOnlyForItsOwnerAndSecret) {
  KeyBox box(std::string(32, 'k')), other(std::string(32, 'o'));
  const std::string key = "sk-test-0123456789abcdefWXYZ";
  std::string a = box.seal("owner", key), b = box.seal("owner", key);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("sk-test"), std::string::npos);
  EXPECT_EQ(box.open("owner", a), key);
  EXPECT_EQ(box.open("owner", b), key);
  EXPECT_EQ(box.open("someone else", a), std::nullopt);
  EXPECT_EQ(other.open("owner", a), std::nullopt);
  std::string flipped = a;
  // Writing 'A', or 'B' where an 'A' already stands, guarantees that the character really changes.
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  for (const std::string& bad : {flipped, std::string(""), std::string("not base64!"), a.substr(0, 20)})
    EXPECT_EQ(box.open("owner", bad), std::nullopt) << bad;
  // The secret's length is checked on construction: 32 characters pass above, 31 throw.
  EXPECT_THROW(KeyBox(std::string(31, 'k')), std::runtime_error);
}

TEST(KeyBox, HintIsTheLastFourCharactersOnly) {
  EXPECT_EQ(key_hint("sk-abcdefghWXYZ"), "WXYZ");
  EXPECT_EQ(key_hint("abcd"), "");
}
