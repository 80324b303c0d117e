/*
 * Lets WebSocket clients join named channels and sends them each other's broadcasts and the row
 * changes their access rules and bindings allow. Each RealtimeSession keeps the channels of one
 * socket under its own mutex, while Realtime keeps weak pointers to the sessions and works on
 * snapshots of them. The listener thread takes change ids from PostgreSQL notifications, removes
 * those rows from the changes table and dispatches each to the matching channels. The keeper
 * thread ends channels whose token has expired and closes sockets left without a channel. Tokens
 * are verified on join and on an access_token event, so deliveries in between compare the stored
 * expiry with the clock.
 */
#include "realtime.hpp"

#include <poll.h>

#include <libpq-fe.h>

#include "crypto.hpp"
#include "row_access.hpp"
#include "row_filter.hpp"

namespace tambry::cloud {

using nlohmann::json;

namespace {

// listen_loop appends this to its listen statement without quotes, so it must stay a plain
// lower-case identifier.
constexpr const char* kChannel = "realtime_local_changes";

// One postgres_changes entry of a join. The id goes back to the client in the join reply and again
// with each matching change, which is how the client tells which entry fired. Without a filter,
// each change of the table with the right event matches.
struct Binding {
  int id = 0;
  std::string event;  // *, INSERT, UPDATE, DELETE
  std::string table;
  std::optional<RowFilter> filter;
};

// The caller decides which rows the channel may see, self whether a sender hears its own
// broadcasts, and ack whether a broadcast is answered. join_ref is repeated in row changes and
// closing messages, tying them to the join that made the channel.
struct Channel {
  std::string topic;
  std::string join_ref;
  Caller caller;
  std::int64_t expires = 0;  // 0: never (key-based callers)
  bool self = false;
  bool ack = false;
  bool is_private = false;
  std::vector<Binding> bindings;
};

// The claims made for the two API keys hold no exp, so such callers get 0. A fractional exp is cut
// to whole seconds: 1700.9 becomes 1700.
std::int64_t expiry_of(const Caller& c) {
  if (c.claims.contains("exp") && c.claims["exp"].is_number()) return c.claims["exp"].get<std::int64_t>();
  return 0;
}

json nullable(const std::string& s) {
  return s.empty() ? json(nullptr) : json(s);
}

// The change ids libpq has received so far.
std::vector<std::string> take_notifications(pg::Connection& c) {
  std::vector<std::string> ids;
  // PQnotifies only hands out what libpq has already read and never touches the socket, so
  // PQconsumeInput or a query must have run before. Each notification is the caller's to free,
  // once its text has been copied.
  while (PGnotify* n = PQnotifies(c.raw())) {
    ids.emplace_back(n->extra);
    PQfreemem(n);
  }
  return ids;
}

}  // namespace

// Called from several threads: the server delivers frames, the listener and keeper threads call
// matches and keep, and other sessions' broadcasts arrive through deliver_broadcast. mu_ guards
// channels_ and idle_since_ and is not recursive, so no method that locks it may be called while
// it is held.
class RealtimeSession : public http::WsHandler, public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(Realtime& hub, std::shared_ptr<http::WsConnection> conn, std::string apikey, bool v2)
      : hub_(hub),
        conn_(std::move(conn)),
        apikey_(std::move(apikey)),
        v2_(v2),
        idle_since_(crypto::unix_now()) {}

