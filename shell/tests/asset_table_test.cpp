/*
 * Checks the embedded asset table against the page sources on disk. Each entry must decompress to
 * exactly its source file's bytes, carry the expected MIME type and be found by path, and unknown
 * paths must fall back to the index page. A damaged copy of one entry must make decompression
 * report an error instead of crashing.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "corvex/assets/table.hpp"

namespace corvex::assets {
namespace {

// Reads a source file in binary so the bytes compare exactly; a file that cannot be opened yields
// an empty string, which then fails the comparison.
std::string source_file(const std::string& rel) {
  std::ifstream in(std::string(CORVEX_SCHEME_PAGE_DIR) + rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(AssetTable, EveryEntryDecompressesToItsSourceFile) {
  const Table& t = table();
  ASSERT_EQ(t.count, 4u);
  for (std::size_t i = 0; i < t.count; ++i) {
    const Asset& a = t.entries[i];
    auto bytes = decompress(a);
    ASSERT_TRUE(bytes) << a.path;
    EXPECT_EQ(bytes.value(), source_file(std::string(a.path))) << a.path;
    // Compressed data may be at most 15 bytes larger than the original, which still lets an
    // incompressible file pass.
    EXPECT_LT(a.compressed_size, a.size + 16) << a.path;
    if (i > 0) {
      // Entries must be in strictly ascending path order.
      EXPECT_LT(t.entries[i - 1].path, a.path);
    }
  }
}

TEST(AssetTable, MimeTypes) {
  const struct {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "text/css; charset=utf-8"},
      {"/assets/data.json", "application/json; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const Asset* a = find(table(), c.path);
    ASSERT_NE(a, nullptr) << c.path;
    EXPECT_EQ(a->mime, c.mime);
  }
}

TEST(AssetTable, UnknownPathsAnswerTheIndex) {
  // Each path with no exact asset, including the root, the empty path and forms with a query or
  // fragment, resolves to the index page.
  for (const char* p : {"/", "", "/index.html", "/purchase-orders/42", "/assets/missing.js", "/?x=1", "/#top"}) {
    const Asset* a = resolve(table(), p);
    ASSERT_NE(a, nullptr) << p;
    EXPECT_EQ(a->path, "/index.html") << p;
  }
  // A query is stripped before lookup, so a known file is still found with one.
  EXPECT_EQ(resolve(table(), "/assets/app.js?v=3")->path, "/assets/app.js");
}

TEST(AssetTable, CorruptDataIsAnErrorNotACrash) {
  const Asset* a = find(table(), "/assets/data.json");
  ASSERT_NE(a, nullptr);
  std::string broken(reinterpret_cast<const char*>(a->data), a->compressed_size);
  // Flips bits in a middle byte and then drops the last byte, so decompress sees a stream that is
  // both damaged and truncated and must return an error.
  broken[broken.size() / 2] ^= 0x5a;
  broken.resize(broken.size() - 1);
  Asset bad = *a;
  bad.data = reinterpret_cast<const unsigned char*>(broken.data());
  bad.compressed_size = broken.size();
  EXPECT_FALSE(decompress(bad));
}

}  // namespace
}  // namespace corvex::assets
