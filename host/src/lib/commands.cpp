/*
 * Decodes a page's command call, checks it and holds the table of bodies that answer it.
 * parse_command_call bounds the raw text before decoding it, then check_call finds the name in
 * kCommands and confirms its text arguments. That order matters, because the bodies read their
 * arguments without checking them again. Bodies reach the system through the Platform and the
 * update settings in CommandContext, and a failure comes back as a sentence to show. A dialog
 * closed without a choice is no failure: opening then answers null and saving answers false.
 */
#include "commands.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "chosen_path.hpp"
#include "file_io.hpp"
#include "identity.hpp"
#include "text.hpp"
#include "url.hpp"

namespace tambry {
namespace {

const FileFilter kBoardFilter{"Tambry board", "json"};

// A checked call's text argument.
std::string text_argument(const Json& args, const char* name) {
  // Both at() and get() throw on a missing or non-text field, so a name read here must also stand
  // in the entry's text_arguments, which check_call goes through.
  return args.at(name).get<std::string>();
}

// Commands that only succeed or fail answer null.
Result<Json> null_or_failure(const Status& status) {
  if (!status) return status.failure();
  return Json(nullptr);
}

// The bodies capture nothing, as run is a plain function pointer; what they need comes in through
// the context. Keep the array's count equal to the entries: a larger count compiles, but leaves an
// entry with an empty name and a null run.
const std::array<CommandDefinition, 7> kCommands{{
    {"open_external",
     CommandThread::kMain,
     {"url"},
     [](CommandContext& context, const Json& args) {
       return null_or_failure(open_external(context.platform, text_argument(args, "url")));
     }},
    {"pick_json_file",
     CommandThread::kMain,
     {},
     [](CommandContext& context, const Json&) { return pick_json_file(context.platform); }},
    {"save_text_file",
     CommandThread::kMain,
     {"suggestedName", "contents"},
     [](CommandContext& context, const Json& args) -> Result<Json> {
       // The answer keeps the two good outcomes apart, true for a written file and false for a
       // dismissed dialog, so null_or_failure would lose one.
       auto saved = save_text_file(context.platform, text_argument(args, "suggestedName"),
                                   text_argument(args, "contents"));
       if (!saved) return saved.failure();
       return Json(*saved);
     }},
    {"show_notification",
     CommandThread::kMain,
     {"title", "body"},
     [](CommandContext& context, const Json& args) {
       return null_or_failure(
           show_notification(context.platform, text_argument(args, "title"), text_argument(args, "body")));
     }},
    {"desktop_version",
     CommandThread::kMain,
     {},
     [](CommandContext&, const Json&) -> Result<Json> { return Json(std::string(kVersion)); }},
    {"check_desktop_update",
     CommandThread::kWorker,
     {},
     [](CommandContext& context, const Json&) { return check_desktop_update(context.update); }},
    {"install_desktop_update",
     CommandThread::kWorker,
     {},
     [](CommandContext& context, const Json&) {
       // Borrows the context by reference, so it must not be called once the context is gone.
       const auto start = [&context](const std::filesystem::path& installer, const std::string& kind) {
         return context.platform.start_installer(installer, kind);
       };
       return null_or_failure(
           install_desktop_update(context.update, context.emit, start, context.end_process));
     }},
}};

}  // namespace

// Names match exactly, case included. The pointer leads into the static table, so it stays valid
// and nobody frees it.
const CommandDefinition* find_command(std::string_view name) {
  for (const auto& definition : kCommands) {
    if (definition.name == name) return &definition;
  }
  return nullptr;
}

namespace {

// The deepest nesting of arrays and objects in JSON text, counting no bracket inside a string.
// Iterative, so no input can exhaust the stack here.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and a bracket after it is still not counted.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Siblings do not add up: [[],[]] gives 2, while [{"a":[1]}] gives 3.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closing bracket with no opener is ignored, which keeps the unsigned depth from wrapping
      // below zero; refusing malformed text is left to the parser.
      --depth;
    }
  }
  return deepest;
}

std::optional<unsigned> hex_escape_at(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Rewrites every escaped surrogate that is not half of a proper pair as \ufffd.
std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const auto unit = hex_escape_at(text, i);
    if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
      out.append(text.substr(i, 2));  // any other escape, "\\" among them, passes whole
      i += 2;
      continue;
    }
    const auto next = hex_escape_at(text, i + 6);
    if (*unit <= 0xDBFF && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 12;
    } else {
      // As long as the escape it replaces, so the output never outgrows the space reserved.
      out.append("\\ufffd");
      i += 6;
    }
  }
  return out;
}

}  // namespace

Result<CommandCall> parse_command_call(std::string_view message) {
  if (message.size() > kCommandCallLimitBytes)
    return fail("That command call is larger than Tambry accepts.");
  if (nesting_depth(message) > kCommandCallDepthLimit) {
    return fail("That command call is nested too deeply for Tambry.");
  }
  const bool has_escape = message.find("\\u") != std::string_view::npos;
  Json parsed = has_escape ? Json::parse(replace_lone_surrogate_escapes(message), nullptr, false)
                           : Json::parse(message, nullptr, false);
  // The object test must come before the lookups, because indexing a text or a number by key
  // throws.
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("name") ||
      !parsed["name"].is_string()) {
    return fail(std::string(kUnreadableCall));
  }
  // Missing and null arguments both become an empty object, so commands without arguments can be
  // called either way; a value of another type stays for check_call to refuse.
  CommandCall call{parsed["name"].get<std::string>(), parsed.value("args", Json::object())};
  if (call.args.is_null()) call.args = Json::object();
  return call;
}

