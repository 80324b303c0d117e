// A Discord forum post becomes a Raw Intake card in the stored (compacted) form the page reads:
// the post's title and text, its author as reporter, its address as source, the ids the stage
// sync needs, and its attachments as a bounded list of links in the description. Markup stays
// plain text; the page never renders it as HTML.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tambry::discord {

using nlohmann::json;

inline constexpr std::size_t kTitleLimit = 160;
inline constexpr std::size_t kDescriptionLimit = 12000;
inline constexpr std::size_t kReporterLimit = 100;
inline constexpr std::size_t kMaxAttachmentLinks = 10;

struct PostSource {
  std::string guild_id;
  std::string forum_id;
  const json* thread;   // the forum post's thread
  const json* starter;  // its first message, or null when Discord did not give it
};

// `card_id` and `activity_id` are fresh ids; `now` is the import time (ISO).
json card_from_post(const PostSource& post, const std::string& card_id, const std::string& activity_id,
                    const std::string& now);

std::string channel_address(const std::string& guild_id, const std::string& channel_id);

}  // namespace tambry::discord
