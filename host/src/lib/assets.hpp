// The page's files, stored Brotli-compressed inside the executable (the table is generated at
// build time from build/web) and decompressed when the view asks for one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tambry {

struct AssetEntry {
  std::string_view path;  // rooted at "/"
  std::size_t offset;     // into the blob
  std::size_t compressed_size;
  std::size_t size;
};

struct AssetTable {
  const unsigned char* blob;
  std::span<const AssetEntry> entries;
};

const AssetTable& embedded_assets();

inline constexpr std::string_view kPageDocument = "/index.html";

struct AssetResponse {
  std::string path;  // the entry answered, the page document for unknown paths
  std::string content_type;
  std::string body;
  bool is_page_document = false;
};

// The table key for the path of a request address: query and fragment dropped, percent escapes
// decoded, "/" and "" meaning the page document.
std::string asset_key(std::string_view request_path);

std::string_view content_type_for(std::string_view path);

// Decompressed bytes of one entry, or an error; never partial bytes.
Result<std::string> decompress_asset(const AssetTable& table, const AssetEntry& entry);

// The answer for a request path: the entry's bytes, or the page document for unknown paths.
Result<AssetResponse> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace tambry
