// Live notification fan-out: each open event stream is a subscription of one user in one
// enterprise; publishers push ready-made event texts after their transaction commits.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvex::sse {

class Subscription {
 public:
  Subscription(std::string enterprise_id, std::string user_id)
      : enterprise_id(std::move(enterprise_id)), user_id(std::move(user_id)) {}
  const std::string enterprise_id;
  const std::string user_id;

  // Waits up to timeout_ms for events; returns what arrived (empty on time-out). `closed` tells
  // the stream to end.
  std::vector<std::string> wait(int timeout_ms, bool& closed);
  void push(std::string event);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

class Hub {
 public:
  std::shared_ptr<Subscription> subscribe(const std::string& enterprise_id, const std::string& user_id);
  void unsubscribe(const std::shared_ptr<Subscription>& sub);
  void publish(const std::string& enterprise_id, const std::string& user_id, const std::string& event);
  void close_all();
  size_t size();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Subscription>> subs_;
  bool closed_ = false;
};

// "data: <json>\n\n" with the JSON kept on one line.
std::string format_event(const std::string& json_text);

}  // namespace corvex::sse
