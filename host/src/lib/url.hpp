// Absolute web address parsing after the WHATWG URL rules, as far as the host needs them: the
// scheme (lower-cased by parsing, so "HTTPS:" counts as https), and for the special schemes a
// host that must be valid (domain, IPv4 or IPv6) and a port within range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tambry {

struct ParsedUrl {
  std::string input;           // the address without what parsing ignores: outer C0 controls and
                               // spaces, and every tab and newline
  std::string scheme;          // lower case, without ':'
  std::string host;            // serialised host (IPv6 in brackets); empty for opaque addresses
  std::optional<int> port;     // absent when not given or equal to the scheme's default
  bool special = false;        // http, https, ws, wss, ftp or file
  std::string origin() const;  // "scheme://host[:port]" for special schemes
};

// Parses `input` as an absolute address; nullopt when it does not parse (a relative address
// does not, there being no base).
std::optional<ParsedUrl> parse_absolute_url(std::string_view input);

// True for 127.0.0.0/8, ::1 and "localhost".
bool is_loopback_host(const ParsedUrl& url);

}  // namespace tambry
