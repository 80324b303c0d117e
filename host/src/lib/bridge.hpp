// Between the page and the command bodies, the same for every platform layer. A call from the
// page is read and checked; main-thread commands run one at a time in arrival order (a file
// dialog spins a nested event loop, and calls that arrive meanwhile wait for it instead of being
// answered out of turn); worker commands run one at a time on a thread of their own (a call
// while one runs is answered busy at once); events reach the page
// in order on the UI thread. Once the window has closed, worker answers and events are dropped.
// A platform layer supplies its window's side as WindowHooks and its desktop's as Platform.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "platform.hpp"
#include "updater.hpp"

namespace tambry {

// The function the injected page interface defines for events: (event name, payload).
inline constexpr std::string_view kPageEventFunction = "__tambryHostEmit";

struct WindowHooks {
  // Runs `work` on the UI thread, in the order posted. Called from any thread, also after the
  // window has closed (the work may then never run).
  std::function<void(std::function<void()> work)> post_to_ui;
  // Evaluates `script` in the page. Called on the UI thread while the window is open.
  std::function<void(const std::string& script)> run_script;
  // Ends the event loop. Called on the UI thread.
  std::function<void()> end_event_loop;
};

// Settles one call's promise: with the command's result, or rejected with its error text.
// Called once, on the UI thread; a worker call's reply is dropped if the window closed first.
using Reply = std::function<void(const Result<Json>& answer)>;

class CommandBridge {
 public:
  CommandBridge(std::shared_ptr<Platform> platform, UpdateSettings update, WindowHooks hooks);
  ~CommandBridge();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // One call from the page, as the JSON text {"name": ..., "args": {...}}. Called on the UI thread.
  void receive(std::string_view message, Reply reply);
  // The window is gone: from now on worker answers and events are dropped.
  void window_closed();

 private:
  struct PendingCall {
    const CommandDefinition* definition;
    Json args;
    Reply reply;
  };
  void run_on_worker(const CommandDefinition& definition, Json args, Reply reply);
  void drain_main_queue();

  // Worker threads copy what they need (the platform, the hooks, the open flag), never the
  // bridge itself: it goes with the window, and they may still be running then.
  std::shared_ptr<Platform> platform_;
  WindowHooks hooks_;
  std::shared_ptr<std::atomic<bool>> window_open_ = std::make_shared<std::atomic<bool>>(true);
  CommandContext context_;
  std::deque<PendingCall> main_queue_;
  // Worker commands are the update commands: one at a time, so there is never more than one
  // download or one worker thread. Cleared on the UI thread when the answer is delivered.
  std::shared_ptr<bool> update_running_ = std::make_shared<bool>(false);
  bool draining_ = false;
};

}  // namespace tambry
