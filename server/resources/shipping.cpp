// Carriers, shipment forms with their entries (kept inside the form's document, so every change
// of a form is one write), the outbound lock and ship-out through the ledger, and SKU ship plans
// that each ship-out books to.
#include "resources/shipping.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "resources/ship_documents.hpp"
#include "resources/shipping_rules.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace shipping {

namespace {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// The add-entry route refuses a form that already has this many entries.
constexpr size_t kMaxEntries = 2000;

const engine::ResourceDef& forms(App& app) { return app.engine().def("ship-form"); }
const engine::ResourceDef& plans(App& app) { return app.engine().def("ship-plan"); }

// Returns the loaded document, or answers 404 when the id does not load for this enterprise.
json load_form(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  auto doc = app.engine().load(conn, forms(app), ent, id);
  if (!doc) fail(404, "发货单不存在");
  return *doc;
}

std::string number_of(const json& form) { return form.value("formNo", ""); }
std::string state_of(const json& form) { return form.value("state", ""); }

// A whole number ≥ 0 (2 or 2.0); 400 naming the field otherwise.
int64_t count_of(const json& v, const char* label) {
  auto n = ledger::whole_units(v);
  if (!n || *n < 0 || *n > 1000000000) fail(400, std::string(label) + "须为不小于 0 的整数");
  return *n;
}

// An empty id returns "" without a lookup. A document that fails to load also gives "".
std::string name_or_empty(App& app, store::Connection& conn, const char* resource, const std::string& ent,
                          const std::string& id, const char* key) {
  if (id.empty()) return "";
  auto doc = app.engine().load(conn, app.engine().def(resource), ent, id);
  return doc ? doc->value(key, "") : "";
}

// Entries as replies carry them, with their products read once.
json entries_reply(App& app, store::Connection& conn, const std::string& ent, const json& form) {
  const json entries = form.value("entries", json::array());
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.value("skuId", ""));
  auto products = app.engine().load_many(conn, app.engine().def("material"), ent, ids);
  json out = json::array();
  for (const auto& e : entries) {
    auto it = products.find(e.value("skuId", ""));
    out.push_back(entry_reply(e, it == products.end() ? nullptr : &it->second));
  }
  return out;
}

// The head as lists show it: names of the warehouse and carrier, and the totals.
void decorate_head(App& app, store::Connection& conn, const std::string& ent, json& form) {
  form["warehouseName"] = name_or_empty(app, conn, "warehouse", ent, form.value("warehouseId", ""), "name");
  std::string carrier;
  if (auto id = form.value("carrierId", ""); !id.empty())
    if (auto c = app.engine().load(conn, app.engine().def("carrier"), ent, id))
      carrier = c->value("carrierName", "").empty() ? c->value("carrierCode", "") : c->value("carrierName", "");
  form["carrierName"] = carrier;
  int64_t qty = 0, boxes = 0;
  for (const auto& e : form.value("entries", json::array())) {
    qty += e.value("quantity", int64_t(0));
    boxes += e.value("boxCount", int64_t(0));
  }
  form["totalQty"] = qty;
  form["totalBoxes"] = boxes;
  form.erase("locked");
}

// Takes the form by value and returns the decorated copy, so the caller's document keeps its
// stored shape for saving.
json detail_of(App& app, store::Connection& conn, const std::string& ent, json form) {
  decorate_head(app, conn, ent, form);
  form["entries"] = entries_reply(app, conn, ent, form);
  return form;
}

void save_form(App& app, Scope& s, json& form) { app.engine().save(s, forms(app), form); }

// Returns null when the form has no entries array or no entry with that id. The pointer stays
// valid only until the entries array is changed.
json* find_entry(json& form, const std::string& entry_id) {
  if (!form.contains("entries") || !form["entries"].is_array()) return nullptr;
  for (auto& e : form["entries"])
    if (e.value("id", "") == entry_id) return &e;
  return nullptr;
}

void refuse_unless_editable(const json& form) {
  if (!entries_editable(state_of(form)))
    fail(409, "发货单 " + number_of(form) + " 当前状态为「" + state_of(form) + "」，只有草稿或已提交的发货单可以修改明细");
}

