// The command table: each command the page may call, with the thread it runs on, the text
// arguments it needs and its body. A call is decoded with `parse_command_call` and checked
// with `check_call` before its body runs (CommandBridge does both for the platform layers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform.hpp"
#include "result.hpp"
#include "updater.hpp"

namespace tambry {

using Json = nlohmann::ordered_json;

inline constexpr std::uint64_t kImportLimitBytes = 20ull * 1024 * 1024;
inline constexpr std::size_t kNotificationTitleLimit = 80;
inline constexpr std::size_t kNotificationBodyLimit = 280;

enum class CommandThread { kMain, kWorker };

struct CommandContext;

struct CommandDefinition {
  std::string_view name;
  CommandThread thread;
  std::vector<std::string_view> text_arguments;  // required, each a string
  // The body; runs a checked call, on the thread named above.
  Result<Json> (*run)(CommandContext& context, const Json& args);
};

const CommandDefinition* find_command(std::string_view name);

inline constexpr std::string_view kUnreadableCall = "Tambry could not read that command call.";

// Bounds on one call from the page, checked on the text before it is parsed or copied: a board
// file is at most 20 MB, so a save of one fits with room for escapes; no command's arguments
// nest deeper than an object in an object.
inline constexpr std::size_t kCommandCallLimitBytes = 48u * 1024 * 1024;
inline constexpr std::size_t kCommandCallDepthLimit = 64;

// A parsed call from the page: {"name": text, "args": object}.
struct CommandCall {
  std::string name;
  Json args;
};
// Refuses calls over the size or nesting limits. Escaped lone surrogates (JSON.stringify writes
// them for unpaired halves) become U+FFFD, as the page's own TextEncoder would make them.
Result<CommandCall> parse_command_call(std::string_view message);

// Refuses unknown names, a non-object argument value and missing or mistyped arguments.
Result<const CommandDefinition*> check_call(const CommandCall& call);

// Everything the command bodies need from outside.
struct CommandContext {
  Platform& platform;
  UpdateSettings update;
  EmitEvent emit;                     // host-to-page events (update progress)
  std::function<void()> end_process;  // after a successful installer hand-over
};

// The bodies, exposed for tests.
Status open_external(Platform& platform, const std::string& url);
Result<Json> pick_json_file(Platform& platform);
Result<bool> save_text_file(Platform& platform, const std::string& suggested_name,
                            const std::string& contents);
Status show_notification(Platform& platform, const std::string& title, const std::string& body);

// Reads a picked file: regular files only, size from its metadata, refused above the limit
// without reading, then the whole content as strict UTF-8.
Result<Json> read_picked_file(const std::filesystem::path& path, std::uint64_t limit = kImportLimitBytes);

}  // namespace tambry
