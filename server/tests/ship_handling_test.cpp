// Pick orders, shipment handling with its boxes and the dispatch that ships the form out, and
// label templates, through the real dispatcher.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace corvex::testing {
namespace {

// Route prefixes shared by every test in this file: forms are made and moved through kForms, pick
// orders through kPicks, and handling records, with their box sub-route, through kHandling.
const std::string kForms = "/supply/ship/forms", kPicks = "/supply/ship/pick-order", kHandling = "/supply/ship/handling";

// Each test builds its own Floor, so every test starts from an empty TestApp with one warehouse,
// one material, a clerk and a reader; wh and sku hold the ids that made returned.
struct Floor {
  TestApp t;
  std::string wh, sku;
  Session clerk, reader;
  // The warehouse and material are created as admin before the two role users, and wh is what form
  // and available use for every later request.
  Floor() {
    wh = made("/supply/warehouse", {{"name", "深圳仓"}});
    sku = made("/supply/material", {{"skuCode", "HD-A"}});
    clerk = t.add_role_user("clerk1", "clerk");
    reader = t.add_role_user("reader1", "reader");
  }
  // Records a non-fatal failure unless the POST answers 201, then returns the reply's "id", or an
  // empty string when the reply has none, so the test carries on after a failed create.
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  // A null session falls back to the admin; GET and DELETE callers pass nullptr as the body in
  // place of the default empty object.
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // A form with one entry of `qty`, moved to `state` (draft, submitted or approved); its number.
  std::string form(int64_t qty, const std::string& state) {
    // Each step is checked only with EXPECT, so a failed create or move is reported but the method
    // still returns the creation reply's number.
    auto r = call("POST", kForms, {{"kind", "fba"}, {"warehouseId", wh}});
    EXPECT_EQ(r.status, 201) << r.body;
    std::string id = r.json_body()["id"];
    EXPECT_EQ(call("POST", kForms + "/" + id + "/entries", {{"skuId", sku}, {"quantity", qty}}).status, 201);
    // Both "submitted" and "approved" need the submit first, because approve is accepted only from
    // submitted.
    if (state != "draft") {
      EXPECT_EQ(call("POST", kForms + "/" + id + "/submit").status, 200);
    }
    if (state == "approved") {
      EXPECT_EQ(call("POST", kForms + "/" + id + "/approve").status, 200);
    }
    // Returns the form number from the creation reply, not the id; tests that need the id look it
    // up again with form_by_no.
    return r.json_body()["formNo"];
  }
  // Reads the inventory detail for this warehouse and returns the quantity of the first row for
  // sku, or 0 when no row exists, so a material that was never received reads as 0.
  int64_t available() {
    json page = call("GET", "/supply/inventory/detail?warehouseId=" + wh, nullptr).json_body();
    for (const auto& r : page["data"])
      if (r["skuId"] == sku) return r["quantity"];
    return 0;
  }
  // Finds a form by searching the list with its number and takes the first row.
  json form_by_no(const std::string& no) {
    return call("POST", kForms + "/list", {{"search", no}}).json_body()["rows"][0];
  }
};

// Walks one pick order through its statuses and checks that its quantities follow the linked
// form's entries.
TEST(ShipPicks, StartFinishAndDeleteFollowTheStatus) {
  Floor f;
  std::string no = f.form(7, "draft");
  // The picker is sent padded with spaces; the reply below shows it trimmed.
  auto r = f.call("POST", kPicks, {{"shipFormNo", no}, {"warehouseId", f.wh}, {"picker", " 王五 "}});
  ASSERT_EQ(r.status, 201) << r.body;
  json pick = r.json_body();
  std::string id = pick["id"];
  EXPECT_EQ(pick["status"], "pending");
  // totalQty 7 is the quantity of the form's single entry; nothing has been picked yet.
  EXPECT_EQ(pick["totalQty"], 7);
  EXPECT_EQ(pick["pickedQty"], 0);
  EXPECT_EQ(pick["picker"], "王五");
  EXPECT_EQ(pick["warehouseName"], "深圳仓");
  // rfind with position 0 is a starts-with check on the generated number.
  EXPECT_EQ(std::string(pick["pickNo"]).rfind("PK-", 0), 0u);
  // Reusing the number of an existing pick order is a conflict.
  EXPECT_EQ(f.call("POST", kPicks, {{"pickNo", pick["pickNo"]}}).status, 409);
  // An unknown form number is still accepted here and gives a total of 0.
  EXPECT_EQ(f.call("POST", kPicks, {{"shipFormNo", "NO-SUCH"}}).json_body()["totalQty"], 0);
  // A line added to the form before picking ends counts in.
  std::string form_id = f.form_by_no(no)["id"];
  ASSERT_EQ(f.call("POST", kForms + "/" + form_id + "/entries", {{"skuId", f.sku}, {"quantity", 2}}).status, 201);
  // The total is taken from the form at read time: the first entry of 7 plus the new one of 2
  // gives 9.
  EXPECT_EQ(f.call("GET", kPicks + "/" + id, nullptr).json_body()["totalQty"], 9);

  // Each step names an action, the status it must answer and the pick status it must leave: finish
  // before start, a second start and a second finish are all refused with 409.
  struct Step {
    std::string action;
    int status;
    std::string after;
  } steps[] = {{"finish", 409, "pending"}, {"start", 200, "picking"}, {"start", 409, "picking"},
               {"finish", 200, "picked"},  {"finish", 409, "picked"}};
  for (const auto& s : steps) {
    auto res = f.call("POST", kPicks + "/" + id + "/" + s.action);
    EXPECT_EQ(res.status, s.status) << s.action << res.body;
    // The status is read back after every call, so a refused action is shown to leave the status
    // where it was.
    EXPECT_EQ(f.call("GET", kPicks + "/" + id, nullptr).json_body()["status"], s.after);
  }
  // Finishing sets pickedQty to the full total of 9.
  EXPECT_EQ(f.call("GET", kPicks + "/" + id, nullptr).json_body()["pickedQty"], 9);
  EXPECT_EQ(f.call("GET", kPicks + "/" + id, nullptr).json_body()["totalQty"], 9);
  // A picked order can no longer be deleted.
  EXPECT_EQ(f.call("DELETE", kPicks + "/" + id, nullptr).status, 409);
  EXPECT_EQ(f.call("POST", kPicks + "/list", {{"search", no}}).json_body()["total"], 1);
  EXPECT_EQ(f.call("POST", kPicks + "/list", {{"status", "picked"}}).json_body()["total"], 1);
  // A pick order made from an empty body stays pending, and a pending one deletes with 204.
  std::string pending = f.made(kPicks, json::object());
  EXPECT_EQ(f.call("DELETE", kPicks + "/" + pending, nullptr).status, 204);
  // The pick is already picked, so a start from the admin would be 409; the reader's 403 shows
  // that the scope is refused first.
  EXPECT_EQ(f.call("POST", kPicks + "/" + id + "/start", json::object(), &f.reader).status, 403);
}

// Drives one handling record through every phase, boxes its quantity, and checks that the final
// dispatch ships the linked form and takes its quantity from stock.
TEST(ShipHandling, WizardBoxesAndDispatchShipTheForm) {
  Floor f;
  // Ten units are received first so that the dispatch at the end has stock to take.
  auto r = f.call("POST", "/supply/inventory/receive", {{"warehouseId", f.wh}, {"skuId", f.sku}, {"quantity", 10}});
  ASSERT_EQ(r.status, 200) << r.body;
  std::string no = f.form(4, "approved");
  auto made = f.call("POST", kHandling, {{"formNo", no}, {"kind", "fba"}, {"totalQty", 4}, {"operator", "李四"}});
  ASSERT_EQ(made.status, 201) << made.body;
  std::string id = made.json_body()["id"];
  EXPECT_EQ(made.json_body()["phase"], "pending");
  // A kind outside the known ones and a negative total are both refused with 400.
  EXPECT_EQ(f.call("POST", kHandling, {{"kind", "returnable"}}).status, 400);
  EXPECT_EQ(f.call("POST", kHandling, {{"totalQty", -1}}).status, 400);

  // Takes the body by value and adds this record's id, so each call can pass a literal body.
  auto box = [&](json body) {
    body["handlingId"] = id;
    return f.call("POST", kHandling + "/box", body);
  };
  // Boxing is refused with 409 while the record is still pending.
  EXPECT_EQ(box({{"boxNo", "B1"}, {"qty", 1}}).status, 409);  // not boxing yet
  // An unknown command is a bad request (400), not a conflict.
  EXPECT_EQ(f.call("POST", kHandling + "/" + id + "/fly").status, 400);
  // Each command moves only from its own phase; deliver from "picked" is refused and leaves the
  // phase unchanged.
  struct Step {
    std::string action;
    int status;
    std::string phase;
  } steps[] = {{"finish-pick", 409, "pending"}, {"start-pick", 200, "pick"}, {"finish-pick", 200, "picked"},
               {"deliver", 409, "picked"},      {"start-box", 200, "box"}};
  for (const auto& s : steps) {
    auto res = f.call("POST", kHandling + "/" + id + "/" + s.action);
    EXPECT_EQ(res.status, s.status) << s.action << res.body;
    EXPECT_EQ(f.call("GET", kHandling + "/" + id, nullptr).json_body()["phase"], s.phase) << s.action;
  }
  // Finishing the pick sets pickedQty to the record's total of 4.
  EXPECT_EQ(f.call("GET", kHandling + "/" + id, nullptr).json_body()["pickedQty"], 4);

  // Boxes: a repeated number adds to its box; bad values change nothing.
  ASSERT_EQ(box({{"boxNo", "B1"}, {"qty", 2}, {"weightKg", 1.5}}).status, 201);
  // The padded " B1 " is trimmed and adds to box B1, giving 2 + 1 = 3 there; the weight of 1.5
  // given first is kept, and with B2's 1 the boxed total is 4.
  ASSERT_EQ(box({{"boxNo", " B1 "}, {"qty", 1}}).status, 201);
  ASSERT_EQ(box({{"boxNo", "B2"}, {"qty", 1}, {"lengthCm", 30}}).status, 201);
  const json boxed = f.call("GET", kHandling + "/" + id, nullptr).json_body();
  ASSERT_EQ(boxed["boxes"].size(), 2u);
  EXPECT_EQ(boxed["boxes"][0]["qty"], 3);
  EXPECT_EQ(boxed["boxes"][0]["weightKg"], 1.5);
  EXPECT_EQ(boxed["boxedQty"], 4);
  // Zero or fractional quantities, a zero weight, a negative height and a non-numeric width are
  // each refused with 400.
  for (const json& bad : {json{{"qty", 0}}, json{{"qty", 1.5}}, json{{"qty", 1}, {"weightKg", 0}}, json{{"qty", 1}, {"heightCm", -2}},
                          json{{"qty", 1}, {"widthCm", "wide"}}}) {
    auto res = box(bad);
    EXPECT_EQ(res.status, 400) << bad.dump() << res.body;
  }
  // An id that names no handling record is refused with 400.
  EXPECT_EQ(f.call("POST", kHandling + "/box", {{"handlingId", "000000000000000000000000"}, {"qty", 1}}).status, 400);
  // The whole record equals the snapshot taken before the bad calls, so none of them left a
  // change.
  EXPECT_EQ(f.call("GET", kHandling + "/" + id, nullptr).json_body(), boxed);

  // These two commands bring the record to the "deliver" phase, where the dispatch can be made.
  for (const std::string a : {"finish-box", "start-deliver"})
    ASSERT_EQ(f.call("POST", kHandling + "/" + id + "/" + a).status, 200) << a;
  // Dispatch needs act; the clerk has it: the form ships out in the same step.
  EXPECT_EQ(f.call("POST", kHandling + "/" + id + "/deliver", json::object(), &f.reader).status, 403);
  // Stock is still 10 before the dispatch: none of the earlier phases posts to the ledger.
  EXPECT_EQ(f.available(), 10);
  auto done = f.call("POST", kHandling + "/" + id + "/deliver", json::object(), &f.clerk);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json_body()["phase"], "delivered");
  EXPECT_EQ(f.form_by_no(no)["state"], "shipped");
  // The dispatch shipped the form's 4 units: 10 − 4 = 6.
  EXPECT_EQ(f.available(), 6);
}

