// What the catalogue refuses: SKU codes that differ only in letter case, values beyond their
// fields' limits, colours that are not colours, and spreadsheets built to exhaust memory.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "resources/engine.hpp"
#include "test_support.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::testing {
namespace {

// Fixture for the limit tests. Google Test builds a new fixture for each test, so every test
// starts from its own TestApp, and every helper acts as that app's admin session.
class LimitsTest : public ::testing::Test {
 protected:
  TestApp t;
  // The body defaults to JSON null, for GET and DELETE calls that carry nothing.
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr) {
    return t.call(method, path, body, &t.admin);
  }
  // Records a failed creation without stopping the test and then returns an empty id, so later
  // steps go on and report their own failures.
  std::string product(const std::string& sku) {
    auto r = call("POST", "/supply/material", {{"sku", sku}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json_body()["id"].get<std::string>() : "";
  }
  // Gives an empty string when the reply has no message key, so a find() on it fails and the
  // assertion prints the whole message.
  std::string message(const Reply& r) { return r.json_body().value("message", ""); }
  // Counts with status "all", which also includes soft-deleted products, so a refused file or
  // request that stored anything at all would show up here.
  int total() {
    return call("POST", "/supply/material/list", {{"status", "all"}}).json_body()["total"].get<int>();
  }
  // Built by hand because the upload is a multipart file part, not a JSON body: the full path and
  // the bearer header are set directly. It is always labelled as an .xlsx named products.xlsx,
  // even when the bytes are an .xls file or a bomb.
  Reply upload(const std::string& bytes) {
    http::Request req;
    req.method = "POST";
    req.path = "/api/v1/supply/material/uploadBaseInfoFile";
    req.headers["authorization"] = "Bearer " + t.admin.access;
    req.files.push_back({"file", "products.xlsx", xlsx::kXlsxMime, bytes});
    return t.raw(req);
  }
};

// ---- a zip writer whose parts are generated while compressed (a bomb never sits in memory) ----

struct Part {
  // The entry's path inside the archive; the workbook() helper fills it in for the two generated
  // parts.
  std::string name;
  std::string head;
  std::string unit;  // repeated `times`
  // With zero repetitions the part is just head followed by tail.
  size_t times = 0;
  std::string tail;
};

// A read cursor over one Part whose bytes are computed on demand and never stored. The Part is
// only pointed to, so it must outlive the generator until the archive is closed.
struct Generator {
  const Part* part;
  uint64_t at = 0;
  // Example: head of 5 bytes, unit of 3 bytes repeated twice, tail of 1 byte gives 5 + 6 + 1 = 12.
  uint64_t size() const { return part->head.size() + part->unit.size() * part->times + part->tail.size(); }
  // Maps a position into head, repeated body or tail. Example with head "ab", unit "xy" times 3,
  // tail "z": i=5 becomes 3 after the head, which is below 6, so it gives unit[3 % 2] = 'y'; i=8
  // becomes 6, which is not below 6, so it gives tail[0] = 'z'.
  char byte(uint64_t i) const {
    if (i < part->head.size()) return part->head[i];
    i -= part->head.size();
    uint64_t body = part->unit.size() * part->times;
    if (i < body) return part->unit[i % part->unit.size()];
    return part->tail[i - body];
  }
};

// libzip source callback. libzip pulls each part through READ in chunks while it compresses at
// zip_close, so even a 100 MB part never exists in memory.
zip_int64_t generate(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* g = static_cast<Generator*>(state);
  switch (cmd) {
    // Rewinds on every open, so a second pass by libzip reads the part again from its first byte.
    case ZIP_SOURCE_OPEN: g->at = 0; return 0;
    case ZIP_SOURCE_READ: {
      // Serves at most the bytes that remain; at the end this gives 0, which libzip takes as end
      // of data.
      uint64_t n = std::min<uint64_t>(len, g->size() - g->at);
      auto* out = static_cast<char*>(data);
      for (uint64_t i = 0; i < n; ++i) out[i] = g->byte(g->at + i);
      g->at += n;
      return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    // Reports only the uncompressed size. That is the size libzip writes into the archive's
    // headers, and state_size can later overwrite it.
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = g->size();
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    // Reports "no error" by filling the two ints libzip expects, the zip error code and the system
    // error code, with zeros.
    case ZIP_SOURCE_ERROR:
      std::memset(data, 0, 2 * sizeof(int));
      return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: return 0;
    // The -1 ends the command list. No seek commands are offered, so the source can only be read
    // front to back.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Any command not listed above answers -1, meaning it is not supported.
    default: return -1;
  }
}

// Builds a complete archive in a memory buffer from generated parts and returns its bytes.
std::string make_zip(const std::vector<Part>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  // An empty, growable memory buffer that receives the archive as it is written.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close releases the archive's source. This extra reference keeps the buffer alive so the
  // finished archive can be read back afterwards.
  zip_source_keep(target);
  zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  // The generators must live until zip_close, because zip_file_add only registers a source and the
  // data is pulled at close. Each one also points into `parts`, which the caller keeps alive.
  std::vector<std::unique_ptr<Generator>> gens;
  for (const auto& p : parts) {
    gens.push_back(std::make_unique<Generator>(Generator{&p}));
    zip_source_t* s = zip_source_function(z, generate, gens.back().get());
    zip_file_add(z, p.name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // This is where every part is generated, compressed and written into the buffer.
  zip_close(z);
  // Reopens the kept buffer, measures it by seeking to its end, and copies it whole into the
  // returned string.
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  std::string out(size_t(zip_source_tell(target)), '\0');
  zip_source_seek(target, 0, SEEK_SET);
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  // Drops the reference taken by zip_source_keep, which frees the buffer.
  zip_source_free(target);
  zip_error_fini(&err);
  return out;
}

// Wraps a shared-strings part and a sheet part in a minimal workbook that declares one sheet. The
// callers pass empty names, because the fixed paths are assigned here.
std::vector<Part> workbook(Part shared, Part sheet) {
  shared.name = "xl/sharedStrings.xml";
  sheet.name = "xl/worksheets/sheet1.xml";
  return {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="s" sheetId="1"/></sheets></workbook>)", "", 0, ""},
          shared, sheet};
}

// The sheet part opens and closes around the generated rows; the cell-bomb case adds its own row
// tags inside these.
const char* const kSheetHead = "<worksheet><sheetData>";
const char* const kSheetTail = "</sheetData></worksheet>";

// Sets the size the zip directory states for `name` (local header and central directory).
void state_size(std::string& zip, const std::string& name, uint32_t size) {
  // Writes the size as 4 little-endian bytes. Example: 4096 = 0x1000 is written as 00 10 00 00.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + size_t(i)] = char((size >> (8 * i)) & 0xFF);
  };
  // The name can appear in both the local header and the central directory, so every occurrence is
  // checked.
  for (size_t at = 0; (at = zip.find(name, at)) != std::string::npos; at += name.size()) {
    // A local file header has 30 fixed bytes before the name, starting with PK\3\4, and stores the
    // uncompressed size at offset 22. The compressed size is left alone, so the stored data is
    // still the real, larger stream.
    if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04", 4) == 0) put(at - 30 + 22);
    // A central directory entry has 46 fixed bytes before the name, starting with PK\1\2, and
    // stores the uncompressed size at offset 24.
    if (at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02", 4) == 0) put(at - 46 + 24);
  }
}

// Reads a kB figure such as VmRSS from /proc/self/status. The rfind(key, 0) call is a prefix test,
// and stoul skips the blanks after the colon. The result is 0 when the key or the file is missing.
size_t status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoul(line.substr(std::strlen(key) + 1));
  return 0;
}

// The peak memory an action adds to the process (the peak is reset first, see proc(5) clear_refs).
size_t peak_growth_mb(const std::function<void()>& action) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // The current resident size is the baseline. Right after the reset, the peak should be close to
  // it.
  size_t before = status_kb("VmRSS:");
  // If the peak stays more than 1024 kB above the current size, the reset did not take, and a
  // later peak could come from earlier work.
  EXPECT_LE(status_kb("VmHWM:"), before + 1024) << "the peak could not be reset: the measure would be void";
  action();
  size_t peak = status_kb("VmHWM:");
  // Converts the kB growth to whole MB by rounding down. Example: a peak of 250,000 kB over a
  // baseline of 150,000 kB gives 100,000 / 1024 = 97 MB. A peak that does not exceed the baseline
  // counts as 0.
  return peak > before ? (peak - before) / 1024 : 0;
}

// ---- SKU codes ----

TEST_F(LimitsTest, SkuCodesAreUniqueIgnoringLetterCase) {
  // The first code is the one every case collides with. The second product is the target of the
  // edit cases.
  std::string first = product("QA-QC-001");
  std::string second = product("QA-QC-002");
  struct Case {
    std::string method, path;
    json body;
  };
  // Each case spells the existing code differently: all lower case, padded with blanks under the
  // skuCode alias, or mixed case. The cases go through create, PATCH, PUT, and the package
  // endpoint.
  const std::vector<Case> cases = {
      {"POST", "/supply/material", {{"sku", "qa-qc-001"}}},
      {"POST", "/supply/material", {{"skuCode", " Qa-Qc-001 "}}},
      {"PATCH", "/supply/material/" + second, {{"sku", "qa-QC-001"}}},
      {"PUT", "/supply/material/" + second, {{"skuCode", "QA-qc-001"}}},
      {"POST", "/supply/package", {{"sku", "qa-qc-001"}}},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 409) << c.method << " " << c.body.dump() << ": " << r.body;
    // The refusal must quote the stored spelling, not the spelling that was sent.
    EXPECT_NE(message(r).find("QA-QC-001"), std::string::npos) << "names the existing code: " << message(r);
  }
  // The refused PATCH and PUT must leave the second product's code exactly as it was.
  EXPECT_EQ(call("GET", "/supply/material/" + second).json_body()["skuCode"], "QA-QC-002");
  // None of the refused creations may have stored a product.
  EXPECT_EQ(total(), 2);

  // A product may change the letter case of its own code.
  auto own = call("PATCH", "/supply/material/" + first, {{"sku", "qa-qc-001"}});
  // Changing only the letter case of its own code is not a clash. After this edit the first
  // product holds "qa-qc-001".
  EXPECT_EQ(own.status, 200) << own.body;

  // Restoring under a code another product holds in another case is refused too.
  ASSERT_EQ(call("GET", "/supply/material/deleteData?id=" + second).status, 204);
  // Restoring the second product under "QA-QC-001" clashes with the first product's "qa-qc-001",
  // which differs only in case.
  auto back = call("POST", "/supply/material/" + second + "/recoverData", {{"sku", "QA-QC-001"}});
  EXPECT_EQ(back.status, 409) << back.body;
}

TEST_F(LimitsTest, ImportRefusesCodesThatDifferOnlyInCase) {
  // The stored code that the first file collides with.
  product("IMP-001");
  // Builds a sheet with inline strings: row 1 holds the "SKU*" header, and each code goes into
  // column A from row 2 on. The rows are passed as a single unit repeated once, with an empty
  // shared-strings table.
  auto sheet = [](std::vector<std::string> skus) {
    std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>SKU*</t></is></c></row>)";
    for (size_t i = 0; i < skus.size(); ++i)
      rows += "<row r=\"" + std::to_string(i + 2) + "\"><c r=\"A" + std::to_string(i + 2) + "\" t=\"inlineStr\"><is><t>" +
              skus[i] + "</t></is></c></row>";
    return make_zip(workbook({"", "<sst/>", "", 0, ""}, {"", kSheetHead, rows, 1, kSheetTail}));
  };
  struct Case {
    std::vector<std::string> skus;
    std::string named;  // the code the refusal names
  };
  // The first file clashes with a stored code and must name the stored spelling. The second file
  // clashes within itself and must name the first spelling it meets, "Dup-7".
  const std::vector<Case> cases = {{{"NEW-1", "imp-001"}, "IMP-001"}, {{"Dup-7", "NEW-2", "DUP-7"}, "Dup-7"}};
  for (const auto& c : cases) {
    auto r = upload(sheet(c.skus));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(message(r).find(c.named), std::string::npos) << message(r);
  }
  // NEW-1 and NEW-2 were valid rows, but a refused file stores nothing.
  EXPECT_EQ(total(), 1) << "nothing of a refused file is stored";
}

