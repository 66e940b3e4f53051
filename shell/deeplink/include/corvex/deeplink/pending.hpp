// The two queues of items waiting for the page, and the delivery rule shared by every source of
// incoming links (launch links, links while running, a second start).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvex::deeplink {

inline constexpr const char* kSsoResultEvent = "sso-result";
inline constexpr const char* kLauncherHandoffEvent = "launcher-handoff";

// Ordered, unbounded, duplicates kept, empty texts never added. The mutex is held only for the
// append or the take.
class PendingQueue {
 public:
  void push(std::string item);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> items_;
};

class PendingSsoResults : public PendingQueue {};
class PendingHandoffTickets : public PendingQueue {};

// What delivery needs from the application: the event channel and the main window.
class DeliveryTarget {
 public:
  virtual ~DeliveryTarget() = default;
  // Failures are the target's to swallow; delivery never fails.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Show, un-minimise and focus the main window, each step's failure ignored.
  virtual void bring_forward() = 0;
};

void emit_sso_result_query(DeliveryTarget& app, PendingSsoResults& queue, const std::string& query, bool announce);
void emit_handoff_ticket(DeliveryTarget& app, PendingHandoffTickets& queue, const std::string& ticket, bool announce);

enum class Delivered { SsoResult, Handoff, Ignored };

// An SSO result first, else a hand-off ticket, else nothing: a text is never delivered as both.
Delivered dispatch_incoming(DeliveryTarget& app, PendingSsoResults& sso, PendingHandoffTickets& handoffs,
                            std::string_view text, bool announce);

}  // namespace corvex::deeplink