// Applies the entry fields of a request body; absent keeps, null clears (counts become 0).
void apply_entry_fields(App& app, Scope& s, json& entry, const json& body, bool creating) {
  if (creating || body.contains("skuId")) {
    const std::string sku = text_of(body, "skuId");
    if (sku.empty()) fail(400, "请选择 SKU");
    auto product = app.engine().load(s.conn, app.engine().def("material"), s.ent, sku);
    if (!product) fail(400, "SKU 不是本企业的产品: " + sku);
    entry["skuId"] = sku;
    entry["skuCode"] = product->value("skuCode", "");
  }
  // A null quantity or box count becomes 0, because these two are always present on an entry.
  for (auto [key, label] : {std::pair{"quantity", "数量"}, std::pair{"boxCount", "箱数"}}) {
    if (!body.contains(key)) continue;
    entry[key] = body[key].is_null() ? 0 : count_of(body[key], label);
  }
  // A null qtyPerBox or shippedQty removes the key, so the entry falls back to not having that
  // value.
  for (auto [key, label] : {std::pair{"qtyPerBox", "单箱数量"}, std::pair{"shippedQty", "实发数量"}}) {
    if (!body.contains(key)) continue;
    if (body[key].is_null()) entry.erase(key);
    else entry[key] = count_of(body[key], label);
  }
  // The remark arrives as `notes` (list tools) or `remark` (detail); `remark` wins when both come.
  for (const char* key : {"notes", "remark"}) {
    if (!body.contains(key)) continue;
    const json& v = body[key];
    // A null or blank remark removes it. Because `remark` comes after `notes` in the loop, sending
    // both with `remark` null clears the remark.
    if (v.is_null()) {
      entry.erase("remark");
      continue;
    }
    if (!v.is_string()) fail(400, "备注须为文本");
    std::string t = trim(v.get<std::string>());
    if (utf8_length(t) > 2000) fail(400, "备注不能超过 2000 个字符");
    if (t.empty()) entry.erase("remark");
    else entry["remark"] = t;
  }
  // New entries always carry a quantity and a box count, even when the body leaves them out.
  if (creating) {
    if (!entry.contains("quantity")) entry["quantity"] = 0;
    if (!entry.contains("boxCount")) entry["boxCount"] = 0;
  }
}

ledger::PostLine line_of(const std::string& op, const std::string& wh, const std::string& sku, int64_t q) {
  ledger::PostLine l;
  l.op = op;
  l.warehouse_id = wh;
  l.sku_id = sku;
  l.quantity = q;
  return l;
}

// Books each shipped SKU's units to its open and partial plans.
void book_plans(App& app, Scope& s, const std::map<std::string, int64_t>& shipped) {
  auto& e = app.engine();
  for (const auto& [sku, qty] : shipped) {
    if (qty <= 0) continue;
    std::vector<json> docs;
    for (auto& p : catalogue::docs_where(s.conn, plans(app), s.ent, "skuId", sku)) {
      std::string st = p.value("status", "");
      if (st == "open" || st == "partial") docs.push_back(std::move(p));
    }
    if (docs.empty()) continue;
    std::vector<PlanSlot> slots;
    // Each slot carries its position in `docs`, and `added` is read by that same position below.
    for (size_t i = 0; i < docs.size(); ++i)
      slots.push_back({docs[i].value("id", ""), docs[i].value("plannedQty", int64_t(0)), docs[i].value("shippedQty", int64_t(0)),
                       docs[i].value("expectedDate", ""), docs[i].value("createdAt", ""), int64_t(i)});
    auto added = book_to_plans(slots, qty);
    for (size_t i = 0; i < docs.size(); ++i) {
      if (added[i] == 0) continue;
      // The plan's new shipped total is its stored shippedQty plus what this ship-out added to it.
      int64_t now = slots[i].shipped + added[i];
      docs[i]["shippedQty"] = now;
      docs[i]["status"] = plan_status(slots[i].planned, now);
      e.save(s, plans(app), docs[i]);
    }
  }
}

}  // namespace

// An empty number returns nullopt without a query. If several forms match, the first document
// returned is used.
std::optional<json> form_by_number(App& app, store::Connection& conn, const std::string& ent, const std::string& form_no) {
  if (form_no.empty()) return std::nullopt;
  auto docs = catalogue::docs_where(conn, forms(app), ent, "formNo", form_no);
  if (docs.empty()) return std::nullopt;
  return docs.front();
}

