#include <gtest/gtest.h>
#include <pthread.h>

#include "config.hpp"
#include "shell/gtk/posix.hpp"

namespace tambry {
namespace {

TEST(ConfigurationThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto config = build_on_large_stack(
      [&stack]() -> Result<AppConfig> {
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
  EXPECT_EQ(config.error(), "unable to create thread with 8MiB stack");
}

TEST(ConfigurationThread, PassesAFailedConstructionOn) {
  auto config = build_on_large_stack([]() -> Result<AppConfig> { return fail("no identifier"); },
                                     &gtk::run_on_thread_with_stack);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "no identifier");
}

}  // namespace
}  // namespace tambry
