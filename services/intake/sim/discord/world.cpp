/*
 * Holds the simulated guilds, channels, threads and messages in memory as JSON shaped like
 * Discord's own objects. Threads live in channels_ beside ordinary channels, while open_threads_
 * (by guild) and threads_by_archive_time_ (by forum) hold their ids for the listings, which look
 * each id up in channels_. Test-side calls add data directly; bot-side calls go through
 * visible_channel first, so a guild without the bot refuses them. A refused call fills the
 * DiscordError and returns empty. Nothing here takes a lock, so callers on several threads must
 * serialise their calls.
 */
#include "world.hpp"

#include <algorithm>

#include "discord/signature.hpp"
#include "discord/snowflake.hpp"

namespace tambry::sim {

using discord::iso_time;
using discord::now_ms;

namespace {

// A field of the wrong type counts as missing, so it yields the fallback instead of throwing.
std::string text_of(const json& fields, const char* key, const std::string& fallback = "") {
  auto it = fields.find(key);
  return it != fields.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag_of(const json& fields, const char* key, bool fallback) {
  auto it = fields.find(key);
  return it != fields.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Types 11 and 12 are Discord's public and private threads; they are the channels created with
// thread_metadata.
bool is_thread(const json& channel) {
  return channel["type"] == 11 || channel["type"] == 12;
}

}  // namespace

World::World() {
  reset();
}

// sequence_ is left running, so ids issued just after a reset do not repeat those issued just
// before it. The bot gets a new id each time, so one read earlier goes stale.
void World::reset() {
  guilds_.clear();
  channels_.clear();
  messages_.clear();
  open_threads_.clear();
  threads_by_archive_time_.clear();
  bot_ = {{"id", next_id(now_ms())}, {"username", "Tambry"}, {"global_name", "Tambry"}, {"bot", true}};
}

std::string World::next_id(std::int64_t at_ms) {
  // The mask keeps the counter within 22 bits, the part of a snowflake below its timestamp: after
  // 4194303 it wraps to 0. Ids made within one millisecond differ through this counter.
  sequence_ = (sequence_ + 1) & 0x3FFFFFu;
  return discord::snowflake_at(at_ms, sequence_);
}

json World::add_guild(const json& fields) {
  Guild g;
  g.id = text_of(fields, "id");
  // A caller may choose the id, but one that is not a snowflake is silently replaced, so the id to
  // use afterwards is the one returned.
  if (!discord::is_snowflake(g.id)) g.id = next_id(now_ms());
  g.name = text_of(fields, "name", "Guild");
  g.bot_installed = flag_of(fields, "bot_installed", true);
  // Each guild gets its own administrator role; add_member hands it out and permissions() looks
  // for it.
  g.admin_role_id = next_id(now_ms());
  json out = {{"id", g.id}, {"name", g.name}, {"bot_installed", g.bot_installed}};
  // The answer is built above because this move empties g. Reusing an id replaces the earlier
  // guild, members included.
  guilds_[g.id] = std::move(g);
  return out;
}

std::optional<json> World::add_member(const std::string& guild_id, const json& fields) {
  auto it = guilds_.find(guild_id);
  if (it == guilds_.end()) return std::nullopt;
  Member m;
  std::string id = text_of(fields, "id");
  if (!discord::is_snowflake(id)) id = next_id(now_ms());
  std::string name = text_of(fields, "username", "member");
  m.user = {{"id", id}, {"username", name}, {"global_name", name}, {"bot", false}};
  m.admin = flag_of(fields, "admin", false);
  if (fields.contains("roles") && fields["roles"].is_array())
    for (const auto& r : fields["roles"])
      if (r.is_string()) m.roles.push_back(r.get<std::string>());
  // permissions() looks at the role list and not at the admin flag, so the flag takes effect
  // through this id. Naming the same id in "roles" grants the same power.
  if (m.admin) m.roles.push_back(it->second.admin_role_id);
  json out = member_object(it->second, m);
  // Adding a member whose id is already in the guild replaces the earlier record.
  it->second.members[id] = std::move(m);
  return out;
}

std::optional<json> World::add_channel(const std::string& guild_id, const json& fields, DiscordError& error) {
  if (!guilds_.count(guild_id)) {
    error = {404, 10004, "Unknown Guild"};
    return std::nullopt;
  }
  int type = fields.value("type", 0);
  // Discord's numbers: 0 is a text channel, 15 a forum, 11 a public thread and 12 a private one. A
  // missing type means 0.
  if (type != 0 && type != 15 && type != 11 && type != 12) {
    error = {400, 50035, "Invalid Form Body"};
    return std::nullopt;
  }
  std::string id = next_id(now_ms());
  // This local hides the member function channel(), which is why the parent lookup below is
  // written World::channel.
  json channel = {{"id", id},
                  {"type", type},
                  {"guild_id", guild_id},
                  {"parent_id", nullptr},
                  {"name", text_of(fields, "name", "channel")}};
  if (type == 11 || type == 12) {
    // A thread (a private one is a ticket) under a text channel of the same guild.
    const json* parent = World::channel(text_of(fields, "parent_id"));
    if (!parent || (*parent)["type"] != 0 || (*parent)["guild_id"] != guild_id) {
      error = {400, 50035, "Invalid Form Body: a thread needs a text channel of the guild as parent_id"};
      return std::nullopt;
    }
    channel["parent_id"] = (*parent)["id"];
    channel["thread_metadata"] = {{"archived", false},
                                  {"locked", false},
                                  {"archive_timestamp", iso_time(now_ms())},
                                  {"create_timestamp", iso_time(now_ms())}};
  }
  // Names beyond kMaxForumTags are dropped without an error here, whereas patch_channel refuses a
  // list that is too long.
  if (type == 15) {
    json tags = json::array();
    if (fields.contains("available_tags") && fields["available_tags"].is_array())
      for (const auto& name : fields["available_tags"])
        if (name.is_string() && tags.size() < kMaxForumTags)
          tags.push_back({{"id", next_id(now_ms())}, {"name", name}, {"moderated", false}});
    channel["available_tags"] = tags;
  }
  channels_[id] = channel;
  return channel;
}

// Builds a message without storing it; the caller appends it to messages_. The id is passed in
// because a forum post's first message must carry the id of its thread.
json World::new_message(const std::string& channel_id, const std::string& id, const json& author,
                        const std::string& content, const json& attachments, std::int64_t at_ms) {
  json list = json::array();
  if (attachments.is_array())
    for (const auto& a : attachments) {
      // An attachment that is not an object still yields an entry, filled with default values, so
      // a test can ask for one without describing it.
      std::string name = a.is_object() ? text_of(a, "filename", "file") : "file";
      std::string attachment_id = next_id(at_ms);
      list.push_back({{"id", attachment_id},
                      {"filename", name},
                      {"url", a.is_object() ? text_of(a, "url",
                                                      "https://cdn.discordapp.com/attachments/" + channel_id +
                                                          "/" + attachment_id + "/" + name)
                                            : ""},
                      {"content_type", a.is_object() ? text_of(a, "content_type", "image/png") : "image/png"},
                      {"size", a.is_object() ? a.value("size", 1024) : 1024}});
    }
  return {{"id", id},           {"channel_id", channel_id},     {"type", 0},          {"author", author},
          {"content", content}, {"timestamp", iso_time(at_ms)}, {"attachments", list}};
}

// Turns wanted tags into the forum's tag ids, in the order given. Test-side posts match by name,
// the bot's requests by id: with a tag of id "7" named "bug", ["bug"] by name and ["7"] by id both
// give ["7"]. Anything but an array counts as no tags.
std::optional<json> World::tag_ids(const json& forum, const json& wanted, bool by_name, DiscordError& error) {
  json ids = json::array();
  if (!wanted.is_array()) return ids;
  for (const auto& w : wanted) {
    const json* found = nullptr;
    // The loop runs on after a match, so if two tags share a name the later one is taken.
    for (const auto& tag : forum["available_tags"])
      if ((by_name ? tag["name"] : tag["id"]) == w) found = &tag;
    if (!found) {
      error = {400, 50035, "Invalid Form Body: unknown tag"};
      return std::nullopt;
    }
    ids.push_back((*found)["id"]);
  }
  // Repeated tags are kept and count towards the limit. An unknown tag is reported before an
  // excess.
  if (ids.size() > kMaxAppliedTags) {
    error = {400, 50035, "Invalid Form Body: at most 5 tags"};
    return std::nullopt;
  }
  return ids;
}

// Creates a forum post, that is, a thread plus its first message. Every check comes before the
// first store, so a refused post leaves no trace in the maps.
std::optional<json> World::add_post(const std::string& forum_id, const json& fields, DiscordError& error) {
  auto forum = channels_.find(forum_id);
  if (forum == channels_.end() || forum->second["type"] != 15) {
    error = {404, 10003, "Unknown Channel"};
    return std::nullopt;
  }
  std::int64_t at = now_ms();
  // Lets a test backdate a post: the ids made from `at`, the thread's timestamps and its place in
  // the time index all follow. Text that does not parse leaves the current time.
  if (fields.contains("created_at") && fields["created_at"].is_string())
    if (auto parsed = discord::parse_iso_time(fields["created_at"].get<std::string>())) at = *parsed;
  auto applied = tag_ids(forum->second, fields.value("tags", json::array()), true, error);
  if (!applied) return std::nullopt;
  json author = fields.value("author", json::object());
  json user = {{"id", text_of(author, "id", next_id(at))},
               {"username", text_of(author, "username", "reporter")},
               {"global_name", text_of(author, "global_name", text_of(author, "username", "reporter"))},
               {"bot", false}};
  std::string content = text_of(fields, "content");
  if (fields.contains("content_hex")) {
    // Decoded just to check the bytes; the hex text is what gets stored, between kRawMarker and
    // \x01, because by default the JSON library throws when it serialises invalid UTF-8. The
    // explicit length 3 below keeps the NUL in the search set, where a plain C string would end
    // before it.
    auto bytes = discord::from_hex(text_of(fields, "content_hex"));
    // Bytes that would end or break the JSON string are not what this is for.
    if (!bytes || bytes->find_first_of(std::string("\"\\\0", 3)) != std::string::npos ||
        std::any_of(bytes->begin(), bytes->end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      error = {400, 50035, "content_hex must be hex of bytes without quotes, backslashes or controls"};
      return std::nullopt;
    }
    content = std::string(kRawMarker) + text_of(fields, "content_hex") + "\x01";
  }
  std::string id = next_id(at);
  bool archived = flag_of(fields, "archived", false);
  json thread = {{"id", id},
                 {"type", 11},
                 {"guild_id", forum->second["guild_id"]},
                 {"parent_id", forum_id},
                 {"owner_id", user["id"]},
                 {"name", text_of(fields, "title", "Post")},
                 {"applied_tags", *applied},
                 {"message_count", 0},
                 {"thread_metadata",
                  {{"archived", archived},
                   {"locked", false},
                   {"archive_timestamp", iso_time(at)},
                   {"create_timestamp", iso_time(at)}}}};
  channels_[id] = thread;
  // The open list takes unarchived posts, but the time index takes every post, so archived_threads
  // can find one that patch_channel archives later.
  if (!archived) open_threads_[forum->second["guild_id"].get<std::string>()].insert(id);
  threads_by_archive_time_[forum_id].emplace(at, id);
  // As in Discord, the opening message has the same id as its thread.
  messages_[id].push_back(new_message(id, id, user, content, fields.value("attachments", json::array()), at));
  return thread;
}

// Speaks for any author and skips the bot's limits: no check of access, length or lock, so a test
// can write where post_bot_message would be refused.
std::optional<json> World::add_message(const std::string& channel_id, const json& author, const json& fields,
                                       DiscordError& error) {
  if (!channels_.count(channel_id)) {
    error = {404, 10003, "Unknown Channel"};
    return std::nullopt;
  }
  std::int64_t at = now_ms();
  json message = new_message(channel_id, next_id(at), author, text_of(fields, "content"),
                             fields.value("attachments", json::array()), at);
  messages_[channel_id].push_back(message);
  return message;
}

std::optional<json> World::channel_with_messages(const std::string& channel_id) const {
  auto it = channels_.find(channel_id);
  if (it == channels_.end()) return std::nullopt;
  // Works on a copy, so the tag names and messages added for the reader never enter the stored
  // channel.
  json out = it->second;
  // Posts and patched threads carry applied_tags, and their parent_id is a string. Top-level
  // channels have a null parent_id, on which the string read below would throw.
  if (out.contains("applied_tags")) {
    // An id whose tag has since been removed from the forum adds no name, so this list can be
    // shorter than applied_tags.
    json names = json::array();
    if (const json* parent = channel(out["parent_id"].get<std::string>()))
      for (const auto& id : out["applied_tags"])
        for (const auto& tag : (*parent)["available_tags"])
          if (tag["id"] == id) names.push_back(tag["name"]);
    out["applied_tag_names"] = names;
  }
  if (out.contains("available_tags")) {
    json names = json::array();
    for (const auto& tag : out["available_tags"]) names.push_back(tag["name"]);
    out["available_tag_names"] = names;
  }
  auto m = messages_.find(channel_id);
  out["messages"] = m == messages_.end() ? json::array() : json(m->second);
  return out;
}

const Guild* World::guild(const std::string& id) const {
  auto it = guilds_.find(id);
  return it == guilds_.end() ? nullptr : &it->second;
}

// The pointer leads into channels_ itself, so it must not be kept across reset().
const json* World::channel(const std::string& id) const {
  auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : &it->second;
}

// The gate for what the bot may touch: an unknown channel gives 404, a known one in a guild
// without the bot gives 403.
const json* World::visible_channel(const std::string& id, DiscordError& error) const {
  const json* c = channel(id);
  if (!c) {
    error = {404, 10003, "Unknown Channel"};
    return nullptr;
  }
  const Guild* g = guild((*c)["guild_id"].get<std::string>());
  if (!g || !g->bot_installed) {
    error = {403, 50001, "Missing Access"};
    return nullptr;
  }
  return c;
}

// By Discord's convention @everyone has the guild's own id, and permission bits travel as decimal
// strings because they can outgrow a JSON number.
json World::roles(const Guild& g) const {
  return json::array({{{"id", g.id}, {"name", "@everyone"}, {"permissions", "0"}, {"position", 0}},
                      {{"id", g.admin_role_id},
                       {"name", "Admin"},
                       {"permissions", std::to_string(kAdministrator)},
                       {"position", 1}}});
}

// joined_at is the moment of the call, so two readings of the same member differ.
json World::member_object(const Guild&, const Member& m) const {
  return {{"user", m.user}, {"roles", m.roles}, {"nick", nullptr}, {"joined_at", iso_time(now_ms())}};
}

// All or nothing: a stranger and a member without the admin role both get 0.
std::uint64_t World::permissions(const Guild& g, const std::string& user_id) const {
  auto it = g.members.find(user_id);
  if (it == g.members.end()) return 0;
  return std::find(it->second.roles.begin(), it->second.roles.end(), g.admin_role_id) !=
                 it->second.roles.end()
             ? kAdministrator
             : 0;
}

json World::active_threads(const std::string& guild_id) const {
  json threads = json::array();
  if (auto open = open_threads_.find(guild_id); open != open_threads_.end())
    for (const auto& id : open->second) threads.push_back(channels_.at(id));
  return {{"threads", threads}, {"members", json::array()}};
}

json World::archived_threads(const std::string& forum_id, std::optional<std::int64_t> before_ms,
                             std::size_t limit) const {
  json threads = json::array();
  bool has_more = false;
  auto listed = threads_by_archive_time_.find(forum_id);
  if (listed != threads_by_archive_time_.end()) {
    const auto& by_time = listed->second;
    // Newest archived first, from just before `before_ms`.
    auto end = before_ms ? by_time.lower_bound({*before_ms, std::string()}) : by_time.end();
    // A reverse iterator made from `end` starts at the element before it. With times 100, 200 and
    // 300 and before_ms 300, lower_bound stops at 300 and the walk gives 200, then 100.
    for (auto it = std::make_reverse_iterator(end); it != by_time.rend(); ++it) {
      const json& c = channels_.at(it->second);
      if (!c["thread_metadata"]["archived"].get<bool>()) continue;
      // Reached with one more archived thread in hand, so has_more is exact: with limit 2, two
      // matches give false and three give true.
      if (threads.size() == limit) {
        has_more = true;
        break;
      }
      threads.push_back(c);
    }
  }
  return {{"threads", threads}, {"members", json::array()}, {"has_more", has_more}};
}

json World::messages(const std::string& channel_id, const std::string& after, std::size_t limit) const {
  json out = json::array();
  auto it = messages_.find(channel_id);
  if (it == messages_.end()) return out;
  // Serves just to tell whether `after` is a usable snowflake; the comparison below uses the id
  // text, not this time.
  auto after_value = discord::snowflake_time_ms(after);
  std::vector<const json*> picked;
  for (const auto& m : it->second) {
    const std::string& id = m["id"].get_ref<const std::string&>();
    // Compares decimal ids as numbers without converting them: the shorter is smaller, and equal
    // lengths compare as text. So "99" comes before "100", which plain text order would reverse.
    if (after_value && (id.size() < after.size() || (id.size() == after.size() && id <= after))) continue;
    picked.push_back(&m);
  }
  // Newest first, as Discord answers; with `after`, the oldest `limit` after it.
  std::size_t start = after_value ? 0 : (picked.size() > limit ? picked.size() - limit : 0);
  // With messages 1 to 5 and limit 2, no `after` gives start 3 and end 5, so 5, 4. With `after` 1,
  // four are picked, start is 0 and end 2, so 3, 2; passing 3 next continues without a gap.
  std::size_t end = std::min(picked.size(), start + limit);
  for (std::size_t i = end; i > start; --i) out.push_back(*picked[i - 1]);
  return out;
}

// The pointer leads into the stored list, so use it before another message is added to the
// channel.
const json* World::message(const std::string& channel_id, const std::string& message_id) const {
  auto it = messages_.find(channel_id);
  if (it == messages_.end()) return nullptr;
  for (const auto& m : it->second)
    if (m["id"] == message_id) return &m;
  return nullptr;
}

std::optional<json> World::patch_channel(const std::string& channel_id, const json& patch,
                                         DiscordError& error) {
  if (!visible_channel(channel_id, error)) return std::nullopt;
  // operator[] would insert a null entry for an unknown id; the check above rules that out. From
  // here on, c is the live record, so each refusal must come before the first write to it.
  json& c = channels_[channel_id];
  if (!patch.is_object()) {
    error = {400, 50035, "Invalid Form Body"};
    return std::nullopt;
  }
  if (c["type"] == 15 && patch.contains("available_tags")) {
    const json& wanted = patch["available_tags"];
    if (!wanted.is_array() || wanted.size() > kMaxForumTags) {
      error = {400, 50035, "Invalid Form Body: at most 20 tags"};
      return std::nullopt;
    }
    // The new list replaces the old one whole and is built aside, so a bad entry halfway leaves
    // the forum's tags as they were.
    json tags = json::array();
    for (const auto& t : wanted) {
      if (!t.is_object() || !t.contains("name") || !t["name"].is_string()) {
        error = {400, 50035, "Invalid Form Body: a tag needs a name"};
        return std::nullopt;
      }
      // A tag sent with its id keeps it, so posts that carry it still resolve after a rename; one
      // without an id is new and gets one.
      std::string id = text_of(t, "id");
      tags.push_back(
          {{"id", id.empty() ? next_id(now_ms()) : id}, {"name", t["name"]}, {"moderated", false}});
    }
    c["available_tags"] = tags;
  }
  if (is_thread(c)) {
    if (patch.contains("applied_tags")) {
      const json* forum = channel(c["parent_id"].get<std::string>());
      auto ids = forum ? tag_ids(*forum, patch["applied_tags"], false, error) : std::nullopt;
      if (!ids) return std::nullopt;
      c["applied_tags"] = *ids;
    }
    for (const char* key : {"archived", "locked"})
      if (patch.contains(key) && patch[key].is_boolean()) c["thread_metadata"][key] = patch[key];
    // Keeps the index behind active_threads in step with the archived flag. It runs on every
    // thread patch, which is harmless as inserting or erasing twice changes nothing.
    auto& open = open_threads_[c["guild_id"].get<std::string>()];
    if (c["thread_metadata"]["archived"].get<bool>())
      open.erase(channel_id);
    else
      open.insert(channel_id);
  }
  if (patch.contains("name") && patch["name"].is_string()) c["name"] = patch["name"];
  return c;
}

std::optional<json> World::post_bot_message(const std::string& channel_id, const json& body,
                                            DiscordError& error) {
  const json* c = visible_channel(channel_id, error);
  if (!c) return std::nullopt;
  std::string content = body.is_object() ? text_of(body, "content") : "";
  // Discord counts characters, not bytes.
  auto characters = std::count_if(content.begin(), content.end(),
                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  // The count above skips UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, where C3 counts and
  // A9 does not, so two bytes make one character. Empty content passes if components are present.
  if (static_cast<std::size_t>(characters) > kMaxMessageLength ||
      (content.empty() && !body.contains("components"))) {
    error = {400, 50035, "Invalid Form Body: content must be 1 to 2000 characters"};
    return std::nullopt;
  }
  if ((*c)["type"] == 15) {
    error = {400, 50008, "Cannot send messages in a non-text channel"};
    return std::nullopt;
  }
  // is_thread must come first: other channels have no thread_metadata to read.
  if (is_thread(*c) && (*c)["thread_metadata"]["locked"].get<bool>()) {
    error = {403, 50083, "Thread is locked"};
    return std::nullopt;
  }
  std::int64_t at = now_ms();
  json message = new_message(channel_id, next_id(at), bot_, content, json::array(), at);
  if (body.contains("components")) message["components"] = body["components"];
  messages_[channel_id].push_back(message);
  return message;
}

// Reuses add_post, which expects tag names and writes a non-bot author, then corrects the stored
// thread and message. Tag ids are resolved beforehand, so an unknown one creates no post.
std::optional<json> World::start_forum_thread(const std::string& forum_id, const json& body,
                                              DiscordError& error) {
  const json* forum = visible_channel(forum_id, error);
  if (!forum) return std::nullopt;
  if ((*forum)["type"] != 15 || !body.is_object() || !body.contains("message") ||
      !body["message"].is_object()) {
    error = {400, 50035, "Invalid Form Body"};
    return std::nullopt;
  }
  auto applied = tag_ids(*forum, body.value("applied_tags", json::array()), false, error);
  if (!applied) return std::nullopt;
  json fields = {{"title", text_of(body, "name", "Post")},
                 {"content", text_of(body["message"], "content")},
                 {"author", {{"id", bot_["id"]}, {"username", bot_["username"]}}}};
  auto thread = add_post(forum_id, fields, error);
  if (!thread) return std::nullopt;
  // `thread` is a copy, so the tags have to be set on the stored record for later reads to see
  // them.
  json& stored = channels_[(*thread)["id"].get<std::string>()];
  stored["applied_tags"] = *applied;
  // add_post has just stored the opening message, so back() is that one. Its author was built with
  // "bot" false; bot_ restores the full identity.
  messages_[stored["id"].get<std::string>()].back()["author"] = bot_;
  // A second copy, so that "message" appears in the answer but not in the stored channel.
  json out = stored;
  out["message"] = messages_[stored["id"].get<std::string>()].back();
  return out;
}

}  // namespace tambry::sim
