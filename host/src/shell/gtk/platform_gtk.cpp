#include "platform_gtk.hpp"

#include <libnotify/notify.h>

#include <cstdlib>

#include "identity.hpp"
#include "posix.hpp"

namespace tambry::gtk {

GtkPlatform::GtkPlatform(GtkWindow* parent, std::string app_identifier)
    : parent_(parent), app_identifier_(std::move(app_identifier)) {}

std::optional<DialogChoice> GtkPlatform::run_dialog(GtkFileChooserAction action, const FileFilter& filter,
                                                    const std::string* proposed_name) {
#ifdef TAMBRY_TEST_SEAMS
  // Desktop-test builds only: the test answers the dialog with a path from the host's
  // environment, which the page cannot reach. Builds for users never compile this in, and CMake
  // refuses to install a build that has it.
  if (const char* answer = std::getenv(proposed_name ? "TAMBRY_TEST_SAVE_PATH" : "TAMBRY_TEST_PICK_PATH")) {
    if (*answer != '\0') return DialogChoice{std::filesystem::path(answer)};
  }
#endif
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, parent_, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  GtkFileFilter* type = gtk_file_filter_new();
  gtk_file_filter_set_name(type, filter.name.c_str());
  gtk_file_filter_add_pattern(type, ("*." + filter.extension).c_str());
  gtk_file_chooser_add_filter(chooser, type);  // takes the floating reference
  if (proposed_name) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, proposed_name->c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  std::optional<DialogChoice> choice;
  // The chooser still reports the proposed path after Cancel: only an accepted answer counts.
  if (response == GTK_RESPONSE_ACCEPT) {
    choice.emplace();
    if (GFile* file = gtk_file_chooser_get_file(chooser)) {
      if (char* path = g_file_get_path(file)) {
        choice->path = std::filesystem::path(path);
        g_free(path);
      }
      g_object_unref(file);
    }
  }
  g_object_unref(dialog);
  return choice;
}

std::optional<DialogChoice> GtkPlatform::choose_file_to_open(const FileFilter& filter) {
  return run_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, filter, nullptr);
}

std::optional<DialogChoice> GtkPlatform::choose_file_to_save(const FileFilter& filter,
                                                             const std::string& proposed_name) {
  return run_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, filter, &proposed_name);
}

// Notification servers with the "body-markup" capability read the body as markup; card titles
// come from outside (Discord reports), so the body is escaped there and shown as plain text.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    markup = markup || g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

Status GtkPlatform::show_notification(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) {
    return fail("Tambry could not reach the notification service.");
  }
  std::string shown_body = body;
  if (server_reads_body_markup()) {
    char* escaped = g_markup_escape_text(body.c_str(), -1);
    shown_body = escaped;
    g_free(escaped);
  }
  NotifyNotification* notification = notify_notification_new(title.c_str(), shown_body.c_str(), nullptr);
  notify_notification_set_hint(notification, "desktop-entry", g_variant_new_string(app_identifier_.c_str()));
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (!shown) {
    std::string text = error ? error->message : "the notification could not be shown";
    g_clear_error(&error);
    return fail(text);
  }
  return ok_status();
}

Status GtkPlatform::open_with_default_handler(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no program could open the address";
    g_clear_error(&error);
    return fail(text);
  }
  return ok_status();
}

Status GtkPlatform::start_installer(const std::filesystem::path& installer,
                                    const std::string& installer_kind) {
  return start_installer_passive(installer, installer_kind);
}

}  // namespace tambry::gtk
