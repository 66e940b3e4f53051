/*
 * Looks up and unpacks the embedded assets. find does a binary search over the table's path-sorted
 * entries, resolve strips the query and fragment and falls back to the index page, and decompress
 * inflates one entry with brotli into a buffer of its recorded size.
 */
#include <algorithm>

#include <brotli/decode.h>

#include "corvex/assets/table.hpp"

namespace corvex::assets {

const Asset* find(const Table& t, std::string_view path) {
  const Asset* end = t.entries + t.count;
  // lower_bound is correct only because entries are sorted by path; the equality check turns the
  // nearest entry into an exact match.
  const Asset* it = std::lower_bound(t.entries, end, path, [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != end && it->path == path ? it : nullptr;
}

const Asset* resolve(const Table& t, std::string_view request_path) {
  // For example, "/orders?id=3#top" becomes "/orders"; if that path is not in the table, the index
  // is served so that the page's router handles it.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") path = kIndexPath;
  if (const Asset* a = find(t, path)) return a;
  return find(t, kIndexPath);
}

Result<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  // decoded starts as the buffer's capacity and comes back as the number of bytes written. A
  // brotli failure or a length different from the recorded size both count as corruption.
  const auto rc = BrotliDecoderDecompress(asset.compressed_size, asset.data, &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return Err{std::string("asset ") + std::string(asset.path) + " is corrupt"};
  }
  return out;
}

}  // namespace corvex::assets
