// What the GTK layer takes from POSIX directly, and the only place it does: a thread with a
// stack of a chosen size, and an installer started in a session of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "result.hpp"

namespace tambry::gtk {

// Runs `work` on a new thread with `stack_bytes` of stack and waits for it; false when the
// thread cannot be made (a size below the system's minimum, say). A StackedThreadRunner.
bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes);

// Starts the installer detached, with its passive-mode argument; fails with the system's error
// text. The installer kind makes no difference here: Linux installers take one argument. The
// started installer keeps its file open, so the file may be removed once this returns.
Status start_installer_passive(const std::filesystem::path& installer, const std::string& installer_kind);

}  // namespace tambry::gtk
