// Wave picking: the stage and item-step rules as tables, then the same rules through the real
// dispatcher (refusals change nothing, slots, counters, paging, bad input).
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "resources/waves.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace waves = resources::waves;

// kCommands is read with .at for each of these statuses, so every status listed here needs a key
// there.
const std::vector<std::string> kWaveStatuses = {"draft", "picking", "sorting", "verifying", "shipping", "completed"};
const std::vector<std::string> kItemStatuses = {"pending", "picked", "sorted", "verified", "shipped"};
// weigh is the step of the shipping stage and moves an item from verified to shipped.
const std::vector<std::string> kActions = {"pick", "sort", "verify", "weigh"};

// The only item steps there are: (wave stage, item status, action) → item status.
const std::map<std::tuple<std::string, std::string, std::string>, std::string> kSteps = {
    {{"picking", "pending", "pick"}, "picked"},
    {{"sorting", "picked", "sort"}, "sorted"},
    {{"verifying", "sorted", "verify"}, "verified"},
    {{"shipping", "verified", "weigh"}, "shipped"},
};
// Returns "" for any combination not in kSteps, the same value item_step uses for a refusal. For
// example ("sorting", "pending", "sort") is absent, so an item must be picked before it can be
// sorted.
std::string expected_step(const std::string& stage, const std::string& item, const std::string& action) {
  auto it = kSteps.find({stage, item, action});
  return it == kSteps.end() ? "" : it->second;
}

// Wave command from each status: the status it leads to, "" for a refusal.
const std::map<std::string, std::pair<std::string, std::string>> kCommands = {
    // status: {start, advance}
    {"draft", {"picking", ""}},     {"picking", {"", "sorting"}},   {"sorting", {"", "verifying"}},
    {"verifying", {"", "shipping"}}, {"shipping", {"", "completed"}}, {"completed", {"", ""}},
};

// Checks every status against every item status and every action, 6 × 5 × 4 = 120 item cases. The
// unknown verbs finish and jump, and the unknown status paused, must all give "".
TEST(WaveRules, CommandsAndItemStepsFollowTheStageOrder) {
  for (const auto& st : kWaveStatuses) {
    EXPECT_EQ(waves::next_status(st, "start"), kCommands.at(st).first) << st;
    EXPECT_EQ(waves::next_status(st, "advance"), kCommands.at(st).second) << st;
    EXPECT_EQ(waves::next_status(st, "finish"), "") << st;
    for (const auto& item : kItemStatuses)
      for (const auto& action : kActions)
        EXPECT_EQ(waves::item_step(st, item, action), expected_step(st, item, action)) << st << " " << item << " " << action;
    EXPECT_EQ(waves::item_step(st, "pending", "jump"), "");
  }
  EXPECT_EQ(waves::next_status("paused", "advance"), "");
}

TEST(WaveRules, AnAdvanceWaitsForEveryItemOfTheStageAndCountersAreSums) {
  json items = {{{"status", "picked"}, {"quantity", 2}, {"pickedQty", 2}},
                {{"status", "pending"}, {"quantity", 3}, {"pickedQty", 0}},
                {{"status", "picked"}, {"quantity", 5}, {"pickedQty", 5}}};
  EXPECT_EQ(waves::laggards("picking", items), 1);
  // In sorting none of the items is sorted yet, so all 3 lag. draft has no item step, so nothing
  // lags.
  EXPECT_EQ(waves::laggards("sorting", items), 3);
  EXPECT_EQ(waves::laggards("draft", items), 0);
  items[1]["status"] = "picked";
  EXPECT_EQ(waves::laggards("picking", items), 0);
  json wave = {{"items", items}};
  // The counters sum per-item quantities, not statuses. pickedItems is 2 + 0 + 5 = 7 even though
  // all three items are now picked, because the second item's pickedQty is still 0. totalItems is
  // 2 + 3 + 5 = 10.
  waves::refresh_counters(wave);
  EXPECT_EQ(wave["totalItems"], 10);
  EXPECT_EQ(wave["pickedItems"], 7);
  EXPECT_EQ(wave["sortedItems"], 0);
  EXPECT_EQ(wave["shippedItems"], 0);
}