// Ships a form out, working on the given document and saving it. The form must not be shipped yet,
// and the state table must allow `ship` from its current state.
void ship_out(App& app, Scope& s, json& form) {
  const std::string state = state_of(form);
  if (state == "shipped" || state == "received" || state == "closed") fail(409, "发货单 " + number_of(form) + " 已发运");
  if (!form_next(state, "ship")) fail(409, "发货单 " + number_of(form) + " 未审批，不能发运");
  const std::string wh = form.value("warehouseId", "");
  std::map<std::string, int64_t> shipped;
  // A form with no warehouse posts nothing to the ledger, but its entries still get shippedQty and
  // its plans are still booked.
  if (!wh.empty()) {
    ledger::Posting p;
    p.source_no = number_of(form);
    p.reason = "发货出库";
    p.operator_name = store::ledger::operator_name(s.conn, s.user);
    // What the outbound lock reserved goes back to available first, so a lock taken with other
    // quantities never leaves a stray reservation; then each entry is reserved and leaves.
    for (const auto& l : form.value("locked", json::array()))
      if (l.value("quantity", int64_t(0)) > 0) p.lines.push_back(line_of("unlock", wh, l["skuId"], l["quantity"]));
    // Each entry with units is first locked, then shipped out of the same warehouse, so the ledger
    // sees a reservation for every unit that leaves.
    for (const auto& e : form.value("entries", json::array())) {
      int64_t q = ship_quantity(e);
      if (q <= 0) continue;
      p.lines.push_back(line_of("lock", wh, e.value("skuId", ""), q));
      p.lines.push_back(line_of("ship_out", wh, e.value("skuId", ""), q));
    }
    // All lines go in one posting, and an empty posting is not sent.
    if (!p.lines.empty()) ledger::post(app, s, p);
  }
  // shippedQty is overwritten with the ship quantity, and units are summed per SKU. For example,
  // two entries of the same SKU with 4 and 6 units book 10.
  for (auto& e : form["entries"]) {
    int64_t q = ship_quantity(e);
    e["shippedQty"] = q;
    shipped[e.value("skuId", "")] += q;
  }
  // Plans are booked before the form is saved, and the lock list is dropped because ship_out has
  // released it.
  book_plans(app, s, shipped);
  form.erase("locked");
  form["state"] = "shipped";
  form["shippedAt"] = format_iso_utc(s.now);
  save_form(app, s, form);
  // The history records the state the form left from, which is always some state before shipped.
  app.engine().record_history(s, forms(app), form["id"], "ship", state, "shipped", "");
}

}  // namespace shipping

