// Against a real PostgreSQL with the project's migrations: INTAKE_TEST_DB_URI names one (the test
// stack's, in `make test-services`); without it these tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "api_error.hpp"
#include "board_store.hpp"
#include "crypto.hpp"

using namespace tambry;
using namespace tambry::intake;
using nlohmann::json;

namespace {

// Gives each test its own user under a fresh UUID, with one workspace holding board_1 and an empty
// "raw" stage. Tests can therefore share a database without seeing each other's rows.
class BoardStoreDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("INTAKE_TEST_DB_URI");
    // GTEST_SKIP returns from SetUp at this point, so pool stays null and the test body doesn't
    // run.
    if (!uri || !*uri) GTEST_SKIP() << "INTAKE_TEST_DB_URI is not set";
    pool = std::make_unique<pg::Pool>(uri, 4);
    user = crypto::uuid_v4();
    auto c = pool->acquire();
    c->exec({"insert into auth.users (id, email) values ($1::uuid, $2)", {user, user + "@example.test"}});
    json workspace = {
        {"schemaVersion", 11},
        {"boards", {{{"id", "board_1"}, {"triage", {{{"id", "raw"}, {"cards", json::array()}}}}}}}};
    c->exec({"insert into public.board_states (user_id, data) values ($1::uuid, $2::jsonb)",
             {user, workspace.dump()}});
  }
  void TearDown() override {
    // TearDown runs even after a skipped SetUp, when there is no pool to clean up with.
    if (!pool) return;
    auto c = pool->acquire();
    c->exec({"delete from auth.users where id = $1::uuid", {user}});
  }

  // What the page does on save: update where updated_at is the one it read.
  bool page_save(const std::function<void(json&)>& edit) {
    auto c = pool->acquire();
    // updated_at is read as text and cast back to timestamptz in the update. PostgreSQL prints it
    // with its microseconds, so the comparison loses no precision and an unchanged row still
    // matches.
    auto r = c->exec(
        {"select data::text, updated_at::text from public.board_states where user_id = $1::uuid", {user}});
    json data = json::parse(r.get(0, 0));
    edit(data);
    auto w =
        c->exec({"update public.board_states set data = $2::jsonb where user_id = $1::uuid and updated_at = "
                 "$3::timestamptz returning 1",
                 {user, data.dump(), r.get(0, 1)}});
    // No returned row means that no row still had the updated_at read above, so the edit was not
    // stored.
    return w.rows() == 1;
  }

  // Returns a reference into the given document, so pushing to it edits the workspace in place.
  // The path relies on the single board and stage that SetUp inserts.
  static json& raw(json& workspace) { return workspace["boards"][0]["triage"][0]["cards"]; }

  std::unique_ptr<pg::Pool> pool;
  std::string user;
};

}  // namespace

// On the first attempt the hook stores from_page after the service has read, so the service's
// write misses. The second attempt reads the newer row, the hook does nothing, and the edit is
// applied again to that row. The result is from_page followed by from_service in two attempts;
// writing the first, stale copy would have lost from_page. The edit callback must therefore
// tolerate being run more than once.
TEST_F(BoardStoreDatabase, AWriteThatLostTheRaceIsAppliedOnTheNewerRow) {
  BoardStore store(*pool);
  int page_saves = 0;
  store.between_read_and_write = [&] {
    // The page saves once between the service's first read and its write.
    if (page_saves++ == 0) ASSERT_TRUE(page_save([](json& ws) { raw(ws).push_back({{"id", "from_page"}}); }));
  };
  auto outcome = store.update(user, [](json& ws) {
    raw(ws).push_back({{"id", "from_service"}});
    return true;
  });
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.attempts, 2);
  auto stored = store.read(user);
  ASSERT_TRUE(stored);
  std::vector<std::string> ids;
  for (const auto& card : raw(stored->data)) ids.push_back(card["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"from_page", "from_service"}));
  EXPECT_EQ(stored->updated_at, outcome.updated_at);
  // The page's next save against what it last read now fails its compare-and-swap, as it must.
}

// The hook saves a new card on every attempt, so each write meets a changed row. With the limit of
// 3 attempts that leaves page_0, page_1 and page_2 in the stage, and update ends in a 409 without
// having stored from_service.
TEST_F(BoardStoreDatabase, GivesUpWithoutWritingWhenTheRowNeverHoldsStill) {
  BoardStore store(*pool);
  int n = 0;
  store.between_read_and_write = [&] {
    page_save([&](json& ws) { raw(ws).push_back({{"id", "page_" + std::to_string(n++)}}); });
  };
  try {
    store.update(
        user,
        [](json& ws) {
          raw(ws).push_back({{"id", "from_service"}});
          return true;
        },
        3);
    ADD_FAILURE() << "no failure";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 409);
  }
  auto stored = store.read(user);
  EXPECT_EQ(raw(stored->data).size(), 3u);
  for (const auto& card : raw(stored->data)) EXPECT_NE(card["id"], "from_service");
}

TEST_F(BoardStoreDatabase, AnotherUsersBoardOrNoWorkspaceIsNotFound) {
  BoardStore store(*pool);
  // The owner can read the board, so the 404s below can't come from a board that was never stored.
  EXPECT_EQ(store.read_board(user, "board_1")["id"], "board_1");
  std::string stranger = crypto::uuid_v4();  // has no workspace row
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"a board id the caller lacks", [&] { store.read_board(user, "board_2"); }},
      {"another account's board id", [&] { store.read_board(stranger, "board_1"); }},
      {"an update without a workspace", [&] { store.update(stranger, [](json&) { return true; }); }},
  };
  // All the cases expect the same 404, so the status doesn't tell a caller whether a board id
  // exists in another account.
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 404) << c.name;
    }
  }
}
