/*
 * Parses minisign public keys and signature files and checks data against them with libsodium.
 * Both verify functions start with read_signature_file, which splits the signature text, decodes
 * it and compares the key id. They then give finish_verification the bytes that were signed: the
 * data itself for a legacy signature, or its digest for a prehashed one. The trusted comment is
 * returned only after both signatures hold, so a caller may rely on its text. The decoders accept
 * one exact form and treat leftover characters as a failure.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <array>
#include <fstream>
#include <vector>

#include "file_io.hpp"

namespace tambry {
namespace {

// Algorithm, key id and Ed25519 key: 42 bytes, which is 56 Base64 characters without padding.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
// Algorithm, key id and signature: 74 bytes, which is 100 Base64 characters with one '=' at the
// end.
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Lines without their CR/LF endings.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A line break at the very end adds no empty line: "a\r\nb\n" gives "a" and "b". The views point
  // into `text`, which must outlive them.
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// libsodium 1.0.18's decoder takes some bytes above 0x7F for Base64 characters, so the alphabet
// is checked here first: one text, one decoding.
bool only_base64_characters(std::string_view text, std::string_view also_allowed) {
  for (char c : text) {
    const bool in_alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '+' || c == '/' || c == '=';
    if (!in_alphabet && also_allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Decodes exactly `expected` bytes, or fails.
bool decode_exact(std::string_view text, unsigned char* out, std::size_t expected) {
  text = trim(text);
  if (!only_base64_characters(text, "")) return false;
  std::size_t length = 0;
  const char* end = nullptr;
  // libsodium fails when the result would not fit in `expected` bytes. Because `end` is passed, it
  // does not fail on characters after the encoded part but only reports where it stopped, hence
  // the comparison with the text's end below.
  if (sodium_base642bin(out, expected, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return length == expected && end == text.data() + text.size();
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  text = trim(text);
  if (!only_base64_characters(text, "\r\n")) return fail("not valid Base64");
  // Room for three bytes per four characters, plus one group for the remainder the division drops:
  // 10 characters give 2 * 3 + 3 = 9 bytes. Line breaks inside the text only make this larger than
  // needed; the string is cut to the decoded length afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("not valid Base64");
  }
  out.resize(length);
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(trim(file_text));
  // The key line is the last one; a comment line before it is optional.
  if (lines.empty() || lines.size() > 2 ||
      (lines.size() == 2 && lines[0].rfind("untrusted comment:", 0) != 0)) {
    return fail("The update signing key is not a minisign public key.");
  }
  // Bytes 0 and 1 are the algorithm, 2 to 9 the key id and 10 to 41 the key.
  unsigned char raw[kKeyBytes];
  if (!decode_exact(lines.back(), raw, kKeyBytes) || raw[0] != 'E' || raw[1] != 'd') {
    return fail("The update signing key is not a minisign public key.");
  }
  MinisignPublicKey key;
  std::copy(raw + 2, raw + 10, key.key_id.begin());
  std::copy(raw + 10, raw + kKeyBytes, key.key.begin());
  return key;
}

// The setting is Base64 twice over: the outer layer wraps the whole key file, whose key line is
// Base64 again.
Result<MinisignPublicKey> parse_minisign_public_key_setting(std::string_view base64_of_file) {
  auto text = decode_base64(base64_of_file);
  if (!text) return fail("The update signing key is not a minisign public key.");
  return parse_minisign_public_key(*text);
}

namespace {

// The decoded parts of a signature file. Until finish_verification has succeeded,
// `trusted_comment` is just text that came with the download.
struct SignatureFile {
  bool prehashed = false;
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
};

// Reads the signature file and checks that it was made with `key`.
Result<SignatureFile> read_signature_file(std::string_view signature_file, const MinisignPublicKey& key) {
  // A negative result alone is a failure; libsodium returns 1 when it was initialised before, so
  // calling this for each signature is fine.
  if (sodium_init() < 0) return fail("Tambry could not start its signature checker.");
  const auto lines = lines_of(trim(signature_file));
  if (lines.size() != 4 || lines[0].rfind("untrusted comment:", 0) != 0) {
    return fail("The update signature could not be read.");
  }
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines[2].rfind(kTrusted, 0) != 0) return fail("The update signature could not be read.");
  unsigned char raw[kSignatureBytes];
  SignatureFile parsed;
  if (!decode_exact(lines[1], raw, kSignatureBytes) ||
      !decode_exact(lines[3], parsed.global.data(), crypto_sign_BYTES)) {
    return fail("The update signature could not be decoded.");
  }
  // The second letter's case is the whole difference: 'd' means the file was signed, 'D' its
  // digest.
  const bool legacy = raw[0] == 'E' && raw[1] == 'd';
  parsed.prehashed = raw[0] == 'E' && raw[1] == 'D';
  if (!parsed.prehashed && !legacy) return fail("The update signature uses an unsupported algorithm.");
  // Comparing ids proves nothing about the file; it gives a wrong key its own message instead of a
  // plain mismatch later on.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), raw + 2)) {
    return fail("The update was signed with a different key than this Tambry trusts.");
  }
  std::copy(raw + 10, raw + kSignatureBytes, parsed.signature.begin());
  parsed.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  return parsed;
}

// `signed_bytes` is the file for a legacy signature and its BLAKE2b-512 digest for a prehashed one.
Result<std::string> finish_verification(const SignatureFile& parsed, std::string_view signed_bytes,
                                        const MinisignPublicKey& key) {
  if (crypto_sign_verify_detached(parsed.signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return fail("The update signature does not match the downloaded file.");
  }
  // The global signature covers the 64 signature bytes followed by the comment without its
  // "trusted comment: " prefix. This ties the comment to this one signature, so a comment taken
  // from another release's signature file fails here.
  std::string signed_comment(reinterpret_cast<const char*>(parsed.signature.data()), crypto_sign_BYTES);
  signed_comment.append(parsed.trusted_comment);
  if (crypto_sign_verify_detached(parsed.global.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("The update signature's trusted comment does not match its signature.");
  }
  return parsed.trusted_comment;
}

// BLAKE2b at its longest output, 64 bytes, without a key. verify_minisign_file must use the same
// length and no key to arrive at the same digest.
std::string digest_of(std::string_view data) {
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return digest;
}

}  // namespace

Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key) {
  auto parsed = read_signature_file(signature_file, key);
  if (!parsed) return parsed.failure();
  // The temporary digest lives until the end of the full expression, so the view stays valid
  // throughout the call.
  return finish_verification(*parsed, parsed->prehashed ? std::string_view(digest_of(data)) : data, key);
}

Result<std::string> verify_minisign_file(const std::filesystem::path& path, std::string_view signature_file,
                                         const MinisignPublicKey& key, std::uint64_t legacy_limit) {
  auto parsed = read_signature_file(signature_file, key);
  if (!parsed) return parsed.failure();
  const auto unreadable = [](const std::error_code& error) {
    return fail("Tambry could not read the downloaded update: " + error.message());
  };
  // Ed25519 verification here takes the message in one piece, so a legacy signature needs the
  // whole file in memory; read_whole_file stops at the limit.
  if (!parsed->prehashed) {
    std::string whole;
    if (const auto error = read_whole_file(path, legacy_limit, whole)) return unreadable(error);
    return finish_verification(*parsed, whole, key);
  }
  std::ifstream in(native_path(path), std::ios::binary);
  if (!in) return unreadable(std::make_error_code(std::errc::io_error));
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets eof and fail but not bad, so its bytes are still
  // hashed before the loop ends. A file of 70000 bytes is hashed as 65536 and then 4464; one of
  // exactly 65536 adds a final piece of 0 bytes, which changes nothing.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) return unreadable(std::make_error_code(std::errc::io_error));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  std::string digest(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
  return finish_verification(*parsed, digest, key);
}

}  // namespace tambry
