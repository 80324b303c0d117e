/*
 * Repairs UTF-8 and measures and cuts it in UTF-16 units without converting the text. Measuring
 * and cutting trust the lead bytes they meet, so text from outside has to go through the repair
 * first.
 */
#include "text.hpp"

namespace tambry::discord {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The length of the well-formed sequence starting at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its later bytes are read.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequence_length(text, i);
    if (n == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a valid character right after a bad byte survives. A
      // three-byte sequence missing its last byte yields two replacements.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // one per character
    if (c >= 0xF0) ++units;           // a surrogate pair
  }
  return units;
}

std::string cut_utf16(std::string_view text, std::size_t limit, bool ellipsis) {
  if (utf16_length(text) <= limit) return std::string(text);
  // One unit is kept back for the ellipsis: "abcdef" with limit 4 gives "abc…". A four-byte
  // character costs 2 units and is left out whole when only 1 remains.
  std::size_t budget = ellipsis && limit > 0 ? limit - 1 : limit;
  std::size_t units = 0, i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::size_t cost = n == 4 ? 2 : 1;
    if (units + cost > budget) break;
    units += cost;
    i += n;
  }
  std::string out(text.substr(0, i));
  if (ellipsis && limit > 0) out += kEllipsis;
  return out;
}

}  // namespace tambry::discord
