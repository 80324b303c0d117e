/*
 * Turns the text of an absolute address into a ParsedUrl, or nullopt as soon as one part breaks
 * the rules. parse_absolute_url cuts the text from left to right into scheme, authority, host and
 * port, and hands the host to parse_host, which picks the IPv6, opaque or domain path. IPv4 and
 * IPv6 hosts are parsed to numbers and written back in one canonical spelling, so later code can
 * compare hosts as plain text; is_loopback_host depends on that. The helpers share no state, and
 * many work on string_views into the caller's text, which must outlive them.
 */
#include "url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text.hpp"

namespace tambry {
namespace {

// The ranges cover ASCII only, so the result does not depend on the locale and bytes of multi-byte
// UTF-8 characters are never letters.
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A scheme without an entry, "file" included, gives nullopt, which compares unequal to every port
// number; an explicit port on such a scheme is therefore kept.
std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' not followed by two hexadecimal digits is copied as it stands: "a%41" becomes "aA", while
// "a%4" stays "a%4". Decoding runs once, so "%2541" gives "%41".
std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// '%' is not in this set, so an opaque host may keep its escapes; is_forbidden_domain_char adds it
// for domains, which have been decoded by then.
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, 0x-hexadecimal or 0-octal. nullopt when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" has lost its prefix here and counts as zero. A lone "0" never gets this far empty,
  // because the octal branch needs at least two characters.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > 0xFFFFFFFFull * 256) return value;  // already out of range, stop growing
  }
  return value;
}

// The result has at least one element, even for an empty host, so callers may use back()
// unchecked. A trailing dot yields a final empty part: "a." gives "a" and "".
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// still counts.
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  if (all_digits) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// An IPv6 address between the brackets, by the WHATWG rules: at most one "::", pieces of up to
// four hexadecimal digits, and dotted decimal (no leading zeros) for the last 32 bits.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  const auto current = [&]() -> char { return at < input.size() ? input[at] : '\0'; };
  if (current() == ':') {
    if (input.substr(0, 2) != "::") return std::nullopt;
    at = 2;
    // "::" takes up one piece itself, and compress records the index after it. For "::1" compress
    // is 1, the 1 lands in address[1], and the final rotation moves it to address[7].
    compress = ++piece;
  }
  while (at < input.size()) {
    // Guards the array: without it a ninth piece would be written past the end.
    if (piece == 8) return std::nullopt;
    if (current() == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at < input.size() && hex_value(current()) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(current()));
      ++at;
      ++length;
    }
    if (current() == '.') {
      // The last 32 bits written as an IPv4 address: four decimal numbers of at most 255.
      if (length == 0 || piece > 6) return std::nullopt;
      at -= length;
      int numbers_seen = 0;
      while (at < input.size()) {
        if (numbers_seen > 0) {
          if (current() != '.' || numbers_seen == 4) return std::nullopt;
          ++at;
        }
        if (!is_digit(current())) return std::nullopt;
        std::optional<unsigned> number;
        while (at < input.size() && is_digit(current())) {
          if (number == 0u) return std::nullopt;  // no leading zeros
          number = number.value_or(0) * 10 + static_cast<unsigned>(current() - '0');
          if (*number > 255) return std::nullopt;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (current() == ':') {
      ++at;
      // A single trailing colon, as in "1:", is refused; in "1::" another colon follows, and the
      // next round treats it as the compression.
      if (at == input.size()) return std::nullopt;
    } else if (at < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces after "::" move to the end; the gap they leave is zeros.
    std::rotate(address.begin() + static_cast<std::ptrdiff_t>(*compress),
                address.begin() + static_cast<std::ptrdiff_t>(piece), address.end());
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces without leading zeros; the first longest run of two or more
// zero pieces becomes "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  std::size_t best_start = 8;
  // Starting at 1 with a strict comparison leaves a lone zero piece written as "0" and keeps the
  // earlier of two equal runs. A best_start of 8 means no run was found, as the output loop never
  // reaches it.
  std::size_t best_length = 1;
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && address[end] == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written its own colon, so one more completes the
      // "::". For 1,0,0,0,0,0,0,1 the output grows as "1:", "1::", "1::1".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    // The piece.empty() test makes the body run once for a zero value, which gives "0" rather than
    // nothing.
    for (unsigned value = address[i]; value != 0 || piece.empty(); value /= 16) {
      piece.insert(piece.begin(), kDigits[value % 16]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (!special) {  // opaque host
    for (unsigned char c : input) {
      if (is_forbidden_host_char(c)) return std::nullopt;
    }
    return std::string(input);
  }
  // Decoding comes before the checks so that an escaped delimiter is judged as the character it
  // stands for: "a%2Fb" becomes "a/b" and is refused. A '%' still present afterwards is refused
  // too.
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) return std::nullopt;
  for (char& c : domain) {
    c = lower(c);
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (domain.empty()) return std::nullopt;
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

}  // namespace

std::string ParsedUrl::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text;
}

std::optional<ParsedUrl> parse_absolute_url(std::string_view raw) {
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }

  ParsedUrl url;
  url.input = input;
  std::size_t i = 0;
  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' ||
                              input[i] == '-' || input[i] == '.')) {
    url.scheme.push_back(lower(input[i]));
    ++i;
  }
  if (i >= input.size() || input[i] != ':') return std::nullopt;
  ++i;
  url.special = is_special(url.scheme);
  std::string_view rest = std::string_view(input).substr(i);

  if (url.scheme == "file") {
    return url;  // any file address parses; callers refuse the scheme
  }
  if (!url.special) {
    if (rest.substr(0, 2) != "//") return url;  // opaque path such as mailto:someone
    rest.remove_prefix(2);
  } else {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  }

  const std::size_t end = rest.find_first_of(url.special ? "/\\?#" : "/?#");
  std::string_view authority = rest.substr(0, end);
  // The last '@' counts, so everything before it is user information and is left out of the host;
  // it does remain in url.input.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host_text = authority;
  std::string_view port_text;
  bool has_port = false;
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t k = 0; k < authority.size(); ++k) {
    if (authority[k] == '[') in_brackets = true;
    if (authority[k] == ']') in_brackets = false;
    // Colons within brackets belong to the IPv6 address: "[::1]:8080" splits into "[::1]" and
    // "8080". The first colon outside them ends the host, so a second one lands in the port text
    // and fails the digit check.
    if (authority[k] == ':' && !in_brackets) {
      colon = k;
      break;
    }
  }
  if (colon != std::string_view::npos) {
    host_text = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
    has_port = true;
  }
  if (host_text.empty()) {
    if (url.special || has_port || at != std::string_view::npos) return std::nullopt;
    return url;  // non-special address with an empty authority, such as "x:///path"
  }
  auto host = parse_host(host_text, url.special);
  if (!host) return std::nullopt;
  url.host = *host;
  if (has_port && !port_text.empty()) {
    long port = 0;
    for (char c : port_text) {
      if (!is_digit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
      // Checking after each digit also keeps the number from overflowing on a long run of digits.
      if (port > 65535) return std::nullopt;
    }
    if (default_port(url.scheme) != static_cast<int>(port)) url.port = static_cast<int>(port);
  }
  return url;
}

bool is_loopback_host(const ParsedUrl& url) {
  if (url.host == "localhost" || url.host == "[::1]") return true;
  return url.host.rfind("127.", 0) == 0 && parse_ipv4(url.host).has_value();
}

}  // namespace tambry
