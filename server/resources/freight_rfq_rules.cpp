/*
 * Checks freight quotation input and answers batch status steps without touching storage. measure
 * and whole turn JSON numbers into bounded values, copy_text trims and length-checks optional
 * text, and rows_of caps an array at 500 rows. Each checker builds a fresh object per row and
 * returns either the stored rows with their running total or the first error it meets, stopping at
 * that row. batch_after maps a status and a step to the next status, with only open and quoted
 * batches counted as running.
 */
#include "resources/freight_rfq_rules.hpp"

#include <cmath>

#include "common/text.hpp"

namespace corvex::resources::rfq {

namespace {

// kMaxCount bounds each whole number and every running total, so a sum stays far below int64
// overflow.
constexpr double kMaxMeasure = 1e9;
constexpr int64_t kMaxCount = 1000000000;
constexpr size_t kMaxRows = 500;
constexpr size_t kMaxText = 200;

// A number ≥ 0 within the measure limit; nothing for anything else.
std::optional<double> measure(const json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d) || d < 0 || d > kMaxMeasure) return std::nullopt;
  return d;
}

// Negative whole numbers pass here; callers apply their own lower bound. 3.0 gives 3, 2.5 and 2e9
// are refused.
std::optional<int64_t> whole(const json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > double(kMaxCount)) return std::nullopt;
  return int64_t(d);
}

// A text field: absent or null leaves it out; anything but text refuses.
bool copy_text(const json& from, json& to, const char* key, std::string& error, const std::string& where) {
  // Length is counted after trimming, and text that trims to empty is left out rather than stored
  // as "".
  if (!from.contains(key) || from[key].is_null()) return true;
  if (!from[key].is_string()) {
    error = where + key + " 须为文本";
    return false;
  }
  std::string t = trim(from[key].get<std::string>());
  if (utf8_length(t) > kMaxText) {
    error = where + key + " 不能超过 " + std::to_string(kMaxText) + " 个字符";
    return false;
  }
  if (!t.empty()) to[key] = t;
  return true;
}

bool rows_of(const json& v, const char* what, std::string& error) {
  if (!v.is_array()) {
    error = std::string(what) + " 须为数组";
    return false;
  }
  if (v.size() > kMaxRows) {
    error = std::string(what) + " 不能超过 " + std::to_string(kMaxRows) + " 行";
    return false;
  }
  return true;
}

}  // namespace

bool is_batch_status(int status) { return status >= kBatchOpen && status <= kBatchClosed; }

// Examples: open (1) with kQuote gives 2; quoted (2) with kAccept gives 3; confirmed (3) with
// kClose is refused; closed (4) with kDelete gives 4, while confirmed refuses delete and is the
// only status that materialises.
std::optional<int> batch_after(int status, BatchStep step) {
  if (!is_batch_status(status)) return std::nullopt;
  const bool running = status == kBatchOpen || status == kBatchQuoted;
  switch (step) {
    case BatchStep::kBroadcast:
    case BatchStep::kRevoke:
      if (running) return status;
      return std::nullopt;
    case BatchStep::kQuote:
      if (running) return kBatchQuoted;
      return std::nullopt;
    case BatchStep::kAccept:
      if (running) return kBatchConfirmed;
      return std::nullopt;
    case BatchStep::kClose:
      if (running) return kBatchClosed;
      return std::nullopt;
    case BatchStep::kDelete:
      if (status != kBatchConfirmed) return status;
      return std::nullopt;
    case BatchStep::kMaterialise:
      if (status == kBatchConfirmed) return status;
      return std::nullopt;
  }
  // Reached only for a step value outside the listed enumerators.
  return std::nullopt;
}

// A shipment already in a batch stays editable, but only pending ones may be batched or deleted.
bool shipment_editable(int status) { return status != kShipmentQuoted; }
bool shipment_batchable(int status) { return status == kShipmentPending; }
bool shipment_deletable(int status) { return status == kShipmentPending; }

