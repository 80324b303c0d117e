/*
 * Checks and cuts UTF-8 by looking at the bit patterns of its bytes, and replaces certain
 * punctuation in a proposed file name.
 */
#include "text.hpp"

#include <cstdint>

namespace tambry {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t min;
    std::uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = lead & 0x07;
    } else {
      return false;
    }
    // The sequence needs extra + 1 bytes, so a character cut off at the end fails before anything
    // past the end is read.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach. E2 82 AC gives 0x20AC, above its 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

std::string take_scalar_values(std::string_view text, std::size_t count) {
  std::size_t taken = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Continuation bytes never start a scalar value, so counting lead bytes counts characters.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stopping at the next lead byte, not at the last one counted, keeps the continuation bytes
      // of the final character.
      if (taken == count) break;
      ++taken;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string proposed_file_name(std::string_view suggested) {
  std::string name(suggested);
  // Working byte by byte is fine for UTF-8, since the bytes of a longer character are never ASCII.
  for (char& c : name) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        c = '-';
        break;
      default:
        break;
    }
  }
  return name;
}

}  // namespace tambry
