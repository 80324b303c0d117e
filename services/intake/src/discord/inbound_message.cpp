/*
 * Reduces one Discord message to the few fields a conversation row needs. A message without a
 * usable id or written by a bot yields nothing; other missing or mistyped text fields become empty
 * strings instead of failing the message. Strings pass through UTF-8 repair before they are
 * measured or cut.
 */
#include "inbound_message.hpp"

#include "snowflake.hpp"
#include "text.hpp"

namespace tambry::discord {

namespace {

std::string text(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? repair_utf8(object[key].get<std::string>())
             : "";
}

bool web_address(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  if (url.size() > kMaxAttachmentUrl) return false;
  // Refuses spaces, control characters and DEL. The unsigned type matters: where char is signed,
  // bytes above 0x7f would be negative and fail the first test.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

json attachment_links(const json& message) {
  json links = json::array();
  if (!message.contains("attachments") || !message["attachments"].is_array()) return links;
  for (const auto& a : message["attachments"]) {
    std::string url = text(a, "url");
    // Refused addresses do not use up the limit: with two bad links among twelve, the ten good
    // ones are all kept.
    if (!web_address(url) || links.size() == kMaxInboundAttachments) continue;
    std::string name = cut_utf16(text(a, "filename"), kMaxAttachmentName, true);
    links.push_back({{"name", name.empty() ? "Attachment" : name}, {"url", url}});
  }
  return links;
}

}  // namespace

bool later_id(const std::string& a, const std::string& b) {
  // Length decides first, as "100" is later than "99" although it sorts before it as text.
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::optional<InboundMessage> inbound_message(const json& message) {
  std::string id = text(message, "id");
  if (!is_snowflake(id)) return std::nullopt;
  const json author = message.is_object() ? message.value("author", json::object()) : json::object();
  if (author.is_object() && author.value("bot", false)) return std::nullopt;
  std::string name = text(author, "global_name");
  if (name.empty()) name = text(author, "username");
  std::string time = text(message, "timestamp");
  return InboundMessage{id, cut_utf16(name, kMaxInboundAuthor, true),
                        cut_utf16(text(message, "content"), kMaxInboundBody, true), attachment_links(message),
                        parse_iso_time(time) ? time : ""};
}

}  // namespace tambry::discord