// Checks the dispatch against a form that is not approved, against short stock, and against two
// records that point at the same form.
TEST(ShipHandling, DeliverRefusesAnUnapprovedFormAndNeverShipsTwice) {
  Floor f;
  ASSERT_EQ(f.call("POST", "/supply/inventory/receive", {{"warehouseId", f.wh}, {"skuId", f.sku}, {"quantity", 10}}).status, 200);
  // Makes a handling record that has only a form number and runs it through the five commands up
  // to the "deliver" phase.
  auto at_deliver = [&](const std::string& form_no) {
    std::string id = f.made(kHandling, {{"formNo", form_no}});
    for (const std::string a : {"start-pick", "finish-pick", "start-box", "finish-box", "start-deliver"})
      EXPECT_EQ(f.call("POST", kHandling + "/" + id + "/" + a).status, 200) << a;
    return id;
  };
  // Despite its name, this form has been submitted but not approved.
  std::string draft = f.form(2, "submitted");
  std::string h1 = at_deliver(draft);
  // The dispatch is refused with a message and the phase stays "deliver".
  auto refused = f.call("POST", kHandling + "/" + h1 + "/deliver");
  EXPECT_EQ(refused.status, 409);
  EXPECT_FALSE(refused.json_body().value("message", "").empty());
  EXPECT_EQ(f.call("GET", kHandling + "/" + h1, nullptr).json_body()["phase"], "deliver");

  // Short stock: the whole dispatch is refused, the phase stays.
  std::string big = f.form(50, "approved");
  std::string h2 = at_deliver(big);
  EXPECT_EQ(f.call("POST", kHandling + "/" + h2 + "/deliver").status, 409);
  EXPECT_EQ(f.call("GET", kHandling + "/" + h2, nullptr).json_body()["phase"], "deliver");
  EXPECT_EQ(f.form_by_no(big)["state"], "approved");

  // Two records for one form: the second dispatch posts nothing more; an unknown number moves only the phase.
  std::string no = f.form(3, "approved");
  // h3 and h4 both point at the same approved form; h5 points at a number that matches no form.
  std::string h3 = at_deliver(no), h4 = at_deliver(no), h5 = at_deliver("NOT-A-FORM");
  ASSERT_EQ(f.call("POST", kHandling + "/" + h3 + "/deliver").status, 200);
  ASSERT_EQ(f.call("POST", kHandling + "/" + h4 + "/deliver").status, 200);
  ASSERT_EQ(f.call("POST", kHandling + "/" + h5 + "/deliver").status, 200);
  // Only one ship-out of 3 was posted: 10 − 3 = 7; the refused dispatches took nothing.
  EXPECT_EQ(f.available(), 7);
  // h3, h4 and h5 are delivered; h1 and h2 are still in the "deliver" phase.
  EXPECT_EQ(f.call("POST", kHandling + "/list", {{"phase", "delivered"}}).json_body()["total"], 3);
}

