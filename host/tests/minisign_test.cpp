/*
 * Checks minisign verification against signatures made at test time by two generated key pairs,
 * one trusted and one foreign. The fixture turns the trusted key's setting text into a parsed key,
 * and its line helpers take a signature file apart and rebuild it with one line changed. The tests
 * then compare acceptance, or the exact error text, for intact and altered input.
 */
#include <gtest/gtest.h>

#include "minisign.hpp"
#include "support.hpp"

namespace tambry {
namespace {

class Minisign : public ::testing::Test {
 protected:
  // The pairs are made once for the suite, since each one costs a run of the external tool. They
  // are static because gtest builds a new fixture object for each test.
  static void SetUpTestSuite() {
    key = new test::MinisignKey();
    other = new test::MinisignKey();
  }
  static void TearDownTestSuite() {
    delete key;
    delete other;
  }
  static MinisignPublicKey trusted() {
    // Goes through the setting form, the Base64 of the whole key file, so the verification tests
    // exercise that decoding too.
    auto parsed = parse_minisign_public_key_setting(key->public_key_setting());
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }
  // The signature file with its line `index` replaced.
  static std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
    // Splits at newlines, swaps one entry and joins again, ending each line with a newline. Index
    // 0 is the untrusted comment, 1 the signature, 2 the trusted comment and 3 the global
    // signature. An index past the end throws from at().
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
      const std::size_t nl = file.find('\n', start);
      lines.push_back(file.substr(start, nl - start));
      start = nl == std::string::npos ? file.size() : nl + 1;
    }
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  // Steps over index newlines and returns the text up to the next one, without it. The requested
  // line must exist.
  static std::string line(const std::string& file, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
    return file.substr(start, file.find('\n', start) - start);
  }
  static inline test::MinisignKey* key = nullptr;
  static inline test::MinisignKey* other = nullptr;
  const std::string installer = std::string("#!/bin/sh\necho installing\n") + std::string(5000, '\x01');
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesFromTheTrustedKey) {
  EXPECT_TRUE(verify_minisign(installer, key->sign(installer), trusted()));
  EXPECT_TRUE(verify_minisign(installer, key->sign(installer, true), trusted()));
  // CRLF line endings, as a signature file edited on Windows would have.
  std::string crlf;
  // Only the line ends change here; the signed data stays as it was.
  for (char c : key->sign(installer)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_minisign(installer, crlf, trusted()));
}

TEST_F(Minisign, RefusesEveryForgeryWithItsOwnMessage) {
  const std::string good = key->sign(installer);
  std::string tampered = installer;
  // Flips the lowest bit of the first character after the shebang line, turning the e of echo into
  // d. The length stays the same, so only the content can give the change away.
  tampered[10] ^= 1;
  // The signature line with its algorithm bytes changed, re-encoded.
  auto raw = decode_base64(line(good, 1));
  ASSERT_TRUE(raw);
  std::string wrong_algorithm = *raw;
  // Changes one byte of the decoded line and leaves its length and key identifier alone, so the
  // algorithm is the only reason left to refuse it.
  wrong_algorithm[1] = 'X';
  struct Case {
    const char* what;
    std::string data;
    std::string signature;
    const char* error;
  };
  // Each case spoils one thing, so its message shows which check stopped it. The short signature
  // keeps 40 Base64 characters, which decode to 30 bytes: the encoding is fine but the length is
  // not.
  const Case cases[] = {
      {"another key", installer, other->sign(installer),
       "The update was signed with a different key than this Tambry trusts."},
      {"tampered file", tampered, good, "The update signature does not match the downloaded file."},
      {"tampered legacy file", tampered, key->sign(installer, true),
       "The update signature does not match the downloaded file."},
      {"tampered trusted comment", installer, with_line(good, 2, "trusted comment: timestamp:0\tfile:evil"),
       "The update signature's trusted comment does not match its signature."},
      {"malformed Base64", installer, with_line(good, 1, "RUQ!!notbase64!!"),
       "The update signature could not be decoded."},
      {"short signature", installer, with_line(good, 1, line(good, 1).substr(0, 40)),
       "The update signature could not be decoded."},
      {"wrong algorithm", installer, with_line(good, 1, test::base64(wrong_algorithm)),
       "The update signature uses an unsupported algorithm."},
      {"missing lines", installer, line(good, 0) + "\n" + line(good, 1) + "\n",
       "The update signature could not be read."},
  };
  for (const auto& c : cases) {
    const auto status = verify_minisign(c.data, c.signature, trusted());
    ASSERT_FALSE(status) << c.what;
    EXPECT_EQ(status.error(), c.error) << c.what;
  }
}

TEST_F(Minisign, ParsesPublicKeysStrictly) {
  const auto parsed = parse_minisign_public_key(key->public_key_file());
  ASSERT_TRUE(parsed);
  // The last candidate decodes to 41 bytes, one less than the 42 of a minisign public key.
  for (const std::string& bad :
       {std::string(""), std::string("untrusted comment: x\nRWQshort\n"), std::string("not base64 at all"),
        test::base64("Ed" + std::string(39, 'k'))}) {
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
  }
  EXPECT_FALSE(parse_minisign_public_key_setting("%%%"));
}

}  // namespace
}  // namespace tambry
