#include "bridge.hpp"

#include <thread>
#include <utility>

namespace tambry {
namespace {

std::string event_script(std::string_view event, const Json& payload) {
  const std::string function = "window." + std::string(kPageEventFunction);
  // ASCII-only JSON: the script stays valid whatever the payload's characters.
  return function + " && " + function + "(" + Json(event).dump(-1, ' ', true) + ", " +
         payload.dump(-1, ' ', true) + ");";
}

}  // namespace

CommandBridge::CommandBridge(std::shared_ptr<Platform> platform, UpdateSettings update, WindowHooks hooks)
    : platform_(std::move(platform)),
      hooks_(std::move(hooks)),
      context_{*platform_, std::move(update),
               [post = hooks_.post_to_ui, run = hooks_.run_script, open = window_open_](
                   std::string_view event, const Json& payload) {
                 post([run, open, script = event_script(event, payload)] {
                   if (*open) run(script);
                 });
               },
               [post = hooks_.post_to_ui, end = hooks_.end_event_loop] { post(end); }} {}

CommandBridge::~CommandBridge() {
  window_closed();
}

void CommandBridge::window_closed() {
  *window_open_ = false;
}

void CommandBridge::receive(std::string_view message, Reply reply) {
  auto call = parse_command_call(message);
  if (!call) {
    reply(call.failure());
    return;
  }
  auto definition = check_call(*call);
  if (!definition) {
    reply(definition.failure());
    return;
  }
  if ((*definition)->thread == CommandThread::kWorker) {
    if (*update_running_) {
      reply(fail("Tambry is already checking for or installing an update."));
      return;
    }
    *update_running_ = true;
    run_on_worker(**definition, std::move(call->args), std::move(reply));
    return;
  }
  main_queue_.push_back({*definition, std::move(call->args), std::move(reply)});
  drain_main_queue();
}

void CommandBridge::run_on_worker(const CommandDefinition& definition, Json args, Reply reply) {
  // `platform` keeps alive the object the context's reference points to.
  std::thread([context = context_, platform = platform_, post = hooks_.post_to_ui, open = window_open_,
               running = update_running_, &definition, args = std::move(args),
               reply = std::move(reply)]() mutable {
    Result<Json> answer = definition.run(context, args);
    // The reply moves to the UI thread whole, so that it is also released there.
    post([answer = std::move(answer), open, running, reply = std::move(reply)] {
      *running = false;
      if (*open) reply(answer);
    });
  }).detach();
}

// A main-thread command may spin a nested event loop (a file dialog) in which further calls
// arrive; they join the queue and this loop, already running further up the stack, takes them.
void CommandBridge::drain_main_queue() {
  if (draining_) return;
  draining_ = true;
  while (!main_queue_.empty()) {
    PendingCall call = std::move(main_queue_.front());
    main_queue_.pop_front();
    call.reply(call.definition->run(context_, call.args));
  }
  draining_ = false;
}

}  // namespace tambry
