// What the commands need of the desktop: file dialogs, a notifier, an address opener and a way
// to start the update installer. The GTK shell provides the real ones; tests provide a fake. A
// WebView2 layer would provide its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tambry {

struct FileFilter {
  std::string name;       // "Tambry board"
  std::string extension;  // "json", without the dot
};

// The user's choice in a file dialog: a path, or nothing when the choice is not a plain
// file-system path (a remote location, say).
struct DialogChoice {
  std::optional<std::filesystem::path> path;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Modal dialogs; nullopt when the user cancelled.
  virtual std::optional<DialogChoice> choose_file_to_open(const FileFilter& filter) = 0;
  virtual std::optional<DialogChoice> choose_file_to_save(const FileFilter& filter,
                                                          const std::string& proposed_name) = 0;
  // Fails with the notifier's own error text.
  virtual Status show_notification(const std::string& title, const std::string& body) = 0;
  // Opens the address with the system's default handler; fails with the opener's error text.
  virtual Status open_with_default_handler(const std::string& address) = 0;
  // Starts a verified installer in its passive mode, detached so that it runs on after this
  // process ends; fails with the system's error text. Called on a worker thread. The file is
  // removed once this returns: the installer must have it open by then.
  virtual Status start_installer(const std::filesystem::path& installer,
                                 const std::string& installer_kind) = 0;
};

}  // namespace tambry
