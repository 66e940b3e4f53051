/*
 * Implements the stock ledger: a fixed operation table turns each document line into signed moves
 * between a stock line's quantity buckets. plan_posting applies those moves in memory, line after
 * line, against states it loads once per warehouse and product pair, and refuses any bucket that
 * would go negative. post first checks that the referenced warehouses, products and shelves exist,
 * then plans, then writes line rows, stock records, history rows and shelf quantities in that
 * order inside a savepoint. Plan::lines keeps each touched line's loaded and final state, and post
 * passes the loaded row to write_line as its comparison value.
 */
#include "ledger/ledger.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "auth/crypto.hpp"
#include "common/clock.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "store/ledger_store.hpp"

namespace corvex::ledger {

using http::fail;
using nlohmann::json;

// Indexed by the enum's value, so the seven names must stay in Bucket's declaration order.
const char* bucket_field(Bucket b) {
  static const char* kNames[] = {"quantity", "reservedQuantity", "pendingQc", "defective",
                                 "transferInTransit", "inboundQuantity", "planned"};
  return kNames[size_t(b)];
}

// Same order as bucket_field; these are the names shortfall refusals show to the user.
const char* bucket_label(Bucket b) {
  static const char* kLabels[] = {"可用", "占用", "待检", "次品", "调拨在途", "在途", "计划"};
  return kLabels[size_t(b)];
}

// Only the four physical buckets count, so moves between them (lock, qc_pass) leave on-hand
// unchanged. Transfer-in-transit, inbound and planned are outside it.
int64_t on_hand(const Buckets& b) {
  return at(b, Bucket::kQuantity) + at(b, Bucket::kReserved) + at(b, Bucket::kPendingQc) + at(b, Bucket::kDefective);
}

// Every way stock moves. A document names the operation; nothing else decides which buckets a
// posting touches.
const std::vector<Operation>& operations() {
  using B = Bucket;
  // Each row gives name, record type, moves, sets_target and sets_costs. receive_expected records
  // as "inbound" under its own name. Only "inbound" and "inbound_qc" start with "inbound", so only
  // they fold a unit cost into the average.
  static const std::vector<Operation> kOps = {
      {"inbound", "inbound", {{B::kQuantity, +1}}},
      {"inbound_qc", "inbound", {{B::kPendingQc, +1}}},
      {"qc_pass", "qc_pass", {{B::kPendingQc, -1}, {B::kQuantity, +1}}},
      {"qc_reject", "qc_reject", {{B::kPendingQc, -1}, {B::kDefective, +1}}},
      {"defective_to_available", "defective_to_available", {{B::kDefective, -1}, {B::kQuantity, +1}}},
      {"transfer_out", "transfer_out", {{B::kQuantity, -1}, {B::kTransferInTransit, +1, true}}},
      {"transfer_in", "transfer_in", {{B::kTransferInTransit, -1}, {B::kQuantity, +1}}},
      {"outbound", "outbound", {{B::kQuantity, -1}}},
      {"taking_gain", "taking_gain", {{B::kQuantity, +1}}},
      {"taking_loss", "taking_loss", {{B::kQuantity, -1}}},
      {"lock", "lock", {{B::kQuantity, -1}, {B::kReserved, +1}}},
      {"unlock", "unlock", {{B::kReserved, -1}, {B::kQuantity, +1}}},
      {"ship_out", "ship_out", {{B::kReserved, -1}}},
      {"assembly_in", "assembly_in", {{B::kQuantity, +1}}},
      {"assembly_out", "assembly_out", {{B::kQuantity, -1}}},
      {"expect_inbound", "expect_inbound", {{B::kInbound, +1}}},
      {"receive_expected", "inbound", {{B::kInbound, -1}, {B::kQuantity, +1}}},
      {"cancel_inbound", "cancel_inbound", {{B::kInbound, -1}}},
      // Purchase receipts and returns: the stock arrives in (leaves) the receiving warehouse while
      // the order's in-transit quantity, kept in its own warehouse (the target), shrinks (grows).
      {"purchase_receive", "purchase_receive", {{B::kInbound, -1, true}, {B::kQuantity, +1}}},
      {"purchase_return", "purchase_return", {{B::kQuantity, -1}, {B::kInbound, +1, true}}},
      {"consumable_receive", "consumable_receive", {{B::kQuantity, +1}}},
      {"plan", "plan", {{B::kPlanned, +1}}},
      {"unplan", "unplan", {{B::kPlanned, -1}}},
      {"adjust", "adjust", {}, true, false},
      {"cost", "cost", {}, false, true},
  };
  return kOps;
}

// Linear search that returns the first row whose name matches; plan_posting turns nullptr into a
// 400.
const Operation* find_operation(std::string_view name) {
  for (const auto& op : operations())
    if (op.name == name) return &op;
  return nullptr;
}

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The first bucket a change fills, else the first it empties (the bucket a record reports when
// the available quantity stays as it is).
std::optional<Bucket> reported_bucket(const Buckets& delta) {
  // Index 0 is kQuantity, so any change to available quantity wins. qc_pass (-1 pendingQc, +1
  // quantity) reports quantity, qc_reject reports defective, ship_out reports reserved. An
  // all-zero delta (cost, or adjust to the current value) gives nullopt.
  if (delta[0] != 0) return Bucket::kQuantity;
  for (int i = 0; i < kBucketCount; ++i)
    if (delta[size_t(i)] > 0) return Bucket(i);
  for (int i = 0; i < kBucketCount; ++i)
    if (delta[size_t(i)] < 0) return Bucket(i);
  return std::nullopt;
}

}  // namespace

std::variant<Plan, PlanError> plan_posting(const Posting& posting, const std::function<LineState(const LineKey&)>& load,
                                           const std::function<std::string(const std::string&)>& sku_code) {
  Plan plan;
  // Loads a key on first use and stores the loaded state twice, as before and after, then returns
  // the after copy. Later lines of the same posting therefore see earlier lines' effects. std::map
  // insertion keeps earlier references valid.
  auto state = [&](const LineKey& k) -> LineState& {
    auto it = plan.lines.find(k);
    if (it == plan.lines.end()) {
      LineState s = load(k);
      it = plan.lines.emplace(k, std::make_pair(s, s)).first;
    }
    return it->second.second;
  };
  // An empty posting is refused outright rather than planned as a no-op.
  if (posting.lines.empty()) return PlanError{400, "没有要过账的明细"};

  for (size_t i = 0; i < posting.lines.size(); ++i) {
    const PostLine& line = posting.lines[i];
    const Operation* op = find_operation(line.op);
    if (!op) return PlanError{400, "未知的库存变动类型: " + line.op};
    if (line.warehouse_id.empty() || line.sku_id.empty()) return PlanError{400, "请选择仓库和 SKU"};
    // adjust and cost ignore quantity; every other operation needs at least one unit.
    bool movement = !op->sets_target && !op->sets_costs;
    if (movement && line.quantity < 1) return PlanError{400, "数量须为不小于 1 的整数"};
    if (op->sets_target && (!line.target_quantity || *line.target_quantity < 0))
      return PlanError{400, "目标可用数须为不小于 0 的整数"};
    if (op->sets_costs && line.costs.empty()) return PlanError{400, "请至少填写一项成本"};
    // Without a target warehouse, on_target moves fall on the line's own key. For example,
    // purchase_receive then takes inbound and gives quantity on the same line.
    bool has_target = std::any_of(op->moves.begin(), op->moves.end(), [](const Move& m) { return m.on_target; });
    bool to_other = has_target && !line.target_warehouse_id.empty();
    // Only transfer_out forbids the same warehouse; purchase receipts and returns may name it.
    if (op->name == "transfer_out" && to_other && line.target_warehouse_id == line.warehouse_id)
      return PlanError{400, "调入仓库不能与调出仓库相同"};

    const LineKey own{line.warehouse_id, line.sku_id};
    const LineKey target{to_other ? line.target_warehouse_id : line.warehouse_id, line.sku_id};
    // The own key always has an entry, so even a cost line or a no-op adjust yields a record and a
    // history row.
    std::map<LineKey, Buckets> delta;
    delta[own] = Buckets{};
    if (op->sets_target) {
      // The delta is the target minus the available quantity after earlier lines: available 7,
      // target 10 gives +3; target 4 gives -3.
      at(delta[own], Bucket::kQuantity) = *line.target_quantity - at(state(own).buckets, Bucket::kQuantity);
    }
    for (const Move& m : op->moves) at(delta[m.on_target ? target : own], m.bucket) += m.sign * line.quantity;

    // Refuse before changing anything of this line; the caller discards the plan on refusal.
    for (auto& [key, d] : delta) {
      // Checks against the running state. With current 3 and delta -5, the message reads need 5,
      // have 3, missing 2. The first negative bucket ends the whole plan.
      const Buckets& cur = state(key).buckets;
      for (int b = 0; b < kBucketCount; ++b) {
        int64_t next = cur[size_t(b)] + d[size_t(b)];
        if (next >= 0) continue;
        int64_t need = -d[size_t(b)];
        return PlanError{409, sku_code(key.sku_id) + " " + bucket_label(Bucket(b)) + "不足：需要 " + num(need) + "，现有 " +
                                  num(cur[size_t(b)]) + "，缺 " + num(need - cur[size_t(b)])};
      }
    }

    for (auto& [key, d] : delta) {
      LineState& s = state(key);
      Buckets before = s.buckets;
      // Only the own line averages. With 10 held at 2.0 and 5 in at 5.0, the result is (20 + 25) /
      // 15 = 3.0. With no stored cost, the incoming cost is the old one.
      if (key == own && op->name.starts_with("inbound") && line.unit_cost) {
        // Moving average over what is on hand: the new units join at their own cost.
        int64_t held = on_hand(before);
        double old = s.costs.unit_cost.value_or(*line.unit_cost);
        s.costs.unit_cost = held + line.quantity > 0
                                ? (old * double(held) + *line.unit_cost * double(line.quantity)) / double(held + line.quantity)
                                : *line.unit_cost;
      }
      // Only the costs the line supplies replace stored ones; absent fields keep their values.
      if (key == own && op->sets_costs) {
        const Costs& c = line.costs;
        if (c.purchase_unit_cost) s.costs.purchase_unit_cost = c.purchase_unit_cost;
        if (c.unit_fee) s.costs.unit_fee = c.unit_fee;
        if (c.landed_cost) s.costs.landed_cost = c.landed_cost;
        if (c.unit_cost) s.costs.unit_cost = c.unit_cost;
        if (c.currency) s.costs.currency = c.currency;
      }
      for (int b = 0; b < kBucketCount; ++b) s.buckets[size_t(b)] += d[size_t(b)];
      s.exists = true;
      // One history entry per touched key, so a transfer writes two: the source and the target.
      plan.history.push_back({i, key, op->name, before, s.buckets});

      if (key == own) {
        // One record per document line, on its own line (a transfer's target line has history only).
        Bucket rb = reported_bucket(d).value_or(Bucket::kQuantity);
        int64_t change = d[size_t(rb)];
        plan.records.push_back({i, key, op->record_type, rb, at(before, rb), change, at(before, rb) + change});
        // Only the own line's on-hand change reaches shelves; changes to in-transit or inbound
        // buckets produce no shelf move.
        int64_t on_hand_change = on_hand(s.buckets) - on_hand(before);
        if (on_hand_change != 0) plan.shelf_moves.push_back({i, key, line.shelf_id, on_hand_change});
      }
    }
  }
  return plan;
}

// 9e15 stays below 2^53, where every integer is still exact in a double. 2.0 gives 2, while 2.5,
// NaN, infinity and non-numbers give nothing.
std::optional<int64_t> whole_units(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return int64_t(d);
  }
  return std::nullopt;
}

