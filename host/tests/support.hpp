// Test helpers: a private temporary directory, a fake desktop platform, a loopback HTTP server
// and minisign keys made at test time with the real minisign tool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform.hpp"

namespace tambry::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A path from UTF-8 text: a std::string would be read in the ANSI code page on Windows.
fs::path utf8_path(std::string_view text);

// Points the temporary directory (TMP on Windows, TMPDIR elsewhere) at `directory` while it lives.
class TemporaryDirectoryOverride {
 public:
  explicit TemporaryDirectoryOverride(const fs::path& directory);
  ~TemporaryDirectoryOverride();
  TemporaryDirectoryOverride(const TemporaryDirectoryOverride&) = delete;
  TemporaryDirectoryOverride& operator=(const TemporaryDirectoryOverride&) = delete;

 private:
  std::optional<fs::path::string_type> previous_;
};

void write_file(const fs::path& path, const std::string& content);
std::string read_file(const fs::path& path);

class FakePlatform final : public Platform {
 public:
  std::optional<DialogChoice> open_choice;  // what the open dialog answers
  std::optional<DialogChoice> save_choice;  // what the save dialog answers
  std::string proposed_name;                // what the save dialog was given
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> opened;
  std::vector<fs::path> installers_started;
  std::vector<std::string> installer_contents;  // each installer's bytes as it was started
  std::function<void()> while_dialog_open;      // stands for calls arriving in the dialog's nested loop
  std::optional<std::string> notifier_error;
  std::optional<std::string> opener_error;

  std::optional<DialogChoice> choose_file_to_open(const FileFilter&) override;
  std::optional<DialogChoice> choose_file_to_save(const FileFilter&, const std::string& name) override;
  Status show_notification(const std::string& title, const std::string& body) override;
  Status open_with_default_handler(const std::string& address) override;
  Status start_installer(const fs::path& installer, const std::string&) override;
};

// A one-thread HTTP/1.1 server on 127.0.0.1. Each route answers with a status
// and a body, sent in several writes; without Content-Length the body ends when the connection closes.
class LoopbackServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    bool content_length = true;
    std::size_t extra_declared = 0;           // announce this many bytes more than are sent
    std::chrono::milliseconds byte_pause{0};  // when set, the body goes out a byte at a time
  };
  LoopbackServer();
  ~LoopbackServer();
  void route(const std::string& path, Route route);
  // The route's body then trickles out a byte at a time, `pause` apart: a server that sends
  // something now and then but never gets anywhere.
  void trickle(const std::string& path, std::chrono::milliseconds pause);
  std::string url(const std::string& path) const;
  int requests(const std::string& path) const;

 private:
  void serve();
  std::intptr_t listener_ = -1;  // a socket, whose type differs between systems
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> counts_;
  std::thread thread_;
};

// A minisign key pair in its own directory, made with `minisign -G -W` (POSIX only).
class MinisignKey {
 public:
  MinisignKey();
  std::string public_key_file() const;     // the two-line public key text
  std::string public_key_setting() const;  // its Base64, as the settings hold it
  // Signature file text for `data`; prehashed unless `legacy`.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:0\tfile:installer") const;

 private:
  TempDir dir_;
};

std::string base64(const std::string& bytes);

// A release manifest's text with one fixed publication date.
std::string manifest_json(const std::string& version, const nlohmann::ordered_json& platforms,
                          const nlohmann::ordered_json& notes = nullptr);

// Runs `work` on a new thread given `stack_bytes` of stack, the way each platform makes one, and
// waits for it; false when the thread cannot be made.
bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes);

}  // namespace tambry::test
