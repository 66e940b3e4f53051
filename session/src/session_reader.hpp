// A reader for exactly one JSON document shape, the session record. The file is read on every
// poll and every read command, and a general-purpose JSON tree costs several times the system
// calls around it; this reader decodes straight into the record. It accepts precisely RFC 8259
// JSON (the caller has already checked UTF-8), ignores unknown keys, and on a repeated key keeps
// the last value, as general JSON readers do.
#pragma once

#include <string>
#include <string_view>

#include "corvex/session/result.hpp"
#include "corvex/session/types.hpp"

namespace corvex::session::detail {

Result<Session, std::string> read_session_json(std::string_view text);

}  // namespace corvex::session::detail
