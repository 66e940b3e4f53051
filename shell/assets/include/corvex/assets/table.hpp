// The page compiled into the executable: a table of brotli-compressed files generated at build
// time by tools/embed-assets. Each executable links exactly one generated table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvex/session/result.hpp"

namespace corvex::assets {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-3f2a.js", ...
  std::string_view mime;  // with "; charset=utf-8" for text types
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

struct Table {
  const Asset* entries;  // sorted by path
  std::size_t count;
};

// Defined by the generated source.
const Table& table();

inline constexpr std::string_view kIndexPath = "/index.html";

// Exact lookup in `t`; nothing when the path is not in the table.
const Asset* find(const Table& t, std::string_view path);

// The asset answering a request path: the path without query or fragment, "/" → "/index.html",
// and any path that is not in the table → "/index.html" so that the page's router handles it.
// Nothing only when the table has no index.
const Asset* resolve(const Table& t, std::string_view request_path);

Result<std::string> decompress(const Asset& asset);

}  // namespace corvex::assets
