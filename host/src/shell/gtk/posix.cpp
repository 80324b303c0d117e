/*
 * Runs a job on a thread of a chosen stack size and starts the update installer as a separate
 * process. Failures come back as values: false from the thread runner, the system's error text
 * from the installer start.
 */
#include "posix.hpp"

#include <pthread.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

namespace tambry::gtk {

bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer pthread_create takes, so the
  // job travels as its void* argument.
  const auto run = [](void* job) -> void* {
    (*static_cast<const std::function<void()>*>(job))();
    return nullptr;
  };
  // The && order skips thread creation when the stack size is refused.
  const bool started =
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // `work` was passed by address, so the caller's object must outlive the thread; joining ensures
  // that.
  pthread_join(thread, nullptr);
  return true;
}

Status start_installer_passive(const std::filesystem::path& installer,
                               const std::string& /*installer_kind*/) {
  // The installer runs on after this process ends: its own session, no inherited terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = installer.string();
  // Passive: progress shown, no questions; restart: start Tambry again once it is installed.
  std::string passive = "--passive";
  std::string restart = "--restart";
  char* argv[] = {program.data(), passive.data(), restart.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return fail("Tambry could not start the update installer: " + std::string(std::strerror(error)));
  return ok_status();
}

}  // namespace tambry::gtk
