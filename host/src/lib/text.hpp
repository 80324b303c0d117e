// Text helpers for command arguments and files: strict UTF-8 checking, cutting text by Unicode
// scalar values (never inside a character), and the file name proposed to the save dialog.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambry {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The first `count` scalar values of valid UTF-8 `text`.
std::string take_scalar_values(std::string_view text, std::size_t count);

// The proposed save name: each of " * / : < > ? \ | becomes '-', everything else is kept.
std::string proposed_file_name(std::string_view suggested);

}  // namespace tambry
