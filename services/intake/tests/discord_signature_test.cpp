/*
 * Checks signing and verifying of Discord interactions, where the signature covers the timestamp
 * together with the body. Every test generates fresh keys or uses malformed ones, so no key is
 * stored here. Malformed input is answered with false or an empty optional, not with an exception.
 */
#include <gtest/gtest.h>

#include "discord/signature.hpp"

namespace {

using namespace tambry::discord;

TEST(DiscordSignature, AcceptsOnlyTheSignedTimestampAndBodyUnderTheMatchingKey) {
  KeyPair keys = generate_key_pair();
  KeyPair stranger = generate_key_pair();
  const std::string body = R"({"type":1})";
  auto signature = sign_interaction(keys.private_hex, "1767400000", body);
  ASSERT_TRUE(signature);
  EXPECT_EQ(public_key_of(keys.private_hex), keys.public_hex);
  EXPECT_TRUE(verify_interaction(keys.public_hex, *signature, "1767400000", body));

  // Each case changes one input and keeps the others valid, so the refusal can only come from that
  // input. The shortened values lose two hex digits, one whole byte, and so remain valid hex of
  // the wrong length.
  struct Case {
    const char* what;
    std::string key, signature, timestamp, body;
  } cases[] = {
      {"another body", keys.public_hex, *signature, "1767400000", R"({"type":2})"},
      {"another timestamp", keys.public_hex, *signature, "1767400001", body},
      {"another key", stranger.public_hex, *signature, "1767400000", body},
      {"signature not hex", keys.public_hex, std::string(128, 'z'), "1767400000", body},
      {"signature cut short", keys.public_hex, signature->substr(0, 126), "1767400000", body},
      {"empty signature", keys.public_hex, "", "1767400000", body},
      {"key cut short", keys.public_hex.substr(0, 62), *signature, "1767400000", body},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(verify_interaction(c.key, c.signature, c.timestamp, c.body)) << c.what;
}

TEST(DiscordSignature, TakesTheKeyAsItsSeedToo) {
  KeyPair keys = generate_key_pair();
  std::string seed = keys.private_hex.substr(0, 64);  // libsodium's secret key is seed + public key
  // The 64 hex digits are the 32-byte seed, from which the public key is derived again; signatures
  // made from it must verify under the original key.
  EXPECT_EQ(public_key_of(seed), keys.public_hex);
  auto signature = sign_interaction(seed, "1767400000", "{}");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(verify_interaction(keys.public_hex, *signature, "1767400000", "{}"));
}

TEST(DiscordSignature, RefusesMalformedPrivateKeys) {
  // The keys are empty, of odd length, and of the full length but not hex, so neither a length
  // check nor a digit check alone would refuse them all.
  for (std::string key : {std::string(""), std::string(127, 'a'), std::string(128, 'g')}) {
    EXPECT_FALSE(sign_interaction(key, "1", "{}")) << key;
    EXPECT_FALSE(public_key_of(key)) << key;
  }
}

}  // namespace
