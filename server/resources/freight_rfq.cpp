// Freight quotations: shipments to be moved (boxes and SKU lines), batches of them broadcast to
// freight suppliers, the suppliers' quotes (entered on their behalf or through the supplier
// portal), acceptance of one quote per batch, purchase quotes made from a confirmed batch, the
// register of suppliers (portal token and hashed password) and buyers, and each supplier's
// freight channels.
#include "resources/freight_rfq.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/engine.hpp"
#include "resources/freight_rfq_rules.hpp"
#include "store/rfq_store.hpp"

namespace corvex::resources {

namespace {

using engine::FieldType;
using engine::ResourceDef;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;
using rfq::BatchStep;

// Engine resource names; shipments and quotes point at a batch, the kBatches resource, through
// their orderId field.
constexpr const char* kShipments = "rfq-shipment";
constexpr const char* kBatches = "rfq-order";
constexpr const char* kQuotes = "rfq-quote";
constexpr const char* kSuppliers = "rfq-supplier";
constexpr const char* kPurchaseQuotes = "rfq-purchase-quote";
constexpr const char* kSupplierChannels = "rfq-supplier-channel";
// The transport channels of the logistics master data; a supplier's channel names one of them.
constexpr const char* kTransportChannels = "trans-channel";
// The common path prefix; the resources and the extra routes below all sit under it.
constexpr const char* kBase = "/supply/ship/shipv2";

const ResourceDef& def_of(App& app, const char* name) { return app.engine().def(name); }

// A missing or non-integer status reads as 0, and the rfq rules then judge it like any other
// status.
int status_of(const json& doc) {
  auto it = doc.find("status");
  return it != doc.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// An empty id fails with the same status and message as an id that loads nothing, so callers give
// one answer for both.
json load_or(App& app, store::Connection& conn, const char* resource, const std::string& ent, const std::string& id,
             int status, const std::string& message) {
  if (id.empty()) fail(status, message);
  auto doc = app.engine().load(conn, def_of(app, resource), ent, id);
  if (!doc) fail(status, message);
  return *doc;
}

// Used for batch ids from the path as well as for orderId texts in bodies; either way, a missing
// batch answers 404.
json load_batch(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  return load_or(app, conn, kBatches, ent, id, 404, "询价批次不存在");
}

std::string batch_no(const json& batch) { return batch.value("orderNo", ""); }

// Refuses a step the batch's status does not allow (409) and answers the status it leads to.
int step_or_409(const json& batch, BatchStep step, const char* what) {
  // rfq::batch_after answers the status the step leads to, or nothing when the current status does
  // not allow the step; the 409 message quotes the batch number and its numeric status.
  auto next = rfq::batch_after(status_of(batch), step);
  if (!next) fail(409, "询价批次 " + batch_no(batch) + " 当前状态为 " + std::to_string(status_of(batch)) + "，不能" + what);
  return *next;
}

std::vector<std::string> id_list(const json& body, const char* key) {
  // A missing, non-array or empty list is refused with 400, and so is one longer than 500 entries.
  if (!body.contains(key) || !body[key].is_array() || body[key].empty()) fail(400, std::string("请提供 ") + key);
  if (body[key].size() > 500) fail(400, std::string(key) + " 一次最多 500 个");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& v : body[key]) {
    if (!v.is_string() || trim(v.get<std::string>()).empty()) fail(400, std::string(key) + " 应为 id 文本数组");
    std::string id = trim(v.get<std::string>());
    // Ids are trimmed, and a duplicate is dropped while the first stays in place: [" a", "a", "b"]
    // gives ["a", "b"]. A non-string or blank entry fails the whole list.
    if (seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> shipment_ids_of(const json& batch) {
  std::vector<std::string> ids;
  // Non-string entries are skipped, so a malformed shipmentIds yields fewer ids instead of an
  // error.
  for (const auto& v : batch.value("shipmentIds", json::array()))
    if (v.is_string()) ids.push_back(v.get<std::string>());
  return ids;
}

// True when any broadcast entry names the supplier; the broadcasts list is what records which
// suppliers a batch went to.
bool broadcast_to(const json& batch, const std::string& supplier) {
  for (const auto& b : batch.value("broadcasts", json::array()))
    if (b.value("supplierId", "") == supplier) return true;
  return false;
}

// A quote is linked to its batch by the quote's orderId, which holds the batch id.
std::vector<json> quotes_of(App& app, store::Connection& conn, const std::string& ent, const std::string& batch_id) {
  return catalogue::docs_where(conn, def_of(app, kQuotes), ent, "orderId", batch_id);
}

// Sets the status of the batch's shipments (and, with `release`, takes them out of the batch).
void set_shipments(App& app, Scope& s, const json& batch, int status, bool release) {
  const auto& def = def_of(app, kShipments);
  // The shipments are loaded in one call, and ids that no longer load are skipped.
  for (auto& [id, doc] : app.engine().load_many(s.conn, def, s.ent, shipment_ids_of(batch))) {
    // Only shipments whose orderId still names this batch are changed; one that now belongs to
    // another batch, or to none, is left as it is.
    if (doc.value("orderId", "") != batch.value("id", "")) continue;
    doc["status"] = status;
    if (release) doc.erase("orderId");
    app.engine().save(s, def, doc);
  }
}

// Rounds to three decimals: 12.3456 gives 12.346.
double rounded_weight(double w) { return std::round(w * 1000.0) / 1000.0; }

// The batch as the screens read it: counts, its shipments, the suppliers it went to and their quotes.
json batch_detail(App& app, store::Connection& conn, const std::string& ent, json batch) {
  json shipments = json::array();
  auto loaded = app.engine().load_many(conn, def_of(app, kShipments), ent, shipment_ids_of(batch));
  // Shipments are listed in the batch's own order, and one that fails to load is left out;
  // shipmentCount below counts only those listed.
  for (const auto& id : shipment_ids_of(batch)) {
    auto it = loaded.find(id);
    if (it == loaded.end()) continue;
    const json& sh = it->second;
    shipments.push_back({{"id", id},
                         {"shipmentNo", sh.value("shipmentNo", "")},
                         {"name", sh.value("name", "")},
                         {"weight", sh.contains("weight") ? sh["weight"] : json(nullptr)},
                         {"boxNum", sh.value("boxNum", 0)},
                         {"status", status_of(sh)}});
  }
  // Supplier ids from broadcasts and quotes are gathered so that all names are resolved with one
  // load.
  std::vector<std::string> supplier_ids;
  for (const auto& b : batch.value("broadcasts", json::array())) supplier_ids.push_back(b.value("supplierId", ""));
  auto quotes = quotes_of(app, conn, ent, batch.value("id", ""));
  for (const auto& q : quotes) supplier_ids.push_back(q.value("supplierId", ""));
  auto suppliers = app.engine().load_many(conn, def_of(app, kSuppliers), ent, supplier_ids);
  auto name_of = [&suppliers](const std::string& id) {
    auto it = suppliers.find(id);
    // A supplier that no longer loads gets an empty name rather than an error.
    return it == suppliers.end() ? std::string() : it->second.value("name", "");
  };
  std::set<std::string> quoted;
  json quotations = json::array();
  for (const auto& q : quotes) {
    const std::string sid = q.value("supplierId", "");
    quoted.insert(sid);
    json row = {{"id", q.value("id", "")},
                {"supplierId", sid},
                {"supplierName", name_of(sid)},
                {"confirm", q.value("confirm", false)},
                {"source", q.value("source", "")},
                {"createdAt", q.value("createdAt", "")}};
    // Price fields are copied only when the quote has them, so the row never shows a zero the
    // quote lacks.
    for (const char* k : {"supplierChannel", "unitPrice", "weight", "tax", "otherFee", "shipFee", "totalFee", "remark"})
      if (q.contains(k)) row[k] = q[k];
    quotations.push_back(std::move(row));
  }
  json broadcast = json::array();
  for (const auto& b : batch.value("broadcasts", json::array())) {
    const std::string sid = b.value("supplierId", "");
    // A broadcast's status is 1 once its supplier has any quote on the batch, and 0 otherwise.
    broadcast.push_back({{"id", b.value("id", "")},
                         {"supplierId", sid},
                         {"supplierName", name_of(sid)},
                         {"status", quoted.count(sid) ? 1 : 0},
                         {"broadcastAt", b.value("at", "")}});
  }
  // The batch arrives by value, so these counts and lists are added to a copy and the caller's
  // document stays unchanged.
  batch["shipmentCount"] = shipments.size();
  batch["supplierCount"] = broadcast.size();
  batch["quotationCount"] = quotations.size();
  batch["shipments"] = std::move(shipments);
  batch["suppliers"] = std::move(broadcast);
  batch["quotations"] = std::move(quotations);
  return batch;
}

// A quote enters a running batch for a supplier it went to; the supplier's earlier quote on the
// batch, if any, is replaced. The batch and its shipments become quoted.
json enter_quote(App& app, Scope& s, json& batch, const json& supplier, const json& prices, const std::string& source) {
  // The checks run in order (batch status, broadcast, supplier enabled, prices), and each one
  // fails before anything is written.
  const std::string sid = supplier.value("id", "");
  int next = step_or_409(batch, BatchStep::kQuote, "录入报价");
  if (!broadcast_to(batch, sid)) fail(409, "询价批次 " + batch_no(batch) + " 未广播给供应商 " + supplier.value("name", ""));
  if (supplier.value("disabled", false)) fail(409, "供应商 " + supplier.value("name", "") + " 已停用");
  // rfq::checked_quote answers either a message, which is sent back as 400, or the checked quote
  // document.
  auto checked = rfq::checked_quote(prices);
  if (auto* err = std::get_if<std::string>(&checked)) fail(400, *err);
  json quote = std::get<json>(checked);
  // Every earlier quote of this supplier on the batch is erased before the new one is inserted, so
  // this path leaves at most one quote per supplier on a batch.
  for (const auto& old : quotes_of(app, s.conn, s.ent, batch.value("id", "")))
    if (old.value("supplierId", "") == sid) app.engine().erase(s, def_of(app, kQuotes), old.value("id", ""));
  quote["orderId"] = batch.value("id", "");
  quote["supplierId"] = sid;
  // A quote always enters unaccepted and carries its source, proxy or portal.
  quote["confirm"] = false;
  quote["source"] = source;
  quote = app.engine().insert(s, def_of(app, kQuotes), quote);
  // History is written only when the status really changes: a further quote on an already quoted
  // batch records nothing, though the batch is still saved.
  if (status_of(batch) != next) {
    app.engine().record_history(s, def_of(app, kBatches), batch.value("id", ""), "quote", std::to_string(status_of(batch)),
                                std::to_string(next), "");
    batch["status"] = next;
  }
  app.engine().save(s, def_of(app, kBatches), batch);
  // The batch's shipments are marked quoted along with it.
  set_shipments(app, s, batch, rfq::kShipmentQuoted, false);
  return quote;
}

void register_shipments(App& app) {
  // The hooks and routes below keep this pointer, so the app must outlive the definitions it
  // registers.
  App* a = &app;
  // Shipments sit under kBase + "/shipment"; status, boxNum, skuNum and orderId are read-only here
  // and are set only by the hooks and by batch actions.
  ResourceDef d(kShipments, std::string(kBase) + "/shipment", "询价货件");
  d.scope_area("ship")
      .field("shipmentNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("shipmentNo", "RS-{YYYYMMDD}-{seq:4}")
      .field("name", FieldType::kText, engine::kSearch)
      .field("groupName")
      .field("destination")
      .field("country").max_length(64)
      .field("isFar", FieldType::kBoolean).default_value(false)
      .field("weight", FieldType::kNumber).range(0, 1e9)
      .field("volume", FieldType::kNumber).range(0, 1e9)
      .field("remark")
      .field("status", FieldType::kInteger, engine::kReadOnly | engine::kFilter)
      .field("boxNum", FieldType::kInteger, engine::kReadOnly)
      .field("skuNum", FieldType::kInteger, engine::kReadOnly)
      .field("boxes", FieldType::kJson)
      .field("items", FieldType::kJson)
      .field("orderId", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .before_save([a](Scope& s, json& doc, const json* before) {
        // The check reads the stored status, so once rfq::shipment_editable refuses it, every edit
        // fails with 409.
        if (before && !rfq::shipment_editable(status_of(*before)))
          fail(409, "询价货件 " + before->value("shipmentNo", "") + " 已报价，不能修改");
        // A new shipment always starts pending; its later statuses come only from batch actions.
        if (!before) doc["status"] = rfq::kShipmentPending;
        for (const char* k : {"shipmentNo", "name", "groupName", "destination", "country", "remark"}) trim_json_text(doc, k);
        // The rfq rules check boxes and items, and a missing field is passed to them as null;
        // their rows replace the body's rows, and boxNum and skuNum take the counted totals.
        auto boxes = rfq::checked_boxes(doc.contains("boxes") ? doc["boxes"] : json());
        if (auto* err = std::get_if<std::string>(&boxes)) fail(400, *err);
        auto items = rfq::checked_items(doc.contains("items") ? doc["items"] : json());
        if (auto* err = std::get_if<std::string>(&items)) fail(400, *err);
        doc["boxes"] = std::get<rfq::Counted>(boxes).rows;
        doc["boxNum"] = std::get<rfq::Counted>(boxes).total;
        doc["items"] = std::get<rfq::Counted>(items).rows;
        doc["skuNum"] = std::get<rfq::Counted>(items).total;
        // A shipment in a batch carries its weight into the batch's.
        const std::string batch_id = before ? before->value("orderId", "") : "";
        if (batch_id.empty()) return;
        auto batch = a->engine().load(s.conn, def_of(*a, kBatches), s.ent, batch_id);
        if (!batch) return;
        double total = 0;
        for (const auto& [id, sh] : a->engine().load_many(s.conn, def_of(*a, kShipments), s.ent, shipment_ids_of(*batch))) {
          // The shipment being saved counts with its new weight from doc and the others with their
          // stored weight, while a missing or non-number weight counts 0: stored 2.0 and 3.0, with
          // the second edited to 4.5, make the batch weigh 6.5.
          const json& w = id == doc.value("id", "") ? doc : sh;
          if (w.contains("weight") && w["weight"].is_number()) total += w["weight"].get<double>();
        }
        (*batch)["weight"] = rounded_weight(total);
        a->engine().save(s, def_of(*a, kBatches), *batch);
      })
      .before_delete([](Scope&, const json& doc) {
        // Only a status that rfq::shipment_deletable allows can be deleted.
        if (!rfq::shipment_deletable(status_of(doc)))
          fail(409, "询价货件 " + doc.value("shipmentNo", "") + " 已加入询价批次，不能删除");
      });

  // Deletes the chosen shipments together or none of them: one in a batch refuses the whole call.
  d.route("POST", "/batch-delete", {"write", "删除询价货件"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    const auto& def = def_of(*a, kShipments);
    std::vector<std::string> ids;
    // An empty ids array is accepted and deletes nothing, answering deleted 0 and missing 0; any
    // other list goes through the id_list checks.
    if (body.contains("ids") && body["ids"].is_array() && body["ids"].empty()) ids = {};
    else ids = id_list(body, "ids");
    // Ids that load nothing are counted as missing, not refused: 3 ids with 2 found answer deleted
    // 2 and missing 1.
    auto found = a->engine().load_many(s.conn, def, s.ent, ids);
    // Every found shipment is checked before any is removed, so one blocked shipment stops the
    // whole call.
    for (const auto& [id, doc] : found)
      if (!rfq::shipment_deletable(status_of(doc)))
        fail(409, "询价货件 " + doc.value("shipmentNo", "") + " 已加入询价批次，不能删除");
    for (const auto& [id, doc] : found) a->engine().remove(s, def, id);
    return Response::json_body({{"deleted", found.size()}, {"missing", ids.size() - found.size()}});
  });
  app.engine().add(std::move(d));
}

void register_batches(App& app) {
  App* a = &app;
  ResourceDef d(kBatches, std::string(kBase) + "/order", "询价批次");
  d.scope_area("ship")
      .field("orderNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("orderNo", "RFQ-{YYYYMMDD}-{seq:4}")
      .field("status", FieldType::kInteger, engine::kReadOnly | engine::kFilter)
      .field("weight", FieldType::kNumber, engine::kReadOnly)
      .field("shipmentIds", FieldType::kJson)
      .field("broadcasts", FieldType::kJson, engine::kReadOnly)
      .field("acceptedPriceId", FieldType::kText, engine::kReadOnly)
      .field("remark")
      // A supplier the batch went to stays while the batch holds it.
      .lines_refer_to("broadcasts", "supplierId", kSuppliers)
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "remark");
        if (before) {
          // What a batch holds is fixed when it is made.
          doc["shipmentIds"] = before->value("shipmentIds", json::array());
          return;
        }
        // On create, shipmentIds must be a non-empty list of up to 500 distinct ids, each naming a
        // shipment that rfq::shipment_batchable allows; a single failure refuses the batch.
        auto ids = id_list(doc, "shipmentIds");
        auto found = a->engine().load_many(s.conn, def_of(*a, kShipments), s.ent, ids);
        double weight = 0;
        for (const auto& id : ids) {
          auto it = found.find(id);
          if (it == found.end()) fail(400, "询价货件不存在: " + id);
          if (!rfq::shipment_batchable(status_of(it->second)))
            fail(409, "询价货件 " + it->second.value("shipmentNo", "") + " 已加入询价批次");
          // The batch weight is the sum of the shipments' numeric weights, rounded to three
          // decimals; a shipment without a weight adds 0.
          if (it->second.contains("weight") && it->second["weight"].is_number()) weight += it->second["weight"].get<double>();
        }
        doc["shipmentIds"] = ids;
        // A new batch always starts open with no broadcasts, whatever the body carried.
        doc["status"] = rfq::kBatchOpen;
        doc["weight"] = rounded_weight(weight);
        doc["broadcasts"] = json::array();
      })
      .after_create([a](Scope& s, json& doc, const json*) {
        // Runs once the batch exists, so that its id can be written into each shipment's orderId
        // while the shipment is marked as in the batch.
        const auto& def = def_of(*a, kShipments);
        for (auto& [id, sh] : a->engine().load_many(s.conn, def, s.ent, shipment_ids_of(doc))) {
          sh["status"] = rfq::kShipmentInBatch;
          sh["orderId"] = doc["id"];
          a->engine().save(s, def, sh);
        }
      })
      .before_delete([a](Scope& s, const json& doc) {
        // A batch can be deleted only in a status where kDelete is allowed; its quotes are then
        // erased and its shipments go back to pending, with their orderId removed.
        step_or_409(doc, BatchStep::kDelete, "删除");
        for (const auto& q : quotes_of(*a, s.conn, s.ent, doc.value("id", "")))
          a->engine().erase(s, def_of(*a, kQuotes), q.value("id", ""));
        set_shipments(*a, s, doc, rfq::kShipmentPending, true);
      })
      .decorate([a](Ctx& ctx, json& doc) { doc = batch_detail(*a, ctx.conn(), ctx.ent(), doc); });

  // Closing is the only status a client sets; the others follow from quotes and acceptance.
  d.route("PATCH", "/:id/status", {"write", "关闭询价批次"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json batch = load_batch(*a, s.conn, s.ent, ctx.param("id"));
    const json& body = ctx.object_body();
    // status must be an integer that is a valid batch status, and of those only closed is
    // accepted; whether closing is allowed from the current status is left to step_or_409.
    if (!body.contains("status") || !body["status"].is_number_integer() || !rfq::is_batch_status(body["status"].get<int>()))
      fail(400, "status 须为批次状态 1–4");
    if (body["status"].get<int>() != rfq::kBatchClosed) fail(400, "批次状态只能改为 4(已关闭)");
    int next = step_or_409(batch, BatchStep::kClose, "关闭");
    // The close is recorded in history with the old and new status before the batch is saved.
    a->engine().record_history(s, def_of(*a, kBatches), batch["id"], "close", std::to_string(status_of(batch)),
                               std::to_string(next), "");
    batch["status"] = next;
    a->engine().save(s, def_of(*a, kBatches), batch);
    return Response::json_body(batch_detail(*a, s.conn, s.ent, batch));
  });
  app.engine().add(std::move(d));

  auto& r = app.router();
  // Adds suppliers to a batch whose status allows kBroadcast.
  r.add("POST", std::string(kBase) + "/broadcast", http::Access::kUser, {perm::scope("ship", "write"), "广播询价"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json batch = load_batch(*a, s.conn, s.ent, text_of(body, "orderId"));
    step_or_409(batch, BatchStep::kBroadcast, "广播");
    auto ids = id_list(body, "supplierIds");
    auto found = a->engine().load_many(s.conn, def_of(*a, kSuppliers), s.ent, ids);
    json broadcasts = batch.value("broadcasts", json::array());
    // Every id is checked before the batch is saved, so one missing or disabled supplier refuses
    // the whole call; a supplier already broadcast to is skipped and keeps its first broadcast
    // time.
    for (const auto& id : ids) {
      auto it = found.find(id);
      if (it == found.end()) fail(400, "询价供应商不存在: " + id);
      if (it->second.value("disabled", false)) fail(409, "供应商 " + it->second.value("name", "") + " 已停用");
      if (broadcast_to(batch, id)) continue;
      // Each new broadcast gets its own id and the scope's time.
      broadcasts.push_back({{"id", crypto::new_id()}, {"supplierId", id}, {"at", format_iso_utc(s.now)}});
    }
    batch["broadcasts"] = broadcasts;
    a->engine().save(s, def_of(*a, kBatches), batch);
    return Response::json_body(batch_detail(*a, s.conn, s.ent, batch));
  });

  // Takes a supplier off the batch with its quote; a batch left without quotes is open again.
  r.add("POST", std::string(kBase) + "/broadcast/revoke", http::Access::kUser, {perm::scope("ship", "write"), "撤销广播"},
        [a](Ctx& ctx) {
          const json& body = ctx.object_body();
          Scope s = engine::write_scope(ctx);
          json batch = load_batch(*a, s.conn, s.ent, text_of(body, "orderId"));
          const std::string sid = text_of(body, "supplierId");
          if (sid.empty()) fail(400, "请提供 supplierId");
          // The broadcast check comes before the status check, so a supplier the batch never went
          // to answers 404 whatever the batch's status.
          if (!broadcast_to(batch, sid)) fail(404, "询价批次 " + batch_no(batch) + " 未广播给该供应商");
          step_or_409(batch, BatchStep::kRevoke, "撤销广播");
          json kept = json::array();
          for (const auto& b : batch["broadcasts"])
            if (b.value("supplierId", "") != sid) kept.push_back(b);
          batch["broadcasts"] = kept;
          // left counts the quotes of other suppliers that remain after this supplier's are
          // erased.
          size_t left = 0;
          for (const auto& q : quotes_of(*a, s.conn, s.ent, batch.value("id", ""))) {
            if (q.value("supplierId", "") == sid) a->engine().erase(s, def_of(*a, kQuotes), q.value("id", ""));
            else ++left;
          }
          // Only a quoted batch left with no quotes goes back to open, and its shipments go back
          // to in-batch; a batch in any other status keeps its status.
          if (left == 0 && status_of(batch) == rfq::kBatchQuoted) {
            batch["status"] = rfq::kBatchOpen;
            set_shipments(*a, s, batch, rfq::kShipmentInBatch, false);
          }
          a->engine().save(s, def_of(*a, kBatches), batch);
          return Response::json_body(batch_detail(*a, s.conn, s.ent, batch));
        });

  r.add("POST", std::string(kBase) + "/submit-price", http::Access::kUser, {perm::scope("ship", "write"), "代录报价"},
        [a](Ctx& ctx) {
          const json& body = ctx.object_body();
          Scope s = engine::write_scope(ctx);
          json batch = load_batch(*a, s.conn, s.ent, text_of(body, "orderId"));
          json supplier = load_or(*a, s.conn, kSuppliers, s.ent, text_of(body, "supplierId"), 404, "询价供应商不存在");
          if (!body.contains("prices")) fail(400, "请提供 prices");
          // Quotes entered here are marked with the source proxy.
          return Response::json_body(enter_quote(*a, s, batch, supplier, body["prices"], "proxy"));
        });

  r.add("GET", std::string(kBase) + "/overview", http::Access::kUser, {perm::scope("ship", "read"), "查看询价总览"}, [a](Ctx& ctx) {
    auto& conn = ctx.conn();
    // Counts by asking for a one-row page and reading the list's total.
    auto count = [&](const char* resource, json filters) {
      engine::ListQuery q;
      q.page_size = 1;
      q.filters = std::move(filters);
      return a->engine().list(conn, def_of(*a, resource), ctx.ent(), q).total;
    };
    json stats = {{"openOrders", count(kBatches, {{"status", rfq::kBatchOpen}})},
                  {"quotedOrders", count(kBatches, {{"status", rfq::kBatchQuoted}})},
                  {"confirmedOrders", count(kBatches, {{"status", rfq::kBatchConfirmed}})},
                  {"closedOrders", count(kBatches, {{"status", rfq::kBatchClosed}})},
                  {"pendingShipments", count(kShipments, {{"status", rfq::kShipmentPending}})},
                  {"supplierCount", count(kSuppliers, json::object())}};
    // The ten batches the engine lists first in its default order; list answers each document as
    // text, so each one is parsed here.
    engine::ListQuery recent;
    recent.page_size = 10;
    json rows = json::array();
    for (const auto& text : a->engine().list(conn, def_of(*a, kBatches), ctx.ent(), recent).docs) {
      json b = json::parse(text);
      rows.push_back({{"id", b.value("id", "")},
                      {"orderNo", b.value("orderNo", "")},
                      {"status", status_of(b)},
                      {"weight", b.contains("weight") ? b["weight"] : json(nullptr)},
                      {"createdAt", b.value("createdAt", "")}});
    }
    return Response::json_body({{"stats", stats}, {"recentOrders", rows}});
  });
}

void register_quotes(App& app) {
  App* a = &app;
  ResourceDef d(kQuotes, std::string(kBase) + "/price", "询价报价");
  // At this level the price fields are plain numbers; prices are checked by rfq::checked_quote
  // inside enter_quote.
  d.scope_area("ship")
      .field("orderId", FieldType::kText, engine::kFilter)
      .field("supplierId", FieldType::kText, engine::kFilter).refers_to(kSuppliers)
      .field("supplierChannel")
      .field("unitPrice", FieldType::kNumber)
      .field("weight", FieldType::kNumber)
      .field("tax", FieldType::kNumber)
      .field("otherFee", FieldType::kNumber)
      .field("shipFee", FieldType::kNumber)
      .field("totalFee", FieldType::kNumber)
      .field("remark")
      .field("confirm", FieldType::kBoolean, engine::kReadOnly)
      .field("source", FieldType::kText, engine::kReadOnly)
      .before_save([](Scope&, json&, const json*) {
        // Any save that reaches this hook is refused with 405; new quotes come in through
        // enter_quote.
        fail(405, "报价只能由代录报价或供应商报价端提交，不能直接新建或修改");
      })
      .before_delete([](Scope&, const json&) { fail(405, "报价随撤销广播或删除批次一并删除"); });

  // Accepting a quote confirms its batch; a batch has one accepted quote at most.
  d.route("POST", "/:id/confirm", {"approve", "采纳报价"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json quote = load_or(*a, s.conn, kQuotes, s.ent, ctx.param("id"), 404, "报价不存在");
    json batch = load_batch(*a, s.conn, s.ent, quote.value("orderId", ""));
    // Whether a quote can be accepted depends only on its batch's status; the quote is marked with
    // who accepted it and when.
    int next = step_or_409(batch, BatchStep::kAccept, "采纳报价");
    quote["confirm"] = true;
    quote["confirmedBy"] = s.user;
    quote["confirmedAt"] = format_iso_utc(s.now);
    a->engine().save(s, def_of(*a, kQuotes), quote);
    // History records the acceptance with the quote id as its detail, and the batch keeps that id
    // as acceptedPriceId.
    a->engine().record_history(s, def_of(*a, kBatches), batch["id"], "accept", std::to_string(status_of(batch)),
                               std::to_string(next), quote.value("id", ""));
    batch["status"] = next;
    batch["acceptedPriceId"] = quote["id"];
    a->engine().save(s, def_of(*a, kBatches), batch);
    return Response::json_body(batch_detail(*a, s.conn, s.ent, batch));
  });
  app.engine().add(std::move(d));
}

void register_purchase_quotes(App& app) {
  App* a = &app;
  ResourceDef d(kPurchaseQuotes, std::string(kBase) + "/purchase-quote", "RFQ 采购报价");
  d.scope_area("ship")
      .field("number", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("number", "PQ-{YYYYMMDD}-{seq:4}")
      .field("orderId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to(kBatches)
      .field("weight", FieldType::kNumber).range(0, 1e9)
      .field("boxNum", FieldType::kInteger).range(0, 1e9)
      .field("remark")
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "number");
        trim_json_text(doc, "remark");
        // On update the batch link comes back from the stored copy, so a purchase quote never
        // moves to another batch, while weight and boxNum stay as given.
        if (before) {
          doc["orderId"] = (*before)["orderId"];
          return;
        }
        trim_json_text(doc, "orderId");
        // A missing orderId fails here, and an id that names no batch fails with 404 in
        // load_batch.
        if (!doc.contains("orderId")) fail(400, "请填写 RFQ 订单 ID");
        json batch = load_batch(*a, s.conn, s.ent, doc.value("orderId", ""));
        // Only a batch whose status allows kMaterialise, which the message names as confirmed, can
        // back a purchase quote.
        step_or_409(batch, BatchStep::kMaterialise, "生成采购报价(仅已确认的批次)");
        // weight falls back to the batch's weight and boxNum to the sum of its shipments' boxNum,
        // each only when the body leaves it out.
        if (!doc.contains("weight") && batch.contains("weight")) doc["weight"] = batch["weight"];
        if (!doc.contains("boxNum")) {
          int64_t boxes = 0;
          for (const auto& [id, sh] : a->engine().load_many(s.conn, def_of(*a, kShipments), s.ent, shipment_ids_of(batch)))
            boxes += sh.value("boxNum", int64_t(0));
          doc["boxNum"] = boxes;
        }
      })
      .decorate([](Ctx&, json& doc) { doc["optTime"] = doc.value("updatedAt", ""); });

  d.route("POST", "/save", {"write", "生成采购报价"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    // The document is created through the resource, so the before_save rules above apply; optTime
    // mirrors updatedAt, as in the decorate hook.
    json doc = a->engine().create(s, def_of(*a, kPurchaseQuotes), body);
    doc["optTime"] = doc.value("updatedAt", "");
    return Response::json_body(doc, 201);
  });

  // The confirmed batch's SKU lines, summed per SKU, each with the accepted quote.
  d.route("GET", "/items", "read", [a](Ctx& ctx) {
    auto id = ctx.req.query_value("orderId");
    if (!id || trim(*id).empty()) fail(400, "请提供 orderId");
    json batch = load_batch(*a, ctx.conn(), ctx.ent(), trim(*id));
    // Every accepted quote of the batch is listed with its id, its supplier and whichever price
    // fields it has, and each line below carries this same list.
    json confirmed = json::array();
    for (const auto& q : quotes_of(*a, ctx.conn(), ctx.ent(), batch.value("id", "")))
      if (q.value("confirm", false)) {
        json p = {{"priceId", q.value("id", "")}, {"supplierId", q.value("supplierId", "")}};
        for (const char* k : {"supplierChannel", "unitPrice", "totalFee"})
          if (q.contains(k)) p[k] = q[k];
        confirmed.push_back(std::move(p));
      }
    std::vector<std::string> order;
    std::map<std::string, json> lines;
    auto shipments = a->engine().load_many(ctx.conn(), def_of(*a, kShipments), ctx.ent(), shipment_ids_of(batch));
    for (const auto& sid : shipment_ids_of(batch)) {
      auto it = shipments.find(sid);
      if (it == shipments.end()) continue;
      for (const auto& item : it->second.value("items", json::array())) {
        const std::string sku = item.value("sku", "");
        // Lines merge by sku, or by "name:" plus the name when the sku is empty: sku A with
        // quantity 3 in one shipment and 5 in another gives one line A with quantity 8.
        const std::string key = sku.empty() ? "name:" + item.value("name", "") : sku;
        auto [line, fresh] = lines.try_emplace(key, json{{"id", key}, {"sku", sku}, {"skuCode", sku}, {"name", item.value("name", "")},
                                                          {"quantity", 0}, {"amount", 0}, {"confirmedPrices", confirmed}});
        // order keeps the keys in first-seen order, so the reply follows shipment and item order
        // rather than the map's sorted order.
        if (fresh) order.push_back(key);
        int64_t q = line->second["quantity"].get<int64_t>() + item.value("quantity", int64_t(0));
        line->second["quantity"] = q;
        line->second["amount"] = q;
      }
    }
    json out = json::array();
    for (const auto& k : order) out.push_back(lines[k]);
    return Response::json_body(out);
  });
  app.engine().add(std::move(d));
}

void register_suppliers_and_buyers(App& app) {
  ResourceDef d(kSuppliers, std::string(kBase) + "/supplier", "询价供应商");
  // token is unique and read-only; password is capped at 200 characters before it is hashed.
  d.scope_area("ship")
      .field("name", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("contact", FieldType::kText, engine::kSearch)
      .field("mobile")
      .field("address")
      .field("token", FieldType::kText, engine::kUnique | engine::kReadOnly)
      .field("disabled", FieldType::kBoolean, engine::kFilter).default_value(false)
      .field("password").max_length(200)
      .before_save([](Scope&, json& doc, const json* before) {
        for (const char* k : {"name", "contact", "mobile", "address"}) trim_json_text(doc, k);
        if (!doc.contains("name")) fail(400, "请填写供应商名称");
        // The portal token is issued once; the password is kept only as its hash, and an empty
        // one leaves the stored hash as it is.
        doc["token"] = before && before->contains("token") ? (*before)["token"] : json(crypto::random_hex(16));
        const json* stored = before && before->contains("password") ? &(*before)["password"] : nullptr;
        // A password counts as given only when it is a non-empty string that differs from the
        // stored hash, so a body that sends the stored hash back is not hashed again.
        const bool given = doc.contains("password") && doc["password"].is_string() && !doc["password"].get<std::string>().empty() &&
                           !(stored && *stored == doc["password"]);
        if (given) doc["password"] = crypto::hash_password(doc["password"].get<std::string>());
        else if (stored) doc["password"] = *stored;
        else doc.erase("password");
      })
      .decorate([](Ctx&, json& doc) {
        // Clients see only whether a password is set; the hash is taken out of every decorated
        // reply.
        doc["hasPassword"] = doc.contains("password");
        doc.erase("password");
      });
  app.engine().add(std::move(d));

  ResourceDef b("rfq-buyer", std::string(kBase) + "/buyer", "询价买家");
  b.scope_area("ship")
      .field("name", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("company", FieldType::kText, engine::kSearch)
      .field("contact")
      .field("mobile")
      .field("address")
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"name", "company", "contact", "mobile", "address"}) trim_json_text(doc, k);
        // A buyer needs a name; the other fields are only trimmed.
        if (!doc.contains("name")) fail(400, "请填写买家名称");
      });
  app.engine().add(std::move(b));
}

void register_supplier_channels(App& app) {
  App* a = &app;
  ResourceDef d(kSupplierChannels, std::string(kBase) + "/transchannel/supplier", "供应商物流渠道");
  // supplierId must name a supplier; channelId is checked in the hook below.
  d.scope_area("ship")
      .field("supplierId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to(kSuppliers)
      .field("channelId", FieldType::kText, engine::kRequired | engine::kFilter)
      .field("name", FieldType::kText, engine::kSearch)
      .filter("name", "name", engine::FilterOp::kLike)
      .field("disable", FieldType::kBoolean, engine::kFilter).default_value(false)
      .before_save([a](Scope& s, json& doc, const json*) {
        trim_json_text(doc, "name");
        trim_json_text(doc, "channelId");
        if (!doc.contains("channelId")) fail(400, "请填写渠道 ID");
        // The channel is one of the logistics channels of this enterprise (when they are kept here).
        if (const auto* channels = a->engine().find(kTransportChannels)) {
          auto channel = a->engine().load(s.conn, *channels, s.ent, doc.value("channelId", ""));
          if (!channel) fail(400, "物流渠道不存在: " + doc.value("channelId", ""));
          if (!doc.contains("name") && channel->contains("channelName")) doc["name"] = (*channel)["channelName"];
        }
        // disable is false on every save whose body leaves it out.
        if (!doc.contains("disable")) doc["disable"] = false;
      });

  // Removing a supplier's channel disables it; the row stays (PATCH `disable: false` brings it back).
  d.route("DELETE", "/:id", {"write", "禁用供应商物流渠道"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_or(*a, s.conn, kSupplierChannels, s.ent, ctx.param("id"), 404, "供应商物流渠道不存在");
    doc["disable"] = true;
    a->engine().save(s, def_of(*a, kSupplierChannels), doc);
    // Answers the updated row with disable set to true.
    return Response::json_body(doc);
  });
  app.engine().add(std::move(d));

  // A logistics channel named by a supplier's channel stays.
  app.engine().add_reference_check(kTransportChannels, [a](store::Connection& conn, const std::string& ent, const std::string& id) {
    // A non-empty message refuses removal of the channel and an empty one lets it go; two
    // referring rows give a message with the count 2.
    auto n = catalogue::docs_where(conn, def_of(*a, kSupplierChannels), ent, "channelId", id).size();
    return n ? "仍有 " + std::to_string(n) + " 条供应商物流渠道引用此渠道" : std::string();
  });

  app.router().add("POST", std::string(kBase) + "/transchannel/by-supplier/list", http::Access::kUser,
                   {perm::scope("ship", "read"), "查看供应商物流渠道"}, [a](Ctx& ctx) {
                     const json& body = ctx.object_body();
                     auto q = engine::list_query_from_body(body);
                     // Without pageSize the list answers 30 rows per page; other paging and
                     // filters come from the body, as list_query_from_body reads them.
                     if (!body.contains("pageSize")) q.page_size = 30;
                     auto res = a->engine().list(ctx.conn(), def_of(*a, kSupplierChannels), ctx.ent(), q);
                     return Response::raw_json(engine::rows_reply(res.docs, res.total));
                   });
}

// ---- supplier portal -----------------------------------------------------------------------------

struct PortalCaller {
  // The enterprise of the supplier's stored row, and the supplier document itself.
  std::string ent;
  json supplier;
};

// Signs a supplier in with its token and password; guessing is slowed down like the sign-in.
// Answers the refusal as a reply when the caller is not let in.
std::variant<PortalCaller, Response> portal_caller(Ctx& ctx) {
  const json& body = ctx.object_body();
  const std::string token = text_of(body, "token");
  const std::string password = body.contains("password") && body["password"].is_string() ? body["password"].get<std::string>() : "";
  // A missing token or password answers 400; an over-long one answers 401 like a wrong pair,
  // before the backoff is consulted.
  if (token.empty() || password.empty()) return Response::error(400, "请提供 token 和密码");
  if (token.size() > 128 || password.size() > 200) return Response::error(401, "token 或密码错误");
  auto& guard = ctx.app.auth().backoff();
  // Backoff is kept per token and remote address; the rfq-portal prefix keeps these accounts apart
  // from ordinary sign-in accounts.
  const std::string account = "rfq-portal:" + token;
  auto refuse = [](const auth::SignInBackoff::Verdict& v) {
    // Rounds milliseconds up to whole seconds (1500 ms gives 2, 1000 gives 1), and the same figure
    // goes into both the body and the Retry-After header.
    int64_t seconds = (v.retry_after_ms + 999) / 1000;
    Response res = Response::json_body({{"message", "尝试次数过多，请 " + std::to_string(seconds) + " 秒后再试"},
                                        {"retryAfter", seconds}},
                                       429);
    res.headers.emplace_back("Retry-After", std::to_string(seconds));
    return res;
  };
  // A caller the backoff is already holding back is refused before any password check.
  if (auto gate = guard.admit(account, ctx.req.remote_addr); gate.outcome != auth::SignInBackoff::Outcome::kAllowed)
    return refuse(gate);
  const auto& def = def_of(ctx.app, kSuppliers);
  // The token is looked up by its unique column straight in the table, with no enterprise given,
  // and the enterprise is taken from the row found.
  auto owned = store::rfq::find_by_unique(ctx.conn(), def.table, def.column("token"), token);
  json supplier = owned ? json::parse(owned->doc) : json::object();
  // An unknown token costs the same hash as a known one.
  static const std::string kDummy = crypto::hash_password("rfq-portal-no-such-supplier");
  const std::string stored = supplier.contains("password") && supplier["password"].is_string() ? supplier["password"].get<std::string>() : kDummy;
  // verify_password always runs, against the dummy hash when there is no supplier or no stored
  // password, and only afterwards is the supplier checked; a supplier without a password can never
  // sign in.
  const bool ok = crypto::verify_password(password, stored) && owned && supplier.contains("password");
  if (!ok) {
    auto after = guard.failed(account, ctx.req.remote_addr);
    // A failure that locks the account right now answers 429 with the wait; any other failure
    // answers 401.
    if (after.locked_now) return refuse(after);
    return Response::error(401, "token 或密码错误");
  }
  // The backoff is cleared before the disabled check, so a disabled supplier with the right
  // password gets 403 rather than 401.
  guard.succeeded(account);
  if (supplier.value("disabled", false)) return Response::error(403, "供应商已停用");
  return PortalCaller{owned->ent, supplier};
}

void register_portal(App& app) {
  App* a = &app;
  auto& r = app.router();
  // The batches broadcast to the supplier, with what is to be moved and the supplier's own quote.
  r.add("POST", "/rfq-portal/batches", http::Access::kPublic, [a](Ctx& ctx) {
    // Every portal route first signs the caller in from the body and passes any refusal back
    // unchanged.
    auto who = portal_caller(ctx);
    if (auto* res = std::get_if<Response>(&who)) return std::move(*res);
    const auto& caller = std::get<PortalCaller>(who);
    const std::string sid = caller.supplier.value("id", "");
    auto& conn = ctx.conn();
    json out = json::array();
    // Every batch of the enterprise is read and kept only when it went to this supplier; shipments
    // show only the fields listed, leaving out SKU lines, remarks and the batch link.
    for (const auto& batch : catalogue::all_docs(conn, def_of(*a, kBatches), caller.ent)) {
      if (!broadcast_to(batch, sid)) continue;
      json shipments = json::array();
      for (const auto& [id, sh] : a->engine().load_many(conn, def_of(*a, kShipments), caller.ent, shipment_ids_of(batch))) {
        json row = json::object();
        for (const char* k : {"shipmentNo", "name", "destination", "country", "isFar", "weight", "volume", "boxNum", "skuNum", "boxes"})
          if (sh.contains(k)) row[k] = sh[k];
        shipments.push_back(std::move(row));
      }
      // myQuote stays null until a quote of this supplier is found, and its orderId is dropped.
      json mine = nullptr;
      for (const auto& q : quotes_of(*a, conn, caller.ent, batch.value("id", "")))
        if (q.value("supplierId", "") == sid) {
          mine = q;
          mine.erase("orderId");
        }
      out.push_back({{"id", batch.value("id", "")},
                     {"orderNo", batch_no(batch)},
                     {"status", status_of(batch)},
                     {"weight", batch.contains("weight") ? batch["weight"] : json(nullptr)},
                     {"createdAt", batch.value("createdAt", "")},
                     {"shipments", shipments},
                     {"myQuote", mine}});
    }
    // The reply names the supplier by id and name only.
    return Response::json_body({{"supplier", {{"id", sid}, {"name", caller.supplier.value("name", "")}}}, {"batches", out}});
  });

  // The supplier's quote on one of its batches (a new one replaces its earlier quote there).
  r.add("POST", "/rfq-portal/batches/:id/quote", http::Access::kPublic, [a](Ctx& ctx) {
    auto who = portal_caller(ctx);
    if (auto* res = std::get_if<Response>(&who)) return std::move(*res);
    const auto& caller = std::get<PortalCaller>(who);
    ctx.tx();
    // Writes are made in the supplier's own enterprise and attributed to "rfq-supplier:" plus the
    // supplier id.
    Scope s{ctx.conn(), caller.ent, "rfq-supplier:" + caller.supplier.value("id", ""), ctx.now_ms(), {}};
    auto batch = a->engine().load(s.conn, def_of(*a, kBatches), s.ent, ctx.param("id"));
    // A batch not broadcast to this supplier answers the same 404 as a missing one.
    if (!batch || !broadcast_to(*batch, caller.supplier.value("id", ""))) fail(404, "询价批次不存在");
    const json& body = ctx.object_body();
    if (!body.contains("prices")) fail(400, "请提供 prices");
    // The same rules as the proxy route, but the quote is marked portal and the reply is 201.
    return Response::json_body(enter_quote(*a, s, *batch, caller.supplier, body["prices"], "portal"), 201);
  });
}

}  // namespace

void register_freight_rfq(App& app) {
  register_suppliers_and_buyers(app);
  register_shipments(app);
  register_batches(app);
  register_quotes(app);
  register_purchase_quotes(app);
  register_supplier_channels(app);
  register_portal(app);
}

}  // namespace corvex::resources
