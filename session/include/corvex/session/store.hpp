// The session file: lock-free reads, atomic replacement on write, and the freshness rule that
// keeps an older token set from overwriting a newer one of the same user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvex/session/result.hpp"
#include "corvex/session/types.hpp"

namespace corvex::session::store {

// The record of the session file, or nothing when it is missing or unreadable for any reason.
std::optional<Session> read();
Result<Session, SessionError> read_from(const std::filesystem::path& path);

// Callers must hold the SessionLock.
Result<void, SessionError> write_unlocked(const Session& session);
Result<void, SessionError> write_to(const std::filesystem::path& path, const Session& session);

// Removing a file that is already gone counts as success.
Result<void, SessionError> clear();
Result<void, SessionError> clear_at(const std::filesystem::path& path);

// The byte-exact file form: two-space indentation, keys in record order, no final line feed.
std::string to_pretty_json(const Session& session);
Result<Session, SessionError> parse(std::string_view text);

// True when `write_to` would skip writing `next` over `current` (same user key, not fresher).
bool is_stale_write(const Session& current, const Session& next);

}  // namespace corvex::session::store