  void on_message(std::string data, bool binary) override {
    if (binary) return on_binary(data);
    if (nests_deeper_than(data, kMaxJsonDepth + 1)) {
      // The frame's ref cannot be read to answer it, and such a frame is no client's mistake.
      conn_->close();
      return;
    }
    // Text that is not JSON comes back as a discarded value, which is neither array nor object, so
    // it ends in the return that ignores unknown frames.
    json msg = parse_json(data, nullptr, kMaxJsonDepth + 1);  // the frame's array wraps the payload
    std::string join_ref, ref, topic, event;
    json payload;
    // Version 2 frames are arrays in the order join_ref, ref, topic, event, payload, as in
    // ["1","2","realtime:room","phx_join",{}]; version 1 frames are objects with those names. A
    // ref that is not a string is read as empty and goes back as null, while a frame without a
    // string topic and event is dropped.
    if (v2_ && msg.is_array() && msg.size() == 5) {
      join_ref = msg[0].is_string() ? msg[0].get<std::string>() : "";
      ref = msg[1].is_string() ? msg[1].get<std::string>() : "";
      if (!msg[2].is_string() || !msg[3].is_string()) return;
      topic = msg[2];
      event = msg[3];
      payload = msg[4];
    } else if (!v2_ && msg.is_object() && msg.contains("topic") && msg["topic"].is_string() &&
               msg.contains("event") && msg["event"].is_string()) {
      join_ref =
          msg.contains("join_ref") && msg["join_ref"].is_string() ? msg["join_ref"].get<std::string>() : "";
      ref = msg.contains("ref") && msg["ref"].is_string() ? msg["ref"].get<std::string>() : "";
      topic = msg["topic"];
      event = msg["event"];
      payload = msg.value("payload", json::object());
    } else {
      return;  // not a frame of this protocol: ignored, like the hosted service
    }
    // The same bound that the one-byte lengths of a binary frame impose in on_binary. Longer names
    // are dropped without a reply.
    if (topic.size() > 255 || event.size() > 255) return;
    if (topic == "phoenix" && event == "heartbeat") return reply(join_ref, ref, topic, "ok", json::object());
    if (event == "phx_join") return join(join_ref, ref, topic, payload);
    if (event == "phx_leave") {
      {
        std::lock_guard lock(mu_);
        channels_.erase(topic);
      }
      return reply(join_ref, ref, topic, "ok", json::object());
    }
    if (event == "access_token") return access_token(join_ref, topic, payload);
    if (event == "broadcast") {
      if (!payload.is_object()) return;
      return send_broadcast(join_ref, ref, topic, payload.value("event", ""),
                            payload.value("payload", json::object()));
    }
    if (event == "presence") return reply(join_ref, ref, topic, "ok", json::object());
    reply(join_ref, ref, topic, "error", {{"reason", "unmatched topic"}});
  }

  // The channels go first: another thread may still hold this session from an earlier snapshot,
  // and then finds nothing to deliver to. mu_ is released before forget takes the hub's lock, so
  // the two are not held together here.
  void on_close() override {
    {
      std::lock_guard lock(mu_);
      channels_.clear();
    }
    hub_.forget(this);
  }

  void send(const std::string& join_ref, const std::string& ref, const std::string& topic,
            const std::string& event, const json& payload) {
    send_text_payload(join_ref, topic, event, dump_text(payload), ref);
  }

  // A frame around a payload serialised already, so that one change is serialised once however
  // many subscribers receive it.
  void send_text_payload(const std::string& join_ref, const std::string& topic, const std::string& event,
                         const std::string& payload, const std::string& ref = "") {
    // The refs, topic and event are turned into JSON here, but payload is inserted as it stands,
    // so it must already be valid JSON text. An empty ref is written as null.
    std::string head_join = dump_text(nullable(join_ref)), head_ref = dump_text(nullable(ref));
    std::string head_topic = dump_text(topic), head_event = dump_text(event);
    if (v2_) {
      conn_->send_text("[" + head_join + "," + head_ref + "," + head_topic + "," + head_event + "," +
                       payload + "]");
    } else {
      conn_->send_text("{\"join_ref\":" + head_join + ",\"ref\":" + head_ref + ",\"topic\":" + head_topic +
                       ",\"event\":" + head_event + ",\"payload\":" + payload + "}");
    }
  }

  // Broadcast delivery from another session.
  void deliver_broadcast(const std::string& topic, bool is_private, const std::string& event,
                         const json& payload, const RealtimeSession* from) {
    {
      std::lock_guard lock(mu_);
      auto it = channels_.find(topic);
      // A private channel and a public one of the same name are two channels: neither hears the other.
      if (it == channels_.end() || it->second.is_private != is_private) return;
      if (it->second.expires && it->second.expires <= crypto::unix_now()) return;
      // A broadcast sent over HTTP has a null sender, so it reaches channels whatever their self
      // setting.
      if (from == this && !it->second.self) return;
    }
    send("", "", topic, "broadcast", {{"type", "broadcast"}, {"event", event}, {"payload", payload}});
  }

