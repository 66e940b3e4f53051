// Wave picking: a wave gathers picking tasks of one warehouse and moves them through picking,
// secondary sorting, scan verification and weighing with dispatch, each item one step at a time.
// The server keeps the order of the steps, hands out sorting slots and counts the quantities; no
// stock moves here (the orders the wave serves post their own).
#include <algorithm>
#include <iterator>

#include "auth/crypto.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/register.hpp"
#include "resources/waves.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::fail;
using http::json;

namespace waves {

namespace {

// The stages in their order. A working stage has the one item step done in it: the item status it
// takes and gives, the item quantity it sets and the wave counter that sums that quantity.
struct Stage {
  // `status` and `label` are set for every stage. The other fields stay "" on draft and completed,
  // which have no item step, and the lookups test `*field` to skip those stages.
  const char* status;
  const char* label;
  const char* action = "";
  const char* item_from = "";
  const char* item_to = "";
  const char* qty = "";
  const char* counter = "";
  const char* step_label = "";
};

// Order matters. next_status advances by array index, and each working stage's `item_from` is the
// previous one's `item_to`, so an item runs pending → picked → sorted → verified → shipped, one
// stage at a time.
constexpr Stage kStages[] = {
    {"draft", "待开始"},
    {"picking", "拣货中", "pick", "pending", "picked", "pickedQty", "pickedItems", "拣货"},
    {"sorting", "二次分拣", "sort", "picked", "sorted", "sortedQty", "sortedItems", "分拣"},
    {"verifying", "扫描验货", "verify", "sorted", "verified", "verifiedQty", "verifiedItems", "验货"},
    {"shipping", "称重发货", "weigh", "verified", "shipped", "shippedQty", "shippedItems", "称重"},
    {"completed", "已完成"},
};
// Six stages: draft, four working stages, and completed.
constexpr int kStageCount = int(std::size(kStages));

struct ItemStatus {
  const char* status;
  const char* label;
};
constexpr ItemStatus kItemStatuses[] = {
    {"pending", "待拣"}, {"picked", "已拣"}, {"sorted", "已分拣"}, {"verified", "已验货"}, {"shipped", "已发货"},
};

// Returns -1 for a status that is not in the table, which every caller treats as "no such stage".
int stage_index(const std::string& status) {
  for (int i = 0; i < kStageCount; ++i)
    if (status == kStages[i].status) return i;
  return -1;
}

// Stages with an empty action are skipped, so "" never matches draft or completed.
const Stage* stage_of_action(const std::string& action) {
  for (const auto& s : kStages)
    if (*s.action && action == s.action) return &s;
  return nullptr;
}

}  // namespace

// Unknown statuses come back unchanged, so messages still show something.
std::string item_label(const std::string& status) {
  for (const auto& s : kItemStatuses)
    if (status == s.status) return s.label;
  return status;
}

// An empty result is how the item route recognises an action that is not pick, sort, verify or
// weigh.
std::string stage_of_step(const std::string& action) {
  const Stage* s = stage_of_action(action);
  return s ? s->status : "";
}

// Draft, completed and unknown stages give "", since they have no item step.
std::string step_of_stage(const std::string& stage) {
  int i = stage_index(stage);
  return i < 0 ? "" : kStages[i].action;
}

std::string step_label(const std::string& action) {
  const Stage* s = stage_of_action(action);
  return s ? s->step_label : action;
}

std::string quantity_of_step(const std::string& action) {
  const Stage* s = stage_of_action(action);
  return s ? s->qty : "";
}

std::string stage_label(const std::string& status) {
  int i = stage_index(status);
  return i < 0 ? status : kStages[i].label;
}

// "start" works only from draft. "advance" works from indexes 1 to 4 (picking to shipping) and
// moves to the next index, so shipping (4) advances to completed (5). Completed fails the `i + 1 <
// kStageCount` test, and draft fails `i >= 1`, so both give "".
std::string next_status(const std::string& status, const std::string& command) {
  int i = stage_index(status);
  if (command == "start") return status == "draft" ? "picking" : "";
  if (command == "advance" && i >= 1 && i + 1 < kStageCount) return kStages[i + 1].status;
  return "";
}

std::string item_step(const std::string& stage, const std::string& item_status, const std::string& action) {
  const Stage* s = stage_of_action(action);
  // The action must be the step of the wave's current stage and the item must sit in the status
  // that step starts from. A pick while the wave is sorting, or a sort of an item still pending,
  // both give "".
  if (!s || stage != s->status || item_status != s->item_from) return "";
  return s->item_to;
}

// Counts the items not yet in the stage's `item_to` status; a non-object entry also counts. Stages
// without an item step, unknown stages and a non-array give 0, so advancing out of them is never
// blocked by items.
int laggards(const std::string& stage, const json& items) {
  int i = stage_index(stage);
  if (i < 0 || !*kStages[i].item_to || !items.is_array()) return 0;
  int n = 0;
  for (const auto& it : items)
    if (!it.is_object() || it.value("status", "") != kStages[i].item_to) ++n;
  return n;
}

// Recomputes every counter from scratch rather than adjusting it, so a missing quantity field
// simply counts 0. For example, items of quantity 3 and 5 with only the first picked give
// totalItems 8 and pickedItems 3.
void refresh_counters(json& wave) {
  int64_t total = 0;
  int64_t done[kStageCount] = {};
  for (const auto& it : wave.value("items", json::array())) {
    total += it.value("quantity", int64_t(0));
    for (int i = 0; i < kStageCount; ++i)
      if (*kStages[i].qty) done[i] += it.value(kStages[i].qty, int64_t(0));
  }
  wave["totalItems"] = total;
  for (int i = 0; i < kStageCount; ++i)
    if (*kStages[i].counter) wave[kStages[i].counter] = done[i];
}

}  // namespace waves

