// JSON that comes from outside (request bodies, socket frames, tokens, rows read back from the
// database) is parsed only through parse_json(), which refuses values nested deeper than
// kMaxJsonDepth. Copying, comparing and serialising a value recurse once per level of nesting, so
// a value nested 100,000 deep, which is only 200 KB of text, would overflow a thread's stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tambry {

inline constexpr std::size_t kMaxJsonDepth = 256;

// The parsed value, or a discarded value (is_discarded()) when the text is not JSON or nests
// deeper than `max_depth`; `why` then says which, in words fit for an error message.
nlohmann::json parse_json(std::string_view text, std::string* why = nullptr,
                          std::size_t max_depth = kMaxJsonDepth);

// Whether arrays and objects in the text nest deeper than `max_depth` (strings are skipped, so a
// bracket inside one does not count). Linear, and safe on any bytes.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

}  // namespace tambry
