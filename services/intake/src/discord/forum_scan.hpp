// Walks a forum's posts in pages without keeping state between requests: first the active
// threads (in id order), then the archived ones (newest archived first). The cursor the page sends
// back says where the walk stands: "" (start), "a:<last active id>" or "r:<archived before>".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "discord/client.hpp"

namespace tambry::discord {

struct Cursor {
  enum class Phase { active, archived } phase = Phase::active;
  std::string position;  // last active id handled, or the archive time to continue before
};
// Nothing for text that is no cursor of ours.
std::optional<Cursor> parse_cursor(const std::string& text);
std::string format_cursor(const Cursor& cursor);

struct ScanPage {
  std::vector<json> threads;  // at most the batch size
  bool has_more = false;
  std::string next_cursor;
};

// The next `batch` posts of the forum after `from`. With `oldest_ms`, archived posts archived
// before it end the walk (archiving comes after creating, so no older page holds a newer post).
ScanPage scan_forum(Client& client, const std::string& guild_id, const std::string& forum_id,
                    const Cursor& from, std::size_t batch, std::optional<std::int64_t> oldest_ms);

// Sorting and filtering the guild's active threads down to this forum's, after `after`.
std::vector<json> forum_threads_after(const json& active, const std::string& forum_id,
                                      const std::string& after);

}  // namespace tambry::discord