namespace {

// Checks the head and the items of a new wave and makes its items (products' codes joined for
// display; the sent skuId is kept as it is).
void check_wave(App& app, Scope& s, json& doc) {
  // The warehouse must load within the caller's enterprise; an empty id is refused before any
  // lookup.
  auto& e = app.engine();
  std::string wh = doc.value("warehouseId", "");
  if (wh.empty() || !e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "请选择仓库");
  if (!doc.contains("items") || !doc["items"].is_array() || doc["items"].empty()) fail(400, "至少需要一条明细(SKU + 数量)");
  // The cap of 2000 items is checked before any product lookup.
  if (doc["items"].size() > 2000) fail(400, "明细不能超过 2000 行");
  json items = json::array();
  for (size_t i = 0; i < doc["items"].size(); ++i) {
    const json& in = doc["items"][i];
    std::string at = "第 " + std::to_string(i + 1) + " 行";
    if (!in.is_object()) fail(400, at + "格式错误");
    // A skuId that is missing or not a string is looked up as "".
    std::string sku = in.contains("skuId") && in["skuId"].is_string() ? in["skuId"].get<std::string>() : "";
    auto product = ledger::find_product(app, s.conn, s.ent, sku);
    if (!product) fail(400, at + "：产品不存在");
    // A missing quantity, or one that ledger::whole_units rejects, gives nullopt and the same
    // refusal as a value below 1.
    auto q = in.contains("quantity") ? ledger::whole_units(in["quantity"]) : std::nullopt;
    if (!q || *q < 1) fail(400, at + "：数量须为不小于 1 的整数");
    // Each item gets a fresh id, starts pending with every step quantity at 0, and has no sorting
    // slot until it is sorted.
    items.push_back({{"id", crypto::new_id()},
                     {"skuId", sku},
                     {"sku", product->value("skuCode", "")},
                     {"skuName", product->value("skuName", "")},
                     {"quantity", *q},
                     {"status", "pending"},
                     {"pickedQty", 0},
                     {"sortedQty", 0},
                     {"verifiedQty", 0},
                     {"shippedQty", 0},
                     {"slotNo", nullptr}});
  }
  // The sent items are replaced wholesale, so a client cannot create items that are already picked
  // or carry quantities of its own.
  doc["items"] = items;
  waves::refresh_counters(doc);
}

void decorate_wave(App& app, http::Ctx& ctx, json& doc) {
  auto wh = app.engine().load(ctx.conn(), app.engine().def("warehouse"), ctx.ent(), doc.value("warehouseId", ""));
  // A warehouse that no longer loads gives an empty name rather than an error.
  doc["warehouseName"] = wh ? wh->value("name", "") : "";
}

std::string wave_name(const json& doc) { return "波次 " + doc.value("waveNo", ""); }

}  // namespace