Result<const CommandDefinition*> check_call(const CommandCall& call) {
  const CommandDefinition* definition = find_command(call.name);
  if (!definition) return fail("Tambry has no command named \"" + call.name + "\".");
  if (!call.args.is_object()) {
    return fail("The arguments of " + call.name + " must be an object with named fields.");
  }
  // Only the listed arguments are looked at: extra fields are let through, and an empty text
  // counts as present.
  for (auto argument : definition->text_arguments) {
    const auto found = call.args.find(std::string(argument));
    if (found == call.args.end()) {
      return fail(call.name + " needs the argument \"" + std::string(argument) + "\".");
    }
    if (!found->is_string()) {
      return fail("The argument \"" + std::string(argument) + "\" of " + call.name + " must be text.");
    }
  }
  return definition;
}

Status open_external(Platform& platform, const std::string& url) {
  const auto parsed = parse_absolute_url(url);
  if (!parsed) return fail("That link is invalid.");
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return fail("Only HTTP and HTTPS links can open outside Tambry.");
  }
  // The address goes on as the caller gave it, less only the characters the check ignored, so
  // that the opener cannot read a different scheme than the one that was checked.
  return platform.open_with_default_handler(parsed->input);
}

Result<Json> read_picked_file(const std::filesystem::path& path, std::uint64_t limit) {
  constexpr const char* kTooLarge = "That file is larger than Tambry's 20 MB import limit.";
  constexpr const char* kCannotRead = "Tambry could not read that JSON file: ";
  // A FIFO, a socket or a device could keep a read waiting for good, and the read runs on the
  // main thread: only a regular file is opened, and only a regular file is read.
  constexpr const char* kNotRegular = "Tambry could not read that JSON file: it is not a regular file";
  if (auto refused = check_chosen_path(path); !refused) return fail(kCannotRead + refused.error());
  std::error_code error;
  // Links are followed, so a link to a regular file is accepted as that file.
  const auto type = std::filesystem::status(native_path(path), error).type();
  if (error) return fail("Tambry could not inspect that file: " + error.message());
  // A directory opens on some systems and not on others; it is refused the same way on all.
  if (type == std::filesystem::file_type::directory) {
    return fail(kCannotRead + std::make_error_code(std::errc::is_a_directory).message());
  }
  if (type != std::filesystem::file_type::regular) return fail(kNotRegular);

  InputFile file;
  if (const auto failed = file.open(path)) return fail(kCannotRead + failed.message());
  // What was opened may not be what was checked, if the path changed in between.
  if (!file.is_regular()) return fail(kNotRegular);
  const std::uint64_t size = file.size();
  // A file of exactly the limit passes. Testing before the reserve below also bounds the memory
  // asked for by the limit.
  if (size > limit) return fail(kTooLarge);

  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  // A file that grows while it is read is still held to the limit.
  if (const auto failed = file.read_all(limit, text)) {
    if (failed == std::errc::file_too_large) return fail(kTooLarge);
    return fail(kCannotRead + failed.message());
  }
  // The JSON library throws by default when it serialises text that is not UTF-8, so the contents
  // are refused here and the name below gets a fallback.
  if (!is_valid_utf8(text)) {
    return fail("Tambry could not read that JSON file: the file is not valid UTF-8 text");
  }
  const std::string file_name = utf8_text(path.filename());
  Json result = Json::object();
  result["name"] = is_valid_utf8(file_name) && !file_name.empty() ? file_name : "Tambry.json";
  result["size"] = size;
  result["text"] = std::move(text);
  return result;
}

Result<Json> pick_json_file(Platform& platform) {
  const auto choice = platform.choose_file_to_open(kBoardFilter);
  // No choice means the dialog was dismissed; a choice without a path means something was picked
  // that cannot be used, which the user has to be told.
  if (!choice) return Json(nullptr);
  if (!choice->path) return fail("Tambry could not use that file.");
  return read_picked_file(*choice->path);
}

Result<bool> save_text_file(Platform& platform, const std::string& suggested_name,
                            const std::string& contents) {
  const auto choice = platform.choose_file_to_save(kBoardFilter, proposed_file_name(suggested_name));
  if (!choice) return false;
  if (!choice->path) return fail("Tambry could not use that save location.");
  constexpr std::string_view kCannotSave = "Tambry could not save that board: ";
  // The path checked is the one finally chosen, since the suggested name is only a proposal the
  // user may change.
  if (auto refused = check_chosen_path(*choice->path); !refused) {
    return fail(std::string(kCannotSave) + refused.error());
  }
  // The contents go to a temporary file beside the target, which is then moved over it, so a write
  // that fails leaves the earlier board as it was.
  if (const auto failed = replace_file(*choice->path, contents)) {
    return fail(std::string(kCannotSave) + failed.message());
  }
  return true;
}

Status show_notification(Platform& platform, const std::string& title, const std::string& body) {
  return platform.show_notification(take_scalar_values(title, kNotificationTitleLimit),
                                    take_scalar_values(body, kNotificationBodyLimit));
}

}  // namespace tambry
