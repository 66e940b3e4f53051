/*
 * Reads the first worksheet of an uploaded .xlsx or .xls into a Grid of text rows, and writes
 * sheets of JSON values into a new .xlsx. read_first_sheet picks the reader from the leading
 * signature. For .xlsx, libzip opens the bytes in memory, workbook.xml and its relations name the
 * first sheet, and the shared strings and that sheet are streamed through expat with every size
 * and count held to ReadLimits. For .xls, the compound-file tables are walked by hand to check
 * size claims, then FreeXL reads the file in a forked child that answers in JSON over a pipe.
 * Writing goes through libxlsxwriter into a TempFile read back whole.
 */
#include "xlsx/xlsx.hpp"

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <expat.h>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

namespace corvex::xlsx {

namespace {

// ---- RAII over the C libraries ---------------------------------------------------------------

struct ZipCloser {
  // zip_discard frees the archive, and the source it was opened from, without writing anything
  // back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// A private temporary file, removed when the owner goes (FreeXL reads only from paths and
// libxlsxwriter 1.1.4 writes only to paths).
class TempFile {
 public:
  // mkstemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated copy; on failure
  // path_ stays empty, ok() is false and the destructor unlinks nothing.
  TempFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvex-sheet-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd_ = ::mkstemp(buf.data());
    if (fd_ >= 0) path_ = buf.data();
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Copying is refused so that one owner closes the descriptor and unlinks the path.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // write may take fewer bytes than offered, so it loops on the rest; an interrupted call is
  // retried and any other error gives false.
  bool write_all(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += size_t(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Every refused upload is a 400 whose message starts with the same prefix.
Error bad_file(const std::string& why) { return Error{400, "无法读取表格文件：" + why}; }

// ---- .xlsx -------------------------------------------------------------------------------------
//
// An upload is untrusted: a few kilobytes of zip can inflate to gigabytes. Every part is checked
// against the size the zip directory states and, while it inflates, against the bytes really
// produced; the sheet and the shared strings are parsed as a stream (expat, fed chunk by chunk),
// so memory follows what is kept - the cells, themselves capped in count and in text - never the
// size of the XML.

int row_of_reference(std::string_view ref) {
  // Skips the column letters and reads the rest as a decimal row: "B12" gives 11. No digits, or a
  // row outside 1 to 9,999,999, gives -1.
  size_t i = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) ++i;
  if (i == ref.size()) return -1;
  long v = std::strtol(std::string(ref.substr(i)).c_str(), nullptr, 10);
  return v >= 1 && v < 10'000'000 ? int(v - 1) : -1;
}

// Relationship targets are relative to xl/ unless they start with '/': "worksheets/sheet2.xml" and
// "/xl/worksheets/sheet2.xml" both become "xl/worksheets/sheet2.xml", and one already starting
// with xl/ is kept.
std::string resolve_target(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  if (target.rfind("xl/", 0) == 0) return target;
  return "xl/" + target;
}

// Dropping trailing empty cells makes a row end at its last value; a row of only empty cells
// becomes empty.
void trim_row(std::vector<std::string>& row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
}

constexpr size_t kSmallPartBytes = 4u * 1024 * 1024;  // workbook.xml and its relations

Error too_big(const ReadLimits& limits) {
  // The limit is shown in whole megabytes by integer division.
  return Error{400, "表格文件解压后过大（每个部分最多 " + std::to_string(limits.max_part_bytes / (1024 * 1024)) +
                        " MB），请拆分后再导入"};
}

// Inflates one part in chunks and hands each to `sink`; stops at the first byte beyond `max_bytes`.
template <class Sink>
std::optional<Error> stream_part(zip_t* z, const std::string& name, size_t max_bytes, const ReadLimits& limits, Sink&& sink) {
  // Callers tell a missing part from a damaged one by the 404 status, whose message is only the
  // part's name.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return Error{404, name};
  // A part whose directory entry states no size is treated as too big, since nothing would bound
  // it before inflating.
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > max_bytes) return too_big(limits);
  ZipFilePtr f(zip_fopen(z, name.c_str(), 0));
  if (!f) return bad_file("无法打开 " + name);
  std::vector<char> buf(64 * 1024);
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
    if (n < 0) return bad_file(name + " 已损坏");
    if (n == 0) break;
    total += uint64_t(n);
    // The directory may understate the size; the inflated bytes are what counts.
    if (total > max_bytes || total > st.size) return total > max_bytes ? too_big(limits) : bad_file(name + " 已损坏");
    if (auto e = sink(std::string_view(buf.data(), size_t(n)), false)) return e;
  }
  // Ending short of the stated size is damage too; only a complete part gets the final empty call
  // with `last` set, which lets expat finish and report an unclosed element.
  if (total != st.size) return bad_file(name + " 已损坏");
  return sink(std::string_view(), true);
}

Result<std::string> read_part(zip_t* z, const std::string& name, const ReadLimits& limits) {
  std::string out;
  // Workbook parts are buffered whole, so they get the smaller of 4 MiB and the per-part limit.
  auto e = stream_part(z, name, std::min(kSmallPartBytes, limits.max_part_bytes), limits, [&](std::string_view chunk, bool) -> std::optional<Error> {
    out.append(chunk);
    return std::nullopt;
  });
  if (e) return *e;
  return out;
}

// The parsers are created without namespace processing, so a prefixed name such as x:row reaches
// the handlers whole; matching after the last colon lets prefixed and plain documents read alike.
std::string_view local_name(const char* name) {
  std::string_view n(name);
  auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// expat passes attributes as a null-terminated array alternating name and value; the first whose
// local name matches wins, and nullptr means absent.
const char* attribute(const char** atts, std::string_view wanted) {
  for (int i = 0; atts[i]; i += 2)
    if (local_name(atts[i]) == wanted) return atts[i + 1];
  return nullptr;
}

// An expat parser that refuses document type declarations (a workbook never has one, and entity
// expansion is the other way XML multiplies itself) and remembers the first error of a handler.
class StreamParser {
 public:
  // If expat cannot create the parser, p_ stays null and every feed reports a 500.
  StreamParser() : p_(XML_ParserCreate("UTF-8")) {
    if (!p_) return;
    XML_SetUserData(p_, this);
    XML_SetStartDoctypeDeclHandler(p_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      static_cast<StreamParser*>(self)->stop(bad_file("不支持带文档类型声明的 XML"));
    });
  }
  virtual ~StreamParser() {
    if (p_) XML_ParserFree(p_);
  }
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  // When a handler has called stop, XML_Parse fails and that handler's error is returned instead
  // of the generic message naming `what`.
  std::optional<Error> feed(std::string_view chunk, bool last, const std::string& what) {
    if (!p_) return Error{500, "内存不足"};
    if (XML_Parse(p_, chunk.data(), int(chunk.size()), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
      return error_ ? *error_ : bad_file(what + "已损坏");
    return std::nullopt;
  }
  // Only the first error is kept. Handlers can still be called after stopping, so each subclass
  // handler checks stopped() first.
  void stop(Error e) {
    if (!error_) error_ = std::move(e);
    XML_StopParser(p_, XML_FALSE);
  }
  bool stopped() const { return error_.has_value(); }

 protected:
  XML_Parser p_;
  std::optional<Error> error_;
};

// The shared strings: each <si>'s text runs, phonetic runs excluded; the kept text is capped.
class SharedStringsParser : public StreamParser {
 public:
  // Collects one string per <si>, in document order, so a cell's shared index finds its text by
  // position; `out` and `limits` must outlive the parser.
  SharedStringsParser(std::vector<std::string>& out, const ReadLimits& limits) : out_(out), limits_(limits) {
    XML_SetElementHandler(
        p_,
        [](void* self, const XML_Char* name, const XML_Char**) { static_cast<SharedStringsParser*>(self)->start(local_name(name)); },
        [](void* self, const XML_Char* name) { static_cast<SharedStringsParser*>(self)->end(local_name(name)); });
    XML_SetCharacterDataHandler(p_, [](void* self, const XML_Char* s, int len) {
      static_cast<SharedStringsParser*>(self)->text(std::string_view(s, size_t(len)));
    });
  }

 private:
  void start(std::string_view n) {
    if (stopped()) return;
    if (n == "si") {
      in_si_ = true;
      current_.clear();
      // The count is checked before the new string is stored, so at most max_cells strings are
      // kept.
      if (out_.size() >= limits_.max_cells) stop(Error{400, "表格的共享字符串过多"});
    } else if (n == "rPh" || n == "phoneticPr") {
      // A counter, not a flag, so nested phonetic elements keep their text runs excluded until the
      // outermost one closes.
      ++phonetic_;
    } else if (n == "t" && in_si_ && phonetic_ == 0) {
      in_t_ = true;
    }
  }
  void end(std::string_view n) {
    if (stopped()) return;
    if (n == "si") {
      in_si_ = false;
      // An <si> without kept text still adds an empty string, which keeps later indexes aligned.
      out_.push_back(std::move(current_));
      current_.clear();
    } else if (n == "rPh" || n == "phoneticPr") {
      if (phonetic_) --phonetic_;
    } else if (n == "t") {
      in_t_ = false;
    }
  }
  // expat may split one text node over several calls, so text is appended. kept_ sums every string
  // against max_text_bytes, while the current string alone is held to max_cell_bytes.
  void text(std::string_view s) {
    if (stopped() || !in_t_) return;
    kept_ += s.size();
    if (kept_ > limits_.max_text_bytes || current_.size() + s.size() > limits_.max_cell_bytes) {
      stop(Error{400, "表格中的文字过多（单元格最多 " + std::to_string(limits_.max_cell_bytes) + " 字节）"});
      return;
    }
    current_.append(s);
  }

  std::vector<std::string>& out_;
  const ReadLimits& limits_;
  std::string current_;
  size_t kept_ = 0;
  int phonetic_ = 0;
  bool in_si_ = false, in_t_ = false;
};

// The worksheet, row by row: only <sheetData>'s rows and cells are kept.
class SheetParser : public StreamParser {
 public:
  // Fills `grid` from the sheet's <sheetData>, resolving shared-string cells through `shared`,
  // which must already be complete.
  SheetParser(Grid& grid, const std::vector<std::string>& shared, const ReadLimits& limits)
      : grid_(grid), shared_(shared), limits_(limits) {
    XML_SetElementHandler(
        p_, [](void* self, const XML_Char* name, const XML_Char** atts) { static_cast<SheetParser*>(self)->start(local_name(name), atts); },
        [](void* self, const XML_Char* name) { static_cast<SheetParser*>(self)->end(local_name(name)); });
    XML_SetCharacterDataHandler(p_, [](void* self, const XML_Char* s, int len) {
      static_cast<SheetParser*>(self)->text(std::string_view(s, size_t(len)));
    });
  }
  bool saw_sheet_data() const { return saw_sheet_data_; }

 private:
  void start(std::string_view n, const char** atts) {
    if (stopped()) return;
    if (n == "sheetData") {
      in_data_ = saw_sheet_data_ = true;
    } else if (!in_data_) {
      return;
    } else if (n == "row") {
      const char* r = attribute(atts, "r");
      // The written row number is 1-based and may be anything; it is clamped before the step to
      // our 0-based index, so no value can overflow (0 and below become -1, refused just after).
      long at = next_row_;
      if (r) {
        long long n = std::strtoll(r, nullptr, 10);
        at = n < 1 ? -1 : long(std::min<long long>(n - 1, std::numeric_limits<int>::max()));
      }
      // Rows must strictly increase: a row without r takes next_row_, and one numbered at or below
      // a finished row is refused. After row 3 ends next_row_ is 3, so a second r="3" gives 2 and
      // stops the parse.
      if (at < next_row_ || at < 0) return stop(bad_file("行顺序无效"));
      if (size_t(at) >= limits_.max_rows)
        return stop(Error{400, "表格行数过多（最多 " + std::to_string(limits_.max_rows) + " 行）"});
      // Resizing fills skipped rows with empty ones, so a row's index is its number minus one: a
      // first row r="5" makes five rows.
      grid_.rows.resize(size_t(at) + 1);
      row_ = int(at);
      next_col_ = 0;
    } else if (n == "c" && row_ >= 0) {
      // Every cell counts toward max_cells, including cells later dropped past max_columns; cells
      // outside an open row are ignored.
      if (++cells_ > limits_.max_cells)
        return stop(Error{400, "表格单元格过多（最多 " + std::to_string(limits_.max_cells) + " 个）"});
      const char* ref = attribute(atts, "r");
      // A cell without a reference takes the column after the previous cell. A reference must name
      // the current row: in row 7, "C7" gives column 2 and row 6, which matches row_.
      col_ = ref && *ref ? column_of_reference(ref) : next_col_;
      if (col_ < 0 || (ref && *ref && row_of_reference(ref) != row_)) return stop(bad_file("单元格位置无效: " + std::string(ref ? ref : "")));
      const char* t = attribute(atts, "t");
      type_ = t ? t : "";
      value_.clear();
      in_cell_ = true;
    } else if (in_cell_ && n == "v") {
      in_v_ = true;
    } else if (in_cell_ && (n == "rPh" || n == "phoneticPr")) {
      ++phonetic_;
    } else if (in_cell_ && n == "t" && type_ == "inlineStr" && phonetic_ == 0) {
      in_t_ = true;
    }
  }
  void end(std::string_view n) {
    if (stopped()) return;
    if (n == "sheetData") {
      in_data_ = false;
    } else if (!in_data_) {
      return;
    } else if (n == "row" && row_ >= 0) {
      trim_row(grid_.rows[size_t(row_)]);
      // next_row_ is the least index the next row may take, and row_ at -1 makes cells after the
      // row's end ignored.
      next_row_ = row_ + 1;
      row_ = -1;
    } else if (n == "c" && in_cell_) {
      in_cell_ = false;
      finish_cell();
    } else if (n == "v") {
      in_v_ = false;
    } else if (n == "t") {
      in_t_ = false;
    } else if (n == "rPh" || n == "phoneticPr") {
      if (phonetic_) --phonetic_;
    }
  }
  void text(std::string_view s) {
    if (stopped() || !(in_v_ || in_t_)) return;
    // One cell's raw text may not pass max_cell_bytes, whatever its type.
    if (value_.size() + s.size() > limits_.max_cell_bytes)
      return stop(Error{400, "表格中的文字过多（单元格最多 " + std::to_string(limits_.max_cell_bytes) + " 字节）"});
    value_.append(s);
  }
  void finish_cell() {
    // The next column advances before the column cap, so a dropped cell still moves the position
    // of a following cell that has no reference.
    next_col_ = col_ + 1;
    if (size_t(col_) >= limits_.max_columns) return;
    std::string value;
    // Type s indexes the shared strings; b gives TRUE only for "1"; an error cell keeps an empty
    // value; every other type, numbers included, keeps the raw text as written.
    if (type_ == "s") {
      long idx = std::strtol(value_.c_str(), nullptr, 10);
      if (idx < 0 || size_t(idx) >= shared_.size()) return stop(bad_file("共享字符串索引无效"));
      value = shared_[size_t(idx)];
    } else if (type_ == "b") {
      value = value_ == "1" ? "TRUE" : "FALSE";
    } else if (type_ != "e") {
      value = std::move(value_);
    }
    // One short shared string named by a million cells is a bomb of its own: the kept text counts.
    kept_ += value.size();
    if (kept_ > limits_.max_text_bytes)
      return stop(Error{400, "表格中的文字过多（最多 " + std::to_string(limits_.max_text_bytes / (1024 * 1024)) + " MB）"});
    auto& out = grid_.rows[size_t(row_)];
    // A cell may skip columns; the gap is filled with empty strings, so A1 then D1 makes a row of
    // four.
    if (out.size() <= size_t(col_)) out.resize(size_t(col_) + 1);
    out[size_t(col_)] = std::move(value);
  }

  Grid& grid_;
  const std::vector<std::string>& shared_;
  const ReadLimits& limits_;
  bool in_data_ = false, saw_sheet_data_ = false, in_cell_ = false, in_v_ = false, in_t_ = false;
  int phonetic_ = 0;
  long next_row_ = 0;
  int row_ = -1, col_ = 0, next_col_ = 0;
  size_t cells_ = 0, kept_ = 0;
  std::string type_, value_;
};

}  // namespace

// Base 26 with A as 1: "AB" is 1*26+2 = 28, returned as the 0-based 27. Lower case is accepted;
// more than 16384 columns, or no leading letters, give -1. Only the leading letters are read.
int column_of_reference(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (col > 16384) return -1;
  }
  return i == 0 ? -1 : col - 1;
}

Result<Grid> read_xlsx(std::string_view bytes, const ReadLimits& limits) {
  zip_error_t err;
  zip_error_init(&err);
  // The final 0 tells libzip not to free `bytes`, which must stay alive while the archive is read;
  // all reading ends before this function returns.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    return bad_file("内存不足");
  }
  ZipPtr z(zip_open_from_source(src, ZIP_RDONLY, &err));
  zip_error_fini(&err);
  if (!z) {
    // The archive only takes over the source when it opens, so after a failed open it is freed
    // here.
    zip_source_free(src);
    return bad_file("不是有效的 .xlsx 文件");
  }

