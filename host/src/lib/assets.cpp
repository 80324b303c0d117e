/*
 * Turns a request address into a response by normalising it to a table key, looking for an exact
 * match and unpacking that entry into a fresh string. serve_asset drives these steps and hands a
 * decompression failure on to its caller. No state is kept between calls, so a repeated request
 * unpacks its entry again.
 */
#include "assets.hpp"

#include <brotli/decode.h>

namespace tambry {
namespace {

// The value 0 to 15, or -1 for a non-hex character, which asset_key relies on to reject malformed
// escapes.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  for (const auto& entry : table.entries) {
    if (entry.path == key) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  // Cut before decoding, so an escaped %3F or %23 stays part of the path.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string key;
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    // An incomplete or non-hex escape is copied literally. In "/a%20b" the digits give 2 * 16 + 0
    // = 32, a space, and i skips both.
    if (request_path[i] == '%' && i + 2 < request_path.size() && hex_digit(request_path[i + 1]) >= 0 &&
        hex_digit(request_path[i + 2]) >= 0) {
      key.push_back(static_cast<char>(hex_digit(request_path[i + 1]) * 16 + hex_digit(request_path[i + 2])));
      i += 2;
    } else {
      key.push_back(request_path[i]);
    }
  }
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (key == "/") return std::string(kPageDocument);
  return key;
}

std::string_view content_type_for(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html; charset=utf-8";
  if (ends_with(path, ".css")) return "text/css; charset=utf-8";
  // ".mjs" does not end with ".js", so it needs its own test. Matching is case-sensitive.
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript; charset=utf-8";
  if (ends_with(path, ".json")) return "application/json; charset=utf-8";
  if (ends_with(path, ".png")) return "image/png";
  if (ends_with(path, ".webp")) return "image/webp";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (ends_with(path, ".ico")) return "image/x-icon";
  return "application/octet-stream";
}

Result<std::string> decompress_asset(const AssetTable& table, const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Holds the buffer's capacity going in and the byte count coming out; a count below entry.size
  // is refused as well.
  std::size_t decoded = entry.size;
  const auto status = BrotliDecoderDecompress(entry.compressed_size, table.blob + entry.offset, &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
    return fail("Tambry could not unpack " + std::string(entry.path) + ".");
  }
  return out;
}

Result<AssetResponse> serve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string key = asset_key(request_path);
  const AssetEntry* entry = find_entry(table, key);
  if (!entry) entry = find_entry(table, kPageDocument);
  if (!entry) return fail("Tambry was built without its page.");
  auto body = decompress_asset(table, *entry);
  if (!body) return body.failure();
  AssetResponse response;
  response.path = std::string(entry->path);
  response.content_type = std::string(content_type_for(entry->path));
  response.body = std::move(body).value();
  // Also true when an unknown path fell back to the page.
  response.is_page_document = entry->path == kPageDocument;
  return response;
}

}  // namespace tambry
