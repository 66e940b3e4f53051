// Live notification fan-out: each open event stream is a subscription of one user in one
// enterprise, tied to the sign-in session that opened it. Publishers push ready-made event texts
// after their transaction commits; the front door's event loop drains a subscription when its
// waker fires, so an open stream holds no thread.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvex::sse {

class Subscription {
 public:
  Subscription(std::string enterprise_id, std::string user_id, std::string session_id, int64_t expires_at_ms)
      : enterprise_id(std::move(enterprise_id)),
        user_id(std::move(user_id)),
        session_id(std::move(session_id)),
        expires_at_ms(expires_at_ms) {}
  const std::string enterprise_id;
  const std::string user_id;
  const std::string session_id;
  const int64_t expires_at_ms;  // the opening token's expiry; the stream ends then

  // Never blocks: the events queued since the last call. `closed` tells the stream to end.
  std::vector<std::string> take(bool& closed);
  void push(std::string event);
  void close();
  bool is_closed() const;
  // Called from the pushing thread after each push or close (not under the subscription's lock).
  // The front door sets it when the stream is attached to its connection.
  void set_waker(std::function<void()> wake);

 private:
  void wake();
  mutable std::mutex mutex_;
  std::deque<std::string> queue_;
  bool closed_ = false;
  std::function<void()> wake_;
};

struct Caps {
  size_t per_session = 4;
  size_t overall = 2000;
};

class Hub {
 public:
  explicit Hub(Caps caps = {}) : caps_(caps) {}

  enum class Refusal { kNone, kSessionFull, kServerFull };
  // Null when a cap is reached (`why` says which). The hub keeps only a weak reference: the
  // subscription ends when its last holder (the connection) lets go.
  std::shared_ptr<Subscription> subscribe(const std::string& enterprise_id, const std::string& user_id,
                                          const std::string& session_id, int64_t expires_at_ms, Refusal* why = nullptr);
  void publish(const std::string& enterprise_id, const std::string& user_id, const std::string& event);
  // Ends the streams of a revoked session, of a user, or whose token has expired by now_ms.
  void close_session(const std::string& session_id);
  void close_user(const std::string& user_id);
  void close_expired(int64_t now_ms);
  void close_all();
  // Sessions with an open stream (for the periodic check against revocations made elsewhere).
  std::vector<std::string> open_sessions();
  size_t size();

 private:
  template <typename Pred>
  void close_if(Pred pred);
  std::vector<std::shared_ptr<Subscription>> live_locked();

  Caps caps_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<Subscription>> subs_;
  bool closed_ = false;
};

// "data: <json>\n\n" with the JSON kept on one line.
std::string format_event(const std::string& json_text);

}  // namespace corvex::sse
