// Spreadsheet files of the catalogue: reading the first sheet of an uploaded .xlsx (libzip, the
// sheet streamed through expat) or .xls (FreeXL, after a check of the sizes it would allocate)
// into rows of texts, and writing .xlsx files (libxlsxwriter).
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace corvex::xlsx {

// A sheet as read: rows of cell texts, trailing empty cells dropped. Numbers read as the file
// stores them ("12", "3.5"); booleans as "TRUE"/"FALSE".
struct Grid {
  std::vector<std::vector<std::string>> rows;
};

// What an upload may cost. A file beyond any of these is refused with a 400 that says which.
struct ReadLimits {
  size_t max_rows = 50000;
  size_t max_columns = 200;  // cells further right are ignored
  size_t max_cells = 1'000'000;                // cells (and shared strings) read from the file
  size_t max_part_bytes = 64u * 1024 * 1024;   // one unpacked part of an .xlsx, by the directory and as inflated
  size_t max_text_bytes = 32u * 1024 * 1024;   // text kept from the file, shared strings and cells each
  size_t max_cell_bytes = 32767 * 4;           // one cell's text (a spreadsheet program's limit, in UTF-8)
};

// The first worksheet of a .xlsx or .xls file, told apart by content, not by name.
Result<Grid> read_first_sheet(std::string_view bytes, const ReadLimits& limits = {});
Result<Grid> read_xlsx(std::string_view bytes, const ReadLimits& limits = {});
Result<Grid> read_xls(std::string_view bytes, const ReadLimits& limits = {});

// One sheet to write: a bold header row, then rows of values (strings, numbers, booleans as
// "是"/"否", null as an empty cell; anything else as its JSON text).
struct SheetData {
  std::string name;
  std::vector<std::string> headers;
  std::vector<std::vector<nlohmann::json>> rows;
  std::vector<double> column_widths;  // optional, in characters
};

Result<std::string> write_workbook(const std::vector<SheetData>& sheets);

inline constexpr const char* kXlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Column letters of a cell reference ("AB12" -> 27); -1 when there are none.
int column_of_reference(std::string_view ref);

}  // namespace corvex::xlsx