// ---- field limits on the product and its dictionaries ----

TEST_F(LimitsTest, ProductTextsNumbersAndColoursKeepToTheirLimits) {
  // The product whose fields every PATCH case below targets.
  std::string id = product("LIM-1");
  struct Case {
    std::string method, path, body;
    std::string field;  // empty: accepted
  };
  const std::string p = "/supply/material/" + id;
  // Lengths sit on both sides of a limit: 200 characters is accepted and 201 refused for the name,
  // 2000 accepted and 2001 refused for the remark. Numbers go far past the range of the field, or
  // are out of range as a string. Colours must be hex codes.
  const std::vector<Case> cases = {
      {"PATCH", p, R"({"sku":")" + std::string(65, 'S') + R"("})", "skuCode"},
      {"PATCH", p, R"({"productName":")" + std::string(201, 'n') + R"("})", "skuName"},
      {"PATCH", p, R"({"productName":")" + std::string(200, 'n') + R"("})", ""},
      {"PATCH", p, R"({"brand":")" + std::string(201, 'b') + R"("})", "brand"},
      {"PATCH", p, R"({"remark":")" + std::string(2001, 'r') + R"("})", "remark"},
      {"PATCH", p, R"({"remark":")" + std::string(2000, 'r') + R"("})", ""},
      {"PATCH", p, R"({"costPrice":1e308})", "costPrice"},
      {"PATCH", p, R"({"costPrice":"1e999"})", "costPrice"},
      {"PATCH", p, R"({"boxLength":1e300})", "boxLength"},
      {"PATCH", p, R"({"pkgQty":1e20})", "pkgQty"},
      {"POST", "/supply/material-categories", R"({"name":"灯具","color":"not-a-colour"})", "color"},
      {"POST", "/supply/material-categories", R"({"name":"灯具","color":"#GG0000"})", "color"},
      {"POST", "/supply/material-categories", R"({"name":"灯具","color":"#3b82f6"})", ""},
      {"POST", "/supply/material-categories", R"({"name":")" + std::string(201, 'c') + R"("})", "name"},
      {"POST", "/supply/material/brands", R"({"brandName":"B","description":")" + std::string(2001, 'd') + R"("})", "description"},
      {"POST", "/supply/material/tags/dict", R"j({"tagName":"组","tagColor":"url(javascript:x)"})j", "tagColor"},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, json(c.body));
    if (c.field.empty()) {
      // An accepted case only has to answer below 300; the status varies between 200 and 201.
      EXPECT_LT(r.status, 300) << c.body.substr(0, 60) << ": " << r.body;
      continue;
    }
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 60) << ": " << r.body;
    // The message names the stored field, which is not always the key that was sent: sku is
    // reported as skuCode and productName as skuName.
    EXPECT_NE(message(r).find(c.field), std::string::npos) << message(r);
  }
  // After every case, the code is unchanged, the refused cost and brand were never stored, and the
  // remark is the 2000-character one from the last accepted case.
  json stored = call("GET", p).json_body();
  EXPECT_EQ(stored["skuCode"], "LIM-1");
  EXPECT_FALSE(stored.contains("costPrice"));
  EXPECT_FALSE(stored.contains("brand"));
  EXPECT_EQ(stored["remark"].get<std::string>().size(), 2000u);

  // Line quantities and tier prices go through their own readers: the same bounds hold.
  auto lines = call("POST", "/supply/material/batchUpdateCons",
                    {{"skuIds", json::array({id})}, {"consumables", {{{"childSkuId", product("LIM-2")}, {"quantity", 1e300}}}}});
  EXPECT_EQ(lines.status, 400) << lines.body;
  EXPECT_NE(message(lines).find("超出范围"), std::string::npos) << message(lines);
}

