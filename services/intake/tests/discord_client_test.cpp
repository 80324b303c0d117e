/*
 * Drives the Discord client through a scripted transport, so no request leaves the process and no
 * real time is spent waiting. Each test queues the replies, calls the client, then looks at the
 * result, the recorded requests or the recorded waits. Failures are compared by their full message
 * text, so rewording a message in the client means changing it here too.
 */
#include <gtest/gtest.h>

#include <deque>

#include "discord/client.hpp"

namespace {

using namespace tambry::discord;

// Answers calls from a script and records them, and the waits the client asked for.
struct ScriptedDiscord {
  // Replies are taken from the front, one per call. A script must hold as many as the client will
  // request, because front() on an empty deque is undefined behaviour.
  std::deque<HttpReply> replies;
  std::vector<HttpCall> calls;
  std::vector<std::chrono::milliseconds> waits;

  // Both callbacks capture this, so the ScriptedDiscord has to outlive the clients made from it.
  Client client() {
    return Client(
        [this](const HttpCall& c) {
          calls.push_back(c);
          HttpReply r = replies.front();
          replies.pop_front();
          return r;
        },
        [this](std::chrono::milliseconds ms) { waits.push_back(ms); });
  }
};

// Returns the failure's message, or an empty string when the call succeeds. Other exception types
// are not caught and fail the test.
std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const DiscordFailure& f) {
    return f.what();
  }
  return "";
}

// retry_after is in seconds, so 0.25 becomes a wait of 250 ms. The second call then gets the
// channel, and the caller sees no failure.
TEST(DiscordClient, WaitsOutOneRateLimitThenRetries) {
  ScriptedDiscord d;
  d.replies = {{429, R"({"message":"You are being rate limited.","retry_after":0.25,"global":false})", ""},
               {200, R"({"id":"5","type":15,"available_tags":[]})", ""}};
  EXPECT_EQ(d.client().channel("5")["type"], 15);
  ASSERT_EQ(d.waits.size(), 1u);
  EXPECT_EQ(d.waits[0].count(), 250);
  EXPECT_EQ(d.calls.size(), 2u);
}

// The hour asked for by the first reply is cut to kMaxRetryWait. The second 429 ends the call at
// once: its retry_after of 1 adds no entry to waits.
TEST(DiscordClient, CapsTheRateLimitWaitAndGivesUpOnTheSecond) {
  ScriptedDiscord d;
  d.replies = {{429, R"({"retry_after":3600})", ""}, {429, R"({"retry_after":1})", ""}};
  EXPECT_EQ(failure_of([&] { d.client().channel("5"); }),
            "Discord is rate-limiting Tambry's bot. Wait a moment and try again.");
  EXPECT_EQ(d.waits, std::vector<std::chrono::milliseconds>{kMaxRetryWait});
}

// Status 0 stands for a request that got no answer, with the transport's error in the third field.
// A non-empty body that can't be parsed is reported as unreadable whatever the status, as with the
// 502, while an empty body with 500 is reported as a plain refusal. Parsed answers must still have
// an id that is text and a type.
TEST(DiscordClient, TurnsEveryBadAnswerIntoAClearFailure) {
  struct Case {
    const char* what;
    HttpReply reply;
    std::string message;
  } cases[] = {
      {"unreachable", {0, "", "Timeout was reached"}, "Discord could not be reached: Timeout was reached."},
      {"garbage with 200", {200, "<html>oops", ""}, "Discord sent an unreadable answer (200)."},
      {"garbage with 502", {502, "Bad Gateway", ""}, "Discord sent an unreadable answer (502)."},
      {"refusal with message",
       {403, R"({"message":"Missing Access","code":50001})", ""},
       "Discord refused the request (403): Missing Access."},
      {"refusal without body", {500, "", ""}, "Discord refused the request (500)."},
      {"wrong shape", {200, R"(["not","a","channel"])", ""}, "Discord sent an answer without a channel id."},
      {"id not text", {200, R"({"id":5,"type":0})", ""}, "Discord sent an answer without a channel id."},
      {"missing type", {200, R"({"id":"5"})", ""}, "Discord sent an answer without a channel type."},
      {"nested too deep",
       {200, std::string(100000, '[') + std::string(100000, ']'), ""},
       "Discord sent an unreadable answer (200)."},
  };
  for (const auto& c : cases) {
    ScriptedDiscord d;
    d.replies = {c.reply};
    EXPECT_EQ(failure_of([&] { d.client().channel("5"); }), c.message) << c.what;
  }
}

// 0xC0 can't occur in UTF-8, and nlohmann's parser rejects such input. The byte has to be replaced
// by U+FFFD (EF BF BD) for the rest of the answer to stay readable.
TEST(DiscordClient, ReadsAnswersWithMalformedUtf8) {
  ScriptedDiscord d;
  d.replies = {{200, "{\"id\":\"7\",\"channel_id\":\"5\",\"content\":\"bad \xC0 byte\"}", ""}};
  EXPECT_EQ(d.client().message("5", "7")["content"], "bad \xEF\xBF\xBD byte");
}

TEST(DiscordClient, SendsMessagesWithoutPingingAnyone) {
  ScriptedDiscord d;
  d.replies = {{200, R"({"id":"9"})", ""}};
  d.client().post_message("5", "@everyone hello");
  ASSERT_EQ(d.calls.size(), 1u);
  EXPECT_EQ(d.calls[0].method, "POST");
  EXPECT_EQ(d.calls[0].path, "/channels/5/messages");
  auto body = nlohmann::json::parse(d.calls[0].body);
  // An empty parse list tells Discord to resolve no mentions from the text, so "@everyone" is
  // shown without notifying people.
  EXPECT_EQ(body["allowed_mentions"]["parse"], nlohmann::json::array());
}

TEST(DiscordClient, GrantsManagementOnlyThroughHeldRoles) {
  const std::string roles = R"([{"id":"1","permissions":"0"},{"id":"2","permissions":"8"},)"
                            R"({"id":"3","permissions":"32"},{"id":"4","permissions":"1024"}])";
  struct Case {
    const char* member_roles;
    bool manages;
  } cases[] = {{"[]", false}, {R"(["4"])", false}, {R"(["2"])", true}, {R"(["3","4"])", true}};
  for (const auto& c : cases) {
    ScriptedDiscord d;
    // can_manage_guild takes the member from its first reply and the guild's roles from its
    // second, so the order of the script matters. Only roles listed for the member count: role 2
    // grants management, yet a member with no roles gets false.
    d.replies = {{200, std::string(R"({"user":{"id":"9"},"roles":)") + c.member_roles + "}", ""},
                 {200, roles, ""}};
    EXPECT_EQ(d.client().can_manage_guild("1", "9"), c.manages) << c.member_roles;
  }
  struct Bits {
    const char* bitfield;
    bool manages;
  } bits[] = {{"8", true},         {"32", true}, {"40", true},  {"0", false},
              {"1024", false},     {"", false},  {"8x", false}, {"184467440737095516160", false},
              {"2147483656", true}};
  // Either 8 or 32 is enough, also among other bits: 40 is 8 + 32, and 2147483656 is 2^31 + 8,
  // which needs more than a signed 32-bit integer. Empty text, trailing characters and a number
  // beyond 64 bits grant nothing.
  for (const auto& b : bits) EXPECT_EQ(permits_management(b.bitfield), b.manages) << b.bitfield;
}

}  // namespace
