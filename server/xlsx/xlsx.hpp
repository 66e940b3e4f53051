// Spreadsheet files of the catalogue: reading the first sheet of an uploaded .xlsx (libzip +
// pugixml) or .xls (FreeXL) into rows of texts, and writing .xlsx files (libxlsxwriter).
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

struct ReadLimits {
  size_t max_rows = 50000;
  size_t max_columns = 200;
  size_t max_part_bytes = 64u * 1024 * 1024;  // one unpacked part of an .xlsx (a zip bomb stops here)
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
