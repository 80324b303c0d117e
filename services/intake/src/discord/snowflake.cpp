/*
 * Converts between Unix milliseconds, snowflake ids and ISO 8601 text. Ids stay decimal strings
 * outside and become 64-bit integers only while their time bits are packed or unpacked. The
 * parsers return nothing for text they cannot read in full, so no partial result reaches a caller.
 */
#include "snowflake.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tambry::discord {

std::string snowflake_at(std::int64_t unix_ms, std::uint32_t sequence) {
  // Times before the Discord epoch count as the epoch itself, which keeps the shift on a
  // non-negative value. One millisecond after the epoch with sequence 5 gives 4194304 + 5 =
  // 4194309.
  std::int64_t since = unix_ms > kDiscordEpochMs ? unix_ms - kDiscordEpochMs : 0;
  std::uint64_t id = (static_cast<std::uint64_t>(since) << 22) | (sequence & 0x3FFFFFu);
  return std::to_string(id);
}

bool is_snowflake(std::string_view id) {
  // The largest 64-bit value has 20 digits. This checks only the shape; a 20-digit number may
  // still be too large, which snowflake_time_ms finds out.
  if (id.empty() || id.size() > 20) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int64_t> snowflake_time_ms(std::string_view id) {
  if (!is_snowflake(id)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : id) {
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. For 18446744073709551616 the last step has value
    // 1844674407370955161 and digit 6, above the bound of 1844674407370955160, so the id is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<std::int64_t>(value >> 22) + kDiscordEpochMs;
}

std::string iso_time(std::int64_t unix_ms) {
  std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  // The three zeros after the milliseconds fill the text out to microseconds: 89 ms prints as
  // ".089000".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d000+00:00", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(unix_ms % 1000));
  return text;
}

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_iso_time(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The length test comes before the first direct index, so short text fails without a read past
  // its end.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != ' ') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::size_t at = 19;
  int millis = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int scale = 100;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the third add nothing because scale has reached 0: ".0897" gives 0 + 80 + 9 +
      // 0 = 89.
      millis += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  int offset_minutes = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, om))
      return std::nullopt;
    // The offset is later subtracted to reach UTC: 05:30+02:00 is 120 minutes ahead and becomes
    // 03:30.
    offset_minutes = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  using namespace std::chrono;
  auto date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
  // Catches days the range check lets through, such as 30 February.
  if (!date.ok()) return std::nullopt;
  std::int64_t days = sys_days{date}.time_since_epoch().count();
  std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
  return seconds * 1000 + millis;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tambry::discord