// ---- through the dispatcher -----------------------------------------------------------------

struct Waves {
  TestApp t;
  std::string wh, sku_a, sku_b, sku_c;

  // Each Waves has its own TestApp, with one warehouse and three materials. The helpers act as
  // admin unless given a session.
  Waves() {
    wh = t.call("POST", "/supply/warehouse", {{"name", "拣货仓"}}, &t.admin).json_body()["id"];
    sku_a = t.call("POST", "/supply/material", {{"skuCode", "WV-A"}, {"skuName", "甲"}}, &t.admin).json_body()["id"];
    sku_b = t.call("POST", "/supply/material", {{"skuCode", "WV-B"}, {"skuName", "乙"}}, &t.admin).json_body()["id"];
    sku_c = t.call("POST", "/supply/material", {{"skuCode", "WV-C"}, {"skuName", "丙"}}, &t.admin).json_body()["id"];
  }
  // Returns the raw reply so tests can check refusals. warehouseId defaults to wh only when the
  // key is absent, so an explicit "" is still sent.
  Reply create(json body, const Session* as = nullptr) {
    if (!body.contains("warehouseId")) body["warehouseId"] = wh;
    return t.call("POST", "/supply/wave", body, as ? as : &t.admin);
  }
  // Builds one line per (skuId, quantity) pair and expects 201. Later tests find items by their
  // position in this order.
  json make(const std::vector<std::pair<std::string, int>>& lines) {
    json items = json::array();
    for (const auto& [sku, q] : lines) items.push_back({{"skuId", sku}, {"quantity", q}});
    auto r = create({{"items", items}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
  Reply command(const std::string& id, const std::string& verb, const Session* as = nullptr) {
    return t.call("POST", "/supply/wave/" + id + "/" + verb, json::object(), as ? as : &t.admin);
  }
  // The action is a json value so that tests can also send a non-string, such as the number 1.
  Reply step(const std::string& id, const std::string& item, const json& action, const Session* as = nullptr) {
    return t.call("POST", "/supply/wave/" + id + "/items/" + item, {{"action", action}}, as ? as : &t.admin);
  }
  json get(const std::string& id) {
    auto r = t.call("GET", "/supply/wave/" + id, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // A wave of two items (WV-A × 2, WV-B × 3) brought to `status`; in a working stage the first item
  // has done that stage's step and the second has not (so it lags).
  json in_status(const std::string& status) {
    // For "sorting", the wave is started, a and b are picked and the wave advances, then a is
    // sorted and the wave is returned with b still only picked. "completed" runs all four stages
    // and leaves the loop.
    json w = make({{sku_a, 2}, {sku_b, 3}});
    std::string id = w["id"];
    std::string a = w["items"][0]["id"], b = w["items"][1]["id"];
    const std::vector<std::pair<std::string, std::string>> path = {
        {"picking", "pick"}, {"sorting", "sort"}, {"verifying", "verify"}, {"shipping", "weigh"}};
    // A draft is returned as created, without being started.
    if (status == "draft") return get(id);
    EXPECT_EQ(command(id, "start").status, 200);
    for (const auto& [stage, action] : path) {
      EXPECT_EQ(step(id, a, action).status, 200) << stage;
      if (stage == status) return get(id);
      EXPECT_EQ(step(id, b, action).status, 200) << stage;
      EXPECT_EQ(command(id, "advance").status, 200) << stage;
    }
    return get(id);  // completed
  }
};

TEST(WaveLifecycle, EveryCommandFromEveryStatus) {
  Waves w;
  for (const auto& st : kWaveStatuses) {
    for (const char* verb : {"start", "advance"}) {
      SCOPED_TRACE(st + " " + verb);
      // Each pass builds a fresh wave, so the waves left by earlier passes do not affect this one.
      json wave = w.in_status(st);
      ASSERT_EQ(wave["status"], st);
      std::string id = wave["id"];
      std::string to = std::string(verb) == "start" ? kCommands.at(st).first : kCommands.at(st).second;
      // in_status leaves item b behind. An advance that kCommands allows must therefore first be
      // refused with 409. b then does the stage's step and the wave is read again, and only after
      // that is the advance expected to succeed.
      if (std::string(verb) == "advance" && !to.empty()) {
        // The second item lags the stage being left: refused, and nothing changes.
        auto lag = w.command(id, verb);
        EXPECT_EQ(lag.status, 409) << lag.body;
        // The whole JSON is compared, so a change to any field by a refused call fails the test.
        EXPECT_EQ(w.get(id), wave);
        std::string b = wave["items"][1]["id"];
        ASSERT_EQ(w.step(id, b, waves::step_of_stage(st)).status, 200);
        wave = w.get(id);
      }
      auto r = w.command(id, verb);
      // An empty target means the command is refused: a 409 with a non-empty message, and the wave
      // left as it was.
      if (to.empty()) {
        EXPECT_EQ(r.status, 409) << r.body;
        EXPECT_FALSE(r.json_body()["message"].get<std::string>().empty());
        EXPECT_EQ(w.get(id), wave) << "a refused command changed the wave";
      } else {
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json_body()["status"], to);
        EXPECT_EQ(w.get(id)["status"], to);
      }
    }
  }
}

TEST(WaveLifecycle, EveryItemActionFromEveryItemStatusAndStage) {
  Waves w;
  for (const auto& st : kWaveStatuses) {
    json wave = w.in_status(st);
    std::string id = wave["id"];
    for (int i = 0; i < 2; ++i) {
      std::string item = wave["items"][i]["id"];
      std::string from = wave["items"][i]["status"];
      std::string allowed;
      for (const auto& action : kActions) {
        SCOPED_TRACE(st + " item " + from + " " + action);
        // kSteps allows at most one action for a given stage and item status. That action is saved
        // and done after all the refusals, so the refusals are tested against the state before it.
        if (!expected_step(st, from, action).empty()) {
          allowed = action;
          continue;
        }
        auto r = w.step(id, item, action);
        EXPECT_EQ(r.status, 409) << r.body;
        EXPECT_EQ(w.get(id), wave) << "a refused step changed the wave";
      }
      if (allowed.empty()) continue;
      SCOPED_TRACE(st + " item " + from + " " + allowed);
      auto r = w.step(id, item, allowed);
      ASSERT_EQ(r.status, 200) << r.body;
      json after = r.json_body()["items"][i];
      EXPECT_EQ(after["status"], expected_step(st, from, allowed));
      // quantity_of_step gives the quantity field that the step fills, such as pickedQty for pick.
      // After the step it must equal the line's quantity.
      EXPECT_EQ(after[waves::quantity_of_step(allowed)], after["quantity"]);
      // Repeating the step finds the item already moved on, and is refused.
      EXPECT_EQ(w.step(id, item, allowed).status, 409) << "the same step twice";
      // The wave is read again so the second item's refusals are compared against the state after
      // this step.
      wave = w.get(id);
    }
  }
}

TEST(WaveLifecycle, RefusalsNameTheWaveAndWhatLags) {
  Waves w;
  json wave = w.in_status("picking");
  // The wave is in picking, with item a picked and item b pending.
  std::string id = wave["id"], no = wave["waveNo"];
  std::string b = wave["items"][1]["id"];
  // Each case holds a call, its expected status and its exact message. An empty message means only
  // the status is checked. The last three cases show that a started wave cannot be set to a
  // status, edited or deleted.
  struct Case {
    std::function<Reply()> call;
    int status;
    std::string message;
  } cases[] = {
      {[&] { return w.command(id, "advance"); }, 409, "波次 " + no + " 还有 1 个明细未拣货，不能推进到「二次分拣」"},
      {[&] { return w.command(id, "start"); }, 409, "波次 " + no + " 当前为「拣货中」，只有待开始的波次可以开始"},
      {[&] { return w.step(id, b, "sort"); }, 409, "波次 " + no + " 当前为「拣货中」，不能分拣"},
      {[&] { return w.step(id, wave["items"][0]["id"].get<std::string>(), "pick"); }, 409, "明细 WV-A 当前为「已拣」，不能拣货"},
      {[&] { return w.step(id, b, "jump"); }, 400, "操作须为 pick、sort、verify 或 weigh"},
      {[&] { return w.step(id, b, 1); }, 400, "操作须为 pick、sort、verify 或 weigh"},
      {[&] { return w.step(id, "000000000000000000000000", "pick"); }, 404, "波次明细不存在"},
      {[&] { return w.step("000000000000000000000000", b, "pick"); }, 404, "波次 不存在"},
      {[&] { return w.t.call("PATCH", "/supply/wave/" + id, {{"status", "completed"}}, &w.t.admin); }, 409, ""},
      {[&] { return w.t.call("PATCH", "/supply/wave/" + id, {{"remark", "改"}}, &w.t.admin); }, 409, ""},
      {[&] { return w.t.call("DELETE", "/supply/wave/" + id, nullptr, &w.t.admin); }, 409, ""},
  };
  for (const auto& c : cases) {
    auto r = c.call();
    EXPECT_EQ(r.status, c.status) << r.body;
    if (!c.message.empty()) {
      EXPECT_EQ(r.json_body()["message"], c.message);
    }
  }
  // After all eleven calls, the wave is unchanged.
  EXPECT_EQ(w.get(id), wave);
  json drafted = w.in_status("draft");
  // Advancing a draft has its own message, which asks for the wave to be started first. Deleting a
  // draft then succeeds with 204, unlike deleting the started wave above.
  EXPECT_EQ(w.command(drafted["id"].get<std::string>(), "advance").json_body()["message"], "波次 " + drafted["waveNo"].get<std::string>() + " 尚未开始，请先开始波次");
  // A draft may still be thrown away.
  EXPECT_EQ(w.t.call("DELETE", "/supply/wave/" + drafted["id"].get<std::string>(), nullptr, &w.t.admin).status, 204);
}

TEST(WaveLifecycle, SlotsFollowTheOrderOfSortingAndCountersSumTheItems) {
  Waves w;
  // Three lines of 2, 3 and 5 units, 10 units in all.
  json wave = w.make({{w.sku_a, 2}, {w.sku_b, 3}, {w.sku_c, 5}});
  std::string id = wave["id"];
  EXPECT_EQ(wave["status"], "draft");
  EXPECT_EQ(wave["totalItems"], 10);
  for (const char* k : {"pickedItems", "sortedItems", "verifiedItems", "shippedItems"}) EXPECT_EQ(wave[k], 0) << k;
  std::vector<std::string> item;
  for (const auto& it : wave["items"]) {
    item.push_back(it["id"]);
    EXPECT_EQ(it["status"], "pending");
    // An item has no slot until it is sorted.
    EXPECT_TRUE(it["slotNo"].is_null());
  }
  // The product is joined for display; the sent id stays as it was.
  EXPECT_EQ(wave["items"][2]["skuId"], w.sku_c);
  EXPECT_EQ(wave["items"][2]["sku"], "WV-C");
  EXPECT_EQ(wave["items"][2]["skuName"], "丙");
  EXPECT_EQ(wave["warehouseName"], "拣货仓");

  ASSERT_EQ(w.command(id, "start").status, 200);
  // pickedItems grows by each picked line's quantity: 3, then 3 + 5 = 8, then 8 + 2 = 10.
  EXPECT_EQ(w.step(id, item[1], "pick").json_body()["pickedItems"], 3);
  EXPECT_EQ(w.step(id, item[2], "pick").json_body()["pickedItems"], 8);
  EXPECT_EQ(w.step(id, item[0], "pick").json_body()["pickedItems"], 10);
  ASSERT_EQ(w.command(id, "advance").status, 200);
  // Sorted C, A, B: slots 1, 2, 3 in that order.
  json after = w.step(id, item[2], "sort").json_body();
  // Slots are handed out in the order items are sorted, not in line order. C, sorted first, gets
  // 1.
  EXPECT_EQ(after["sortedItems"], 5);
  EXPECT_EQ(after["items"][2]["slotNo"], 1);
  EXPECT_TRUE(after["items"][0]["slotNo"].is_null());
  w.step(id, item[0], "sort");
  after = w.step(id, item[1], "sort").json_body();
  EXPECT_EQ(after["items"][0]["slotNo"], 2);
  EXPECT_EQ(after["items"][1]["slotNo"], 3);
  EXPECT_EQ(after["sortedItems"], 10);
  ASSERT_EQ(w.command(id, "advance").status, 200);
  for (const auto& i : item) w.step(id, i, "verify");
  ASSERT_EQ(w.command(id, "advance").status, 200);
  // Once only A is weighed, shippedItems is 2 and only A has a shippedQty, while verifiedItems
  // stays at the full 10.
  w.step(id, item[0], "weigh");
  after = w.get(id);
  EXPECT_EQ(after["verifiedItems"], 10);
  EXPECT_EQ(after["shippedItems"], 2);
  EXPECT_EQ(after["items"][0]["shippedQty"], 2);
  EXPECT_EQ(after["items"][1]["shippedQty"], 0);
  w.step(id, item[1], "weigh");
  w.step(id, item[2], "weigh");
  ASSERT_EQ(w.command(id, "advance").status, 200);
  after = w.get(id);
  EXPECT_EQ(after["status"], "completed");
  EXPECT_EQ(after["shippedItems"], 10);
  // Slots keep what sorting gave them; a second wave starts again at 1.
  EXPECT_EQ(after["items"][2]["slotNo"], 1);
  // Slot numbers count within each wave, so a second wave's first sorted item also gets 1. A
  // completed wave also leaves the inventory records empty.
  json second = w.in_status("sorting");
  EXPECT_EQ(second["items"][0]["slotNo"], 1);
  // A wave moves no stock.
  EXPECT_EQ(w.t.call("POST", "/supply/warehouse/inventory-records/list", json::object(), &w.t.admin).json_body()["total"], 0);
}

TEST(WaveCreate, BadWavesAreRefusedAndNothingIsCreated) {
  Waves w;
  auto other = w.t.add_enterprise("Other Co", "boss");
  std::string foreign_wh = w.t.call("POST", "/supply/warehouse", {{"name", "别家仓"}}, &other).json_body()["id"];
  std::string foreign_sku = w.t.call("POST", "/supply/material", {{"skuCode", "THEIRS"}}, &other).json_body()["id"];
  auto line = [&](json q) { return json::array({{{"skuId", w.sku_a}, {"quantity", q}}}); };
  // Each body must be refused with 400 and exactly this message, with items numbered from 1. A
  // quantity must be a whole number of at least 1: the text "3" and null are refused, and 2.0 is
  // accepted. A skuId of another enterprise, a missing skuId and a number all read as an unknown
  // product.
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"warehouseId", ""}, {"items", line(1)}}, "请选择仓库"},
      {{{"warehouseId", foreign_wh}, {"items", line(1)}}, "请选择仓库"},
      {{{"warehouseId", "nope"}, {"items", line(1)}}, "请选择仓库"},
      {json::object(), "至少需要一条明细(SKU + 数量)"},
      {{{"items", json::array()}}, "至少需要一条明细(SKU + 数量)"},
      {{{"items", {{"skuId", w.sku_a}}}}, "至少需要一条明细(SKU + 数量)"},
      {{{"items", line(0)}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", line(-2)}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", line(1.5)}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", line("3")}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", line(nullptr)}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", {{{"skuId", w.sku_a}}}}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"items", {{{"skuId", foreign_sku}, {"quantity", 1}}}}}, "第 1 行：产品不存在"},
      {{{"items", {{{"skuId", w.sku_a}, {"quantity", 1}}, {{"quantity", 1}}}}}, "第 2 行：产品不存在"},
      {{{"items", {{{"skuId", 7}, {"quantity", 1}}}}}, "第 1 行：产品不存在"},
      {{{"items", json::array({"WV-A"})}}, "第 1 行格式错误"},
  };
  // Each body goes to create, which fills in wh only when a body has no warehouseId.
  for (const auto& c : cases) {
    auto r = w.create(c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump() << " " << r.body;
    EXPECT_EQ(r.json_body()["message"], c.message) << c.body.dump();
  }
  // The list's total of 0 shows that none of the refused bodies created a wave.
  EXPECT_EQ(w.t.call("POST", "/supply/wave/list", json::object(), &w.t.admin).json_body()["total"], 0);
  // 2.0 is a whole number of units.
  EXPECT_EQ(w.create({{"items", line(2.0)}}).status, 201);
}

TEST(WaveCreate, NumbersArePerEnterpriseAndListsPageWithinTheCap) {
  Waves w;
  const int n = 501;  // one more than the largest page the server gives
  // Numbers count up from 0001 within the enterprise, so the last of the 501 waves ends in 0501.
  for (int i = 0; i < n; ++i) ASSERT_EQ(w.create({{"items", {{{"skuId", w.sku_a}, {"quantity", 1}}}}}).status, 201) << i;
  // Without paging parameters the reply is a bare array capped at 500 waves, newest first, so the
  // oldest wave is left out. With paging parameters the reply is an object holding total and rows.
  auto all = w.t.call("GET", "/supply/wave", nullptr, &w.t.admin).json_body();
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all[0]["waveNo"], "WAVE-20270115-0501");  // newest first
  EXPECT_EQ(all[0]["items"].size(), 1u);
  std::set<std::string> numbers;
  for (const auto& wave : all) numbers.insert(wave["waveNo"].get<std::string>());
  EXPECT_EQ(numbers.size(), 500u);

