/*
 * Routes HTTP requests onto a simulated Discord world and sends signed interactions to the service
 * under test. handle passes /_sim/ paths to control and makes the others show the bot token and
 * meet any configured fault before discord serves them. control edits the same world_ that discord
 * reads, so what a test sets up is visible to the next API call. mu_ guards world_ and faults_; it
 * is released for the two slow steps, a fault's delay and the delivery of an interaction.
 */
#include "api.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "crypto.hpp"
#include "discord/signature.hpp"
#include "discord/snowflake.hpp"
#include "json_input.hpp"

namespace tambry::sim {

namespace {

constexpr std::string_view kApiPrefix = "/api/v10";

// The JSON text of an answer, with the raw bytes of test posts in place of their markers (which
// the writer escapes as \u0001).
http::Response answer(int status, const json& body) {
  std::string text = body.dump();
  // These are the escaped forms, six characters per control character, because the search runs on
  // the dumped text. A marker holding 4142 becomes the two bytes AB. The swap has to follow dump,
  // since the bytes need not be valid UTF-8, which dump would reject.
  const std::string open = "\\u0001raw\\u0001", close = "\\u0001";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    std::size_t hex_at = at + open.size(), end = text.find(close, hex_at);
    if (end == std::string::npos) break;
    // Malformed hex yields no bytes, so the marker just disappears from the answer.
    std::string bytes = discord::from_hex(text.substr(hex_at, end - hex_at)).value_or("");
    text.replace(at, end + close.size() - at, bytes);
    // Skips what was inserted, so raw bytes that happen to look like a marker are not expanded
    // again.
    at += bytes.size();
  }
  return http::Response::json(status, text);
}

http::Response refuse(const DiscordError& e) {
  return answer(e.status, {{"message", e.message}, {"code", e.code}});
}

// Empty segments are dropped, so "/guilds//5/" gives "guilds" and "5". Route shapes can then be
// compared by segment count alone, whatever slashes the path has at its ends.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    if (next > at) parts.emplace_back(path.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

// Bad input falls back instead of failing. With fallback 50 and most 100, "250" gives 100, while
// "0", "-3" and "12345" give 50. The four-character bound also keeps std::stoul within range.
std::size_t limit_param(const http::Request& req, std::size_t fallback, std::size_t most) {
  const std::string* text = req.param("limit");
  if (!text || text->empty() || text->size() > 4) return fallback;
  for (char c : *text)
    if (c < '0' || c > '9') return fallback;
  std::size_t n = std::stoul(*text);
  return n == 0 ? fallback : std::min(n, most);
}

// A shape entry starting with '*' accepts any segment and the others must match exactly. The size
// test comes first, so parts[i] stays in range and callers may index p up to the shape's length
// after a match.
bool is(const std::vector<std::string>& parts, std::initializer_list<const char*> shape) {
  if (parts.size() != shape.size()) return false;
  std::size_t i = 0;
  for (const char* s : shape) {
    if (*s != '*' && parts[i] != s) return false;
    ++i;
  }
  return true;
}

}  // namespace

Api::Api(ApiSettings settings, Deliver deliver)
    : settings_(std::move(settings)), deliver_(std::move(deliver)) {}