Checked checked_boxes(const json& boxes) {
  std::string error;
  // Null means no boxes: empty rows and a total of 0.
  if (boxes.is_null()) return Counted{};
  if (!rows_of(boxes, "boxes", error)) return error;
  Counted out;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const json& b = boxes[i];
    const std::string where = "第 " + std::to_string(i + 1) + " 箱: ";
    if (!b.is_object()) return where + "须为对象";
    json row = json::object();
    if (!copy_text(b, row, "boxNo", error, where)) return error;
    for (const char* k : {"length", "width", "height", "weight"}) {
      if (!b.contains(k) || b[k].is_null()) continue;
      auto v = measure(b[k]);
      if (!v) return where + k + " 须为不小于 0 的数字";
      row[k] = *v;
    }
    int64_t qty = 1;
    if (b.contains("qty") && !b["qty"].is_null()) {
      auto q = whole(b["qty"]);
      if (!q || *q < 1) return where + "数量须为不小于 1 的整数";
      qty = *q;
    }
    row["qty"] = qty;
    // The total is checked after each row, so two rows of 600000000 are refused at the second.
    out.total += qty;
    if (out.total > kMaxCount) return std::string("箱数过大");
    out.rows.push_back(std::move(row));
  }
  return out;
}

Checked checked_items(const json& items) {
  std::string error;
  if (items.is_null()) return Counted{};
  if (!rows_of(items, "items", error)) return error;
  Counted out;
  for (size_t i = 0; i < items.size(); ++i) {
    const json& it = items[i];
    const std::string where = "第 " + std::to_string(i + 1) + " 行 SKU: ";
    if (!it.is_object()) return where + "须为对象";
    json row = json::object();
    if (!copy_text(it, row, "sku", error, where) || !copy_text(it, row, "name", error, where)) return error;
    // Text made only of spaces trims to nothing, so it counts as missing here.
    if (!row.contains("sku") && !row.contains("name")) return where + "请填写 SKU 或品名";
    // Unlike a box's qty, an absent quantity counts as 0.
    int64_t q = 0;
    if (it.contains("quantity") && !it["quantity"].is_null()) {
      auto v = whole(it["quantity"]);
      if (!v || *v < 0) return where + "数量须为不小于 0 的整数";
      q = *v;
    }
    row["quantity"] = q;
    out.total += q;
    if (out.total > kMaxCount) return std::string("SKU 件数过大");
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::variant<json, std::string> checked_quote(const json& prices) {
  // A bare object or a one-element array is accepted; [] or two elements get the same refusal.
  const json* one = &prices;
  if (prices.is_array()) {
    if (prices.size() != 1) return std::string("prices 须为一条报价");
    one = &prices[0];
  }
  if (!one->is_object()) return std::string("prices 须为一条报价");
  json q = json::object();
  std::string error;
  // The empty prefix makes the error begin with the field name itself.
  if (!copy_text(*one, q, "supplierChannel", error, "") ) return error;
  if (one->contains("remark") && !(*one)["remark"].is_null()) {
    if (!(*one)["remark"].is_string()) return std::string("remark 须为文本");
    std::string t = trim((*one)["remark"].get<std::string>());
    // Remarks have their own 2000-character limit instead of kMaxText.
    if (utf8_length(t) > 2000) return std::string("备注不能超过 2000 个字符");
    if (!t.empty()) q["remark"] = t;
  }
  // A fee given as null is skipped, so {"unitPrice": null} is refused, while {"tax": 0} is
  // accepted.
  bool any = false;
  for (const char* k : {"unitPrice", "weight", "tax", "otherFee", "shipFee", "totalFee"}) {
    if (!one->contains(k) || (*one)[k].is_null()) continue;
    auto v = measure((*one)[k]);
    if (!v) return std::string(k) + " 须为不小于 0 的数字";
    q[k] = *v;
    any = true;
  }
  if (!any) return std::string("报价至少需要一项费用");
  return q;
}

}  // namespace corvex::resources::rfq