// Materials are tried before consumables. A consumable gets skuCode, skuName and isConsumable so
// callers can read both kinds the same way.
std::optional<json> find_product(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto& e = app.engine();
  if (auto m = e.load(conn, e.def("material"), ent, id)) return m;
  if (auto c = e.load(conn, e.def("consumable"), ent, id)) {
    json out = *c;
    out["skuCode"] = out.value("consumableCode", "");
    out["skuName"] = out.value("consumableName", "");
    out["isConsumable"] = true;
    return out;
  }
  return std::nullopt;
}

namespace {

namespace ls = store::ledger;

// A missing row becomes all-zero buckets with exists false.
LineState to_state(const std::optional<ls::LineRow>& row) {
  LineState s;
  if (!row) return s;
  s.exists = true;
  for (int i = 0; i < kBucketCount; ++i) s.buckets[size_t(i)] = row->q[size_t(i)];
  s.costs.purchase_unit_cost = row->purchase_unit_cost;
  s.costs.unit_fee = row->unit_fee;
  s.costs.landed_cost = row->landed_cost;
  s.costs.unit_cost = row->unit_cost;
  s.costs.currency = row->currency;
  return s;
}

// Inverse of to_state, adding the key fields the row needs.
ls::LineRow to_row(const LineKey& k, const LineState& s) {
  ls::LineRow r;
  r.warehouse_id = k.warehouse_id;
  r.sku_id = k.sku_id;
  for (int i = 0; i < kBucketCount; ++i) r.q[size_t(i)] = s.buckets[size_t(i)];
  r.purchase_unit_cost = s.costs.purchase_unit_cost;
  r.unit_fee = s.costs.unit_fee;
  r.landed_cost = s.costs.landed_cost;
  r.unit_cost = s.costs.unit_cost;
  r.currency = s.costs.currency;
  return r;
}

// A missing or non-numeric quantity counts as zero.
int64_t shelf_qty(const json& doc) { return doc.value("quantity", json(0)).is_number() ? doc["quantity"].get<int64_t>() : 0; }

// Available quantity is quantity minus locked, floored at 0: quantity 5 with 8 locked gives 0.
void set_shelf_qty(json& doc, int64_t q) {
  doc["quantity"] = q;
  int64_t locked = doc.value("lockedQuantity", json(0)).is_number() ? doc["lockedQuantity"].get<int64_t>() : 0;
  doc["availableQuantity"] = std::max<int64_t>(0, q - locked);
}

// Moves the shelves of one line by its on-hand change. A named shelf takes the whole change; a
// decrease without a shelf takes unshelved stock first, then shelves in code order, so the
// shelves never hold more than the line.
void apply_shelf_move(App& app, engine::Scope& s, const ShelfMove& mv, const json& product, int64_t line_on_hand_before) {
  auto& e = app.engine();
  const auto& def = e.def("shelf-stock");
  std::vector<json> docs;
  // The shelf-stock query filters by SKU only, so the warehouse is matched here.
  for (auto& d : catalogue::docs_where(s.conn, def, s.ent, "skuId", mv.key.sku_id))
    if (d.value("warehouseId", "") == mv.key.warehouse_id) docs.push_back(std::move(d));
  const std::string sku = product.value("skuCode", "");
  auto shelf_code = [&](const std::string& shelf_id) {
    auto shelf = e.load(s.conn, e.def("warehouse-shelf"), s.ent, shelf_id);
    return shelf ? shelf->value("shelfCode", "") : std::string();
  };

  // A named shelf takes the whole change. It is refused if it would go negative and created with
  // nothing locked if absent.
  if (!mv.shelf_id.empty()) {
    auto it = std::find_if(docs.begin(), docs.end(), [&](const json& d) { return d.value("shelfId", "") == mv.shelf_id; });
    int64_t have = it == docs.end() ? 0 : shelf_qty(*it);
    std::string code = shelf_code(mv.shelf_id);
    if (have + mv.on_hand_change < 0)
      fail(409, sku + " 库位 " + code + " 库存不足：需要 " + num(-mv.on_hand_change) + "，现有 " + num(have) + "，缺 " +
                    num(-mv.on_hand_change - have));
    if (it == docs.end()) {
      json doc = {{"warehouseId", mv.key.warehouse_id}, {"shelfId", mv.shelf_id}, {"shelfCode", code},
                  {"skuId", mv.key.sku_id}, {"sku", sku}, {"skuName", product.value("skuName", "")}, {"lockedQuantity", 0}};
      set_shelf_qty(doc, mv.on_hand_change);
      e.insert(s, def, doc);
    } else {
      set_shelf_qty(*it, have + mv.on_hand_change);
      e.save(s, def, *it);
    }
    return;
  }
  // Increases without a shelf leave the shelves untouched.
  if (mv.on_hand_change > 0) return;  // arrives unshelved
  int64_t shelved = 0;
  for (const auto& d : docs) shelved += shelf_qty(d);
  // Unshelved stock is the line's on-hand minus shelved stock. With 10 on hand, 6 shelved and a
  // decrease of 7, 4 come from unshelved stock and 3 from shelves.
  int64_t need = -mv.on_hand_change - std::max<int64_t>(0, line_on_hand_before - shelved);
  if (need <= 0) return;
  // Shelf codes are compared as strings, so the draw order is lexicographic.
  std::sort(docs.begin(), docs.end(), [](const json& a, const json& b) { return a.value("shelfCode", "") < b.value("shelfCode", ""); });
  for (auto& d : docs) {
    if (need <= 0) break;
    int64_t take = std::min(need, shelf_qty(d));
    if (take <= 0) continue;
    set_shelf_qty(d, shelf_qty(d) - take);
    e.save(s, def, d);
    need -= take;
  }
}

}  // namespace

