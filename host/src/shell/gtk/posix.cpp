#include "posix.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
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
  const auto failure = [](int error) {
    return fail("Tambry could not start the update installer: " + std::string(std::strerror(error)));
  };
  // The file is removed as soon as this returns, yet an installer that is a script is opened by
  // its interpreter only after the start. So the new process runs it through a descriptor of its
  // own, which keeps the file readable after its name is gone.
  const int file = ::open(installer.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return failure(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Onto itself: the new process inherits the descriptor; nothing else started meanwhile does.
  posix_spawn_file_actions_adddup2(&actions, file, file);
  // The installer runs on after this process ends: its own session, no inherited terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string program = "/proc/self/fd/" + std::to_string(file);
  std::string name = installer.string();
  // Passive: progress shown, no questions; restart: start Tambry again once it is installed.
  std::string passive = "--passive";
  std::string restart = "--restart";
  char* argv[] = {name.data(), passive.data(), restart.data(), nullptr};
  pid_t pid = 0;
  // Returns once the new process has started the installer, or with the reason it could not.
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(file);
  if (error != 0) return failure(error);
  return ok_status();
}

}  // namespace tambry::gtk
