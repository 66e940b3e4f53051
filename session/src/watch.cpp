// The watcher polls rather than subscribing to file-system notifications: one small read every
// period is cheap, works on every file system, and sees renames from any process.
#include "corvex/session/watch.hpp"

#include <pthread.h>

#include <thread>

#include "corvex/session/store.hpp"

namespace corvex::session::watch {

std::optional<Change> session_change(const std::optional<Session>& prev, const std::optional<Session>& next) {
  std::optional<std::string> prev_key = prev ? std::optional(user_key_of(*prev)) : std::nullopt;
  std::optional<std::string> next_key = next ? std::optional(user_key_of(*next)) : std::nullopt;
  if (prev_key != next_key) return Change{next_key, true};
  if (!prev) return std::nullopt;  // both absent
  // updatedAt, updatedBy and version are bookkeeping: a rewrite touching only them is no change.
  const bool same = prev->access_token == next->access_token && prev->refresh_token == next->refresh_token &&
                    prev->id_token == next->id_token && prev->expires_at == next->expires_at &&
                    prev->org_id == next->org_id && prev->scopes == next->scopes;
  if (same) return std::nullopt;
  return Change{next_key, false};
}

void emit_change(const Change& change, const Emitter& emit) {
  try {
    emit(kSessionChangedEvent, nullptr);
  } catch (...) {
  }
  if (!change.identity_changed) return;
  try {
    emit(kIdentityChangedEvent, change.user_key ? nlohmann::json(*change.user_key) : nlohmann::json(nullptr));
  } catch (...) {
  }
}

std::optional<Session> poll_once(const std::optional<Session>& previous, const Emitter& emit) {
  std::optional<Session> next = store::read();
  if (auto change = session_change(previous, next)) emit_change(*change, emit);
  return next;
}

void spawn_session_watcher(Emitter emit, std::chrono::milliseconds period) {
  std::optional<Session> initial = store::read();
  try {
    std::thread worker([emit = std::move(emit), period, previous = std::move(initial)]() mutable {
      for (;;) {
        std::this_thread::sleep_for(period);
        previous = poll_once(previous, emit);
      }
    });
    // Named from here so that the name is in place before spawn_session_watcher returns. Linux
    // keeps 15 bytes of a thread name and refuses longer ones, so the name is cut to fit.
    const std::string name = std::string(kWatcherThreadName).substr(0, 15);
    ::pthread_setname_np(worker.native_handle(), name.c_str());
    worker.detach();
  } catch (const std::system_error&) {
    // Without a thread the program runs on without a watcher.
  }
}

}  // namespace corvex::session::watch
