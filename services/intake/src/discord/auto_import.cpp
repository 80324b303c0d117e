/*
 * Runs forum imports in the background on one thread. Each pass calls `import_next` until nothing
 * is due, then sleeps for a tick or until the destructor wakes it. `import_next` claims a
 * connection in the database first and then drives `import_forum` through a made-up request
 * context, page by page. `mu_` guards only `stopping_` and is not held during an import.
 */
#include "auto_import.hpp"

#include <iostream>

#include "api_error.hpp"
#include "discord/forum_import.hpp"

namespace tambry::intake {

namespace {

constexpr int kMaxRounds = 100;  // as a press of "Import now": 5,000 posts per run

// Taking and stamping are one statement, so a connection that then fails is not due again until
// its interval has passed. Connections that were never imported come first.
constexpr const char* kTakeDue =
    "update public.discord_channel_configs k set last_import_at = now() where k.id = ("
    "select c.id from public.discord_channel_configs c join public.discord_guild_claims g "
    "on g.user_id = c.user_id and g.guild_id = c.guild_id "
    "where c.intake_mode = 'forum_import' and c.enabled and c.auto_import_enabled and (c.last_import_at is "
    "null "
    "or c.last_import_at <= now() - make_interval(mins => c.auto_import_minutes)) "
    "order by c.last_import_at nulls first limit 1 for update of c skip locked) "
    "returning k.id::text, k.user_id::text";

}  // namespace

AutoImporter::AutoImporter(Services& services, std::chrono::milliseconds tick)
    : services_(services), tick_(tick) {
  // The thread uses the mutex, the condition variable and the flag at once; `thread_` is declared
  // last so that they exist by now.
  if (tick_.count() > 0) thread_ = std::thread([this] { run(); });
}

AutoImporter::~AutoImporter() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the loop's check of
    // it and its sleep.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AutoImporter::run() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    lock.unlock();
    try {
      while (import_next()) {
        std::lock_guard check(mu_);
        // Stopping is noticed between connections, so the destructor may wait for a whole import
        // to finish.
        if (stopping_) return;
      }
    } catch (const std::exception& e) {
      std::cerr << "intake: automatic import could not look for due connections: " << e.what() << std::endl;
    }
    lock.lock();
    cv_.wait_for(lock, tick_, [this] { return stopping_; });
  }
}

bool AutoImporter::import_next() {
  pg::Result due;
  {
    auto c = services_.db.acquire();
    due = c->exec(kTakeDue);
  }
  if (due.rows() == 0) return false;
  // `Context` keeps a reference to the request, so this empty one must outlive `ctx`.
  http::Request none;
  Context ctx{services_.settings,
              services_.db,
              services_.boards,
              services_.keys,
              services_.work,
              none,
              nlohmann::json{{"configId", due.get(0, 0)}, {"batchSize", kMaxBatchSize}, {"scanCursor", ""}},
              due.get(0, 1)};
  try {
    for (int round = 0; round < kMaxRounds; ++round) {
      nlohmann::json answer = import_forum(ctx);
      if (!answer["hasMore"].get<bool>()) break;
      ctx.body["scanCursor"] = answer["nextCursor"];
    }
  } catch (const ApiError& e) {
    // The owner sees the same error on the next "Import now"; the connection waits its interval.
    std::cerr << "intake: automatic import of connection " << due.get(0, 0) << " stopped: " << e.what()
              << std::endl;
  }
  return true;
}

}  // namespace tambry::intake
