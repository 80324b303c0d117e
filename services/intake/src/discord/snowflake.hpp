// Discord ids are snowflakes: milliseconds since Discord's epoch in the high bits, so they sort by
// creation time, and a thread's id tells when its post was made. Timestamps travel as ISO 8601 UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tambry::discord {

inline constexpr std::int64_t kDiscordEpochMs = 1420070400000;

// The smallest snowflake of that millisecond, plus `sequence` (kept below 2^22).
std::string snowflake_at(std::int64_t unix_ms, std::uint32_t sequence);
// The creation time of a snowflake in Unix milliseconds; nothing for text that is not one.
std::optional<std::int64_t> snowflake_time_ms(std::string_view id);
bool is_snowflake(std::string_view id);

// "2027-01-03T05:06:07.089000+00:00", the form Discord answers with.
std::string iso_time(std::int64_t unix_ms);
// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+00:00)"; other offsets are honoured too.
std::optional<std::int64_t> parse_iso_time(std::string_view text);

std::int64_t now_ms();

}  // namespace tambry::discord
