// Bounded random mutations of valid inputs (fixed seed, so every run is the same): the parsers
// must neither crash nor accept what they should not. Run under AddressSanitizer.
#include <gtest/gtest.h>

#include <random>

#include "manifest.hpp"
#include "minisign.hpp"
#include "support.hpp"
#include "url.hpp"

namespace tambry {
namespace {

std::string mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    switch (random() % 3) {
      case 0:
        text[at] = static_cast<char>(random() % 256);
        break;
      case 1:
        text.erase(at, 1 + random() % 3);
        break;
      default:
        text.insert(at, 1, static_cast<char>(random() % 256));
        break;
    }
  }
  return text;
}

// Lines 2 to 4 of a signature file: everything the signature's validity depends on.
std::string signed_lines(const std::string& file) {
  const std::size_t first = file.find('\n');
  return first == std::string::npos ? "" : file.substr(first + 1);
}

TEST(Fuzz, MutatedSignaturesNeverVerifyUnlessOnlyTheUntrustedCommentChanged) {
  test::MinisignKey key;
  const auto trusted = parse_minisign_public_key(key.public_key_file());
  ASSERT_TRUE(trusted);
  const std::string data = "installer bytes";
  for (bool legacy : {false, true}) {
    const std::string good = key.sign(data, legacy);
    std::mt19937 random(legacy ? 7 : 11);
    for (int i = 0; i < 3000; ++i) {
      const std::string bad = mutate(good, random);
      if (!verify_minisign(data, bad, *trusted)) continue;
      // Accepting is right only when the signed lines are intact (up to line-end spaces).
      std::string a = signed_lines(bad);
      std::string b = signed_lines(good);
      for (auto* s : {&a, &b}) {
        while (!s->empty() && (s->back() == '\n' || s->back() == '\r' || s->back() == ' ')) s->pop_back();
      }
      EXPECT_EQ(a, b) << "accepted a mutated signature";
    }
  }
}

TEST(Fuzz, MutatedManifestsAndAddressesParseOrFailCleanly) {
  const std::string manifest =
      R"({"version":"0.3.1","notes":"n","pub_date":"2026-12-01T10:00:00Z","platforms":)"
      R"({"linux-x86_64":{"url":"https://updates.example.com/t.sh","signature":"c2ln"}}})";
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) {
    const auto parsed = parse_manifest(mutate(manifest, random));
    if (parsed) {
      EXPECT_FALSE(parsed->version.text().empty());
    } else {
      EXPECT_EQ(parsed.error().rfind("The update manifest is not valid: ", 0), 0u) << parsed.error();
    }
  }
  for (const char* seed :
       {"https://user:pw@example.com:8443/a?b#c", "http://[2001:db8::1]/x", "http://0x7f.1/"}) {
    for (int i = 0; i < 2000; ++i) {
      const auto url = parse_absolute_url(mutate(seed, random));
      if (url && url->special && url->scheme != "file") {
        EXPECT_FALSE(url->host.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tambry
