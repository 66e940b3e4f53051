// JSON text helpers shared by the store and the commands: strict UTF-8 checks and the string
// escaping every program of the suite writes (control characters escaped, everything else as is).
#pragma once

#include <string>
#include <string_view>

namespace corvex::session::detail {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

}  // namespace corvex::session::detail
