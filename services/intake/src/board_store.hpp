// The caller's synced workspace, the one `board_states` row of their account, read and changed
// with the same compare-and-swap rule the page uses: a write names the `updated_at` it read and
// lands only if the row still has it. A write that lost the race re-reads the newer row and
// applies its change to that one, so another device's save is never overwritten.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pg.hpp"

namespace tambry::intake {

struct StoredWorkspace {
  nlohmann::json data;     // as the page stored it (cards compacted)
  std::string updated_at;  // the database's text of the row's updated_at
};

class BoardStore {
 public:
  // With `pause_dir` (a test setting), every update waits between its read and its write while
  // the file "<pause_dir>/hold" exists, after creating "<pause_dir>/held": a test can then write
  // the row as the page would and see the update land on top of it.
  explicit BoardStore(pg::Pool& db, std::string pause_dir = "");

  // Nothing when the account has no workspace row yet.
  std::optional<StoredWorkspace> read(const std::string& user_id) const;

  // A copy of one board of the caller's workspace; ApiError 404 when it has none with this id.
  nlohmann::json read_board(const std::string& user_id, std::string_view board_id) const;

  // Changes the workspace in place; returns false when there is nothing to write.
  using Change = std::function<bool(nlohmann::json& workspace)>;
  struct Outcome {
    bool written = false;
    int attempts = 0;  // how many reads it took (1 when nothing raced it)
    std::string updated_at;
  };
  // Applies `change` to the current row until a write lands. ApiError 404 when the account has no
  // workspace; ApiError 409 when the row keeps changing for `max_attempts` reads. Whatever
  // `change` throws passes through with nothing written.
  Outcome update(const std::string& user_id, const Change& change, int max_attempts = 8) const;

  // Called between the read and the write of every update attempt (unit tests race it there).
  std::function<void()> between_read_and_write;

  // Lookups in a parsed workspace; nullptr when absent.
  static nlohmann::json* find_board(nlohmann::json& workspace, std::string_view board_id);
  // The stage (or list) `id` of the board's collection "lists", "triage" or "suggestions".
  static nlohmann::json* find_container(nlohmann::json& board, std::string_view collection,
                                        std::string_view id);

 private:
  void pause_if_held() const;
  pg::Pool& db_;
  std::string pause_dir_;
};

}  // namespace tambry::intake
