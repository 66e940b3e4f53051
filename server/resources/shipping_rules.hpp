// Shipping rules that need no storage: the state tables of shipment forms, pick orders and
// handling records, how a ship-out is booked to the SKU's plans, and how an entry is answered.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace corvex::resources::shipping {

using nlohmann::json;

// The state an action leads to from `state`, or nothing when the action is not allowed there.
// Forms: submit, approve, ship, receive, close (one step forward each).
std::optional<std::string> form_next(const std::string& state, const std::string& action);
// The action that moves a form from `state` to `target` (PATCH …/status), if any.
std::optional<std::string> form_action_to(const std::string& state, const std::string& target);
bool is_form_state(const std::string& state);
// Pick orders: start, finish.
std::optional<std::string> pick_next(const std::string& status, const std::string& action);
// Handling records: start-pick, finish-pick, start-box, finish-box, start-deliver, deliver.
std::optional<std::string> handling_next(const std::string& phase, const std::string& action);
bool is_handling_action(const std::string& action);

// Entries may change only while the form is a draft or submitted.
bool entries_editable(const std::string& state);

// One open or partial plan of a SKU as the booking sees it.
struct PlanSlot {
  std::string id;
  int64_t planned = 0;
  int64_t shipped = 0;
  std::string expected_date;  // "" when none: such plans come last
  std::string created;        // creation time (ISO text sorts in time order)
  int64_t seq = 0;            // tie-breaker for plans created in the same instant
};
// Books `quantity` shipped units to the plans: in order of expected date (none last), then
// creation, each up to what it still lacks; what is left goes to the last of them. Returns the
// units added to each plan, in the order given.
std::vector<int64_t> book_to_plans(const std::vector<PlanSlot>& plans, int64_t quantity);
// open (nothing shipped), partial (below planned) or fulfilled.
std::string plan_status(int64_t planned, int64_t shipped);

// The quantity an entry ships: its shipped quantity when set, else its planned quantity.
int64_t ship_quantity(const json& entry);
// An entry as replies carry it: quantity/plannedQty, notes/remark, qtyPerBox (stored, else
// quantity ÷ boxes, null without boxes), shippedQty (null when never set), product codes and the
// weight (the product's unit weight × quantity; null when unknown).
json entry_reply(const json& entry, const json* product);

}  // namespace corvex::resources::shipping