namespace {

namespace sh = shipping;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Carriers are plain records except for the API key, which is sealed on save and replaced by a
// hasApiKey flag in replies.
void register_carriers(App& app) {
  App* a = &app;
  engine::ResourceDef d("carrier", "/supply/carriers", "货代");
  d.scope_area("ship")
      .field("carrierCode", FieldType::kText, engine::kRequired | engine::kUnique | engine::kSearch | engine::kSort)
      .field("carrierName", FieldType::kText, engine::kSearch | engine::kSort)
      .field("carrierType").one_of({"air", "sea", "ltl", "spd", "express", "rail", "truck"})
      .field("apiEndpoint").max_length(2000)
      .field("apiKey")
      .field("accountNo").max_length(200)
      .field("contactName")
      .field("contactPhone").max_length(64)
      .field("contactEmail").max_length(200)
      .field("notes")
      .field("remark")
      .field("isActive", FieldType::kBoolean, engine::kFilter).default_value(true)
      .before_save([a](Scope&, json& doc, const json* before) {
        for (const char* k : {"carrierCode", "carrierName", "remark", "notes", "apiEndpoint", "accountNo", "contactName",
                              "contactPhone", "contactEmail"})
          trim_json_text(doc, k);
        if (!doc.contains("carrierCode")) fail(400, "请填写货代编码");
        // The key is written, never read back: a given one is sealed, an absent or empty one keeps
        // what is stored (the page never holds it to send back).
        bool given = doc.contains("apiKey") && doc["apiKey"].is_string() && !trim(doc["apiKey"].get<std::string>()).empty();
        // A key equal to the stored one is the sealed value sent back, so it is kept rather than
        // sealed a second time.
        bool kept = given && before && before->contains("apiKey") && (*before)["apiKey"] == doc["apiKey"];
        if (given && !kept) doc["apiKey"] = a->seal_secret(trim(doc["apiKey"].get<std::string>()));
        else if (!given && before && before->contains("apiKey")) doc["apiKey"] = (*before)["apiKey"];
        else if (!given) doc.erase("apiKey");
      })
      .decorate([](Ctx&, json& doc) {
        // The key itself is removed from every reply; only whether one is set is shown.
        doc["hasApiKey"] = doc.contains("apiKey") && doc["apiKey"].is_string() && !doc["apiKey"].get<std::string>().empty();
        doc.erase("apiKey");
        if (!doc.contains("isActive")) doc["isActive"] = true;  // carriers saved before the flag existed
      })
      // A carrier and a transport company are the same forwarder when their codes match (letter
      // case aside): the carrier's channels are that company's.
      .route("GET", "/:id/channels", "read", [a](Ctx& ctx) {
        auto& e = a->engine();
        auto carrier = e.load(ctx.conn(), e.def("carrier"), ctx.ent(), ctx.param("id"));
        if (!carrier) fail(404, "货代不存在");
        // The codes are compared in lower case. A carrier with an empty code matches no company
        // and returns an empty list.
        const std::string code = ascii_lower(carrier->value("carrierCode", ""));
        json out = json::array();
        const auto& channels = e.def("trans-channel");
        for (const auto& company : catalogue::all_docs(ctx.conn(), e.def("trans-company"), ctx.ent())) {
          if (code.empty() || ascii_lower(company.value("companyCode", "")) != code) continue;
          for (auto ch : catalogue::docs_where(ctx.conn(), channels, ctx.ent(), "transcompanyId", company.value("id", ""))) {
            // Each channel gets the channel resource's own decoration, so it looks the same as in
            // the channel routes.
            if (channels.decorator) channels.decorator(ctx, ch);
            out.push_back(std::move(ch));
          }
        }
        return Response::json_body(out);
      });
  app.engine().add(std::move(d));
}

// Starts from the defaults of an empty query. page is capped at 100000 and pageSize at 500, so a
// pageSize of 1000 becomes 500. A value of 0 or a fraction fails with 400. `keyword` is used only
// when `search` is empty.
engine::ListQuery paged_query(const json& body) {
  engine::ListQuery q = engine::list_query_from_body(json::object());
  for (const char* k : {"page", "pageSize"}) {
    if (!body.contains(k) || body[k].is_null()) continue;
    auto v = ledger::whole_units(body[k]);
    if (!v || *v < 1) fail(400, std::string(k) + " 须为正整数");
    if (std::string(k) == "page") q.page = int(std::min<int64_t>(*v, 100000));
    else q.page_size = int(std::min<int64_t>(*v, 500));
  }
  q.search = text_of(body, "search");
  if (q.search.empty()) q.search = text_of(body, "keyword");
  return q;
}

// Shipment forms hold their entries inside the form document. The head is saved through the
// engine, and entries change only through the entry, split and ship routes. State changes go
// through `advance`, apart from outbound and out.
void register_forms(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-form", "/supply/ship/forms", "发货单");
  d.scope_area("ship")
      .field("formNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("formNo", "SF-{YYYYMMDD}-{seq:4}")
      .field("kind", FieldType::kText, engine::kRequired | engine::kFilter)
      .one_of({"fba", "fbm", "overseas_warehouse", "returnable"})
      .field("state", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("carrierId", FieldType::kText, engine::kFilter).refers_to("carrier")
      .field("expectedShipDate", FieldType::kDate)
      .field("remark")
      .field("entries", FieldType::kJson, engine::kReadOnly)
      .field("locked", FieldType::kJson, engine::kReadOnly)
      .field("shippedAt", FieldType::kTimestamp, engine::kReadOnly)
      .index({"state", "formNo"})
      .before_save([](Scope&, json& doc, const json* before) {
        // An existing form can be saved only while its entries are editable. A new form always
        // starts as a draft with no entries, whatever the body sent.
        if (before) {
          if (!sh::entries_editable(before->value("state", "")))
            fail(409, "发货单 " + before->value("formNo", "") + " 当前状态为「" + before->value("state", "") + "」，不能修改");
        } else {
          doc["state"] = "draft";
          doc["entries"] = json::array();
        }
        for (const char* k : {"formNo", "remark"}) trim_json_text(doc, k);
      })
      .before_delete([](Scope&, const json& doc) {
        if (doc.value("state", "") != "draft") fail(409, "仅草稿状态可删除: 发货单 " + doc.value("formNo", ""));
      })
      .decorate([a](Ctx& ctx, json& doc) { doc = sh::detail_of(*a, ctx.conn(), ctx.ent(), doc); });

  // The filter is read from `status` first and `state` second. Each row gets the head decoration,
  // and its entries are removed to keep lists small.
  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    auto q = paged_query(body);
    if (auto kind = text_of(body, "kind"); !kind.empty()) q.filters["kind"] = kind;
    std::string st = text_of(body, "status");
    if (st.empty()) st = text_of(body, "state");
    if (!st.empty()) q.filters["state"] = st;
    if (auto wh = text_of(body, "warehouseId"); !wh.empty()) q.filters["warehouseId"] = wh;
    auto res = a->engine().list(ctx.conn(), sh::forms(*a), ctx.ent(), q);
    std::vector<std::string> rows;
    for (const auto& text : res.docs) {
      json doc = json::parse(text);
      sh::decorate_head(*a, ctx.conn(), ctx.ent(), doc);
      doc.erase("entries");
      rows.push_back(doc.dump());
    }
    return Response::raw_json(engine::rows_reply(rows, res.total));
  });

  d.route("GET", "/id/:id", "read", [a](Ctx& ctx) {
    return Response::json_body(sh::detail_of(*a, ctx.conn(), ctx.ent(), sh::load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id"))));
  });

  d.route("GET", "/:id/entries", "read", [a](Ctx& ctx) {
    json form = sh::load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
    return Response::json_body(sh::entries_reply(*a, ctx.conn(), ctx.ent(), form));
  });

  // The QR code encodes only the form number, which is the same text the out route accepts as
  // `scanCode`.
  d.route("GET", "/:id/qrcode", "read", [a](Ctx& ctx) {
    json form = sh::load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
    Response r;
    r.body = sh::qr_png(sh::number_of(form));
    r.content_type = "image/png";
    return r;
  });

  d.route("GET", "/:id/pick-list-pdf", "read", [a](Ctx& ctx) {
    json form = sh::detail_of(*a, ctx.conn(), ctx.ent(), sh::load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id")));
    // The shelves of the source warehouse where each SKU has stock.
    const std::string wh = form.value("warehouseId", "");
    // Shelves are looked up only when the form names a source warehouse.
    if (!wh.empty())
      for (auto& e : form["entries"]) {
        std::string shelves;
        for (const auto& st : catalogue::docs_where(ctx.conn(), a->engine().def("shelf-stock"), ctx.ent(), "skuId", e.value("skuId", ""))) {
          // Stock rows in other warehouses, and rows whose quantity is missing, not a number or
          // not above 0, are skipped.
          if (st.value("warehouseId", "") != wh || !st.contains("quantity") || !st["quantity"].is_number() ||
              st["quantity"].get<double>() <= 0)
            continue;
          // The shelf codes are joined with "、", so shelves A1 and B2 read "A1、B2". An entry with
          // no matching stock gets no `shelf` key.
          shelves += (shelves.empty() ? "" : "、") + st.value("shelfCode", "");
        }
        if (!shelves.empty()) e["shelf"] = shelves;
      }
    Response r;
    r.body = sh::pick_list_pdf(form);
    r.content_type = "application/pdf";
    r.headers.push_back({"Content-Disposition", "inline; filename=\"pick-list-" + sh::number_of(form) + ".pdf\""});
    return r;
  });

  // Loads one entry's product on its own, for the routes that reply with a single entry.
  auto entry_reply_of = [a](Scope& s, const json& entry) {
    auto product = a->engine().load(s.conn, a->engine().def("material"), s.ent, entry.value("skuId", ""));
    return sh::entry_reply(entry, product ? &*product : nullptr);
  };

  d.route("POST", "/:id/entries", {"write", "添加发货明细"}, [a, entry_reply_of](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    const json& body = ctx.object_body();
    sh::refuse_unless_editable(form);
    if (form["entries"].size() >= sh::kMaxEntries) fail(400, "明细行不能超过 " + std::to_string(sh::kMaxEntries) + " 行");
    json entry = {{"id", crypto::new_id()}};
    // Passing true makes `skuId` required and fills quantity and boxCount with 0 when they are
    // left out.
    sh::apply_entry_fields(*a, s, entry, body, true);
    form["entries"].push_back(entry);
    sh::save_form(*a, s, form);
    return Response::json_body(entry_reply_of(s, entry), 201);
  });

  d.route("PATCH", "/:id/entries/:entryId", {"write", "修改发货明细"}, [a, entry_reply_of](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    json* entry = sh::find_entry(form, ctx.param("entryId"));
    if (!entry) fail(404, "发货明细不存在");
    const json& body = ctx.object_body();
    sh::refuse_unless_editable(form);
    sh::apply_entry_fields(*a, s, *entry, body, false);
    // The reply is built from the changed entry, and the whole form is then saved in one write.
    json reply = entry_reply_of(s, *entry);
    sh::save_form(*a, s, form);
    return Response::json_body(reply);
  });

  d.route("DELETE", "/:id/entries/:entryId", {"write", "删除发货明细"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    // A missing entry answers 404 before the state is checked.
    if (!sh::find_entry(form, ctx.param("entryId"))) fail(404, "发货明细不存在");
    sh::refuse_unless_editable(form);
    json kept = json::array();
    for (auto& e : form["entries"])
      if (e.value("id", "") != ctx.param("entryId")) kept.push_back(e);
    form["entries"] = kept;
    sh::save_form(*a, s, form);
    return Response::no_content();
  });

  // One step forward through the state table; shipping is the ship-out itself.
  auto advance = [a](Ctx&, Scope& s, json& form, const std::string& action) {
    const std::string from = sh::state_of(form);
    auto to = sh::form_next(from, action);
    if (!to) fail(409, "发货单 " + sh::number_of(form) + " 当前状态为「" + from + "」，不能执行「" + action + "」");
    if (action == "ship") {
      sh::ship_out(*a, s, form);
    } else {
      form["state"] = *to;
      sh::save_form(*a, s, form);
      a->engine().record_history(s, sh::forms(*a), form["id"], action, from, *to, "");
    }
    return Response::json_body(sh::detail_of(*a, s.conn, s.ent, form));
  };

  d.route("POST", "/:id/submit", {"write", "提交发货单"}, [a, advance](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    return advance(ctx, s, form, "submit");
  });
  // Approval needs the `approve` scope rather than `write`.
  d.route("POST", "/:id/approve", {"approve", "审批发货单"}, [a, advance](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    return advance(ctx, s, form, "approve");
  });

  d.route("PATCH", "/:id/status", {"write", "推进发货单状态"}, [a, advance](Ctx& ctx) {
    const std::string id = ctx.param("id");
    {
      // Existence first: another enterprise's id is 404 whatever the body says.
      sh::load_form(*a, ctx.conn(), ctx.ent(), id);
    }
    const json& body = ctx.object_body();
    // `state` wins over `status` when both are sent.
    const std::string target = text_of(body, "state").empty() ? text_of(body, "status") : text_of(body, "state");
    if (!sh::is_form_state(target)) fail(400, "state 须为 draft、submitted、approved、shipped、received 或 closed");
    const auto& def = sh::forms(*a);
    // Moving to approved or shipped needs the same scope as the dedicated route for that step.
    if (target == "approved") http::require_scope(ctx, def.scope_of("approve"), "审批发货单");
    if (target == "shipped") http::require_scope(ctx, def.scope_of("act"), "发运发货单");
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, id);
    // form_action_to finds the action that leads from the current state to the target. When no
    // single action does, the request answers 409.
    auto action = sh::form_action_to(sh::state_of(form), target);
    if (!action)
      fail(409, "发货单 " + sh::number_of(form) + " 当前状态为「" + sh::state_of(form) + "」，不能改为「" + target + "」");
    return advance(ctx, s, form, *action);
  });

  // Reserves the ship quantity of each entry in the form's warehouse, and records what was
  // reserved as `locked` so that ship_out can release it.
  d.route("POST", "/:id/outbound", {"act", "发货单出库锁定"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    if (sh::state_of(form) != "approved") fail(409, "发货单 " + sh::number_of(form) + " 未审批或已发运，不能出库锁定");
    const std::string wh = form.value("warehouseId", "");
    if (wh.empty()) fail(409, "发货单 " + sh::number_of(form) + " 未指定发货仓库，不能出库锁定");
    // A form can be locked only once; a non-empty lock list refuses a second lock.
    if (form.contains("locked") && form["locked"].is_array() && !form["locked"].empty())
      fail(409, "发货单 " + sh::number_of(form) + " 已出库锁定");
    ledger::Posting p;
    p.source_no = sh::number_of(form);
    p.reason = "发货出库锁定";
    p.operator_name = store::ledger::operator_name(s.conn, s.user);
    json locked = json::array();
    for (const auto& e : form.value("entries", json::array())) {
      int64_t q = sh::ship_quantity(e);
      if (q <= 0) continue;
      p.lines.push_back(sh::line_of("lock", wh, e.value("skuId", ""), q));
      locked.push_back({{"skuId", e.value("skuId", "")}, {"quantity", q}});
    }
    // A form whose entries have no units to ship refuses the lock instead of saving an empty lock.
    if (p.lines.empty()) fail(409, "发货单 " + sh::number_of(form) + " 没有可出库的数量");
    // The posting runs before the lock list is saved, so a refused posting stores no lock.
    ledger::post(*a, s, p);
    form["locked"] = locked;
    sh::save_form(*a, s, form);
    return Response::json_body(sh::detail_of(*a, s.conn, s.ent, form));
  });

  d.route("POST", "/:id/out", {"act", "发货单实际出库"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    const json& body = ctx.object_body();
    // A scan must name this form; anything else ships nothing.
    if (body.contains("scanCode")) {
      if (!body["scanCode"].is_string()) fail(400, "scanCode 须为文本");
      std::string scanned = trim(body["scanCode"].get<std::string>());
      if (scanned != sh::number_of(form))
        fail(400, "扫描内容「" + scanned + "」不是发货单 " + sh::number_of(form) + " 的单号");
    }
    // ship_out itself refuses forms that are not yet approved or that are already shipped.
    sh::ship_out(*a, s, form);
    return Response::json_body(sh::detail_of(*a, s.conn, s.ent, form));
  });

  d.route("POST", "/:id/split", {"write", "拆分发货单"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json form = sh::load_form(*a, s.conn, s.ent, ctx.param("id"));
    const json& body = ctx.object_body();
    sh::refuse_unless_editable(form);
    if (!body.contains("moves") || !body["moves"].is_array() || body["moves"].empty())
      fail(400, "moves 须为非空数组(entryId、quantity)");
    std::map<std::string, int64_t> moved;
    std::vector<std::string> order;
    // Repeated moves of one entry add up, and `order` keeps each entry's first appearance so the
    // new form's lines follow that order.
    for (const auto& m : body["moves"]) {
      if (!m.is_object()) fail(400, "moves 的每一项须为对象");
      const std::string eid = text_of(m, "entryId");
      json* entry = sh::find_entry(form, eid);
      if (!entry) fail(400, "发货明细不存在: " + eid);
      auto q = m.contains("quantity") ? ledger::whole_units(m["quantity"]) : std::nullopt;
      if (!q || *q < 1) fail(400, "拆出数量须为不小于 1 的整数");
      if (!moved.count(eid)) order.push_back(eid);
      moved[eid] += *q;
      int64_t have = entry->value("quantity", int64_t(0));
      // At least one unit must stay on each line. For example, with 10 units, moves of 4 and 5
      // give 9, which passes; a further move of 1 makes 10, which exceeds 9 and fails.
      if (moved[eid] > have - 1)
        fail(400, entry->value("skuCode", "") + " 拆出数量不能超过 " + std::to_string(std::max<int64_t>(have - 1, 0)));
    }
    json head = {{"kind", form["kind"]}};
    for (const char* k : {"warehouseId", "carrierId", "expectedShipDate"})
      if (form.contains(k) && !form[k].is_null()) head[k] = form[k];
    // create runs before_save, so the new form is a draft with no entries. Its entries are set
    // below and then saved again.
    json split = a->engine().create(s, sh::forms(*a), head);
    json new_entries = json::array();
    for (const auto& eid : order) {
      json* entry = sh::find_entry(form, eid);
      // Each moved entry is reduced by its summed moves; entries that were not moved stay as they
      // are.
      int64_t left = entry->value("quantity", int64_t(0)) - moved[eid];
      (*entry)["quantity"] = left;
      // A shipped quantity typed for the whole line cannot exceed what stays on it.
      if (entry->contains("shippedQty") && (*entry)["shippedQty"].get<int64_t>() > left) (*entry)["shippedQty"] = left;
      // The moved line gets a new id and starts with 0 boxes. qtyPerBox and the remark are copied
      // over, but shippedQty is not.
      json copy = {{"id", crypto::new_id()}, {"skuId", (*entry)["skuId"]}, {"skuCode", entry->value("skuCode", "")},
                   {"quantity", moved[eid]}, {"boxCount", 0}};
      if (entry->contains("qtyPerBox")) copy["qtyPerBox"] = (*entry)["qtyPerBox"];
      if (entry->contains("remark")) copy["remark"] = (*entry)["remark"];
      new_entries.push_back(copy);
    }
    split["entries"] = new_entries;
    sh::save_form(*a, s, split);
    sh::save_form(*a, s, form);
    // The history records the split on the source form, with the new form's number as its note.
    a->engine().record_history(s, sh::forms(*a), form["id"], "split", sh::state_of(form), sh::state_of(form),
                               sh::number_of(split));
    return Response::json_body(sh::detail_of(*a, s.conn, s.ent, split), 201);
  });

  app.engine().add(std::move(d));
}

// Ship plans are booked by ship_out through book_plans. A save here keeps the stored shippedQty
// and derives the status from it.
void register_plans(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-plan", "/supply/ship/plans", "发货计划");
  d.scope_area("ship")
      .field("planNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("planNo", "SP-{YYYYMMDD}-{seq:4}")
      .field("skuId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("material")
      .field("plannedQty", FieldType::kInteger, engine::kRequired)
      .field("shippedQty", FieldType::kInteger, engine::kReadOnly)
      .field("destinationWarehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("expectedDate", FieldType::kDate)
      .field("status", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .field("remark")
      .field("skuCode", FieldType::kText, engine::kReadOnly | engine::kSearch)
      .field("skuName", FieldType::kText, engine::kReadOnly)
      .before_save([a](Scope& s, json& doc, const json* before) {
        for (const char* k : {"planNo", "remark"}) trim_json_text(doc, k);
        // The SKU must load for this enterprise, and its code and name are copied into the plan.
        if (!doc.contains("skuId") || !doc["skuId"].is_string()) fail(400, "请选择 SKU");
        auto product = a->engine().load(s.conn, a->engine().def("material"), s.ent, doc["skuId"].get<std::string>());
        if (!product) fail(400, "SKU 不是本企业的产品");
        doc["skuCode"] = product->value("skuCode", "");
        doc["skuName"] = product->value("skuName", "");
        // Only a JSON integer of at least 1 passes, so 2.0 or "2" fails with 400.
        if (!doc.contains("plannedQty") || !doc["plannedQty"].is_number_integer() || doc["plannedQty"].get<int64_t>() < 1)
          fail(400, "计划数量须为大于 0 的整数");
        // The stored shippedQty is kept and the client's value is ignored, because only ship-outs
        // change it.
        int64_t shipped = before ? before->value("shippedQty", int64_t(0)) : 0;
        doc["shippedQty"] = shipped;
        // A cancelled plan keeps its status; every other plan's status is recomputed from the
        // planned and shipped quantities.
        if (!before || before->value("status", "") != "cancelled")
          doc["status"] = sh::plan_status(doc["plannedQty"].get<int64_t>(), shipped);
      })
      .decorate([a](Ctx& ctx, json& doc) {
        doc["destinationWarehouseName"] =
            sh::name_or_empty(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("destinationWarehouseId", ""), "name");
      });

  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    auto q = paged_query(body);
    if (auto st = text_of(body, "status"); !st.empty()) q.filters["status"] = st;
    if (auto sku = text_of(body, "skuId"); !sku.empty()) q.filters["skuId"] = sku;
    auto res = a->engine().list(ctx.conn(), sh::plans(*a), ctx.ent(), q);
    std::vector<std::string> rows;
    for (const auto& text : res.docs) {
      json doc = json::parse(text);
      doc["destinationWarehouseName"] =
          sh::name_or_empty(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("destinationWarehouseId", ""), "name");
      rows.push_back(doc.dump());
    }
    // The reply echoes the page and page size actually used, after the caps in paged_query.
    json reply = json::parse(engine::rows_reply(rows, res.total));
    reply["page"] = q.page;
    reply["pageSize"] = q.page_size;
    return Response::json_body(reply);
  });

  app.engine().add(std::move(d));
}

}  // namespace

void register_shipping(App& app) {
  register_carriers(app);
  register_forms(app);
  register_plans(app);
}

}  // namespace corvex::resources
