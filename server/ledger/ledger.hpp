// The stock ledger: every movement of stock, whatever document causes it, goes through `post`.
// A stock line is one product in one warehouse with its quantities by state ("buckets"); an
// operation is a row of one table (which buckets it takes from and gives to); a posting is a
// document's lines applied all or nothing, with a stock record and a history entry per line.
//
// The arithmetic (`plan_posting`) is pure and tested as a table; `post` loads the lines, plans,
// and writes the result through the ledger store inside a savepoint of the caller's transaction.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "resources/engine.hpp"

namespace corvex::ledger {

enum class Bucket { kQuantity, kReserved, kPendingQc, kDefective, kTransferInTransit, kInbound, kPlanned };
inline constexpr int kBucketCount = 7;

const char* bucket_field(Bucket b);  // wire name: quantity, reservedQuantity, pendingQc, ...
const char* bucket_label(Bucket b);  // 可用, 占用, 待检, ...

using Buckets = std::array<int64_t, kBucketCount>;
inline int64_t& at(Buckets& b, Bucket k) { return b[size_t(k)]; }
inline int64_t at(const Buckets& b, Bucket k) { return b[size_t(k)]; }
// On hand: what is physically in the warehouse (available, reserved, awaiting inspection, defective).
int64_t on_hand(const Buckets& b);

struct Costs {
  std::optional<double> purchase_unit_cost, unit_fee, landed_cost, unit_cost;
  std::optional<std::string> currency;
  bool empty() const { return !purchase_unit_cost && !unit_fee && !landed_cost && !unit_cost && !currency; }
};

struct Move {
  Bucket bucket;
  int sign;               // +1 gives the line's quantity to the bucket, -1 takes it
  bool on_target = false;  // applies to the target warehouse's line (transfer to another warehouse)
};

// One row of the operation table. `record_type` is the change type stock records carry.
struct Operation {
  std::string name;
  std::string record_type;
  std::vector<Move> moves;
  bool sets_target = false;  // adjust: the line's available quantity is set to `target_quantity`
  bool sets_costs = false;   // cost: only the costs change
};
const std::vector<Operation>& operations();
const Operation* find_operation(std::string_view name);

struct PostLine {
  std::string op;
  std::string warehouse_id;
  std::string sku_id;
  int64_t quantity = 0;
  std::optional<int64_t> target_quantity;  // adjust
  std::string shelf_id;                    // optional: the shelf the on-hand change lands on / leaves
  std::string target_warehouse_id;         // transfer_out to another warehouse; purchase_receive/return: the
                                           // warehouse holding the order's in-transit quantity (empty: the same)
  std::optional<double> unit_cost;         // an inbound's cost: folded into the moving average
  Costs costs;                             // cost corrections
};

struct Posting {
  std::string source_no;
  std::string reason;
  std::string operator_name;
  std::vector<PostLine> lines;
};

struct LineKey {
  std::string warehouse_id, sku_id;
  auto operator<=>(const LineKey&) const = default;
};

struct LineState {
  Buckets buckets{};
  Costs costs;  // the line's stored costs (only the present ones)
  bool exists = false;
};

struct RecordDraft {
  size_t line_index = 0;  // index in Posting::lines
  LineKey key;
  std::string change_type;
  Bucket bucket = Bucket::kQuantity;
  int64_t before = 0, change = 0, after = 0;
};

struct HistoryDraft {
  size_t line_index = 0;
  LineKey key;
  std::string op;
  Buckets before{}, after{};
};

struct ShelfMove {
  size_t line_index = 0;
  LineKey key;
  std::string shelf_id;  // empty: spread over the line's shelves (decreases only)
  int64_t on_hand_change = 0;
};

struct Plan {
  std::map<LineKey, std::pair<LineState, LineState>> lines;  // before, after
  std::vector<RecordDraft> records;
  std::vector<HistoryDraft> history;
  std::vector<ShelfMove> shelf_moves;
};

struct PlanError {
  int status = 409;
  std::string message;
};

// Applies the posting to the given lines in order. `load` gives a line's current state (called
// once per line); `sku_code` names a product in refusals.
std::variant<Plan, PlanError> plan_posting(const Posting& posting, const std::function<LineState(const LineKey&)>& load,
                                           const std::function<std::string(const std::string&)>& sku_code);

// Posts inside the caller's write transaction (a savepoint: a refusal leaves nothing, whatever
// the caller then does). Throws http::HttpError (409 for a shortfall, 400 for a bad line).
// Returns the written stock records.
std::vector<nlohmann::json> post(App& app, engine::Scope& scope, const Posting& posting);

// A whole number of units as a request sends it (2 and 2.0 alike); nothing for any other value.
std::optional<int64_t> whole_units(const nlohmann::json& v);

// A product of the enterprise the ledger may hold: a catalogue product or a consumable.
std::optional<nlohmann::json> find_product(App& app, store::Connection& conn, const std::string& ent, const std::string& id);

}  // namespace corvex::ledger
