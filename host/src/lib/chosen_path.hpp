// The paths a user picks in a file dialog, checked before anything is read or written there. On
// Windows some names are not files at all (devices such as CON or NUL, a file's alternate data
// stream after a colon) and others are quietly changed on the way to the disk (a dot or a space
// at the end is dropped): such a path is refused with the reason, so that nothing is written
// anywhere but where the user chose.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tambry {

// Why the Windows path `path` (UTF-8, either separator) does not name exactly one ordinary file,
// as a clause; nullopt when it does. A complete path is a drive's ("C:\dir\file.json"), a network
// share's ("\\server\share\file.json") or either in the extended form ("\\?\C:\...",
// "\\?\UNC\server\share\...").
std::optional<std::string> windows_path_problem(std::string_view path);

// The check above on Windows; elsewhere every such name is an ordinary file and passes.
Status check_chosen_path(const std::filesystem::path& path);

}  // namespace tambry
