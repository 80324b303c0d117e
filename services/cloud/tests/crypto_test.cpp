/*
 * Checks encodings, signed tokens, password hashes and random identifiers through round trips,
 * known answers and refusals. The token cases pass in a fixed `now`, so expiry never depends on
 * the clock. Where error text is compared, it shows which check refused the token.
 */
#include <gtest/gtest.h>

#include "crypto.hpp"

using namespace tambry::crypto;
using nlohmann::json;

TEST(Base64Url, RoundTripsAndRefusesNonCanonicalText) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                                       std::string("\0\xff\x10", 3)})
    EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
  // These bytes need both URL-safe characters, and the result carries no padding.
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  // In turn: an impossible length, padding, the standard alphabet, and leftover bits that are not
  // zero ("f" encodes as "Zg", so "Zh" would be a second spelling).
  for (const char* bad : {"a", "ab=c", "a+b/", "Zh"}) EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
}

TEST(Jwt, VerifiesOnlyWhatWasSignedWithTheSecretAndIsUnexpired) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::int64_t now = 1'800'000'000;
  auto token = jwt_sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", now + 60}}, secret);
  auto ok = jwt_verify(token, secret, now);
  ASSERT_TRUE(ok.claims.has_value());
  EXPECT_EQ((*ok.claims)["sub"], "u1");

  // The end is exclusive: a token is already expired when `now` equals `exp`.
  EXPECT_EQ(jwt_verify(token, secret, now + 60).error, "expired");
  EXPECT_EQ(jwt_verify(token, secret + "x", now).error, "bad signature");

  auto dot = token.find('.');
  auto dot2 = token.find('.', dot + 1);
  // Header and signature stay as signed and only the payload is swapped, so the signature has to
  // cover the claims.
  std::string forged_payload = token.substr(0, dot) + "." +
                               base64url_encode(R"({"sub":"u1","role":"service_role","exp":1900000000})") +
                               token.substr(dot2);
  EXPECT_EQ(jwt_verify(forged_payload, secret, now).error, "bad signature");
  std::string none =
      base64url_encode(R"({"alg":"none"})") + "." + base64url_encode(R"({"exp":1900000000})") + ".";
  EXPECT_EQ(jwt_verify(none, secret, now).error, "unsupported algorithm");
  // A start time equal to `now` is accepted and one second later is refused; the string "0" is
  // refused too, rather than read as a long-past number.
  for (const char* claim : {"nbf", "iat"}) {
    EXPECT_TRUE(jwt_verify(jwt_sign({{claim, now}, {"exp", now + 60}}, secret), secret, now).claims) << claim;
    for (const json& later : {json(now + 1), json("0")})
      EXPECT_EQ(jwt_verify(jwt_sign({{claim, later}, {"exp", now + 60}}, secret), secret, now).error,
                std::string("not valid yet (") + claim + ")")
          << claim;
  }
  auto no_exp = jwt_sign({{"sub", "u1"}}, secret);
  EXPECT_EQ(jwt_verify(no_exp, secret, now).error, "missing exp");
  // "e30" decodes to `{}`, so that case has well-formed JSON parts but names no algorithm.
  for (const char* bad : {"", "a", "a.b", "a.b.c.d", "..", "e30.e30.", "!!.!!.!!"})
    EXPECT_FALSE(jwt_verify(bad, secret, now).claims.has_value()) << bad;
  EXPECT_FALSE(jwt_verify(std::string(20000, 'a'), secret, now).claims.has_value());
}

TEST(Passwords, HashesAreSaltedAndVerify) {
  auto a = password_hash("correct horse");
  auto b = password_hash("correct horse");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(password_verify(a, "correct horse"));
  EXPECT_FALSE(password_verify(a, "correct horsE"));
  EXPECT_FALSE(password_verify("not a hash", "x"));
}

TEST(Tokens, RandomAndUuidShapes) {
  EXPECT_NE(random_token(32), random_token(32));
  // 32 bytes are 256 bits, which take 43 unpadded base64 characters of 6 bits.
  EXPECT_EQ(random_token(32).size(), 43u);
  auto id = uuid_v4();
  EXPECT_EQ(id.size(), 36u);
  // Index 14 holds the UUID's version digit.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
