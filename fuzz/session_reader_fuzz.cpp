// The session file is shared with every program of the suite and may be written by any of them,
// or damaged: the reader sees arbitrary bytes. It must agree with a general JSON reader plus the
// record's typing rules, and a record it accepts must come back unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvex/session/store.hpp"
#include "reference_reader.hpp"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvex::session;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto got = store::parse(text);
  const auto expected = testing::reference_parse(text);
  require(got.has_value() == expected.has_value());
  if (got) {
    require(got.value() == *expected);
    const auto again = store::parse(store::to_pretty_json(got.value()));
    require(again.has_value() && again.value() == got.value());
  }
  return 0;
}