// ---- spreadsheet bombs ----

struct Bomb {
  // A label printed with any failure, so the failing bomb can be found in the output.
  const char* what;
  std::function<std::string()> make;
  const char* says;  // part of the refusal
};

// Each bomb is a small archive that unpacks or expands to something huge. The upload must be
// refused with the matching reason while peak memory grows by less than 96 MB.
TEST_F(LimitsTest, SpreadsheetBombsAreRefusedWithinBoundedMemory) {
  // The cases are: strings well past the part size; strings just within the part size but too much
  // text in total; a directory that understates a part's size (state_size stores 4096); 15,001
  // rows carrying 1,500,000 cells; 10,000 references to one 100,000-character string, about 10^9
  // characters if each were copied; and nested entities, where each level repeats the one before
  // ten times, so the eight references to f stand for 800,000 copies of a.
  const std::vector<Bomb> bombs = {
      {"shared strings that unpack to 100 MB",
       [] { return make_zip(workbook({"", "<sst>", "<si><t>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</t></si>", 1'000'000, "</sst>"},
                                          {"", kSheetHead, "", 0, kSheetTail})); },
       "过大"},
      {"shared strings of 60 MB, within the part size (a whole-document parser needs gigabytes)",
       [] { return make_zip(workbook({"", "<sst>", "<si><t>BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB</t></si>", 630'000, "</sst>"},
                                     {"", kSheetHead, "", 0, kSheetTail})); },
       "文字过多"},
      {"a directory that understates a part's size",
       [] {
         std::string z = make_zip(workbook({"", "<sst>", "<si><t>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</t></si>", 500'000, "</sst>"},
                                           {"", kSheetHead, "", 0, kSheetTail}));
         state_size(z, "xl/sharedStrings.xml", 4096);
         return z;
       },
       "无法读取"},
      {"1.5 million cells in a sheet within the part size",
       [] {
         std::string row;
         for (int i = 0; i < 100; ++i) row += "<c><v>1</v></c>";
         return make_zip(workbook({"", "<sst/>", "", 0, ""},
                                  {"", std::string(kSheetHead) + "<row>", row + "</row><row>", 15'000, std::string("</row>") + kSheetTail}));
       },
       "单元格过多"},
      {"one long shared string named by many cells",
       [] { return make_zip(workbook({"", "<sst><si><t>" + std::string(100'000, 'x') + "</t></si><si><t>SKU*</t></si>", "", 0, "</sst>"},
                                     {"", std::string(kSheetHead) + R"(<row><c t="s"><v>1</v></c></row>)",
                                      R"(<row><c t="s"><v>0</v></c><c t="s"><v>0</v></c></row>)", 5'000, kSheetTail})); },
       "文字过多"},
      {"an entity-expanding document type",
       [] { return make_zip(workbook({"", R"(<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]><sst><si><t>&f;&f;&f;&f;&f;&f;&f;&f;</t></si>)", "", 0, "</sst>"},
                                     {"", kSheetHead, "", 0, kSheetTail})); },
       "文档类型"},
  };
  for (const auto& b : bombs) {
    std::string file = b.make();
    // Keeps the check honest: the upload itself is under 2 MB, so any large peak must come from
    // unpacking it.
    ASSERT_LT(file.size(), 2u * 1024 * 1024) << b.what << ": the bomb itself is small";
    Reply r;
    // Only the upload is measured; building the bomb happens before the peak is reset.
    size_t grew = peak_growth_mb([&] { r = upload(file); });
    EXPECT_EQ(r.status, 400) << b.what << ": " << r.body.substr(0, 200);
    EXPECT_NE(message(r).find(b.says), std::string::npos) << b.what << ": " << message(r);
    EXPECT_LT(grew, 96u) << b.what << ": peak memory grew by " << grew << " MB";
  }
  // No bomb may have stored a single product.
  EXPECT_EQ(total(), 0);
}

// Reads the fixture file whole and in binary mode. A missing file gives an empty string, which the
// test using it asserts against first.
std::string fixture_xls() {
  std::ifstream in(std::string(CORVEX_TEST_DATA) + "/products.xls", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture with one BIFF record's field overwritten (the record found by its id and length).
std::string patched_xls(uint16_t id, uint16_t len, size_t offset, uint32_t value, int bytes) {
  // The BIFF record header is a 2-byte id followed by a 2-byte data length, both little endian.
  std::string f = fixture_xls();
  const char head[4] = {char(id & 0xFF), char(id >> 8), char(len & 0xFF), char(len >> 8)};
  // Takes the first place where those four bytes appear.
  size_t at = f.find(std::string(head, 4));
  EXPECT_NE(at, std::string::npos);
  // When the record is not found, the failure has already been recorded and the file is returned
  // unpatched.
  if (at == std::string::npos) return f;
  // Writes `bytes` little-endian bytes of `value` at `offset` within the record's data, which
  // starts just after the 4-byte header.
  for (int i = 0; i < bytes; ++i) f[at + 4 + offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
  return f;
}

// Old-format files state their table sizes up front. A claimed size that is too large must be
// refused from those figures alone, before anything is read, with memory growth kept under 64 MB.
TEST_F(LimitsTest, OldFormatSheetsClaimingHugeTablesAreRefusedBeforeTheyAreRead) {
  ASSERT_FALSE(fixture_xls().empty());
  struct Case {
    const char* what;
    std::string file;
    const char* says;
  };
  // Patches record 0x0200 (data length 14): the 4-byte row count at data offset 4, then the 2-byte
  // column count at data offset 10.
  auto dimension = [](uint32_t rows, uint16_t columns) {
    std::string f = patched_xls(0x0200, 14, 4, rows, 4);
    // Finds the same record again by its header bytes, which are id 0x0200 and length 14 in
    // little-endian order.
    size_t at = f.find(std::string("\x00\x02\x0e\x00", 4));
    f[at + 4 + 10] = char(columns & 0xFF);
    f[at + 4 + 11] = char(columns >> 8);
    return f;
  };
  // 65,536 × 256 = 16,777,216 claimed cells. 0xFFFFFFFF × 6 is about 2.6 × 10^10, which does not
  // fit in 32 bits. Record 0x00FC (length 136) gets a string count of 0x7FFFFFFF at data offset 4.
  const std::vector<Case> cases = {
      {"a sheet claiming 65536 x 256 cells", dimension(65536, 256), "单元格过多"},
      {"a sheet claiming 2^32 - 1 rows (a product that overflows 32 bits)", dimension(0xFFFFFFFF, 6), "单元格过多"},
      {"a string table announcing 2^31 strings", patched_xls(0x00FC, 136, 4, 0x7FFFFFFF, 4), "共享字符串过多"},
  };
  for (const auto& c : cases) {
    Reply r;
    size_t grew = peak_growth_mb([&] { r = upload(c.file); });
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_NE(message(r).find(c.says), std::string::npos) << c.what << ": " << message(r);
    EXPECT_LT(grew, 64u) << c.what << ": peak memory grew by " << grew << " MB";
  }
  // Nothing from the refused files is stored.
  EXPECT_EQ(total(), 0);
  // Shows that the refusals come from the patched fields, because the same file unpatched imports
  // normally.
  auto fine = upload(fixture_xls());
  EXPECT_EQ(fine.status, 200) << "the unpatched file still imports: " << fine.body;
}

}  // namespace
}  // namespace corvex::testing