  // Kept when the workbook or its relations are missing, fail to parse, or name no matching
  // relationship.
  std::string sheet_path = "xl/worksheets/sheet1.xml";
  {
    auto wb = read_part(z.get(), "xl/workbook.xml", limits);
    auto rels = read_part(z.get(), "xl/_rels/workbook.xml.rels", limits);
    if (wb && rels) {
      pugi::xml_document wdoc, rdoc;
      if (wdoc.load_buffer(wb.value().data(), wb.value().size()) &&
          rdoc.load_buffer(rels.value().data(), rels.value().size())) {
        // The first <sheet> listed is the first sheet. Its relationship id is usually r:id;
        // otherwise any attribute ending in :id is taken, the last such winning.
        auto first = wdoc.child("workbook").child("sheets").child("sheet");
        std::string rid = first.attribute("r:id").as_string();
        if (rid.empty())
          for (auto a : first.attributes())
            if (std::string_view(a.name()).ends_with(":id")) rid = a.as_string();
        // Each relationship with the same Id overwrites sheet_path, so the last match wins.
        for (auto rel : rdoc.child("Relationships").children("Relationship"))
          if (rid == rel.attribute("Id").as_string()) sheet_path = resolve_target(rel.attribute("Target").as_string());
      }
    } else if (!wb && wb.error().status != 404) {
      return wb.error();
    } else if (!rels && rels.error().status != 404) {
      return rels.error();
    }
  }

