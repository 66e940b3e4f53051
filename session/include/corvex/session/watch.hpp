// Polls the session file and tells the page when it changed, and whether the identity changed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "corvex/session/types.hpp"

namespace corvex::session::watch {

inline constexpr const char* kSessionChangedEvent = "corvex-session-changed";
inline constexpr const char* kIdentityChangedEvent = "corvex-identity-changed";
inline constexpr std::chrono::milliseconds kDefaultPeriod{2000};
inline constexpr const char* kWatcherThreadName = "corvex-session-watch";

struct Change {
  std::optional<std::string> user_key;  // of the newer snapshot; nothing when it is absent
  bool identity_changed = false;
  bool operator==(const Change&) const = default;
};

std::optional<Change> session_change(const std::optional<Session>& prev, const std::optional<Session>& next);

// Called from the watcher thread; the shell marshals to its main thread.
using Emitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;

// Raises the events of one change: always corvex-session-changed (null), then
// corvex-identity-changed (user key or null) when the identity changed. Emitter exceptions are
// swallowed: a failed event must not stop the watcher.
void emit_change(const Change& change, const Emitter& emit);

// One poll: reads the file, compares with `previous`, emits; returns the new snapshot.
std::optional<Session> poll_once(const std::optional<Session>& previous, const Emitter& emit);

// Starts the thread "corvex-session-watch" (detached, lives as long as the process). The first
// snapshot is taken before this returns, so a session that already exists raises nothing.
void spawn_session_watcher(Emitter emit, std::chrono::milliseconds period);

}  // namespace corvex::session::watch
