// Automatic forum import: every instance looks for connections due for an import (forum mode,
// enabled, automatic import on, server claimed, last import at least `auto_import_minutes` ago)
// and takes one at a time with a row lock that skips what another instance holds, stamping
// `last_import_at` as it takes it, so several instances never import the same connection at once.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "context.hpp"

namespace tambry::intake {

class AutoImporter {
 public:
  // Checks every `tick`; a zero tick turns it off.
  AutoImporter(Services& services, std::chrono::milliseconds tick);
  ~AutoImporter();
  AutoImporter(const AutoImporter&) = delete;
  AutoImporter& operator=(const AutoImporter&) = delete;

 private:
  void run();
  // Imports the next due connection; false when none is due.
  bool import_next();
  Services& services_;
  std::chrono::milliseconds tick_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tambry::intake
