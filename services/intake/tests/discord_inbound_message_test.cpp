/*
 * Checks how a raw Discord message becomes the bounded record the service keeps, and which
 * messages yield no record. Each test changes a few fields of one well-formed message, so a result
 * can be traced to those fields. Markup passes through as plain text, which leaves escaping to
 * whoever displays it. The last test covers the ordering of message ids.
 */
#include <gtest/gtest.h>

#include "discord/inbound_message.hpp"

namespace {

using namespace tambry::discord;

json message(json fields) {
  json m = {{"id", "1300"},
            {"author", {{"id", "77"}, {"username", "ren"}, {"global_name", "Ren"}, {"bot", false}}},
            {"content", "hello"},
            {"timestamp", "2027-01-03T05:00:00.000+00:00"},
            {"attachments", json::array()}};
  // update replaces top-level fields whole and doesn't merge nested objects. A test that passes an
  // author therefore also drops the default id, global_name and bot.
  m.update(fields);
  return m;
}

TEST(DiscordInboundMessage, KeepsTextAsTextAndBoundsIt) {
  auto markup = inbound_message(message({{"content", "<script>alert(1)</script> **x**"}}));
  ASSERT_TRUE(markup);
  EXPECT_EQ(markup->body, "<script>alert(1)</script> **x**");
  EXPECT_EQ(markup->author_name, "Ren");
  EXPECT_EQ(markup->discord_time, "2027-01-03T05:00:00.000+00:00");

  auto huge = inbound_message(message({{"content", std::string(50000, 'a')}}));
  // The ellipsis counts as one character of the limit, which leaves kMaxInboundBody - 1 for the
  // text.
  EXPECT_EQ(huge->body, std::string(kMaxInboundBody - 1, 'a') + "…");

  // Bad content or an unreadable time doesn't reject the message: each malformed byte becomes
  // U+FFFD, and the time becomes empty.
  auto broken =
      inbound_message(message({{"content", std::string("ok \xff\xfe")}, {"timestamp", "yesterday"}}));
  EXPECT_EQ(broken->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(broken->discord_time, "");

  auto named = inbound_message(message({{"author", {{"username", std::string(300, 'n')}}}}));
  // The username stands in for the missing global_name. size() counts bytes and the ellipsis takes
  // three in UTF-8, so the result is two bytes longer than the limit in characters.
  EXPECT_EQ(named->author_name.size(), kMaxInboundAuthor - 1 + std::string("…").size());
}

TEST(DiscordInboundMessage, KeepsOnlyWebAddressesAsAttachments) {
  json attachments =
      json::array({{{"filename", "log.txt"}, {"url", "https://cdn.example/log.txt"}},
                   {{"filename", "plain"}, {"url", "http://cdn.example/p"}},
                   {{"filename", "js"}, {"url", "javascript:alert(1)"}},
                   {{"filename", "js2"}, {"url", " JavaScript:alert(1)"}},
                   {{"filename", "data"}, {"url", "data:text/html,x"}},
                   {{"filename", "space"}, {"url", "https://cdn.example/a b"}},
                   {{"filename", "long"}, {"url", "https://cdn.example/" + std::string(3000, 'x')}},
                   {{"url", "https://cdn.example/unnamed"}},
                   {{"filename", "number"}, {"url", 5}}});
  // Three of the nine entries survive. Other schemes, a space in the address, an overlong address
  // and a url that isn't text each drop that entry alone, while a missing filename is filled with
  // "Attachment".
  auto in = inbound_message(message({{"attachments", attachments}}));
  EXPECT_EQ(in->attachments, json::parse(R"([{"name":"log.txt","url":"https://cdn.example/log.txt"},
    {"name":"plain","url":"http://cdn.example/p"},{"name":"Attachment","url":"https://cdn.example/unnamed"}])"));

  json many = json::array();
  for (int i = 0; i < 25; ++i)
    many.push_back({{"filename", "f"}, {"url", "https://cdn.example/" + std::to_string(i)}});
  EXPECT_EQ(inbound_message(message({{"attachments", many}}))->attachments.size(), kMaxInboundAttachments);
}

TEST(DiscordInboundMessage, SkipsBotsAndMessagesWithoutIds) {
  EXPECT_FALSE(inbound_message(message({{"author", {{"username", "Tambry"}, {"bot", true}}}})));
  EXPECT_FALSE(inbound_message(message({{"id", "12a"}})));
  EXPECT_FALSE(inbound_message(json::array()));
  // A null author is accepted; only an author marked as a bot causes a skip.
  EXPECT_TRUE(inbound_message(message({{"author", nullptr}})));
}

// Ids are compared as numbers although they are text: 1000 is later than 999, which a plain string
// comparison would reverse. Equal ids are not later, so a message already seen doesn't count as
// new.
TEST(DiscordInboundMessage, OrdersSnowflakesByValue) {
  EXPECT_TRUE(later_id("1000", "999"));
  EXPECT_TRUE(later_id("1001", "1000"));
  EXPECT_FALSE(later_id("1000", "1000"));
  EXPECT_FALSE(later_id("999", "1000"));
}

}  // namespace
