// The desktop services behind the commands: GTK's native file chooser, libnotify notifications,
// the GIO default handler for addresses and a detached process for the installer. Their error
// texts are passed on unchanged.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform.hpp"

namespace tambry::gtk {

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(GtkWindow* parent, std::string app_identifier);
  std::optional<DialogChoice> choose_file_to_open(const FileFilter& filter) override;
  std::optional<DialogChoice> choose_file_to_save(const FileFilter& filter,
                                                  const std::string& proposed_name) override;
  Status show_notification(const std::string& title, const std::string& body) override;
  Status open_with_default_handler(const std::string& address) override;
  Status start_installer(const std::filesystem::path& installer, const std::string& installer_kind) override;

 private:
  std::optional<DialogChoice> run_dialog(GtkFileChooserAction action, const FileFilter& filter,
                                         const std::string* proposed_name);
  GtkWindow* parent_;
  std::string app_identifier_;
};

}  // namespace tambry::gtk
