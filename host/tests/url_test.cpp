/*
 * Checks by table how parse_absolute_url reads and rewrites bracketed IPv6 hosts, and which hosts
 * is_loopback_host accepts.
 */
#include <gtest/gtest.h>

#include "url.hpp"

namespace tambry {
namespace {

TEST(Address, ReadsIpv6HostsByTheWhatwgRulesAndWritesThemShortest) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: the address does not parse
  };
  const Case cases[] = {
      {"http://[::1]/", "[::1]"},
      {"http://[0000:0:0:0:0:0:0:0001]/", "[::1]"},
      {"http://[::]/", "[::]"},
      {"http://[2001:DB8::]/", "[2001:db8::]"},
      {"http://[2001:db8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},  // the first of two equal runs
      {"http://[2001:0:0:1:0:0:0:1]/", "[2001:0:0:1::1]"},        // the longest run
      {"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"},         // a single zero stays
      {"http://[1::8]:8080/", "[1::8]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[1:2:3:4:5:6:1.2.3.4]/", "[1:2:3:4:5:6:102:304]"},
      {"http://[]/", nullptr},
      {"http://[1:2:3:4:5:6:7]/", nullptr},  // seven pieces and no "::"
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[1::2::3]/", nullptr},
      {"http://[12345::]/", nullptr},
      {"http://[:1]/", nullptr},
      {"http://[1:]/", nullptr},
      {"http://[::g]/", nullptr},
      {"http://[fe80::1%25eth0]/", nullptr},
      {"http://[::1.2.3]/", nullptr},
      {"http://[::1.2.3.4.5]/", nullptr},
      {"http://[::1.2.3.04]/", nullptr},
      {"http://[::1.2.3.256]/", nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr},
      {"http://[::1.2.3.4:5]/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = parse_absolute_url(c.url);
    if (!c.host) {
      // The streamed text is evaluated only when the expectation fails, so url->host is read only
      // if parsing succeeded after all.
      EXPECT_FALSE(url) << c.url << " read as " << url->host;
      continue;
    }
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
  }
}

TEST(Address, KnowsLoopbackHostsInEveryWriting) {
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost:8080/", true},      {"http://127.0.0.1/", true}, {"http://127.1/", true},
      {"http://0x7f.0.0.2/", true},          {"http://[::1]/", true},     {"http://[0:0::1]/", true},
      {"http://128.0.0.1/", false},          {"http://[::2]/", false},    {"http://127.example.com/", false},
      {"http://[::ffff:127.0.0.1]/", false},
  };
  for (const auto& [text, loopback] : cases) {
    const auto url = parse_absolute_url(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(is_loopback_host(*url), loopback) << text;
  }
}

}  // namespace
}  // namespace tambry
