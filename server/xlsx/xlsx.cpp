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
#include <pugixml.hpp>
#include <sstream>

namespace corvex::xlsx {

namespace {

// ---- RAII over the C libraries ---------------------------------------------------------------

struct ZipCloser {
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
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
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

Error bad_file(const std::string& why) { return Error{400, "无法读取表格文件：" + why}; }

// ---- .xlsx -------------------------------------------------------------------------------------

Result<std::string> read_part(zip_t* z, const std::string& name, size_t max_bytes) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return Error{404, name};
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > max_bytes) return bad_file(name + " 过大");
  ZipFilePtr f(zip_fopen(z, name.c_str(), 0));
  if (!f) return bad_file("无法打开 " + name);
  std::string out;
  out.resize(size_t(st.size));
  zip_int64_t got = 0;
  while (uint64_t(got) < st.size) {
    zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - uint64_t(got));
    if (n <= 0) return bad_file(name + " 已损坏");
    got += n;
  }
  return out;
}

// All text under a shared-string item, phonetic runs excluded.
void collect_text(const pugi::xml_node& node, std::string& out) {
  for (auto child : node.children()) {
    std::string_view n = child.name();
    if (n == "rPh" || n == "phoneticPr") continue;
    if (n == "t") out += child.text().get();
    else collect_text(child, out);
  }
}

int row_of_reference(std::string_view ref) {
  size_t i = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) ++i;
  if (i == ref.size()) return -1;
  long v = std::strtol(std::string(ref.substr(i)).c_str(), nullptr, 10);
  return v >= 1 && v < 10'000'000 ? int(v - 1) : -1;
}

std::string resolve_target(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  if (target.rfind("xl/", 0) == 0) return target;
  return "xl/" + target;
}

void trim_row(std::vector<std::string>& row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
}

}  // namespace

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
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    return bad_file("内存不足");
  }
  ZipPtr z(zip_open_from_source(src, ZIP_RDONLY, &err));
  zip_error_fini(&err);
  if (!z) {
    zip_source_free(src);
    return bad_file("不是有效的 .xlsx 文件");
  }

  std::string sheet_path = "xl/worksheets/sheet1.xml";
  {
    auto wb = read_part(z.get(), "xl/workbook.xml", limits.max_part_bytes);
    auto rels = read_part(z.get(), "xl/_rels/workbook.xml.rels", limits.max_part_bytes);
    if (wb && rels) {
      pugi::xml_document wdoc, rdoc;
      if (wdoc.load_buffer(wb.value().data(), wb.value().size()) &&
          rdoc.load_buffer(rels.value().data(), rels.value().size())) {
        auto first = wdoc.child("workbook").child("sheets").child("sheet");
        std::string rid = first.attribute("r:id").as_string();
        if (rid.empty())
          for (auto a : first.attributes())
            if (std::string_view(a.name()).ends_with(":id")) rid = a.as_string();
        for (auto rel : rdoc.child("Relationships").children("Relationship"))
          if (rid == rel.attribute("Id").as_string()) sheet_path = resolve_target(rel.attribute("Target").as_string());
      }
    } else if (!wb && wb.error().status != 404) {
      return wb.error();
    }
  }

  std::vector<std::string> shared;
  {
    auto sst = read_part(z.get(), "xl/sharedStrings.xml", limits.max_part_bytes);
    if (sst) {
      pugi::xml_document doc;
      if (!doc.load_buffer(sst.value().data(), sst.value().size())) return bad_file("共享字符串已损坏");
      for (auto si : doc.child("sst").children("si")) {
        std::string text;
        collect_text(si, text);
        shared.push_back(std::move(text));
      }
    } else if (sst.error().status != 404) {
      return sst.error();
    }
  }

  auto sheet = read_part(z.get(), sheet_path, limits.max_part_bytes);
  if (!sheet) return sheet.error().status == 404 ? bad_file("文件中没有工作表") : sheet.error();
  pugi::xml_document doc;
  if (!doc.load_buffer(sheet.value().data(), sheet.value().size())) return bad_file("工作表已损坏");

  Grid grid;
  int next_row = 0;
  for (auto row : doc.child("worksheet").child("sheetData").children("row")) {
    // The written row number is 1-based and may be anything; read wide so that no value can
    // overflow on the way to our 0-based index (0 and below become -1, refused just after).
    int r = next_row;
    if (auto written = row.attribute("r")) {
      const long long n = written.as_llong();
      r = n < 1 ? -1 : int(std::min<long long>(n - 1, std::numeric_limits<int>::max()));
    }
    if (r < next_row || r < 0) return bad_file("行顺序无效");
    if (size_t(r) >= limits.max_rows) return Error{400, "表格行数过多（最多 " + std::to_string(limits.max_rows) + " 行）"};
    grid.rows.resize(size_t(r) + 1);
    auto& out = grid.rows.back();
    int next_col = 0;
    for (auto c : row.children("c")) {
      std::string ref = c.attribute("r").as_string();
      int col = ref.empty() ? next_col : column_of_reference(ref);
      if (col < 0 || (!ref.empty() && row_of_reference(ref) != r)) return bad_file("单元格位置无效: " + ref);
      if (size_t(col) >= limits.max_columns) continue;
      std::string type = c.attribute("t").as_string();
      std::string value;
      if (type == "s") {
        long idx = std::strtol(c.child_value("v"), nullptr, 10);
        if (idx < 0 || size_t(idx) >= shared.size()) return bad_file("共享字符串索引无效");
        value = shared[size_t(idx)];
      } else if (type == "inlineStr") {
        collect_text(c.child("is"), value);
      } else if (type == "b") {
        value = std::string(c.child_value("v")) == "1" ? "TRUE" : "FALSE";
      } else if (type == "e") {
        value.clear();
      } else {
        value = c.child_value("v");
      }
      if (out.size() <= size_t(col)) out.resize(size_t(col) + 1);
      out[size_t(col)] = std::move(value);
      next_col = col + 1;
    }
    trim_row(out);
    next_row = r + 1;
  }
  return grid;
}