http::Response Api::handle(const http::Request& req) {
  std::string_view path = req.path;
  if (path.starts_with("/_sim/")) return control(req, split_path(path.substr(6)));
  // The prefix is optional: "/users/@me" and "/api/v10/users/@me" reach the same route. Fault
  // scopes are matched against the path without it.
  if (path.starts_with(kApiPrefix)) path.remove_prefix(kApiPrefix.size());
  const std::string* auth = req.header("authorization");
  // The whole header is compared, scheme included. A refused request returns before the fault
  // counters, so it does not use up a turn of a periodic fault.
  if (!auth || !crypto::equal_constant_time(*auth, "Bot " + settings_.bot_token))
    return answer(401, {{"message", "401: Unauthorized"}, {"code", 0}});
  Faults faults;
  {
    std::lock_guard lock(mu_);
    // A scope matches anywhere in the path. Each match advances that scope's own counter, and with
    // `every` at 3 the fault strikes on every third one. When several scopes match, the last
    // visited decides alone, even if its turn has not come. std::max keeps an `every` of 0 from
    // dividing by zero.
    for (auto& [scope, f] : faults_)
      if (path.find(scope) != std::string_view::npos) {
        faults = ++f.seen % std::max(1, f.every) == 0 ? f : Faults{};
      }
  }
  // Uses the copy made above, so the lock is free during the sleep and other requests go on. A
  // delay alone only slows the request, which is then served as usual.
  if (faults.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delay_ms));
  if (faults.garbage) {
    // Built directly because answer can only produce JSON; the header claims JSON so that the
    // client fails in its parser, not on the content type.
    http::Response r{200, {}, "<html>upstream hiccup"};
    r.set("Content-Type", "application/json");
    return r;
  }
  if (faults.status == 429)
    return answer(429,
                  {{"message", "You are being rate limited."}, {"retry_after", 0.05}, {"global", false}});
  if (faults.status >= 400) return answer(faults.status, {{"message", "Simulated failure"}, {"code", 0}});
  return discord(req, split_path(path));
}

// Matches method and path against the known routes. `error` starts as the general 404 and the
// world_ calls get it to fill in, so a route nobody matches and a failed operation both end in
// refuse(error).
http::Response Api::discord(const http::Request& req, const std::vector<std::string>& p) {
  json body;
  if (!req.body.empty()) {
    body = parse_json(req.body);
    if (body.is_discarded()) return answer(400, {{"message", "400: Bad Request"}, {"code", 50109}});
  }
  // Held until the return: g, c and message point into world_, and a reset in between would leave
  // them dangling.
  std::lock_guard lock(mu_);
  DiscordError error{404, 0, "404: Not Found"};
  const std::string& m = req.method;
  if (m == "GET" && is(p, {"users", "@me"})) return answer(200, world_.bot_user());
  if (p.size() >= 2 && p[0] == "guilds") {
    const Guild* g = world_.guild(p[1]);
    if (!g) return refuse({404, 10004, "Unknown Guild"});
    // Stands before the guild routes, so a guild without the bot answers 403 on each of them, even
    // for a path that does not exist.
    if (!g->bot_installed) return refuse({403, 50001, "Missing Access"});
    if (m == "GET" && p.size() == 2) return answer(200, {{"id", g->id}, {"name", g->name}});
    if (m == "GET" && is(p, {"guilds", "*", "roles"})) return answer(200, world_.roles(*g));
    if (m == "GET" && is(p, {"guilds", "*", "members", "*"})) {
      auto it = g->members.find(p[3]);
      if (it == g->members.end()) return refuse({404, 10007, "Unknown Member"});
      return answer(200, world_.member_object(*g, it->second));
    }
    if (m == "GET" && is(p, {"guilds", "*", "threads", "active"}))
      return answer(200, world_.active_threads(g->id));
    return refuse(error);
  }
  if (p.size() >= 2 && p[0] == "channels") {
    // One visibility check covers the channel routes below, writes included; a hidden channel is
    // refused before its sub-path is looked at.
    const json* c = world_.visible_channel(p[1], error);
    if (!c) return refuse(error);
    if (p.size() == 2 && m == "GET") return answer(200, *c);
    if (p.size() == 2 && m == "PATCH") {
      auto out = world_.patch_channel(p[1], body, error);
      return out ? answer(200, *out) : refuse(error);
    }
    if (is(p, {"channels", "*", "threads", "archived", "public"}) && m == "GET") {
      // An absent or empty `before` means no bound, but one that does not parse is a 400, unlike a
      // bad limit, which quietly becomes 50.
      std::optional<std::int64_t> before;
      if (const std::string* b = req.param("before"); b && !b->empty()) {
        before = discord::parse_iso_time(*b);
        if (!before) return refuse({400, 50035, "Invalid Form Body: before"});
      }
      return answer(200, world_.archived_threads(p[1], before, limit_param(req, 50, 100)));
    }
    if (is(p, {"channels", "*", "threads"}) && m == "POST") {
      auto out = world_.start_forum_thread(p[1], body, error);
      return out ? answer(201, *out) : refuse(error);
    }
    if (is(p, {"channels", "*", "messages"}) && m == "GET") {
      const std::string* after = req.param("after");
      return answer(200, world_.messages(p[1], after ? *after : "", limit_param(req, 50, 100)));
    }
    if (is(p, {"channels", "*", "messages"}) && m == "POST") {
      auto out = world_.post_bot_message(p[1], body, error);
      return out ? answer(200, *out) : refuse(error);
    }
    if (is(p, {"channels", "*", "messages", "*"}) && m == "GET") {
      const json* message = world_.message(p[1], p[3]);
      return message ? answer(200, *message) : refuse({404, 10008, "Unknown Message"});
    }
  }
  return refuse(error);
}

