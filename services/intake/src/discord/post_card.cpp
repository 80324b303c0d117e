/*
 * Turns the JSON of a Discord thread and its first message into the JSON of a new card. Text is
 * read through one helper that yields repaired UTF-8 or an empty string, so a missing or mistyped
 * value falls back to a default or leaves an optional key out. Title, description and reporter are
 * then cut to their limits, with attachment links given their room before the message text.
 */
#include "post_card.hpp"

#include "text.hpp"

namespace tambry::discord {

namespace {

std::string text_field(const json* object, const char* key) {
  if (!object || !object->is_object()) return "";
  auto it = object->find(key);
  return it != object->end() && it->is_string() ? repair_utf8(it->get<std::string>()) : "";
}

bool is_web_address(const std::string& url) {
  // Whitespace inside an address would break the layout of one line per attachment, so such an
  // address is dropped.
  return (url.starts_with("https://") || url.starts_with("http://")) && url.size() <= 2000 &&
         url.find_first_of(" \n\r\t") == std::string::npos;
}

// "Attachments:" and one "name: address" line per attachment, at most kMaxAttachmentLinks.
std::string attachment_lines(const json* starter) {
  if (!starter || !starter->contains("attachments") || !(*starter)["attachments"].is_array()) return "";
  std::string lines;
  std::size_t shown = 0, total = 0;
  for (const auto& a : (*starter)["attachments"]) {
    std::string url = text_field(&a, "url");
    if (!is_web_address(url)) continue;
    ++total;
    // Counting goes on past the cap so the closing line can give the remainder: 13 usable
    // addresses make 10 lines and "… and 3 more".
    if (shown == kMaxAttachmentLinks) continue;
    std::string name = cut_utf16(text_field(&a, "filename"), 100, true);
    lines += "\n" + (name.empty() ? std::string("Attachment") : name) + ": " + url;
    ++shown;
  }
  if (total == 0) return "";
  if (total > shown)
    lines += "\n… and " + std::to_string(total - shown) + " more attachments in the Discord post";
  return "Attachments:" + lines;
}

}  // namespace

std::string channel_address(const std::string& guild_id, const std::string& channel_id) {
  return "https://discord.com/channels/" + guild_id + "/" + channel_id;
}

json card_from_post(const PostSource& post, const std::string& card_id, const std::string& activity_id,
                    const std::string& now) {
  std::string thread_id = text_field(post.thread, "id");
  std::string title = cut_utf16(text_field(post.thread, "name"), kTitleLimit, true);
  if (title.empty()) title = "Discord forum post";

  const json* author =
      post.starter && post.starter->contains("author") ? &(*post.starter)["author"] : nullptr;
  std::string reporter = text_field(author, "global_name");
  if (reporter.empty()) reporter = text_field(author, "username");

  // The links go first in the budget so a long post cannot push them out.
  std::string links = attachment_lines(post.starter);
  std::string content = text_field(post.starter, "content");
  // The 2 is the blank line between text and links: links of 200 units reserve 202 and leave 11798
  // for the text. The min below keeps the unsigned subtraction from wrapping when the links alone
  // pass the limit; the text then gets no room.
  std::size_t reserved = links.empty() ? 0 : utf16_length(links) + 2;
  std::string description =
      cut_utf16(content, kDescriptionLimit - std::min(reserved, kDescriptionLimit), true);
  if (!links.empty()) description += (description.empty() ? "" : "\n\n") + links;
  description = cut_utf16(description, kDescriptionLimit, true);  // links alone may be long

  std::string created =
      text_field(post.thread ? &(*post.thread)["thread_metadata"] : nullptr, "create_timestamp");
  json card = {
      {"id", card_id},
      {"title", title},
      {"sourceUrl", channel_address(post.guild_id, thread_id)},
      {"discordForumThreadId", thread_id},
      {"discordForumChannelId", post.forum_id},
      {"createdAt", created.empty() ? now : created},
      {"activity",
       json::array(
           {{{"id", activity_id}, {"text", "Imported from the Discord forum"}, {"createdAt", now}}})}};
  if (!description.empty()) card["description"] = description;
  if (!reporter.empty()) card["reporter"] = cut_utf16(reporter, kReporterLimit, true);
  return card;
}

}  // namespace tambry::discord