  // Shared strings are read first because sheet cells refer to them by index; the part is
  // optional, and its parser is destroyed at the end of the block.
  std::vector<std::string> shared;
  {
    SharedStringsParser parser(shared, limits);
    auto e = stream_part(z.get(), "xl/sharedStrings.xml", limits.max_part_bytes, limits,
                         [&](std::string_view chunk, bool last) { return parser.feed(chunk, last, "共享字符串"); });
    if (e && e->status != 404) return *e;
  }

  Grid grid;
  SheetParser parser(grid, shared, limits);
  auto e = stream_part(z.get(), sheet_path, limits.max_part_bytes, limits,
                       [&](std::string_view chunk, bool last) { return parser.feed(chunk, last, "工作表"); });
  // A missing sheet part is reported as a workbook without a sheet; any other error is passed on.
  if (e) return e->status == 404 ? bad_file("文件中没有工作表") : *e;
  // A sheet that parses but has no sheetData element is still damaged.
  if (!parser.saw_sheet_data()) return bad_file("工作表已损坏");
  return grid;
}

namespace {

// ---- .xls -------------------------------------------------------------------------------------
//
// FreeXL allocates, as soon as it opens a file, a table of rows x columns cells for every sheet
// as the sheet's DIMENSION record claims, and a slot for every string the SST record announces:
// 5 KB of .xls claiming 65536 x 256 cells cost 270 MB before one cell is read. So the workbook
// stream is found first through the compound file's own tables and those claims are checked.

uint32_t u32(std::string_view b, size_t at) {
  // Little-endian reads; callers must ensure the bytes from `at` exist.
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t u16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Reads whole streams out of a compound file held in memory, following its sector chains with
// every index and chain length bounded by the file's size.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view file) : f_(file) {}

  // The streams named `names`, whole; empty when the file's tables do not hold together.
  std::optional<std::vector<std::string>> streams(std::initializer_list<std::u16string_view> names) {
    // The header takes 512 bytes; the sector shift at 0x1E must give 512- or 4096-byte sectors and
    // the mini sector shift at 0x20 64-byte mini sectors.
    if (f_.size() < 512) return std::nullopt;
    unsigned shift = u16(f_, 0x1E), mini_shift = u16(f_, 0x20);
    if ((shift != 9 && shift != 12) || mini_shift != 6) return std::nullopt;
    sector_ = size_t(1) << shift;
    // Sector 0 starts after the header. A last sector the writer cut short is read as if padded
    // with zeros, so that every sector this reader touches is whole.
    if (f_.size() < sector_) return std::nullopt;
    // With 512-byte sectors a 1300-byte file is copied and padded to 1536; f_ then views the copy.
    if (f_.size() % sector_ != 0) {
      padded_.assign(f_.data(), f_.size());
      padded_.resize((f_.size() / sector_ + 1) * sector_, '\0');
      f_ = padded_;
    }
    // The header fills the first sector slot, so it is not counted and sector s starts at (s + 1)
    // * sector_.
    sectors_ = f_.size() / sector_ - 1;
    if (!read_fat()) return std::nullopt;
    // The directory is the whole chain from the sector named at 0x30.
    auto dir = chain(u32(f_, 0x30), SIZE_MAX);
    if (!dir || dir->empty()) return std::nullopt;
    // Streams smaller than the cutoff at 0x38 live in the mini stream instead of regular sectors.
    uint32_t cutoff = u32(f_, 0x38);
    std::optional<std::string> mini_stream, mini_fat;
    std::vector<std::string> out;
    // Directory entries are 128 bytes. Entry 0 must be the root (type 5), whose chain holds the
    // mini stream; of the rest only streams (type 2) are looked at.
    for (size_t e = 0; e + 128 <= dir->size(); e += 128) {
      std::string_view entry(dir->data() + e, 128);
      uint8_t type = uint8_t(entry[0x42]);
      uint32_t start = u32(entry, 0x74);
      uint64_t size = u32(entry, 0x78);
      if (e == 0) {
        if (type != 5) return std::nullopt;
        root_start_ = start;
        root_size_ = size;
        continue;
      }
      if (type != 2) continue;
      // The name is UTF-16LE with its byte length, terminator included, at 0x40, capped at 64
      // bytes; ASCII letters are lowered so any case of the name matches.
      size_t name_bytes = std::min<size_t>(u16(entry, 0x40), 64);
      std::u16string name;
      for (size_t i = 0; i + 1 < name_bytes; i += 2) {
        char16_t c = char16_t(u16(entry, i));
        if (c == 0) break;
        name.push_back(c < 128 ? char16_t(std::tolower(int(c))) : c);
      }
      bool wanted = false;
      for (auto n : names) wanted = wanted || name == n;
      if (!wanted) continue;
      // A stated size beyond the file is refused before anything is read for it.
      if (size > f_.size()) return std::nullopt;
      if (size >= cutoff) {
        auto data = chain(start, size_t(size));
        if (!data) return std::nullopt;
        out.push_back(std::move(*data));
        continue;
      }
      // The mini stream and mini FAT are loaded once, on the first small stream wanted.
      if (!mini_stream) {
        mini_stream = chain(root_start_, size_t(std::min<uint64_t>(root_size_, f_.size())));
        mini_fat = chain(u32(f_, 0x3C), SIZE_MAX);
        if (!mini_stream || !mini_fat) return std::nullopt;
      }
      std::string data;
      uint32_t at = start;
      // Small streams are walked 64 bytes at a time through the mini FAT; the step cap equals the
      // number of mini sectors, so a looping chain is refused, and each offset is checked against
      // both buffers.
      for (size_t steps = 0; data.size() < size; ++steps) {
        size_t off = size_t(at) * 64;
        if (steps > mini_stream->size() / 64 || off + 64 > mini_stream->size() || size_t(at) * 4 + 4 > mini_fat->size())
          return std::nullopt;
        data.append(mini_stream->data() + off, 64);
        at = u32(*mini_fat, size_t(at) * 4);
      }
      // The last mini sector is cut back to the stated size.
      data.resize(size_t(size));
      out.push_back(std::move(data));
    }
    return out;
  }

 private:
  bool read_fat() {
    std::vector<uint32_t> fat_sectors;
    // The header lists the first 109 FAT sectors from 0x4C; values from 0xFFFFFFFA up are markers,
    // not sectors, and are skipped.
    for (size_t i = 0; i < 109; ++i) {
      uint32_t s = u32(f_, 0x4C + i * 4);
      if (s < 0xFFFFFFFA) fat_sectors.push_back(s);
    }
    uint32_t difat = u32(f_, 0x44);
    // Further FAT sectors are listed in DIFAT sectors chained from 0x44, each ending with the next
    // one's number; the guard stops a looping chain after as many steps as the file has sectors.
    for (size_t guard = 0; difat < 0xFFFFFFFA; ++guard) {
      if (guard > sectors_ || !in_file(difat)) return false;
      std::string_view sec = sector(difat);
      for (size_t i = 0; i + 4 < sector_; i += 4) {
        uint32_t s = u32(sec, i);
        if (s < 0xFFFFFFFA) fat_sectors.push_back(s);
      }
      difat = u32(sec, sector_ - 4);
    }
    // More FAT sectors than the file holds cannot be real.
    if (fat_sectors.size() > sectors_) return false;
    for (uint32_t s : fat_sectors) {
      if (!in_file(s)) return false;
      std::string_view sec = sector(s);
      // fat_ is the concatenated table: fat_[s] is the sector that follows s.
      for (size_t i = 0; i < sector_; i += 4) fat_.push_back(u32(sec, i));
    }
    return true;
  }
  bool in_file(uint32_t s) const { return size_t(s) < sectors_; }
  std::string_view sector(uint32_t s) const { return f_.substr((size_t(s) + 1) * sector_, sector_); }
  // A chain of sectors as one string, cut at `size` (SIZE_MAX: the whole chain).
  std::optional<std::string> chain(uint32_t start, size_t size) const {
    std::string out;
    uint32_t at = start;
    for (size_t steps = 0; at != 0xFFFFFFFE && out.size() < size; ++steps) {
      if (steps > sectors_ || !in_file(at) || at >= fat_.size()) return std::nullopt;
      out.append(sector(at));
      at = fat_[at];
    }
    if (size != SIZE_MAX) {
      if (out.size() < size) return std::nullopt;
      out.resize(size);
    }
    return out;
  }

  // f_ views either the caller's bytes or padded_.
  std::string_view f_;
  std::string padded_;
  size_t sector_ = 512, sectors_ = 0;
  std::vector<uint32_t> fat_;
  uint32_t root_start_ = 0xFFFFFFFE;
  uint64_t root_size_ = 0;
};

// Sums what the workbook streams claim before FreeXL sees them. A stream is a run of records of a
// 2-byte id, a 2-byte length and a body; a body cut off by the stream's end is read short and
// fails the size tests. Each dimension record adds rows times columns, so 65536 by 256 adds
// 16,777,216 cells, and the string table adds its announced count. Both totals are held to
// max_cells.
std::optional<Error> check_xls_claims(std::string_view file, const ReadLimits& limits) {
  auto streams = CompoundFile(file).streams({u"workbook", u"book"});
  if (!streams || streams->empty()) return bad_file("不是有效的 .xls 文件");
  uint64_t cells = 0, strings = 0;
  for (const auto& wb : *streams) {
    for (size_t at = 0; at + 4 <= wb.size();) {
      uint16_t id = u16(wb, at), len = u16(wb, at + 2);
      std::string_view rec(wb.data() + at + 4, std::min<size_t>(len, wb.size() - at - 4));
      if (id == 0x0200 && rec.size() >= 14) cells += uint64_t(u32(rec, 4)) * u16(rec, 10);  // BIFF8
      else if (id == 0x0200 && rec.size() >= 8) cells += uint64_t(u16(rec, 2)) * u16(rec, 6);  // BIFF5/7
      if (id == 0x00FC && rec.size() >= 8) strings += u32(rec, 4);
      at += 4 + size_t(len);
    }
  }
  if (cells > limits.max_cells)
    return Error{400, "表格单元格过多（最多 " + std::to_string(limits.max_cells) + " 个）"};
  if (strings > limits.max_cells) return Error{400, "表格的共享字符串过多"};
  return std::nullopt;
}

// Reads the first sheet of the .xls at `path` with FreeXL, in the calling process.
Result<Grid> read_xls_file(const std::string& path, const ReadLimits& limits) {
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK || !handle) {
    if (handle) freexl_close(handle);
    return bad_file("不是有效的 .xls 文件");
  }
  struct Closer {
    const void* h;
    ~Closer() { freexl_close(h); }
  } closer{handle};
  // Only the first worksheet is read.
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) return bad_file("文件中没有工作表");
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) return bad_file("工作表已损坏");
  // Too many rows refuse the file, while columns beyond max_columns are skipped.
  if (rows > limits.max_rows) return Error{400, "表格行数过多（最多 " + std::to_string(limits.max_rows) + " 行）"};
  Grid grid;
  grid.rows.resize(rows);
  size_t kept = 0;
  for (unsigned int r = 0; r < rows; ++r) {
    auto& out = grid.rows[r];
    for (unsigned short c = 0; c < cols && c < limits.max_columns; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) return bad_file("单元格无法读取");
      std::string text;
      switch (v.type) {
        case FREEXL_CELL_INT: text = std::to_string(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: {
          double d = v.value.double_value;
          // Whole numbers below 9e15, which a double holds exactly, print without a fraction, so
          // 42.0 becomes "42"; other values get 15 significant digits, so 0.1 stays "0.1".
          if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) {
            text = std::to_string(static_cast<long long>(d));
          } else {
            std::ostringstream os;
            os.precision(15);
            os << d;
            text = os.str();
          }
          break;
        }
        // Dates and times come as FreeXL's text; empty and other cells stay empty strings, keeping
        // column positions.
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (v.value.text_value) text = v.value.text_value;
          break;
        default: break;
      }
      kept += text.size();
      // Each cell is held to max_cell_bytes and the running total to max_text_bytes.
      if (text.size() > limits.max_cell_bytes || kept > limits.max_text_bytes)
        return Error{400, "表格中的文字过多（最多 " + std::to_string(limits.max_text_bytes / (1024 * 1024)) + " MB）"};
      out.push_back(std::move(text));
    }
    trim_row(out);
  }
  return grid;
}

