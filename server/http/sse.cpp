#include "http/sse.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace corvex::sse {

std::vector<std::string> Subscription::wait(int timeout_ms, bool& closed) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return closed_ || !queue_.empty(); });
  std::vector<std::string> out(queue_.begin(), queue_.end());
  queue_.clear();
  closed = closed_;
  return out;
}

void Subscription::push(std::string event) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= 1000) queue_.pop_front();  // a stalled reader must not grow without bound
    queue_.push_back(std::move(event));
  }
  cv_.notify_all();
}

void Subscription::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::shared_ptr<Subscription> Hub::subscribe(const std::string& enterprise_id, const std::string& user_id) {
  auto sub = std::make_shared<Subscription>(enterprise_id, user_id);
  std::lock_guard lock(mutex_);
  if (closed_) sub->close();
  subs_.push_back(sub);
  return sub;
}

void Hub::unsubscribe(const std::shared_ptr<Subscription>& sub) {
  std::lock_guard lock(mutex_);
  subs_.erase(std::remove(subs_.begin(), subs_.end(), sub), subs_.end());
}

void Hub::publish(const std::string& enterprise_id, const std::string& user_id, const std::string& event) {
  std::lock_guard lock(mutex_);
  for (auto& s : subs_)
    if (s->enterprise_id == enterprise_id && s->user_id == user_id) s->push(event);
}

void Hub::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& s : subs_) s->close();
}

size_t Hub::size() {
  std::lock_guard lock(mutex_);
  return subs_.size();
}

std::string format_event(const std::string& json_text) { return "data: " + json_text + "\n\n"; }

}  // namespace corvex::sse
