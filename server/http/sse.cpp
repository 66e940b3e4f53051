/*
 * Buffers events per open stream and fans them out by user and enterprise. Each subscription
 * guards its queue and closed flag with its own mutex: push and close change them under that lock,
 * then run the waker after releasing it, and take drains the whole queue at once. The hub holds
 * weak pointers, and live_locked prunes dead ones whenever the hub lock is held. Subscribe counts
 * open streams against the caps. Publish and the close calls pick their targets under the hub lock
 * but act on them after releasing it.
 */
#include "http/sse.hpp"

#include <algorithm>
#include <set>

namespace corvex::sse {

std::vector<std::string> Subscription::take(bool& closed) {
  std::lock_guard lock(mutex_);
  // The closed flag is read under the same lock as the drain, so when it comes back true the
  // returned batch already holds every event pushed before the close.
  std::vector<std::string> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  closed = closed_;
  return out;
}

void Subscription::push(std::string event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // With 1000 events waiting, the oldest is dropped, so a slow reader sees the newest 1000.
    if (queue_.size() >= 1000) queue_.pop_front();  // a stalled reader must not grow without bound
    queue_.push_back(std::move(event));
  }
  // wake() takes mutex_ itself, and std::mutex is not recursive, so it must run after the scope
  // above releases the lock.
  wake();
}

void Subscription::close() {
  {
    std::lock_guard lock(mutex_);
    // A repeated close neither changes state nor wakes the reader again.
    if (closed_) return;
    closed_ = true;
  }
  wake();
}

bool Subscription::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void Subscription::set_waker(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void Subscription::wake() {
  std::function<void()> w;
  {
    std::lock_guard lock(mutex_);
    // The waker is copied under the lock so that set_waker can replace it concurrently; the call
    // itself runs unlocked.
    w = wake_;
  }
  if (w) w();
}

std::vector<std::shared_ptr<Subscription>> Hub::live_locked() {
  std::vector<std::shared_ptr<Subscription>> live;
  live.reserve(subs_.size());
  size_t kept = 0;
  for (size_t i = 0; i < subs_.size(); ++i) {
    if (auto s = subs_[i].lock()) {
      live.push_back(std::move(s));
      // This compacts in place and keeps order; slots after `kept` are cut off below.
      if (kept != i) subs_[kept] = std::move(subs_[i]);  // never self-move: it would empty the pointer
      ++kept;
    }
  }
  subs_.resize(kept);
  return live;
}

std::shared_ptr<Subscription> Hub::subscribe(const std::string& enterprise_id, const std::string& user_id,
                                             const std::string& session_id, int64_t expires_at_ms, Refusal* why) {
  if (why) *why = Refusal::kNone;
  std::lock_guard lock(mutex_);
  auto live = live_locked();
  // A closed subscription is on its way out; it does not hold a place.
  size_t open = 0, of_session = 0;
  for (const auto& s : live) {
    // Each check takes the subscription's lock while the hub lock is held, so the lock order is
    // hub first, then subscription.
    if (s->is_closed()) continue;
    ++open;
    if (s->session_id == session_id) ++of_session;
  }
  // The per-session cap is checked first. With per_session 4, a fifth stream of one session gets
  // kSessionFull even when the server has room.
  if (of_session >= caps_.per_session) {
    if (why) *why = Refusal::kSessionFull;
    return nullptr;
  }
  if (open >= caps_.overall) {
    if (why) *why = Refusal::kServerFull;
    return nullptr;
  }
  auto sub = std::make_shared<Subscription>(enterprise_id, user_id, session_id, expires_at_ms);
  // After close_all, a new stream starts closed and ends at once. The flag and the list share the
  // hub lock, so no subscribe can slip past close_all.
  if (closed_) sub->close();
  subs_.push_back(sub);
  return sub;
}

void Hub::publish(const std::string& enterprise_id, const std::string& user_id, const std::string& event) {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& s : live_locked())
      if (s->enterprise_id == enterprise_id && s->user_id == user_id) targets.push_back(std::move(s));
  }
  for (auto& s : targets) s->push(event);
}

template <typename Pred>
void Hub::close_if(Pred pred) {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& s : live_locked())
      if (pred(*s)) targets.push_back(std::move(s));
  }
  // Closing wakes the front door, which takes its own locks: do it outside ours.
  for (auto& s : targets) s->close();
}

void Hub::close_session(const std::string& session_id) {
  close_if([&](const Subscription& s) { return s.session_id == session_id; });
}
void Hub::close_user(const std::string& user_id) {
  close_if([&](const Subscription& s) { return s.user_id == user_id; });
}
void Hub::close_expired(int64_t now_ms) {
  // `<=` closes a stream whose expiry equals now_ms.
  close_if([&](const Subscription& s) { return s.expires_at_ms <= now_ms; });
}
void Hub::close_all() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  close_if([](const Subscription&) { return true; });
}

std::vector<std::string> Hub::open_sessions() {
  std::set<std::string> ids;
  std::lock_guard lock(mutex_);
  for (const auto& s : live_locked())
    if (!s->is_closed()) ids.insert(s->session_id);
  // The set yields each session once, in sorted order.
  return {ids.begin(), ids.end()};
}

size_t Hub::size() {
  std::lock_guard lock(mutex_);
  // Closed subscriptions still held by a connection are counted.
  return live_locked().size();
}

std::string format_event(const std::string& json_text) { return "data: " + json_text + "\n\n"; }

}  // namespace corvex::sse
