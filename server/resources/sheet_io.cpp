/*
 * Provides the shared spreadsheet helpers. xlsx_reply turns a writer Result into an attachment
 * response, or throws its error status and message. read_upload takes the form field file, parses
 * the first sheet under a row limit, and skips leading blank rows to find the header. blank_row
 * treats a row whose cells are empty or only whitespace as blank.
 */
#include "resources/sheet_io.hpp"

#include "common/text.hpp"

namespace corvex::sheets {

http::Response xlsx_reply(const Result<std::string>& bytes, const std::string& filename) {
  if (!bytes) http::fail(bytes.error().status, bytes.error().message);
  http::Response r;
  r.content_type = xlsx::kXlsxMime;
  r.body = bytes.value();
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + filename + "\"");
  r.headers.emplace_back("Cache-Control", "private, no-store");
  return r;
}

bool blank_row(const std::vector<std::string>& row) {
  for (const auto& c : row)
    if (!trim(c).empty()) return false;
  return true;
}

Upload read_upload(http::Ctx& ctx, size_t max_data_rows) {
  const http::UploadedFile* file = ctx.req.file("file");
  if (!file || file->content.empty()) http::fail(400, "请上传文件（表单字段 file）");
  xlsx::ReadLimits limits;
  // The extra row is for the header, so 500 data rows allow 501 sheet rows.
  limits.max_rows = max_data_rows + 1;
  // Parsing a large file takes a while: no pooled connection waits on it meanwhile.
  ctx.release_conn();
  auto grid = xlsx::read_first_sheet(file->content, limits);
  if (!grid) http::fail(grid.error().status, grid.error().message);
  Upload out{std::move(grid.value()), 0};
  auto& rows = out.grid.rows;
  while (out.header_at < rows.size() && blank_row(rows[out.header_at])) ++out.header_at;
  if (out.header_at == rows.size()) http::fail(400, "文件是空的");
  return out;
}

}  // namespace corvex::sheets
