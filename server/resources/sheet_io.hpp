// What every spreadsheet route shares: the file reply of a written workbook and the reading of an
// uploaded .xlsx/.xls (field `file`) down to its header row, under the same limits everywhere.
#pragma once
#include <string>

#include "common/result.hpp"
#include "http/context.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::sheets {

// The workbook as an attachment under `filename`; a writer failure becomes its error reply.
http::Response xlsx_reply(const Result<std::string>& bytes, const std::string& filename);

struct Upload {
  xlsx::Grid grid;
  size_t header_at = 0;  // index of the first non-empty row
};

// Reads the uploaded file's first sheet (at most `max_data_rows` rows after the header). Refuses
// with 400: no file, a damaged or oversized one, a sheet without any row. The request's pooled
// connection is handed back while the file is parsed.
Upload read_upload(http::Ctx& ctx, size_t max_data_rows);

// Whether a row holds nothing but blank cells.
bool blank_row(const std::vector<std::string>& row);

}  // namespace corvex::sheets
