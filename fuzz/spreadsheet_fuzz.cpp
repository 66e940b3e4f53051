// Uploaded spreadsheets are outside input of the most complex kind (a zip of XML parts, or a
// compound document). Built twice: CORVEX_FUZZ_XLS selects the .xls reader, else the .xlsx one.
// Every outcome must be a grid within the limits or a refusal with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xlsx/xlsx.hpp"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const corvex::xlsx::ReadLimits limits;
#ifdef CORVEX_FUZZ_XLS
  const auto grid = corvex::xlsx::read_xls(bytes, limits);
#else
  const auto grid = corvex::xlsx::read_xlsx(bytes, limits);
#endif
  if (grid) {
    require(grid.value().rows.size() <= limits.max_rows);
    for (const auto& row : grid.value().rows) {
      require(row.size() <= limits.max_columns);
      require(row.empty() || !row.back().empty());  // trailing empty cells are dropped
    }
  } else {
    require(grid.error().status >= 400 && !grid.error().message.empty());
  }
  return 0;
}