  // Database change delivery: which channels may see the row and have bindings that take the
  // change, with those bindings' ids.
  struct Match {
    std::string topic;
    std::string join_ref;
    std::vector<int> ids;
  };
  // Access is tested before the filters, so a filter can only narrow what the caller may see.
  // Bindings of one channel that take the same change share one message: with binding 7 on * and 9
  // on INSERT for the same table, an insert gives ids [7,9] and an update [7]. The results are
  // copies, so the caller can send after the lock is released.
  std::vector<Match> matches(const std::string& table, const std::string& type, const json& row,
                             const RowAccess& access, std::int64_t now) {
    std::vector<Match> out;
    std::lock_guard lock(mu_);
    for (auto& [topic, ch] : channels_) {
      if (ch.expires && ch.expires <= now) continue;  // an expired token receives nothing more
      if (!access.allows(ch.caller, row)) continue;
      Match m{topic, ch.join_ref, {}};
      for (const auto& b : ch.bindings) {
        if (b.table != table || (b.event != "*" && b.event != type)) continue;
        if (b.filter && !row_matches(*b.filter, row)) continue;
        m.ids.push_back(b.id);
      }
      if (!m.ids.empty()) out.push_back(std::move(m));
    }
    return out;
  }

 private:
  void reply(const std::string& join_ref, const std::string& ref, const std::string& topic,
             const std::string& status, const json& response) {
    send(join_ref, ref, topic, "phx_reply", {{"status", status}, {"response", response}});
  }

  // A token in the payload wins; otherwise the key given at connect time decides, which gives a
  // configured key its fixed role. A bad token throws ApiError for join and access_token to
  // handle.
  Caller caller_for(const json& payload) {
    if (payload.is_object() && payload.contains("access_token") && payload["access_token"].is_string())
      return hub_.app.caller_from_token(payload["access_token"]);
    return hub_.app.caller_from_token(apikey_);
  }

  // The channel is built in a local variable and stored only after every check has passed, so a
  // refused join leaves an earlier channel of the same topic untouched, and an accepted one
  // replaces it. Fields of the wrong JSON type throw and are answered as an invalid join payload.
  void join(const std::string& join_ref, const std::string& ref, const std::string& topic,
            const json& payload) {
    try {
      if (topic.rfind("realtime:", 0) != 0 || topic.size() <= 9)
        throw ApiError(400, "400", "Topic must start with realtime:");
      Channel ch;
      ch.topic = topic;
      ch.join_ref = join_ref;
      ch.caller = caller_for(payload);
      ch.expires = expiry_of(ch.caller);
      json config = payload.is_object() ? payload.value("config", json::object()) : json::object();
      if (!config.is_object()) config = json::object();
      json broadcast = config.value("broadcast", json::object());
      if (broadcast.is_object()) {
        ch.self = broadcast.value("self", false);
        ch.ack = broadcast.value("ack", false);
      }
      ch.is_private = config.value("private", false);
      // A private channel needs a signed-in member; there is no per-topic policy table here.
      if (ch.is_private && ch.caller.role == "anon")
        throw ApiError(403, "403", "You do not have permissions to read from this Channel topic: " + topic);
      json echoed = json::array();
      json changes = config.value("postgres_changes", json::array());
      if (!changes.is_array() || changes.size() > 100)
        throw ApiError(400, "400", "postgres_changes must be a list");
      auto cat = hub_.app.catalog();
      for (const auto& binding_json : changes) {
        if (!binding_json.is_object()) throw ApiError(400, "400", "invalid postgres_changes binding");
        Binding b;
        b.event = binding_json.value("event", "*");
        if (b.event != "*" && b.event != "INSERT" && b.event != "UPDATE" && b.event != "DELETE")
          throw ApiError(400, "400", "invalid event " + b.event.substr(0, 50));
        std::string schema = binding_json.value("schema", "public");
        if (schema != "public")
          throw ApiError(400, "400", "Unable to subscribe to changes with given parameters");
        b.table = binding_json.value("table", "");
        const Table* t = cat->table(b.table);
        if (!t) {
          // The table may have been created since the catalog was loaded, so one reload is tried
          // before refusing. The lookup is repeated because cat now holds another catalog.
          cat = hub_.app.catalog(true);
          t = cat->table(b.table);
        }
        if (!t)
          throw ApiError(400, "400", "Unable to subscribe to changes with given parameters: unknown table");
        if (binding_json.contains("filter") && binding_json["filter"].is_string() &&
            !binding_json["filter"].get<std::string>().empty())
          b.filter = parse_row_filter(*t, binding_json["filter"].get<std::string>());
        b.id = hub_.next_binding_id();
        json echo = binding_json;
        echo["id"] = b.id;
        echoed.push_back(echo);
        ch.bindings.push_back(std::move(b));
      }
      {
        std::lock_guard lock(mu_);
        // Joining a topic again replaces its channel and adds none: with 100 channels open a
        // rejoin still passes, while a new topic is refused. The throw releases mu_ on its way to
        // the catch block that replies.
        if (channels_.size() >= 100 && !channels_.count(topic))
          throw ApiError(429, "429", "Too many channels");
        // Stored before the reply, so no change falls between the ok and the channel becoming
        // active; a change may therefore reach the client just ahead of the ok.
        channels_[topic] = std::move(ch);
      }
      reply(join_ref, ref, topic, "ok", {{"postgres_changes", echoed}});
    } catch (const ApiError& e) {
      reply(join_ref, ref, topic, "error", {{"reason", e.what()}});
    } catch (const json::exception&) {
      reply(join_ref, ref, topic, "error", {{"reason", "invalid join payload"}});
    }
  }