  // Page 2 of size 2 skips 0501 and 0500 and begins at 0499. total still counts all 501.
  auto page = w.t.call("GET", "/supply/wave?page=2&pageSize=2", nullptr, &w.t.admin).json_body();
  EXPECT_EQ(page["total"], n);
  ASSERT_EQ(page["rows"].size(), 2u);
  EXPECT_EQ(page["rows"][0]["waveNo"], "WAVE-20270115-0499");
  // A page size beyond the cap is the cap: page 2 of 500 holds the last one.
  page = w.t.call("GET", "/supply/wave?page=2&pageSize=100000", nullptr, &w.t.admin).json_body();
  // The page size is cut down to 500, so page 2 holds only the oldest wave, 0001.
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["waveNo"], "WAVE-20270115-0001");

  // Another enterprise counts from 1 and sees none of ours.
  auto other = w.t.add_enterprise("Other Co", "boss");
  // The other enterprise gets its own warehouse and material, which create must be given in place
  // of the fixture's.
  std::string wh = w.t.call("POST", "/supply/warehouse", {{"name", "他仓"}}, &other).json_body()["id"];
  std::string sku = w.t.call("POST", "/supply/material", {{"skuCode", "O-1"}}, &other).json_body()["id"];
  auto theirs = w.create({{"warehouseId", wh}, {"items", {{{"skuId", sku}, {"quantity", 1}}}}}, &other);
  ASSERT_EQ(theirs.status, 201) << theirs.body;
  EXPECT_EQ(theirs.json_body()["waveNo"], "WAVE-20270115-0001");
  // Its first wave is numbered 0001, and its bare list holds only that wave.
  EXPECT_EQ(w.t.call("GET", "/supply/wave", nullptr, &other).json_body().size(), 1u);
}

