// A reporter's Discord message becomes a conversation row the page shows as text: the display
// name and body as valid UTF-8 cut to bounds, and attachments as {name, url} links with web
// addresses only (a `javascript:` or `data:` address never reaches the page).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tambry::discord {

using nlohmann::json;

inline constexpr std::size_t kMaxInboundBody = 4000;  // UTF-16 units; Discord's own limit with Nitro
inline constexpr std::size_t kMaxInboundAuthor = 100;
inline constexpr std::size_t kMaxInboundAttachments = 10;
inline constexpr std::size_t kMaxAttachmentName = 200;
inline constexpr std::size_t kMaxAttachmentUrl = 2000;

struct InboundMessage {
  std::string id;
  std::string author_name;
  std::string body;
  json attachments;          // [{name, url}]
  std::string discord_time;  // ISO, or empty when Discord gave none usable
};

// Nothing for what is no reporter's message: bots (Tambry's own replies among them), and answers
// without a message id.
std::optional<InboundMessage> inbound_message(const json& message);

// Whether snowflake `a` comes after `b` (both digits only).
bool later_id(const std::string& a, const std::string& b);

}  // namespace tambry::discord
