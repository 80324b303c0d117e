// Text that arrives from Discord goes onto cards the page edits: valid UTF-8 only, and cut to the
// card's limits, which count UTF-16 code units as the page's editor does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambry::discord {

// Every byte sequence that is not well-formed UTF-8 (stray continuation bytes, overlong forms,
// surrogates, code points past U+10FFFF, cut-off sequences) becomes U+FFFD.
std::string repair_utf8(std::string_view text);
// Length in UTF-16 code units of valid UTF-8 text.
std::size_t utf16_length(std::string_view text);
// The longest prefix of valid UTF-8 text within `limit` UTF-16 code units, never splitting a
// character; with `ellipsis`, a cut text ends in "…" within the same limit.
std::string cut_utf16(std::string_view text, std::size_t limit, bool ellipsis = false);

}  // namespace tambry::discord
