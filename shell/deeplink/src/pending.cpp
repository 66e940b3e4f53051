/*
 * Queues incoming SSO results and handoff tickets behind a mutex and delivers them to the app.
 * dispatch_incoming tries the SSO form first and the handoff form second. A match is queued,
 * optionally announced as an event, and the app is brought forward. take hands over the whole
 * queue and empties it in one step under the lock.
 */
#include "corvex/deeplink/pending.hpp"

#include "corvex/deeplink/links.hpp"

namespace corvex::deeplink {

void PendingQueue::push(std::string item) {
  // Empty strings are dropped before the lock is taken.
  if (item.empty()) return;
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
}

std::vector<std::string> PendingQueue::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Swapping leaves the queue empty.
  out.swap(items_);
  return out;
}

namespace {

void deliver(DeliveryTarget& app, PendingQueue& queue, const char* event, const std::string& item, bool announce) {
  queue.push(item);
  if (announce) app.emit(event, nlohmann::json(item));
  app.bring_forward();
}

}  // namespace

void emit_sso_result_query(DeliveryTarget& app, PendingSsoResults& queue, const std::string& query, bool announce) {
  deliver(app, queue, kSsoResultEvent, query, announce);
}

void emit_handoff_ticket(DeliveryTarget& app, PendingHandoffTickets& queue, const std::string& ticket, bool announce) {
  deliver(app, queue, kLauncherHandoffEvent, ticket, announce);
}

Delivered dispatch_incoming(DeliveryTarget& app, PendingSsoResults& sso, PendingHandoffTickets& handoffs,
                            std::string_view text, bool announce) {
  if (auto query = parse_sso_result_query(text)) {
    emit_sso_result_query(app, sso, *query, announce);
    return Delivered::SsoResult;
  }
  if (auto ticket = parse_handoff_ticket(text)) {
    emit_handoff_ticket(app, handoffs, *ticket, announce);
    return Delivered::Handoff;
  }
  return Delivered::Ignored;
}

}  // namespace corvex::deeplink
