// Freight quotation rules that need no storage: what a batch's status allows, where each step
// leads, which shipments may be edited, batched or deleted, and how boxes, items and a quote
// arrive in a request.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace corvex::resources::rfq {

using nlohmann::json;

// Batch statuses: 1 in progress, 2 quoted, 3 confirmed, 4 closed.
inline constexpr int kBatchOpen = 1, kBatchQuoted = 2, kBatchConfirmed = 3, kBatchClosed = 4;
// Shipment statuses: 0 waiting for a quote, 1 in a batch, 2 quoted.
inline constexpr int kShipmentPending = 0, kShipmentInBatch = 1, kShipmentQuoted = 2;

enum class BatchStep { kBroadcast, kRevoke, kQuote, kAccept, kClose, kDelete, kMaterialise };

// The status a step leads to from `status`, or nothing when the step is refused there.
// Steps that change nothing of the status (broadcast, revoke, delete, materialise) answer the
// status itself when allowed.
std::optional<int> batch_after(int status, BatchStep step);
bool is_batch_status(int status);

bool shipment_editable(int status);   // a quoted shipment is final
bool shipment_batchable(int status);  // only shipments waiting for a quote join a batch
bool shipment_deletable(int status);

// Boxes or items as stored, with their total (Σ box `qty`, Σ item `quantity`); or why refused.
struct Counted {
  json rows = json::array();
  int64_t total = 0;
};
using Checked = std::variant<Counted, std::string>;
// Box: `boxNo` text, `length`, `width`, `height` (cm) and `weight` (kg) numbers ≥ 0, `qty` a whole
// number ≥ 1 (1 when absent).
Checked checked_boxes(const json& boxes);
// Item: `sku` or `name` (at least one), `quantity` a whole number ≥ 0 (0 when absent).
Checked checked_items(const json& items);

// One quote as entered (`prices` holds one object, or an array of exactly one): the fee fields
// as numbers ≥ 0 (at least one of them), `supplierChannel` and `remark` as texts.
std::variant<json, std::string> checked_quote(const json& prices);

}  // namespace corvex::resources::rfq
