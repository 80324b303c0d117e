/*
 * Decides whether a path can be used as a file name on Windows, and words the reason when it
 * cannot. The root is taken off first, be it a drive, a network share or the long form of either;
 * what remains is split at both kinds of slash and each component is tested, the first problem
 * found being the answer. The text check is plain string work that compiles on every platform,
 * while the check on a filesystem path applies it only in a Windows build and accepts everything
 * elsewhere.
 */
#include "chosen_path.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace tambry {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The views point into `path`, which share_root relies on to work out offsets. Empty components
// are dropped, so "a//b/" gives "a" and "b".
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> components;
  while (!path.empty()) {
    const auto end = std::find_if(path.begin(), path.end(), is_separator);
    const auto length = static_cast<std::size_t>(end - path.begin());
    if (length > 0) components.push_back(path.substr(0, length));
    // The last component has no separator after it, so length + 1 would run past the end without
    // the min.
    path.remove_prefix(std::min(path.size(), length + 1));
  }
  return components;
}

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Windows opens these devices whatever the folder and whatever the extension: "nul.json" is NUL.
bool is_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string name = upper_ascii(stem);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$") {
    return true;
  }
  // "COM10" leaves "10", which is neither a single digit nor a superscript, so it passes as an
  // ordinary name.
  if (name.size() < 4 || (name.rfind("COM", 0) != 0 && name.rfind("LPT", 0) != 0)) return false;
  // COM1 to COM9 and LPT1 to LPT9, and the superscript digits Windows also takes for them.
  const std::string_view number = std::string_view(name).substr(3);
  // Each superscript is two bytes in UTF-8, hence the comparison of whole strings.
  constexpr std::array<std::string_view, 3> kSuperscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
         std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

std::optional<std::string> component_problem(std::string_view component) {
  // Must come before the trailing-dot test, which would refuse both.
  if (component == "." || component == "..") return std::nullopt;
  for (const char c : component) {
    if (c == ':') {
      return "a colon in " + in_quotes(component) +
             " would name a hidden data stream of a file on Windows, not a file of its own";
    }
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return "Windows file names cannot hold control characters";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return "Windows file names cannot hold the character " + in_quotes(std::string(1, c));
    }
  }
  // back() needs a non-empty component, which split_components guarantees.
  if (component.back() == '.' || component.back() == ' ') {
    return "Windows would drop the " + std::string(component.back() == '.' ? "dot" : "space") +
           " at the end of " + in_quotes(component) + " and use another file";
  }
  if (is_device_name(component)) return in_quotes(component) + " names a device on Windows, not a file";
  return std::nullopt;
}

// The part of a complete path after its root, or nullopt when `path` is not a complete path.
std::optional<std::string_view> after_root(std::string_view path, std::string& problem) {
  const auto drive_root = [](std::string_view text) {
    return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && is_separator(text[2]);
  };
  // Takes the text after the leading slashes: "srv\share\a.txt" gives "\a.txt". If the first part
  // does not start where the text does, there was an extra slash and the server name is empty.
  const auto share_root = [&problem](std::string_view text) -> std::optional<std::string_view> {
    const auto parts = split_components(text);
    if (parts.size() < 2 || parts[0].data() != text.data()) {
      problem = "a network path needs a server and a shared folder";
      return std::nullopt;
    }
    return text.substr(static_cast<std::size_t>(parts[1].data() + parts[1].size() - text.data()));
  };
  const bool doubled = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  // Tested before the plain share form, which would otherwise read "\\?\C:\a" as server "?" and
  // share "C:".
  if (doubled && path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
    const std::string_view rest = path.substr(4);
    if (path[2] == '?' && drive_root(rest)) return rest.substr(3);
    if (path[2] == '?' && upper_ascii(rest.substr(0, 4)) == "UNC\\") return share_root(rest.substr(4));
    problem = "that is a device path, not a file";
    return std::nullopt;
  }
  if (doubled) return share_root(path.substr(2));
  if (drive_root(path)) return path.substr(3);
  problem = "that is not a complete path";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> windows_path_problem(std::string_view path) {
  std::string problem;
  const auto rest = after_root(path, problem);
  if (!rest) return problem;
  for (const auto component : split_components(*rest)) {
    if (auto found = component_problem(component)) return found;
  }
  return std::nullopt;
}

Status check_chosen_path([[maybe_unused]] const std::filesystem::path& path) {
#ifdef _WIN32
  std::string text;
  // Converting to UTF-8 can throw when the native wide name holds an unpaired surrogate.
  try {
    const auto utf8 = path.u8string();
    text.assign(utf8.begin(), utf8.end());
  } catch (const std::exception&) {
    return fail("that name is not Unicode text");
  }
  if (auto problem = windows_path_problem(text)) return fail(*problem);
#endif
  return ok_status();
}

}  // namespace tambry