// Print templates: the name is required, the body is stored as sent, and each kind holds one
// default.
TEST(ShipTemplates, OneDefaultPerKindAndBodyKeptVerbatim) {
  Floor f;
  const std::string path = "/supply/print-template";
  // A name made only of spaces is refused.
  EXPECT_EQ(f.call("POST", path, {{"templateName", "   "}}).status, 400);
  // Leading spaces, placeholders, a script tag and the trailing newline must all come back byte
  // for byte, with no trimming or escaping.
  const std::string body = "  {{fnsku}} <script>alert(1)</script> {{skuId}} x{{quantity}}\n";
  auto one = f.call("POST", path, {{"templateName", "标准"}, {"body", body}, {"isDefault", true}});
  ASSERT_EQ(one.status, 201) << one.body;
  EXPECT_EQ(one.json_body()["body"], body);
  // With no kind given, the template is made as "fnsku_label".
  EXPECT_EQ(one.json_body()["templateKind"], "fnsku_label");
  // A default in the "carton" kind does not touch the default of the label kind.
  std::string other_kind = f.made(path, {{"templateName", "箱唛"}, {"templateKind", "carton"}, {"isDefault", true}});
  // A second default in the same kind clears the flag on the first one.
  std::string two = f.made(path, {{"templateName", "小号"}, {"isDefault", true}});
  auto is_default = [&](const std::string& id) { return f.call("GET", path + "/" + id, nullptr).json_body()["isDefault"]; };
  EXPECT_EQ(is_default(one.json_body()["id"]), false);
  EXPECT_EQ(is_default(two), true);
  EXPECT_EQ(is_default(other_kind), true);
  // Setting the flag again on the first template moves it back and clears it from the second.
  ASSERT_EQ(f.call("PATCH", path + "/" + one.json_body()["id"].get<std::string>(), {{"isDefault", true}}).status, 200);
  EXPECT_EQ(is_default(two), false);
  EXPECT_EQ(is_default(one.json_body()["id"]), true);
  // The reader may not create templates.
  EXPECT_EQ(f.call("POST", path, {{"templateName", "x"}}, &f.reader).status, 403);
}

}  // namespace
}  // namespace corvex::testing