  // Replaces the caller and expiry of a joined channel, keeping its bindings, and sends no reply
  // on success. A token that fails the check ends the channel at once. The token is checked before
  // mu_ is taken, so deliveries do not wait for it.
  void access_token(const std::string& join_ref, const std::string& topic, const json& payload) {
    try {
      Caller c = caller_for(payload);
      std::lock_guard lock(mu_);
      auto it = channels_.find(topic);
      if (it == channels_.end()) return;
      it->second.caller = std::move(c);
      it->second.expires = expiry_of(it->second.caller);
    } catch (const ApiError& e) {
      {
        std::lock_guard lock(mu_);
        channels_.erase(topic);
      }
      tell_closed(join_ref, topic, std::string("Invalid token: ") + e.what());
    }
  }

 public:
  // Ends every channel whose token has expired, telling the client why: a subscriber that merely
  // stopped receiving would not know that it must sign in again. Closes the socket when it has
  // been without a channel for `join_timeout` seconds: an idle socket only holds a slot.
  void keep(std::int64_t now, int join_timeout) {
    std::vector<std::pair<std::string, std::string>> ended;  // join_ref, topic
    bool idle_too_long = false;
    {
      std::lock_guard lock(mu_);
      // Idle time is judged before expired channels are removed, so a socket that loses its last
      // channel in this pass starts counting in the next one. With a timeout of 10, idle_since_
      // 100 leads to closing at 110. A socket that has never joined counts from its construction.
      if (!channels_.empty())
        idle_since_ = 0;
      else if (idle_since_ == 0)
        idle_since_ = now;
      else
        idle_too_long = now - idle_since_ >= join_timeout;
      for (auto it = channels_.begin(); it != channels_.end();) {
        if (it->second.expires && it->second.expires <= now) {
          ended.emplace_back(it->second.join_ref, it->first);
          it = channels_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const auto& [join_ref, topic] : ended) tell_closed(join_ref, topic, "Token has expired");
    if (idle_too_long) conn_->close();
  }

 private:
  // The hosted service's way of ending a channel: a system error, then phx_close.
  void tell_closed(const std::string& join_ref, const std::string& topic, const std::string& message) {
    // Nine characters is the length of "realtime:", so "realtime:room" is reported as "room". The
    // minimum matters for shorter topics, which an access_token event may name: substr throws when
    // its start lies past the end, whereas "phoenix" gives an empty name.
    send(join_ref, "", topic, "system",
         {{"message", message},
          {"status", "error"},
          {"extension", "system"},
          {"channel", topic.substr(std::min<std::size_t>(9, topic.size()))}});
    send(join_ref, "", topic, "phx_close", json::object());
  }

  // Only a channel joined on this socket, with a token that has not expired, may send. Its private
  // flag goes along, so the broadcast stays among channels of the same kind.
  void send_broadcast(const std::string& join_ref, const std::string& ref, const std::string& topic,
                      const std::string& event, const json& payload) {
    bool ack = false;
    bool is_private = false;
    {
      std::lock_guard lock(mu_);
      auto it = channels_.find(topic);
      if (it == channels_.end()) return reply(join_ref, ref, topic, "error", {{"reason", "unmatched topic"}});
      if (it->second.expires && it->second.expires <= crypto::unix_now())
        return reply(join_ref, ref, topic, "error", {{"reason", "Token has expired"}});
      ack = it->second.ack;
      is_private = it->second.is_private;
    }
    // Called with mu_ released, because the hub also delivers to this session, and
    // deliver_broadcast locks mu_ again. ack and is_private were copied out for that reason.
    hub_.broadcast(topic, is_private, event, payload, this);
    if (ack && !ref.empty()) reply(join_ref, ref, topic, "ok", json::object());
  }

  // Kind 3: a user broadcast push (lengths of join_ref, ref, topic, event, metadata; encoding; strings;
  // payload).
  void on_binary(const std::string& data) {
    // Seven bytes come before the strings: the kind, five lengths and the encoding. With lengths
    // 1, 1, 13, 5 and 0 the strings fill bytes 7 to 26 and the JSON payload starts at 27. The
    // metadata is read only to step over it.
    if (data.size() < 7 || static_cast<unsigned char>(data[0]) != 3) return;
    std::size_t lengths[5];
    // char may be signed, and without the cast a length of 200 would turn negative and then into a
    // huge size_t.
    for (int i = 0; i < 5; ++i) lengths[i] = static_cast<unsigned char>(data[1 + i]);
    unsigned char encoding = static_cast<unsigned char>(data[6]);
    std::size_t offset = 7;
    std::string parts[5];
    for (int i = 0; i < 5; ++i) {
      // substr would quietly shorten a string that runs past the end, so a truncated frame is
      // dropped here instead.
      if (offset + lengths[i] > data.size()) return;
      parts[i] = data.substr(offset, lengths[i]);
      offset += lengths[i];
    }
    json payload;
    if (encoding == 1) {
      std::string why;
      payload = parse_json(std::string_view(data).substr(offset), &why);
      if (payload.is_discarded()) return reply(parts[0], parts[1], parts[2], "error", {{"reason", why}});
    } else {
      return;  // binary payloads are not relayed as text
    }
    send_broadcast(parts[0], parts[1], parts[2], parts[3], payload);
  }

  Realtime& hub_;
  std::shared_ptr<http::WsConnection> conn_;
  std::string apikey_;
  bool v2_;
  std::mutex mu_;
  std::map<std::string, Channel> channels_;
  std::int64_t idle_since_;  // since when the socket has had no channel; 0 while it has one
};

Realtime::Realtime(App& a) : app(a) {
  listener_ = std::thread([this] { listen_loop(); });
  keeper_ = std::thread([this] { keep_loop(); });
}

// Both loops test stop_ between short waits, so the joins normally return soon after it is set.
// The threads use this object and app, so they must end before the members go.
Realtime::~Realtime() {
  stop_ = true;
  if (listener_.joinable()) listener_.join();
  if (keeper_.joinable()) keeper_.join();
}

void Realtime::keep_loop() {
  while (!stop_) {
    std::int64_t now = crypto::unix_now();
    for (auto& s : sessions()) s->keep(now, app.config.join_timeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::shared_ptr<http::WsHandler> Realtime::connect(const http::Request& req,
                                                   std::shared_ptr<http::WsConnection> conn) {
  const std::string* key = req.param("apikey");
  if (!key) key = req.header("apikey");
  const std::string* vsn = req.param("vsn");
  // Version 2 framing is used unless the client asks for exactly "1.0.0". The key is present
  // because App::upgrade has run check_apikey before this call.
  auto session = std::make_shared<RealtimeSession>(*this, std::move(conn), *key, !vsn || *vsn != "1.0.0");
  std::lock_guard lock(mu_);
  // Kept as a weak pointer: the returned handler is what holds the session alive, and the hub must
  // not prolong its life.
  sessions_.push_back(session);
  return session;
}

void Realtime::forget(const RealtimeSession* session) {
  std::lock_guard lock(mu_);
  std::erase_if(sessions_, [&](const std::weak_ptr<RealtimeSession>& w) {
    auto s = w.lock();
    return !s || s.get() == session;
  });
}

// The strong pointers keep each session alive while the caller works on it. The hub's lock is gone
// by then, so sending to many sessions does not hold up connect or forget.
std::vector<std::shared_ptr<RealtimeSession>> Realtime::sessions() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<RealtimeSession>> out;
  for (auto& w : sessions_)
    if (auto s = w.lock()) out.push_back(std::move(s));
  return out;
}

void Realtime::broadcast(const std::string& topic, bool is_private, const std::string& event,
                         const json& payload, const RealtimeSession* from) {
  for (auto& s : sessions()) s->deliver_broadcast(topic, is_private, event, payload, from);
}

http::Response Realtime::http_broadcast(const http::Request& req) {
  Caller who = app.caller(req);
  if (req.method != "POST") throw ApiError(405, "405", "Method not allowed");
  std::string why = "not an object";
  json body = parse_json(req.body, &why);
  if (body.is_discarded()) throw ApiError(400, "400", "The body must be a JSON object: " + why);
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array() ||
      body["messages"].size() > 100)
    throw ApiError(400, "400", "messages must be a list of at most 100");
  // All messages are checked before the first is sent, so a bad third message refuses the request
  // with nothing delivered. A private message needs a role other than anon, as a private join
  // does.
  for (const auto& m : body["messages"]) {
    if (!m.is_object() || !m.contains("topic") || !m["topic"].is_string() || !m.contains("event") ||
        !m["event"].is_string())
      throw ApiError(400, "400", "each message needs a topic and an event");
    if (m.value("private", false) && who.role == "anon")
      throw ApiError(403, "403", "You do not have permissions to write to this Channel topic");
  }
  // HTTP callers name topics without the prefix that joins require: "room" is delivered to
  // "realtime:room". The null sender means no session counts as the origin.
  for (const auto& m : body["messages"])
    broadcast("realtime:" + m["topic"].get<std::string>(), m.value("private", false), m["event"],
              m.value("payload", json::object()), nullptr);
  http::Response res;
  res.status = 202;
  return res;
}

// Rules are kept by table name, so only the first change of a table costs a query. In an
// assignment the right side is evaluated first, so a load that throws leaves no empty entry for
// the next lookup to mistake for the rule.
const RowAccess& Realtime::row_access(const Table& t) {
  auto known = access_.find(t.name);
  if (known != access_.end()) return known->second;
  try {
    auto lease = app.admin.acquire();
    return access_[t.name] = load_row_access(*lease, t);
  } catch (const pg::Error&) {
    // The rule cannot be read now: this change reaches the service role only, and the next one
    // asks again.
    static const RowAccess unknown;
    return unknown;
  }
}

void Realtime::dispatch(const json& change) {
  // The query in listen_loop names each field read here; on a const json, operator[] requires that
  // the key exists.
  std::string table = change["table"];
  std::string type = change["type"];
  auto cat = app.catalog();
  const Table* t = cat->table(table);
  if (!t || change["schema"] != "public") return;
  // Inserts and updates are judged by their new row, deletions by their old one: both as captured.
  const json& row = type == "DELETE" ? change["old_record"] : change["record"];
  const RowAccess& access = row_access(*t);
  std::string data_text;  // serialised once, for every subscriber that receives it
  std::int64_t now = crypto::unix_now();
  for (auto& s : sessions()) {
    for (auto& m : s->matches(table, type, row, access, now)) {
      if (data_text.empty()) {
        json columns = json::array();
        for (const auto& c : t->columns) columns.push_back({{"name", c.name}, {"type", c.typname}});
        // As on the hosted service, the old record of an update or delete carries only the key.
        json old_record = nullptr;
        if (type != "INSERT") {
          old_record = json::object();
          for (const auto& k : t->primary_key)
            if (change["old_record"].contains(k)) old_record[k] = change["old_record"][k];
        }
        data_text = dump_text({{"schema", "public"},
                               {"table", table},
                               {"commit_timestamp", change["commit_timestamp"]},
                               {"type", type},
                               {"errors", nullptr},
                               {"columns", columns},
                               {"record", type == "DELETE" ? json(nullptr) : row},
                               {"old_record", old_record}});
      }
      // The ids differ from channel to channel, so they are wrapped around the shared data text
      // instead of being part of it.
      s->send_text_payload(m.join_ref, m.topic, "postgres_changes",
                           "{\"ids\":" + json(m.ids).dump() + ",\"data\":" + data_text + "}");
    }
  }
}

// Each pass collects ids, takes their rows, dispatches them and sometimes sweeps. Dispatching on
// this one thread keeps changes in order. last_sweep starts at 0, so the first successful pass
// sweeps at once, and later ones when more than 60 seconds have gone by.
void Realtime::listen_loop() {
  std::unique_ptr<pg::Connection> c;
  std::int64_t last_sweep = 0;
  while (!stop_) {
    try {
      if (!c || !c->ok()) {
        // A connection of its own rather than a pooled one, because LISTEN belongs to the database
        // session that issued it; after a reconnect it must be issued again.
        c = std::make_unique<pg::Connection>(app.config.db_uri);
        c->exec(std::string("listen ") + kChannel);
      }
      // Notifications that arrived while the last batch was read are already in libpq's queue, and
      // the socket then has nothing new to wake poll: waiting on it first would hold them until the
      // next change or the timeout.
      std::vector<std::string> ids = take_notifications(*c);
      if (ids.empty()) {
        // Waits at most 250 ms, so that stop_ is noticed even when nothing changes. PQconsumeInput
        // moves what has arrived into libpq, where take_notifications can find it.
        pollfd pfd{PQsocket(c->raw()), POLLIN, 0};
        if (poll(&pfd, 1, 250) > 0) PQconsumeInput(c->raw());
        ids = take_notifications(*c);
      }
      if (!ids.empty()) {
        // Deleting and reading are one statement, so a row is handed out once even if its id turns
        // up again.
        auto r = c->exec(
            {"delete from realtime_local.changes where id = any($1::bigint[]) returning "
             "json_build_object('schema', schema_name, 'table', table_name, 'type', op, 'record', record, "
             "'old_record', old_record, 'commit_timestamp', "
             "to_char(committed_at at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"'))::text, id",
             {array_literal(ids)}});
        std::vector<std::pair<long long, json>> changes;
        for (int i = 0; i < r.rows(); ++i) {
          // A row nested deeper than any request may send cannot be delivered whole: it is skipped.
          json change = parse_json(r.get(i, 0));
          if (!change.is_discarded()) changes.emplace_back(std::stoll(r.get(i, 1)), std::move(change));
        }
        // DELETE ... RETURNING promises no order, so the rows are sorted by id before subscribers
        // see them.
        std::sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [_, change] : changes) dispatch(change);
      }
      std::int64_t now = crypto::unix_now();
      if (now - last_sweep > 60) {
        // Leftovers from a time the service was not listening.
        c->exec("delete from realtime_local.changes where committed_at < now() - interval '5 minutes'");
        last_sweep = now;
      }
    } catch (const std::exception&) {
      // Any failure, including one while dispatching, drops the connection, and the next pass
      // opens a new one. The wait of about a second is cut into 100 ms steps so that stopping is
      // not held up.
      c.reset();
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

}  // namespace tambry::cloud
