/*
 * Speaks Discord's REST API over a transport and a sleep function handed in by the caller. The
 * endpoint methods build a path, send it through `call` and check the shape of the answer before
 * returning it, so their callers can read the checked fields directly. `call` holds the shared
 * rules for retrying, parsing and errors, and each failure it or the shape checks detect is thrown
 * as a DiscordFailure.
 */
#include "client.hpp"

#include "http.hpp"
#include "json_input.hpp"
#include "text.hpp"

namespace tambry::discord {

namespace {

std::string describe(int status, const json& body) {
  std::string text = "Discord refused the request (" + std::to_string(status) + ")";
  // Discord's own message is cut to 200 UTF-16 units, so a long one cannot flood the error text.
  if (body.is_object() && body.contains("message") && body["message"].is_string())
    text += ": " + cut_utf16(body["message"].get<std::string>(), 200, true);
  return text + ".";
}

void require(bool ok, const char* what) {
  // Status 0 and code 0 mark a failure that is not an HTTP refusal: here the call succeeded but
  // its content is unusable.
  if (!ok) throw DiscordFailure(0, 0, std::string("Discord sent an answer without ") + what + ".");
}

void require_object_with_id(const json& value, const char* what) {
  require(value.is_object() && value.contains("id") && value["id"].is_string(), what);
}

void require_thread_list(const json& value) {
  require(value.is_object() && value.contains("threads") && value["threads"].is_array(), "a thread list");
  for (const auto& t : value["threads"]) require_object_with_id(t, "thread ids");
}

std::string id_path(const std::string& id) {
  // Encoding keeps a slash or question mark in an id inside its own path segment.
  return http::percent_encode(id);
}

}  // namespace

bool permits_management(const std::string& bitfield) {
  // The largest 64-bit value has 20 digits, so anything longer cannot fit; empty text grants
  // nothing.
  if (bitfield.empty() || bitfield.size() > 20) return false;
  std::uint64_t value = 0;
  for (char c : bitfield) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. 18446744073709551615 passes, but with a final 6 the
    // limit is 1844674407370955160, the value so far is one more, and the answer is false.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Either of the two permissions is enough.
  return (value & (kAdministrator | kManageGuild)) != 0;
}

Client::Client(Transport transport, Sleep sleep)
    : transport_(std::move(transport)), sleep_(std::move(sleep)) {}

json Client::call(const std::string& method, const std::string& path, const json& body) {
  // A null body becomes empty text, which the transport can take as a request without one. Invalid
  // UTF-8 in a body is replaced, where the default `dump` would throw.
  HttpCall request{method, path,
                   body.is_null() ? "" : body.dump(-1, ' ', false, json::error_handler_t::replace)};
  for (int attempt = 0;; ++attempt) {
    HttpReply reply = transport_(request);
    // A transport failure is not retried; only a rate limit is.
    if (reply.status == 0) throw DiscordFailure(0, 0, "Discord could not be reached: " + reply.error + ".");
    // An empty answer counts as an empty object. One that does not parse is judged further down,
    // so that a 429 with an unreadable body still gets its retry.
    json parsed = reply.body.empty() ? json::object() : parse_json(repair_utf8(reply.body));
    if (reply.status == 429 && attempt == 0) {
      double seconds =
          parsed.is_object() && parsed.contains("retry_after") && parsed["retry_after"].is_number()
              ? parsed["retry_after"].get<double>()
              : 1.0;
      // A `retry_after` of 0.75 waits 750 ms, a missing one 1000 ms and a negative one not at all,
      // with `kMaxRetryWait` as the ceiling. The same request is then sent once more.
      auto wait = std::chrono::milliseconds(static_cast<long>(std::max(0.0, seconds) * 1000));
      sleep_(std::min(wait, kMaxRetryWait));
      continue;
    }
    if (reply.status == 429)
      throw DiscordFailure(429, 0, "Discord is rate-limiting Tambry's bot. Wait a moment and try again.");
    // This comes before the status check, so an HTML error page is reported as unreadable, with
    // its HTTP status only in the text.
    if (parsed.is_discarded())
      throw DiscordFailure(0, 0, "Discord sent an unreadable answer (" + std::to_string(reply.status) + ").");
    if (reply.status < 200 || reply.status > 299) {
      int code = parsed.is_object() && parsed.contains("code") && parsed["code"].is_number_integer()
                     ? parsed["code"].get<int>()
                     : 0;
      throw DiscordFailure(reply.status, code, describe(reply.status, parsed));
    }
    return parsed;
  }
}

json Client::guild(const std::string& guild_id) {
  json g = call("GET", "/guilds/" + id_path(guild_id));
  require_object_with_id(g, "a server id");
  return g;
}

json Client::guild_roles(const std::string& guild_id) {
  json roles = call("GET", "/guilds/" + id_path(guild_id) + "/roles");
  require(roles.is_array(), "a role list");
  for (const auto& r : roles) {
    require_object_with_id(r, "role ids");
    require(r.contains("permissions") && r["permissions"].is_string(), "role permissions");
  }
  return roles;
}

json Client::guild_member(const std::string& guild_id, const std::string& user_id) {
  json m = call("GET", "/guilds/" + id_path(guild_id) + "/members/" + id_path(user_id));
  require(m.is_object() && m.contains("roles") && m["roles"].is_array(), "the member's roles");
  return m;
}

bool Client::can_manage_guild(const std::string& guild_id, const std::string& user_id) {
  // The member is fetched first, so a user who is not in the server ends in a DiscordFailure, not
  // in false.
  json member = guild_member(guild_id, user_id);
  json roles = guild_roles(guild_id);
  for (const auto& role : roles) {
    bool held = role["id"] == guild_id;  // @everyone has the guild's id
    // For server "5" and a member with role "7", roles "5" and "7" are held and "9" is not; one
    // held role with the permission is enough.
    for (const auto& r : member["roles"]) held = held || r == role["id"];
    if (held && permits_management(role["permissions"].get<std::string>())) return true;
  }
  return false;
}

json Client::channel(const std::string& channel_id) {
  json c = call("GET", "/channels/" + id_path(channel_id));
  require_object_with_id(c, "a channel id");
  // Callers can read `type` as an integer without checking it again.
  require(c.contains("type") && c["type"].is_number_integer(), "a channel type");
  return c;
}

json Client::patch_channel(const std::string& channel_id, const json& patch) {
  json c = call("PATCH", "/channels/" + id_path(channel_id), patch);
  require_object_with_id(c, "a channel id");
  return c;
}

json Client::active_threads(const std::string& guild_id) {
  json list = call("GET", "/guilds/" + id_path(guild_id) + "/threads/active");
  require_thread_list(list);
  return list;
}

json Client::archived_threads(const std::string& forum_id, const std::string& before, int limit) {
  std::string path =
      "/channels/" + id_path(forum_id) + "/threads/archived/public?limit=" + std::to_string(limit);
  // An empty `before` asks for the first page. The cursor is encoded because a plus sign in a
  // query can be read as a space.
  if (!before.empty()) path += "&before=" + http::percent_encode(before);
  json list = call("GET", path);
  require_thread_list(list);
  // Paging depends on this flag, so an answer without it fails here and is not taken for the last
  // page.
  require(list.contains("has_more") && list["has_more"].is_boolean(), "has_more");
  return list;
}

json Client::message(const std::string& channel_id, const std::string& message_id) {
  json m = call("GET", "/channels/" + id_path(channel_id) + "/messages/" + id_path(message_id));
  require_object_with_id(m, "a message id");
  return m;
}

json Client::messages_after(const std::string& channel_id, const std::string& after_id, int limit) {
  json list =
      call("GET", "/channels/" + id_path(channel_id) + "/messages?after=" + http::percent_encode(after_id) +
                      "&limit=" + std::to_string(limit));
  require(list.is_array(), "a message list");
  for (const auto& m : list) require_object_with_id(m, "message ids");
  return list;
}

json Client::post_message(const std::string& channel_id, const std::string& content, const json& components) {
  // The empty `parse` list stops mentions in the content, such as @everyone, from notifying
  // anyone.
  json body = {{"content", content}, {"allowed_mentions", {{"parse", json::array()}}}};
  // Null components are left out of the body and not sent as a JSON null.
  if (!components.is_null()) body["components"] = components;
  json m = call("POST", "/channels/" + id_path(channel_id) + "/messages", body);
  require_object_with_id(m, "a message id");
  return m;
}

}  // namespace tambry::discord