std::vector<json> post(App& app, engine::Scope& s, const Posting& posting) {
  auto& e = app.engine();
  std::map<std::string, json> products;
  std::set<std::string> warehouses;
  // Each warehouse (source and target) and each product is loaded once. A shelf must belong to the
  // line's own warehouse.
  for (const auto& line : posting.lines) {
    for (const std::string* wh : {&line.warehouse_id, &line.target_warehouse_id}) {
      if (wh->empty() || warehouses.count(*wh)) continue;
      if (!e.load(s.conn, e.def("warehouse"), s.ent, *wh)) fail(400, "仓库不存在: " + *wh);
      warehouses.insert(*wh);
    }
    if (!line.sku_id.empty() && !products.count(line.sku_id)) {
      auto p = find_product(app, s.conn, s.ent, line.sku_id);
      if (!p) fail(400, "产品不存在: " + line.sku_id);
      products[line.sku_id] = *p;
    }
    if (!line.shelf_id.empty()) {
      auto shelf = e.load(s.conn, e.def("warehouse-shelf"), s.ent, line.shelf_id);
      if (!shelf || shelf->value("warehouseId", "") != line.warehouse_id) fail(400, "库位不属于该仓库: " + line.shelf_id);
    }
  }

  // Holds each row exactly as loaded, for write_line to compare against on write.
  std::map<LineKey, std::optional<ls::LineRow>> stored;
  auto load = [&](const LineKey& k) {
    auto row = ls::load_line(s.conn, s.ent, k.warehouse_id, k.sku_id);
    stored[k] = row;
    return to_state(row);
  };
  // Falls back to the raw id when the product has no skuCode.
  auto code = [&](const std::string& id) {
    auto it = products.find(id);
    return it == products.end() ? id : it->second.value("skuCode", id);
  };
  auto planned = plan_posting(posting, load, code);
  // fail throws, so nothing below runs for a refused plan and no savepoint exists yet.
  if (auto* err = std::get_if<PlanError>(&planned)) fail(err->status, err->message);
  Plan& plan = std::get<Plan>(planned);

  ls::Savepoint sp(s.conn, "ledger_post");
  for (const auto& [key, states] : plan.lines) {
    if (!states.second.exists) continue;
    // A false return means the stored row no longer matches the loaded one, so a concurrent
    // posting changed it and this one is refused with 409.
    if (!ls::write_line(s.conn, s.ent, to_row(key, states.second), stored[key], s.now))
      fail(409, code(key.sku_id) + " 库存已被其他操作修改，请重试");
  }
  std::vector<json> out;
  // Every record of one posting shares a single creation time.
  const std::string created = format_iso_utc(s.now);
  for (const auto& r : plan.records) {
    ls::RecordRow row;
    row.id = crypto::new_id();
    row.created_at = created;
    row.warehouse_id = r.key.warehouse_id;
    row.sku_id = r.key.sku_id;
    row.sku = code(r.key.sku_id);
    row.change_type = r.change_type;
    row.bucket = bucket_field(r.bucket);
    row.change = r.change;
    row.before = r.before;
    row.after = r.after;
    row.source_no = posting.source_no;
    row.reason = posting.reason;
    row.operator_name = posting.operator_name;
    // Unit cost is kept only on increases; decreases carry none.
    if (r.change > 0 && r.line_index < posting.lines.size()) row.unit_cost = posting.lines[r.line_index].unit_cost;
    ls::insert_record(s.conn, s.ent, row, s.now);
    out.push_back({{"id", row.id}, {"createdAt", created}, {"warehouseId", row.warehouse_id}, {"skuId", row.sku_id},
                   {"sku", row.sku}, {"changeType", row.change_type}, {"bucket", row.bucket}, {"changeQty", row.change},
                   {"beforeQty", row.before}, {"afterQty", row.after}, {"sourceNo", row.source_no}});
  }
  for (const auto& h : plan.history) {
    ls::HistoryRow row;
    row.at_ms = s.now;
    row.warehouse_id = h.key.warehouse_id;
    row.sku_id = h.key.sku_id;
    row.op = h.op;
    row.source_no = posting.source_no;
    for (int i = 0; i < kBucketCount; ++i) {
      row.before[size_t(i)] = h.before[size_t(i)];
      row.after[size_t(i)] = h.after[size_t(i)];
    }
    ls::insert_history(s.conn, s.ent, row);
  }
  // Shelves follow the line in posting order; a line's on-hand before its first move is the
  // stored one, and each move then continues from where the previous one left it.
  std::map<LineKey, int64_t> running;
  // Running on-hand starts from the loaded state, not the planned one, so each shelf move sees the
  // line as it stood just before that move.
  for (const auto& [key, states] : plan.lines) running[key] = on_hand(states.first.buckets);
  for (const auto& mv : plan.shelf_moves) {
    // Every SKU here was loaded during validation, so the products lookup finds it.
    apply_shelf_move(app, s, mv, products[mv.key.sku_id], running[mv.key]);
    running[mv.key] += mv.on_hand_change;
  }
  // Released only after every line, record, history and shelf write has succeeded.
  sp.release();
  return out;
}

}  // namespace corvex::ledger
