/*
 * Runs configuration building on a separate thread through the runner passed in, and checks that
 * the desktop entry file agrees with the built-in identifier. The thread tests hand
 * build_on_large_stack a builder and a runner, then look at the one result that comes back: a
 * configuration, a thread failure or the builder's own error. The desktop entry test compares
 * plain text.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "config.hpp"
#include "shell/gtk/posix.hpp"
#include "support.hpp"

namespace tambry {
namespace {

TEST(ConfigurationThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto config = build_on_large_stack(
      [&stack]() -> Result<AppConfig> {
        // Read inside the builder, because pthread_self has to name the thread being measured. The
        // size gets out through the captured reference.
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        return make_app_config(built_in_settings(), embedded_assets(), {});
      },
      &gtk::run_on_thread_with_stack);
  ASSERT_TRUE(config) << config.error();
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(config->window.width, 1440);
  EXPECT_EQ(config->window.min_height, 620);
}

TEST(ConfigurationThread, ReportsTheExactTextWhenTheThreadCannotBeMade) {
  // A stack below the system minimum cannot be given to a thread.
  auto config =
      build_on_large_stack([] { return make_app_config(built_in_settings(), embedded_assets(), {}); },
                           &gtk::run_on_thread_with_stack, 1);
  ASSERT_FALSE(config);
  // The text keeps saying 8MiB although this call asked for a size of 1.
  EXPECT_EQ(config.error(), "unable to create thread with 8MiB stack");
}

TEST(ConfigurationThread, PassesAFailedConstructionOn) {
  auto config = build_on_large_stack([]() -> Result<AppConfig> { return fail("no identifier"); },
                                     &gtk::run_on_thread_with_stack);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "no identifier");
}

TEST(DesktopEntry, NamesTheApplicationIdentifierForTheMenuTheWindowClassAndNotifications) {
  const std::string identifier = built_in_settings().app_identifier;
  ASSERT_FALSE(identifier.empty());
  // The install rule ships the entry under the identifier's name; notifications name the same
  // entry in their "desktop-entry" hint and the window's class is the identifier too.
  const std::filesystem::path entry_path = TAMBRY_DESKTOP_ENTRY;
  EXPECT_EQ(entry_path.filename().string(), identifier + ".desktop");
  // The added newline lets the file's first line match as well. Each search needs a newline on
  // both sides, so GenericName=Tambry would not pass for Name=Tambry.
  const std::string entry = "\n" + test::read_file(entry_path);
  for (const std::string& line :
       {std::string("[Desktop Entry]"), std::string("Type=Application"), std::string("Name=Tambry"),
        "Icon=" + identifier, "StartupWMClass=" + identifier, std::string("Exec=tambry"),
        std::string("Categories=Office;ProjectManagement;")}) {
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << entry;
  }
}

}  // namespace
}  // namespace tambry