http::Response Api::control(const http::Request& req, const std::vector<std::string>& p) {
  json fields = req.body.empty() ? json::object() : parse_json(req.body);
  if (!fields.is_object()) return answer(400, {{"message", "control bodies are JSON objects"}});
  const std::string& m = req.method;
  // Must come before the lock: interaction takes mu_ itself and has to let go of it before
  // delivering.
  if (m == "POST" && is(p, {"interactions"})) return interaction(fields);
  std::lock_guard lock(mu_);
  DiscordError error{404, 0, "404: Not Found"};
  if (m == "POST" && is(p, {"reset"})) {
    world_.reset();
    faults_ = {};
    return answer(200, {{"ok", true}, {"bot", world_.bot_user()}});
  }
  if (m == "POST" && is(p, {"faults"})) {
    Faults f{fields.value("delay_ms", 0), fields.value("garbage", false), fields.value("status", 0),
             fields.value("every", 1)};
    std::string scope = fields.value("scope", std::string());
    // A post with no delay, garbage or status removes the fault of that scope. Without a scope the
    // key is the empty string, which is found in every path, so the fault covers the whole API.
    if (f.delay_ms > 0 || f.garbage || f.status > 0)
      faults_[scope] = f;
    else
      faults_.erase(scope);
    return answer(200, {{"ok", true}});
  }
  if (m == "POST" && is(p, {"guilds"})) return answer(201, world_.add_guild(fields));
  if (m == "POST" && is(p, {"guilds", "*", "members"})) {
    auto out = world_.add_member(p[1], fields);
    return out ? answer(201, *out) : refuse({404, 10004, "Unknown Guild"});
  }
  if (m == "POST" && is(p, {"guilds", "*", "channels"})) {
    auto out = world_.add_channel(p[1], fields, error);
    return out ? answer(201, *out) : refuse(error);
  }
  if (m == "POST" && is(p, {"channels", "*", "posts"})) {
    if (!fields.contains("count")) {
      auto out = world_.add_post(p[1], fields, error);
      return out ? answer(201, *out) : refuse(error);
    }
    // Bulk: `count` posts a second apart, the newest now, titled "{title_prefix} {n}".
    int count = fields.value("count", 0);
    if (count < 1 || count > 20000) return answer(400, {{"message", "count is 1 to 20000"}});
    std::string prefix = fields.value("title_prefix", std::string("Post"));
    std::int64_t newest = discord::now_ms();
    json threads = json::array();
    for (int i = 0; i < count; ++i) {
      json one = fields;
      one.erase("count");
      one["title"] = prefix + " " + std::to_string(i + 1);
      // With count 3 the posts are dated 2000, 1000 and 0 ms before `newest`, so the highest
      // number is the latest. A created_at in the request is kept instead, and all the posts share
      // it.
      if (!fields.contains("created_at"))
        one["created_at"] = discord::iso_time(newest - (count - 1 - i) * 1000);
      auto out = world_.add_post(p[1], one, error);
      // Stops at the first failure; posts already added stay in the world.
      if (!out) return refuse(error);
      threads.push_back((*out)["id"]);
    }
    return answer(201, {{"threads", threads}});
  }
  if (m == "POST" && is(p, {"channels", "*", "messages"})) {
    json author = fields.value("author", json::object());
    // The default is evaluated even when the author brings an id, so next_id runs for each message
    // posted here.
    json user = {{"id", author.value("id", world_.next_id(discord::now_ms()))},
                 {"username", author.value("username", std::string("member"))},
                 {"global_name", author.value("username", std::string("member"))},
                 {"bot", false}};
    auto out = world_.add_message(p[1], user, fields, error);
    return out ? answer(201, *out) : refuse(error);
  }
  if (m == "GET" && is(p, {"channels", "*"})) {
    auto out = world_.channel_with_messages(p[1]);
    return out ? answer(200, *out) : refuse({404, 10003, "Unknown Channel"});
  }
  return refuse(error);
}

