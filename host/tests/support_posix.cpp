// The test helper that needs POSIX: keys and signatures made with the minisign tool.
#include <cstdlib>
#include <stdexcept>

#include "support.hpp"

namespace tambry::test {

namespace {

// The command's output is dropped and its input is empty, so it cannot wait for someone to type; a
// nonzero status throws.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

MinisignKey::MinisignKey() {
  // -W makes a key without a password, so signing later needs no prompt.
  run(std::string(MINISIGN_PATH) + " -G -W -p " + quoted((dir_ / "key.pub").string()) + " -s " +
      quoted((dir_ / "key.sec").string()));
}

std::string MinisignKey::sign(const std::string& data, bool legacy,
                              const std::string& trusted_comment) const {
  const auto file = dir_ / "data";
  const auto signature = dir_ / "data.minisig";
  // The tool signs files, so the data goes to disk first.
  write_file(file, data);
  run(std::string(MINISIGN_PATH) + " -S " + (legacy ? "-l " : "") + "-s " +
      quoted((dir_ / "key.sec").string()) + " -m " + quoted(file.string()) + " -x " +
      quoted(signature.string()) + " -t " + quoted(trusted_comment));
  return read_file(signature);
}

}  // namespace tambry::test