void register_waves(App& app) {
  App* a = &app;
  engine::ResourceDef d("wave", "/supply/wave", "波次");
  // The counters are read-only fields, so they change only through refresh_counters inside the
  // wave's own code paths.
  d.scope_area("warehouse")
      .verb_needs("start", "write", "开始波次")
      .verb_needs("advance", "write", "推进波次")
      .field("waveNo", FieldType::kText, engine::kSearch | engine::kSort | engine::kReadOnly)
      .field("warehouseId", FieldType::kText, engine::kRequired | engine::kFilter)
      .field("remark").alias("notes")
      .field("items", FieldType::kJson)
      .field("totalItems", FieldType::kInteger, engine::kReadOnly)
      .field("pickedItems", FieldType::kInteger, engine::kReadOnly)
      .field("sortedItems", FieldType::kInteger, engine::kReadOnly)
      .field("verifiedItems", FieldType::kInteger, engine::kReadOnly)
      .field("shippedItems", FieldType::kInteger, engine::kReadOnly)
      .status("status", "draft", {})
      .deletable_in({"draft"})
      .number("waveNo", "WAVE-{YYYYMMDD}-{seq:4}")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // Whenever a previous version exists, before_save refuses with 409, so only a new wave
        // reaches check_wave.
        if (before) fail(409, wave_name(*before) + " 创建后只能通过波次操作改变");
        check_wave(*a, s, doc);
      })
      .decorate([a](http::Ctx& ctx, json& doc) { decorate_wave(*a, ctx, doc); });

  // Records the verb, the status change and a comment in the wave's history; the item route passes
  // the item's SKU as the comment.
  auto history = [a](Scope& s, const json& doc, const std::string& verb, const std::string& from, const std::string& to,
                     const std::string& comment) {
    a->engine().record_history(s, a->engine().def("wave"), doc["id"], verb, from, to, comment);
  };
  d.action("start", [history](Scope& s, json& doc, const json&) {
    std::string from = doc.value("status", "");
    std::string to = waves::next_status(from, "start");
    // next_status returns "" from any status other than draft, and that becomes a 409 naming the
    // current stage.
    if (to.empty()) fail(409, wave_name(doc) + " 当前为「" + waves::stage_label(from) + "」，只有待开始的波次可以开始");
    doc["status"] = to;
    history(s, doc, "start", from, to, "");
    return json(nullptr);
  });
  d.action("advance", [history](Scope& s, json& doc, const json&) {
    std::string from = doc.value("status", "");
    std::string to = waves::next_status(from, "advance");
    if (to.empty()) {
      // A draft wave gets its own message pointing to start; every other refusal names the current
      // stage.
      if (from == "draft") fail(409, wave_name(doc) + " 尚未开始，请先开始波次");
      fail(409, wave_name(doc) + " 当前为「" + waves::stage_label(from) + "」，不能推进阶段");
    }
    // A stage cannot be left while items lag. For example, sorting with three items, one still
    // "picked", gives n = 1 and a 409 that names the sort step.
    if (int n = waves::laggards(from, doc.value("items", json::array())); n > 0)
      fail(409, wave_name(doc) + " 还有 " + std::to_string(n) + " 个明细未" + waves::step_label(waves::step_of_stage(from)) +
                    "，不能推进到「" + waves::stage_label(to) + "」");
    doc["status"] = to;
    history(s, doc, "advance", from, to, "");
    return json(nullptr);
  });

  d.route("POST", "/:id/items/:itemId", {"write", "推进波次明细"}, [a, history](http::Ctx& ctx) {
    const json& body = ctx.object_body();
    auto& e = a->engine();
    const auto& def = e.def("wave");
    Scope s = engine::write_scope(ctx);
    // The wave is loaded within the caller's enterprise; a wave of another enterprise reads as not
    // found.
    auto doc = e.load(s.conn, def, s.ent, ctx.param("id"));
    if (!doc) fail(404, "波次 不存在");
    json* item = nullptr;
    // The item is found by its id; with duplicate ids the last match would be used.
    for (auto& it : (*doc)["items"])
      if (it.value("id", "") == ctx.param("itemId")) item = &it;
    if (!item) fail(404, "波次明细不存在");
    std::string action = body.contains("action") && body["action"].is_string() ? body["action"].get<std::string>() : "";
    // An unknown action is a 400, checked before the state checks, which answer 409.
    if (waves::stage_of_step(action).empty())
      fail(400, "操作须为 pick、sort、verify 或 weigh");

    const std::string stage = doc->value("status", "");
    const std::string from = item->value("status", "");
    std::string to = waves::item_step(stage, from, action);
    if (to.empty()) {
      // Name what stands in the way: the wave's stage, else the item's own status.
      const std::string what = waves::step_label(action);
      // When the action belongs to another stage the refusal blames the wave's stage; otherwise
      // the stage fits and the item's own status is in the way.
      if (stage != waves::stage_of_step(action))
        fail(409, wave_name(*doc) + " 当前为「" + waves::stage_label(stage) + "」，不能" + what);
      fail(409, "明细 " + item->value("sku", item->value("skuId", "")) + " 当前为「" + waves::item_label(from) + "」，不能" + what);
    }
    (*item)["status"] = to;
    (*item)[waves::quantity_of_step(action)] = item->value("quantity", int64_t(0));
    if (action == "sort") {
      // Slots are handed out in the order items are sorted, 1, 2, … within the wave.
      int64_t last = 0;
      // The next slot is the highest slot taken plus one; with slots 1 and 2 taken the item gets
      // 3. An item is sorted only from "picked", which happens once, so each sorted item gets its
      // own slot.
      for (const auto& it : (*doc)["items"])
        if (it.contains("slotNo") && it["slotNo"].is_number_integer()) last = std::max(last, it["slotNo"].get<int64_t>());
      (*item)["slotNo"] = last + 1;
    }
    // Counters are recomputed before the save, so the stored counts always match the stored items.
    waves::refresh_counters(*doc);
    std::string sku = item->value("sku", "");
    e.save(s, def, *doc);
    history(s, *doc, action, from, to, sku);
    // The reply is decorated on a copy, so the stored document never holds warehouseName.
    json out = *doc;
    decorate_wave(*a, ctx, out);
    return http::Response::json_body(out);
  });
  app.engine().add(std::move(d));
}

}  // namespace corvex::resources