// Builds an interaction as a member would cause it, signs it, delivers it and reports what came
// back. The guild and the member must exist, because the member's roles and permissions are read
// from the world; a ping needs neither.
http::Response Api::interaction(const json& fields) {
  json body;
  {
    // Covers only the building of the body, which copies what it needs from the world. Delivery
    // runs unlocked, so the receiver can call this API while it handles the interaction.
    std::lock_guard lock(mu_);
    if (fields.value("ping", false)) {
      body = {{"type", 1},
              {"id", world_.next_id(discord::now_ms())},
              {"application_id", settings_.application_id}};
    } else {
      std::string guild_id = fields.value("guild_id", std::string());
      std::string user_id = fields.value("user_id", std::string());
      const Guild* g = world_.guild(guild_id);
      if (!g) return refuse({404, 10004, "Unknown Guild"});
      auto member = g->members.find(user_id);
      if (member == g->members.end()) return refuse({404, 10007, "Unknown Member"});
      json options = json::array();
      json given = fields.value("options", json::object());
      for (const auto& [name, value] : given.items())
        options.push_back({{"name", name}, {"type", 3}, {"value", value}});
      body = {
          {"type", 2},
          {"id", world_.next_id(discord::now_ms())},
          {"application_id", settings_.application_id},
          {"token", crypto::random_token(24)},
          {"guild_id", guild_id},
          {"channel_id", fields.value("channel_id", std::string())},
          {"member",
           {{"user", member->second.user},
            {"roles", member->second.roles},
            {"permissions", std::to_string(world_.permissions(*g, user_id))}}},
          {"data", {{"name", fields.value("command", std::string())}, {"options", options}, {"type", 1}}}};
    }
  }
  // Dumped once, because the signature covers these exact bytes together with the timestamp; what
  // is delivered must be the same text and the same timestamp string.
  std::string text = body.dump();
  std::string timestamp = std::to_string(discord::now_ms() / 1000);
  // A test can name another private key in sign_with, to see how the receiver treats a signature
  // that does not fit its public key.
  std::string key = fields.value("sign_with", settings_.private_key_hex);
  auto signature = discord::sign_interaction(key, timestamp, text);
  if (!signature) return answer(500, {{"message", "the simulation's private key is malformed"}});
  Delivery d = deliver_(settings_.interactions_url,
                        {{"Content-Type", "application/json"},
                         {"X-Signature-Ed25519", *signature},
                         {"X-Signature-Timestamp", timestamp},
                         {"User-Agent", "Discord-Interactions/1.0 (+https://discord.com)"}},
                        text);
  json parsed = parse_json(d.body);
  // The outer status is 200 whatever the receiver said; its own status, error and body are fields
  // inside. A body that is not JSON is returned as a plain string.
  return answer(200, {{"status", d.status},
                      {"error", d.error},
                      {"body", parsed.is_discarded() ? json(d.body) : parsed},
                      {"interaction", body}});
}

}  // namespace tambry::sim