namespace {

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
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) return bad_file("文件中没有工作表");
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) return bad_file("工作表已损坏");
  if (rows > limits.max_rows) return Error{400, "表格行数过多（最多 " + std::to_string(limits.max_rows) + " 行）"};
  Grid grid;
  grid.rows.resize(rows);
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
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (v.value.text_value) text = v.value.text_value;
          break;
        default: break;
      }
      out.push_back(std::move(text));
    }
    trim_row(out);
  }
  return grid;
}

constexpr int kXlsChildMs = 30000;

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
  TempFile tmp;
  if (!tmp.ok() || !tmp.write_all(bytes)) return Error{500, "无法暂存上传的文件"};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error{500, "无法读取表格文件"};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Error{500, "无法读取表格文件"};
  }
  if (pid == 0) {
    ::close(fds[0]);
    auto grid = read_xls_file(tmp.path(), limits);
    const nlohmann::json out = grid ? nlohmann::json{{"rows", grid.value().rows}}
                                    : nlohmann::json{{"status", grid.error().status}, {"message", grid.error().message}};
    const bool sent = write_fd_all(fds[1], out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::_exit(sent ? 0 : 1);  // no destructors, no exit handlers: they belong to the server
  }
  ::close(fds[1]);
  std::string reply;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kXlsChildMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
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
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return bad_file("读取超时");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return bad_file("文件已损坏");
  auto doc = nlohmann::json::parse(reply, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return bad_file("文件已损坏");
  if (auto rows = doc.find("rows"); rows != doc.end()) {
    Grid grid;
    grid.rows = rows->get<std::vector<std::vector<std::string>>>();
    return grid;
  }
  return Error{doc.value("status", 400), doc.value("message", std::string("无法读取表格文件"))};
}

Result<Grid> read_first_sheet(std::string_view bytes, const ReadLimits& limits) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return read_xlsx(bytes, limits);
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return read_xls(bytes, limits);
  return Error{400, "只支持 .xlsx 和 .xls 文件"};
}

// ---- writing -----------------------------------------------------------------------------------

Result<std::string> write_workbook(const std::vector<SheetData>& sheets) {
  TempFile tmp;
  if (!tmp.ok()) return Error{500, "无法创建临时文件"};
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: exports of any size
  std::string tmpdir = std::filesystem::temp_directory_path().string();
  options.tmpdir = tmpdir.data();
  lxw_workbook* wb = workbook_new_opt(tmp.path().c_str(), &options);
  if (!wb) return Error{500, "无法创建表格文件"};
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
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.empty() ? nullptr : s.name.c_str());
    if (!ws) return Error{500, "工作表名称无效: " + s.name};
    for (size_t c = 0; c < s.column_widths.size(); ++c)
      worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), s.column_widths[c], nullptr);
    for (size_t c = 0; c < s.headers.size(); ++c)
      worksheet_write_string(ws, 0, lxw_col_t(c), s.headers[c].c_str(), bold);
    lxw_row_t r = 1;
    for (const auto& row : s.rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        const auto& v = row[c];
        lxw_col_t col = lxw_col_t(c);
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
  lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR) return Error{500, std::string("写入表格失败: ") + lxw_strerror(e)};
  std::ifstream in(tmp.path(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.good() && !in.eof()) return Error{500, "读取生成的表格失败"};
  return ss.str();
}

}  // namespace corvex::xlsx
