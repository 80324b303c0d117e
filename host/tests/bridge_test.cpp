// CommandBridge as a platform layer sees it: what is answered at once, what waits, what comes
// back through the UI thread, and what is dropped once the window has closed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge.hpp"
#include "support.hpp"

namespace tambry {
namespace {

using namespace std::chrono_literals;

// The test's own thread stands for the UI thread: posted work waits until the test runs it.
class FakeWindow {
 public:
  // The hooks capture this window, so it must outlive the bridge; the tests declare it first. Only
  // posting takes the lock, because workers post from their own threads. The script and loop-end
  // hooks write unguarded members and so have to be called on the test's thread.
  WindowHooks hooks() {
    return {[this](std::function<void()> work) {
              std::lock_guard lock(mutex_);
              posted_.push_back(std::move(work));
              posting_threads_.push_back(std::this_thread::get_id());
              arrived_.notify_all();
            },
            [this](const std::string& script) { scripts.push_back(script); }, [this] { ++loop_ends; }};
  }
  // Waits up to ten seconds for posted work and takes all there is, in posting order.
  std::vector<std::function<void()>> take_posted() {
    // The predicate is checked before waiting, so work posted earlier is taken at once. After ten
    // seconds without work the result is empty, which callers catch through their size checks.
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 10s, [this] { return !posted_.empty(); });
    // Leaves the queue empty, so the next call waits for new work instead of returning the same
    // closures again. The recorded thread ids are kept.
    return std::exchange(posted_, {});
  }
  std::vector<std::thread::id> posting_threads() {
    std::lock_guard lock(mutex_);
    return posting_threads_;
  }