// How long the parent waits for the child's whole reply, in milliseconds.
constexpr int kXlsChildMs = 30000;

// A write that makes no progress counts as failure instead of looping.
bool write_fd_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

// FreeXL is not hardened against hostile files: a damaged string record makes it read far past
// a buffer of its own (crashing, or copying stack memory into a cell). So the file is read in a
// child process that hands back the grid as JSON; whatever FreeXL does cannot reach the server's
// memory, and a child that crashes or hangs makes the upload a refused file.
Result<Grid> read_xls(std::string_view bytes, const ReadLimits& limits) {
  // The claims are checked in the server's own process before anything is staged, so a file with
  // oversized claims never reaches FreeXL.
  if (auto e = check_xls_claims(bytes, limits)) return *e;
  TempFile tmp;
  // FreeXL reads only from a path, so the bytes are staged in a private temporary file.
  if (!tmp.ok() || !tmp.write_all(bytes)) return Error{500, "无法暂存上传的文件"};
  int fds[2];
  // O_CLOEXEC keeps both ends from surviving an exec in either process.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error{500, "无法读取表格文件"};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Error{500, "无法读取表格文件"};
  }
  if (pid == 0) {
    ::close(fds[0]);
    // The child holds only the write end once its read end is closed.
    auto grid = read_xls_file(tmp.path(), limits);
    // The grid or the error goes back as one JSON object; invalid UTF-8 in cell text is replaced
    // rather than throwing.
    const nlohmann::json out = grid ? nlohmann::json{{"rows", grid.value().rows}}
                                    : nlohmann::json{{"status", grid.error().status}, {"message", grid.error().message}};
    const bool sent = write_fd_all(fds[1], out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::_exit(sent ? 0 : 1);  // no destructors, no exit handlers: they belong to the server
  }
  ::close(fds[1]);
  // With the parent's write end closed, read returns 0 once the child exits or closes its end,
  // which ends the loop.
  std::string reply;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXlsChildMs);
  // Reads until end of file, the deadline or an error; the deadline covers the whole reply, not
  // each read.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // poll returning 0 means the time ran out.
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buf[65536];
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reply.append(buf, size_t(got));
  }
  ::close(fds[0]);
  // A child that overran is killed first, so the wait below cannot block on it.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  // The child is always reaped, retrying if a signal interrupts the wait, so no zombie is left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return bad_file("读取超时");
  // A crash or nonzero exit refuses the file, whatever partial reply arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return bad_file("文件已损坏");
  // Parsing without exceptions marks bad JSON as discarded.
  auto doc = nlohmann::json::parse(reply, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return bad_file("文件已损坏");
  if (auto rows = doc.find("rows"); rows != doc.end()) {
    Grid grid;
    grid.rows = rows->get<std::vector<std::vector<std::string>>>();
    return grid;
  }
  // An error object carries the child's status and message, with defaults for either one missing.
  return Error{doc.value("status", 400), doc.value("message", std::string("无法读取表格文件"))};
}

