/*
 * Compares the embedded asset table with the built web directory, then checks how requests and
 * file kinds map to answers, and how the page's security policy is put together. The round trip
 * walks the directory and the table separately, so a file missing on either side shows up. The
 * other tests pass plain strings to the serving, content type and policy functions and read the
 * results, with no window or server running.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assets.hpp"
#include "csp.hpp"
#include "support.hpp"

namespace tambry {
namespace {

namespace fs = std::filesystem;

TEST(EmbeddedAssets, EveryFileOfTheBuiltPageRoundTrips) {
  const fs::path web(TAMBRY_WEB_DIR);
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(web)) {
    // The leading slash and forward slashes give disk paths the same form as the table's, such as
    // "/index.html", so the two sets can be compared.
    if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), web).generic_string());
  }
  const AssetTable& table = embedded_assets();
  std::set<std::string> embedded;
  for (const auto& entry : table.entries) {
    embedded.insert(std::string(entry.path));
    auto bytes = decompress_asset(table, entry);
    ASSERT_TRUE(bytes) << bytes.error();
    // The slash is cut off first: joining an absolute path with operator/ would discard the web
    // directory.
    const std::string file = test::read_file(web / std::string(entry.path).substr(1));
    // Compared as a bool so that a mismatch prints two sizes instead of the whole contents.
    EXPECT_TRUE(*bytes == file) << entry.path << ": " << bytes->size() << " embedded bytes, " << file.size()
                                << " in the file";
  }
  EXPECT_EQ(embedded, on_disk);
}

TEST(EmbeddedAssets, AnswersRequestsWithTheFileOrThePageDocument) {
  const AssetTable& table = embedded_assets();
  const auto page = serve_asset(table, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_TRUE(page->is_page_document);

  // Paths without an asset get the page document rather than an error, even the empty one.
  for (const char* unknown : {"/no/such/file.js", "/board/42", "/index.html/", ""}) {
    const auto answer = serve_asset(table, unknown);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, "/index.html") << unknown;
    EXPECT_EQ(answer->body, page->body);
  }
  // The query and fragment are ignored in the lookup: "/styles.css?v=3#top" finds "/styles.css".
  const auto style = serve_asset(table, "/styles.css?v=3#top");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->path, "/styles.css");
  EXPECT_EQ(style->content_type, "text/css; charset=utf-8");
  EXPECT_FALSE(style->is_page_document);
}

TEST(EmbeddedAssets, ContentTypeFollowsTheKindOfFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/styles.css", "text/css; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/assets/a.png", "image/png"},
      {"/assets/a.webp", "image/webp"},
      {"/LICENSE", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(SecurityPolicy, ConnectsToExactlyTheCloudAndIntakeHosts) {
  const std::string policy = content_security_policy("https://abc.supabase.co/",
                                                     "https://intake.example.com:8443/api", {"'sha256-x'"});
  // Each address is reduced to its origin: the trailing slash and "/api" go, port 8443 stays. Only
  // the first address also gets a WebSocket twin.
  EXPECT_NE(policy.find("connect-src 'self' https://abc.supabase.co wss://abc.supabase.co "
                        "https://intake.example.com:8443;"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-x';"), std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' data: https:;"), std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);

  // Loopback stand-ins over plain HTTP get plain WebSocket; no settings, no other hosts.
  const std::string loopback = content_security_policy("http://127.0.0.1:54321", "", {});
  EXPECT_NE(loopback.find("connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321;"),
            std::string::npos);
  // Its signed image addresses are plain HTTP too.
  EXPECT_NE(loopback.find("img-src 'self' data: https: http://127.0.0.1:54321;"), std::string::npos)
      << loopback;
  EXPECT_NE(content_security_policy("", "", {}).find("connect-src 'self';"), std::string::npos);
}

}  // namespace
}  // namespace tambry