  std::vector<std::string> scripts;
  int loop_ends = 0;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::thread::id> posting_threads_;
};

// Replies that write "label: result" or "label: error text" to `answers`.
struct Answers {
  std::vector<std::string> list;
  // The reply holds a pointer to this object, so the object must live until the last reply has
  // run. A successful null is written as "null", as in "pick: null".
  Reply to(const std::string& label) {
    return [this, label](const Result<Json>& result) {
      list.push_back(label + ": " + (result ? result->dump() : result.error()));
    };
  }
};

// The three calls arrive while the file dialog is still open. A known main-thread command has to
// wait until the dialog's own command has answered, while an unknown name or unreadable text is
// refused on the spot. The expected list therefore starts with the two refusals, then has the
// pick, and ends with the version call that came in first.
TEST(Bridge, MainThreadCallsArrivingDuringADialogWaitForItAndRefusalsDoNot) {
  auto platform = std::make_shared<test::FakePlatform>();
  FakeWindow window;
  CommandBridge bridge(platform, {}, window.hooks());
  Answers answers;
  platform->while_dialog_open = [&] {
    bridge.receive(R"({"name":"desktop_version"})", answers.to("version"));
    bridge.receive(R"({"name":"format_disk"})", answers.to("unknown"));
    bridge.receive("not json", answers.to("garbage"));
  };
  platform->open_choice.reset();  // cancelled
  bridge.receive(R"({"name":"pick_json_file"})", answers.to("pick"));
  EXPECT_EQ(answers.list, (std::vector<std::string>{
                              "unknown: Tambry has no command named \"format_disk\".",
                              "garbage: Tambry could not read that command call.",
                              "pick: null",
                              "version: " + Json(std::string(kVersion)).dump(),
                          }));
}

TEST(Bridge, WorkerAnswersComeBackThroughTheUiThreadUntilTheWindowCloses) {
  FakeWindow window;
  // No signing key: the update check fails at once, on its worker thread.
  CommandBridge bridge(std::make_shared<test::FakePlatform>(), {}, window.hooks());
  Answers answers;
  bridge.receive(R"({"name":"check_desktop_update"})", answers.to("check"));
  auto posted = window.take_posted();
  ASSERT_EQ(posted.size(), 1u);
  // The work was posted from another thread, which shows that the check did not run on the UI
  // thread.
  EXPECT_NE(window.posting_threads()[0], std::this_thread::get_id());
  EXPECT_TRUE(answers.list.empty()) << "nothing is answered from the worker thread itself";
  // Running the posted closure here plays the part of the UI thread; only now does the reply get
  // called.
  posted[0]();
  EXPECT_EQ(answers.list,
            std::vector<std::string>{
                "check: Tambry cannot check for updates: this build has no update signing key."});

  bridge.receive(R"({"name":"check_desktop_update"})", answers.to("late"));
  posted = window.take_posted();
  ASSERT_EQ(posted.size(), 1u);
  // The window closes after the worker has posted its answer but before the UI thread runs it. The
  // closure must still be harmless to run, and the reply must not be called.
  bridge.window_closed();
  posted[0]();
  EXPECT_EQ(answers.list.size(), 1u) << "an answer after the window closed is dropped";
}

TEST(Bridge, InstallSendsProgressInOrderHandsTheInstallerToThePlatformAndEndsTheLoop) {
  test::LoopbackServer server;
  test::MinisignKey key;
  // Large enough for the download to be reported in several steps; the test needs at least two
  // progress events.
  const std::string installer(300000, 'i');
  const Json platforms = {
      {"linux-x86_64",
       {{"url", server.url("/installer")},
        {"signature", test::base64(key.sign(installer, false, "timestamp:0\tversion:0.3.1"))}}}};
  // The manifest names the installer's address and its signature, so one install call makes the
  // bridge fetch both routes.
  server.route("/latest.json", {200, Json{{"version", "0.3.1"}, {"platforms", platforms}}.dump()});
  server.route("/installer", {200, installer});
  UpdateSettings settings;
  settings.endpoint = server.url("/latest.json");
  settings.public_key = key.public_key_setting();
  // The test server speaks plain HTTP on loopback, which the settings have to permit explicitly.
  settings.allow_loopback_http = true;
  settings.current_version = "0.3.0";
  settings.target = UpdateTarget{"linux-x86_64", {}};

  auto platform = std::make_shared<test::FakePlatform>();
  FakeWindow window;
  CommandBridge bridge(platform, settings, window.hooks());
  Answers answers;
  // Starts at -1 so that a reply that never ran cannot be mistaken for one that ran before the
  // loop was ended.
  int loop_ends_before_answer = -1;
  bridge.receive(R"({"name":"install_desktop_update"})", [&](const Result<Json>& result) {
    // Sampled inside the reply: the value 1 expected below means the loop had already been told to
    // end when the page got its answer.
    loop_ends_before_answer = window.loop_ends;
    answers.to("install")(result);
  });
  // Progress and the final answer arrive as separate posted closures, so the queue is drained
  // until the answer is there. The round limit keeps a missing answer from looping forever.
  for (int round = 0; round < 100 && answers.list.empty(); ++round) {
    for (auto& work : window.take_posted()) work();
  }
  ASSERT_EQ(answers.list, std::vector<std::string>{"install: null"});
  EXPECT_EQ(loop_ends_before_answer, 1);

  const std::string prefix =
      R"(window.__tambryHostEmit && window.__tambryHostEmit("tambry-update-progress", )";
  ASSERT_GE(window.scripts.size(), 2u);
  std::uint64_t previous = 0;
  for (const auto& script : window.scripts) {
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    // What follows the prefix is the JSON payload and two characters that close the call; those
    // are cut off before parsing.
    const auto payload = Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
    // Strictly greater, starting from 0: an event without new bytes, a repeated one or one out of
    // order fails here.
    EXPECT_GT(payload["downloaded"].get<std::uint64_t>(), previous);
    EXPECT_EQ(payload["total"], installer.size());
    previous = payload["downloaded"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, installer.size());

  ASSERT_EQ(platform->installer_contents.size(), 1u);
  EXPECT_EQ(platform->installer_contents[0], installer);
  EXPECT_FALSE(std::filesystem::exists(platform->installers_started[0])) << "removed once handed over";
}

TEST(Bridge, OneUpdateOperationAtATimeASecondCallIsAnsweredBusyAtOnce) {
  FakeWindow window;
  CommandBridge bridge(std::make_shared<test::FakePlatform>(), {}, window.hooks());
  Answers answers;
  bridge.receive(R"({"name":"install_desktop_update"})", answers.to("install"));
  bridge.receive(R"({"name":"check_desktop_update"})", answers.to("check"));
  // The install call is missing from the list because its answer still waits in the window's
  // queue. The bridge stays busy until that answer is delivered on the UI thread, even if the
  // worker has already finished.
  EXPECT_EQ(answers.list,
            std::vector<std::string>{"check: Tambry is already checking for or installing an update."});
  auto posted = window.take_posted();
  ASSERT_EQ(posted.size(), 1u) << "only the first call started a thread";
  posted[0]();
  EXPECT_EQ(answers.list.back(),
            "install: Tambry cannot check for updates: this build has no update signing key.");
  // Once the first has answered, the next may run.
  bridge.receive(R"({"name":"check_desktop_update"})", answers.to("again"));
  posted = window.take_posted();
  ASSERT_EQ(posted.size(), 1u);
  posted[0]();
  EXPECT_EQ(answers.list.back(),
            "again: Tambry cannot check for updates: this build has no update signing key.");
}

}  // namespace
}  // namespace tambry
