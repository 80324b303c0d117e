/*
 * Backs the tests with real files and recorded calls: temporary directories that remove
 * themselves, whole-file reads and writes, and a platform that answers dialogs from preset fields
 * and keeps what it was asked to do. TempDir initializes libsodium before drawing the random bytes
 * for its name. The MinisignKey getters read what that class's constructor wrote into the key's
 * own directory. The environment override and the thread with a chosen stack have one variant per
 * system behind the same signature.
 */
#include "support.hpp"

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include "shell/gtk/posix.hpp"
#endif

namespace tambry::test {

TempDir::TempDir() {
  // sodium_init returns 1 when it has already run, so making further directories is fine; only a
  // negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("no random source");
  // An existing directory makes create_directory return false and leads to another random name;
  // other errors throw at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[] = "tambry-test-00000000";
    unsigned char random[4];
    randombytes_buf(random, sizeof random);
    // The prefix is 12 characters long, and 4 random bytes become 8 hex digits plus the
    // terminator, 9 in all, which exactly replaces the zeros.
    sodium_bin2hex(name + 12, 9, random, sizeof random);
    path_ = fs::temp_directory_path() / name;
    // Made, not found: a directory of that name that already exists is someone else's.
    if (fs::create_directory(path_)) return;
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32
constexpr const wchar_t* kTemporaryVariable = L"TMP";
const wchar_t* read_variable(const wchar_t* name) {
  return _wgetenv(name);
}
void write_variable(const wchar_t* name, const wchar_t* value) {
  // An empty value removes the variable in the Windows runtime, so null means "unset" here as it
  // does in the POSIX variant.
  _wputenv_s(name, value ? value : L"");
}
#else
constexpr const char* kTemporaryVariable = "TMPDIR";
const char* read_variable(const char* name) {
  return std::getenv(name);
}
void write_variable(const char* name, const char* value) {
  value ? setenv(name, value, 1) : unsetenv(name);
}
#endif

TemporaryDirectoryOverride::TemporaryDirectoryOverride(const fs::path& directory) {
  // Copied before the variable is overwritten; it stays empty if the variable was not set, so that
  // the destructor unsets it again.
  if (const auto* value = read_variable(kTemporaryVariable)) previous_ = value;
  write_variable(kTemporaryVariable, directory.c_str());
}

TemporaryDirectoryOverride::~TemporaryDirectoryOverride() {
  write_variable(kTemporaryVariable, previous_ ? previous_->c_str() : nullptr);
}

void write_file(const fs::path& path, const std::string& content) {
  // Binary mode keeps line endings as given on Windows; signatures depend on the exact bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, which lets a test poll for a file that
  // does not exist yet.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::optional<DialogChoice> FakePlatform::choose_file_to_open(const FileFilter&) {
  // The hook runs before the answer is read, so it may still change open_choice.
  if (while_dialog_open) while_dialog_open();
  return open_choice;
}

std::optional<DialogChoice> FakePlatform::choose_file_to_save(const FileFilter&, const std::string& name) {
  proposed_name = name;
  if (while_dialog_open) while_dialog_open();
  return save_choice;
}

Status FakePlatform::start_installer(const fs::path& installer, const std::string&) {
  installers_started.push_back(installer);
  // The bytes are read now, so a test can compare them even after the file has been removed.
  installer_contents.push_back(read_file(installer));
  return ok_status();
}

Status FakePlatform::show_notification(const std::string& title, const std::string& body) {
  if (notifier_error) return fail(*notifier_error);
  notifications.emplace_back(title, body);
  return ok_status();
}

Status FakePlatform::open_with_default_handler(const std::string& address) {
  if (opener_error) return fail(*opener_error);
  opened.push_back(address);
  return ok_status();
}

// Both ways of making keys (support_posix.cpp, minisign_key_sodium.cpp) leave the public key
// file in key.pub.
std::string MinisignKey::public_key_file() const {
  return read_file(dir_ / "key.pub");
}

std::string MinisignKey::public_key_setting() const {
  return base64(public_key_file());
}

std::string manifest_json(const std::string& version, const nlohmann::ordered_json& platforms,
                          const nlohmann::ordered_json& notes) {
  nlohmann::ordered_json m;
  m["version"] = version;
  // Null notes leave the key out altogether instead of writing a JSON null.
  if (!notes.is_null()) m["notes"] = notes;
  m["pub_date"] = "2026-12-01T10:00:00Z";
  m["platforms"] = platforms;
  return m.dump();
}

#ifdef _WIN32
// What a Windows shell would use: the size is the thread's reservation, not its first commit.
bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
  const auto run = [](void* job) -> DWORD {
    (*static_cast<const std::function<void()>*>(job))();
    return 0;
  };
  // The thread gets the address of `work`, not a copy, which holds only because this function
  // waits for it to end.
  HANDLE thread = CreateThread(nullptr, stack_bytes, run, const_cast<std::function<void()>*>(&work),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}
#else
bool run_on_thread_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
  return gtk::run_on_thread_with_stack(work, stack_bytes);
}
#endif

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating zero: 3 bytes need 5 characters, of which 4 are kept.
  out.resize(out.size() - 1);
  return out;
}

}  // namespace tambry::test
