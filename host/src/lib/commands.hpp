// The command table and the bodies of the commands the page may call. The shell decodes a
// call into a name and an argument object, asks `find_command` whether it exists and on which
// thread it runs, checks the arguments with `check_arguments`, then runs the body there.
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

struct CommandDefinition {
  std::string_view name;
  CommandThread thread;
  std::vector<std::string_view> text_arguments;  // required, each a string
};

const CommandDefinition* find_command(std::string_view name);

// A parsed call from the page: {"name": text, "args": object}.
struct CommandCall {
  std::string name;
  Json args;
};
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

// Runs a checked call; must be called on the thread the command's definition names.
Result<Json> run_command(CommandContext& context, const CommandDefinition& definition, const Json& args);

// The bodies, exposed for tests.
Status open_external(Platform& platform, const std::string& url);
Result<Json> pick_json_file(Platform& platform);
Result<bool> save_text_file(Platform& platform, const std::string& suggested_name,
                            const std::string& contents);
Status show_notification(Platform& platform, const std::string& title, const std::string& body);

// Reads a picked file: size from its metadata, refused above the limit without reading, then
// the whole content as strict UTF-8.
Result<Json> read_picked_file(const std::filesystem::path& path, std::uint64_t limit = kImportLimitBytes);

}  // namespace tambry