Result<Grid> read_first_sheet(std::string_view bytes, const ReadLimits& limits) {
  // The zip local-file signature selects the .xlsx reader and the compound-file signature the .xls
  // reader; anything else is refused.
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return read_xlsx(bytes, limits);
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return read_xls(bytes, limits);
  return Error{400, "只支持 .xlsx 和 .xls 文件"};
}

// ---- writing -----------------------------------------------------------------------------------

Result<std::string> write_workbook(const std::vector<SheetData>& sheets) {
  // libxlsxwriter writes only to a path, so the workbook goes to a temporary file read back after
  // closing.
  TempFile tmp;
  if (!tmp.ok()) return Error{500, "无法创建临时文件"};
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: exports of any size
  std::string tmpdir = std::filesystem::temp_directory_path().string();
  // tmpdir is held by a local string that outlives the workbook.
  options.tmpdir = tmpdir.data();
  lxw_workbook* wb = workbook_new_opt(tmp.path().c_str(), &options);
  if (!wb) return Error{500, "无法创建表格文件"};
  // Closes the workbook on any early return; it is marked closed before the explicit close so the
  // workbook is never closed twice.
  struct Guard {
    lxw_workbook* wb;
    bool closed = false;
    ~Guard() {
      if (!closed) workbook_close(wb);
    }
  } guard{wb};
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  for (const auto& s : sheets) {
    // An empty name lets the library choose its default; a null result means it refused the name.
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.empty() ? nullptr : s.name.c_str());
    if (!ws) return Error{500, "工作表名称无效: " + s.name};
    for (size_t c = 0; c < s.column_widths.size(); ++c)
      worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), s.column_widths[c], nullptr);
    // Row 0 holds the bold headers and data starts at row 1; rows are written strictly in order,
    // as constant-memory mode requires.
    for (size_t c = 0; c < s.headers.size(); ++c)
      worksheet_write_string(ws, 0, lxw_col_t(c), s.headers[c].c_str(), bold);
    lxw_row_t r = 1;
    for (const auto& row : s.rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        const auto& v = row[c];
        lxw_col_t col = lxw_col_t(c);
        // Nulls and empty strings leave the cell blank; booleans become text, numbers stay
        // numeric, and arrays or objects are written as their JSON text.
        if (v.is_null()) continue;
        if (v.is_string()) {
          const auto& text = v.get_ref<const std::string&>();
          if (!text.empty()) worksheet_write_string(ws, r, col, text.c_str(), nullptr);
        } else if (v.is_boolean()) {
          worksheet_write_string(ws, r, col, v.get<bool>() ? "是" : "否", nullptr);
        } else if (v.is_number()) {
          worksheet_write_number(ws, r, col, v.get<double>(), nullptr);
        } else {
          worksheet_write_string(ws, r, col, v.dump().c_str(), nullptr);
        }
      }
      ++r;
    }
  }
  guard.closed = true;
  // Closing writes the file, so its result decides success.
  lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR) return Error{500, std::string("写入表格失败: ") + lxw_strerror(e)};
  std::ifstream in(tmp.path(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  // A read that fails before end of file is an error; reaching the end is expected.
  if (!in.good() && !in.eof()) return Error{500, "读取生成的表格失败"};
  return ss.str();
}

}  // namespace corvex::xlsx