TEST(WaveCreate, AReaderSeesWavesButMovesNone) {
  Waves w;
  // A picking wave whose second item is still pending, so an admin could pick it.
  json wave = w.in_status("picking");
  std::string id = wave["id"];
  w.t.add_user(w.t.admin, "li");
  Session reader = w.t.login(TestApp::kCompany, "li", TestApp::kPassword);
  EXPECT_EQ(w.t.call("GET", "/supply/wave", nullptr, &reader).status, 200);
  // The reader may list waves, but creating a wave, sending a command and doing an item step are
  // each refused with 403.
  EXPECT_EQ(w.create({{"items", {{{"skuId", w.sku_a}, {"quantity", 1}}}}}, &reader).status, 403);
  EXPECT_EQ(w.command(id, "advance", &reader).status, 403);
  auto r = w.step(id, wave["items"][1]["id"].get<std::string>(), "pick", &reader);
  EXPECT_EQ(r.status, 403);
  // The refusal names the permission it needs, and the comparison below shows the wave is
  // unchanged.
  EXPECT_EQ(r.json_body()["message"], "没有权限执行「推进波次明细」（需要权限 supply:warehouse:write），请联系管理员");
  EXPECT_EQ(w.get(id), wave);
}

}  // namespace
}  // namespace corvex::testing
