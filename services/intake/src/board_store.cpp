/*
 * Loads a user's workspace row as JSON and saves edits to it with a compare-and-swap on
 * `updated_at`. `read` is the shared base: `read_board` picks one board out of its result, and
 * `update` loops read, change, conditional write until one write matches the row. The static
 * finders return pointers into the JSON they were given, so those pointers live only as long as
 * that document.
 */
#include "board_store.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api_error.hpp"
#include "json_input.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

constexpr const char* kRead =
    "select data::text, updated_at::text from public.board_states where user_id = $1::uuid";
// The trigger on board_states moves updated_at forward on every write.
constexpr const char* kWrite =
    "update public.board_states set data = $2::jsonb where user_id = $1::uuid and updated_at = "
    "$3::timestamptz "
    "returning updated_at::text";

json parse_stored(const std::string& text) {
  std::string why;
  json value = parse_json(text, &why);
  // Text that does not parse is answered as a 500 here, so a `Change` never runs on a discarded
  // value.
  if (value.is_discarded()) throw ApiError(500, "The stored workspace could not be read (" + why + ").");
  return value;
}

}  // namespace

BoardStore::BoardStore(pg::Pool& db, std::string pause_dir) : db_(db), pause_dir_(std::move(pause_dir)) {}

std::optional<StoredWorkspace> BoardStore::read(const std::string& user_id) const {
  pg::Result r;
  {
    // The lease ends with this block, so no pooled connection is held while a large workspace is
    // parsed.
    auto c = db_.acquire();
    r = c->exec({kRead, {user_id}});
  }
  // A row whose data is null counts as no workspace, just like a missing row.
  if (r.rows() == 0 || r.is_null(0, 0)) return std::nullopt;
  return StoredWorkspace{parse_stored(r.get(0, 0)), r.get(0, 1)};
}

json BoardStore::read_board(const std::string& user_id, std::string_view board_id) const {
  auto stored = read(user_id);
  json* board = stored ? find_board(stored->data, board_id) : nullptr;
  if (!board) throw ApiError(404, "This board is not in your synced workspace.", "board_not_found");
  // Moving out is fine because `board` points into the local `stored`, which is dropped on return.
  return std::move(*board);
}

BoardStore::Outcome BoardStore::update(const std::string& user_id, const Change& change,
                                       int max_attempts) const {
  Outcome out;
  // Two lost races followed by a successful write return with attempts = 3. A limit of zero or
  // less goes straight to the 409 without a read.
  for (out.attempts = 1; out.attempts <= max_attempts; ++out.attempts) {
    auto stored = read(user_id);
    if (!stored) throw ApiError(404, "This board is not in your synced workspace.", "board_not_found");
    // `change` runs again on freshly read data in each attempt, so it must reset anything it
    // collected in an earlier one.
    if (!change(stored->data)) return out;
    if (between_read_and_write) between_read_and_write();
    pause_if_held();
    pg::Result r;
    {
      auto c = db_.acquire();
      r = c->exec({kWrite, {user_id, dump_text(stored->data), stored->updated_at}});
    }
    // No returned row means `updated_at` no longer matched or the row is gone; the next read tells
    // which, as a missing row ends in the 404.
    if (r.rows() == 1) {
      out.written = true;
      out.updated_at = r.get(0, 0);
      return out;
    }
  }
  throw ApiError(409, "The workspace kept changing while Tambry saved it. Try again in a moment.",
                 "workspace_busy");
}

void BoardStore::pause_if_held() const {
  if (pause_dir_.empty()) return;
  namespace fs = std::filesystem;
  fs::path hold = fs::path(pause_dir_) / "hold";
  std::error_code ec;
  if (!fs::exists(hold, ec)) return;
  std::ofstream(fs::path(pause_dir_) / "held") << "held\n";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The wait gives up after 20 seconds even if "hold" stays, and a file system error reads as "not
  // there" and ends it too.
  while (fs::exists(hold, ec) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::remove(fs::path(pause_dir_) / "held", ec);
}

json* BoardStore::find_board(json& workspace, std::string_view board_id) {
  // The `contains` test must come before `[]`, which on a mutable object would insert a null
  // "boards" into the workspace.
  if (!workspace.is_object() || !workspace.contains("boards") || !workspace["boards"].is_array())
    return nullptr;
  for (auto& board : workspace["boards"])
    if (board.is_object() && board.contains("id") && board["id"].is_string() &&
        board["id"].get_ref<const std::string&>() == board_id)
      return &board;
  return nullptr;
}

json* BoardStore::find_container(json& board, std::string_view collection, std::string_view id) {
  if (!board.is_object()) return nullptr;
  auto it = board.find(std::string(collection));
  if (it == board.end() || !it->is_array()) return nullptr;
  for (auto& container : *it)
    if (container.is_object() && container.contains("id") && container["id"].is_string() &&
        container["id"].get_ref<const std::string&>() == id)
      return &container;
  return nullptr;
}

}  // namespace tambry::intake
