// The dashboard's one request: purchasing, stock, shipping, 1688 and FBA figures of the caller's
// enterprise, the freshness of synchronised data, 30-day trends and short alert lists. Figures of
// areas that keep no records yet (1688 orders, FBA inbound shipments) are 0 or empty; every key is there.
#include <map>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/fba.hpp"
#include "resources/catalogue.hpp"
#include "resources/inventory_reports.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using http::json;
using http::Response;

namespace {

// Trend days are UTC days counted from the epoch, so day n starts at n × kDayMs.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// The window is today and the 29 days before it.
constexpr int kTrendDays = 30;

// Counts the rows of a resource by listing a single-row page and taking the list's total; an
// undeclared resource counts 0 instead of failing.
int64_t count(App& app, store::Connection& conn, const std::string& ent, const std::string& resource, json filters) {
  const auto* d = app.engine().find(resource);
  if (!d) return 0;
  engine::ListQuery q;
  q.filters = std::move(filters);
  q.page_size = 1;
  return app.engine().list(conn, *d, ent, q).total;
}

// Always 30 points, oldest first, one per day of the window; days with nothing recorded read 0,
// and every value goes through round_money.
json points(const std::map<int64_t, double>& by_day, int64_t today) {
  json out = json::array();
  for (int64_t day = today - (kTrendDays - 1); day <= today; ++day) {
    auto it = by_day.find(day);
    out.push_back({{"date", format_date_utc(day * kDayMs)}, {"value", it == by_day.end() ? 0.0 : round_money(it->second)}});
  }
  return out;
}

}  // namespace

void register_overview(App& app) {
  App* a = &app;
  app.router().add("GET", "/supply/overview", Access::kUser, {perm::scope("inventory", "read"), "查看经营仪表盘"}, [a](Ctx& ctx) {
    auto& e = a->engine();
    auto& conn = ctx.conn();
    const std::string& ent = ctx.ent();
    // since is midnight UTC of the first trend day; for example, today = 20000 gives since = 19971
    // × kDayMs.
    const int64_t now = ctx.now_ms(), today = now / kDayMs, since = (today - (kTrendDays - 1)) * kDayMs;

    // Purchasing: orders by status; the 30-day amount of CNY orders past draft and not cancelled.
    std::map<std::string, std::string> supplier_names;
    for (const auto& s : catalogue::all_docs(conn, e.def("supplier"), ent)) {
      std::string name = s.value("shortName", "");
      // A supplier is labelled by its short name, or by its name field when the short name is
      // empty.
      supplier_names[s.value("id", "")] = name.empty() ? s.value("name", "") : name;
    }
    int64_t pending = 0, in_transit = 0, foreign = 0;
    double month = 0;
    std::map<int64_t, double> purchase_by_day;
    json pending_po = json::array();
    for (const auto& o : catalogue::all_docs(conn, e.def("purchase-order"), ent)) {
      std::string st = o.value("poStatus", "");
      if (st == "pending") {
        ++pending;
        // supplier_names[] inserts an empty entry for an unknown supplier id, so such an order
        // shows a blank supplier.
        pending_po.push_back({{"id", o["id"]},
                              {"orderNo", o.value("poNumber", "")},
                              {"supplierName", supplier_names[o.value("supplierId", "")]},
                              {"totalAmount", o.value("totalAmount", 0.0)},
                              {"currencyCode", o.value("currencyCode", "CNY")}});
      }
      if (st == "sent" || st == "partial") ++in_transit;
      // Draft and cancelled orders add to no amount; neither does an order whose createdAt is
      // unparseable or earlier than since.
      if (st == "draft" || st == "cancelled") continue;
      auto created = parse_iso(o.value("createdAt", ""));
      if (!created || *created < since) continue;
      // Orders in other currencies are counted rather than summed, because their amounts are not
      // converted.
      if (o.value("currencyCode", "CNY") != "CNY") {
        ++foreign;
        continue;
      }
      month += o.value("totalAmount", 0.0);
      // Each amount lands on its UTC creation day, which is the key that points() reads.
      purchase_by_day[*created / kDayMs] += o.value("totalAmount", 0.0);
    }

    auto stock = inventory_reports::stock_figures(*a, conn, ent, now);
    json low_stock = json::array();
    // Board rows become the low-stock alert list under the dashboard's keys: available becomes
    // currentStock and reorderPoint becomes threshold.
    for (const auto& r : stock.board)
      low_stock.push_back({{"sku", r.value("skuCode", "")}, {"skuId", r["skuId"]}, {"warehouseName", r["warehouseName"]},
                           {"currentStock", r["available"]}, {"threshold", r["reorderPoint"]}});
    // Warehouse orders in any of these states count as pending inbound or outbound.
    const json open_states = json::array({"draft", "pending", "approved"});

    // Value received from outside, per day, at each line's unit cost.
    std::map<int64_t, double> received_by_day = store::ledger::outside_receipt_value_by_day(conn, ent, since);

    // Shipping: forms waiting to ship (submitted or approved), shipped and not yet received, and the
    // forms created per day.
    int64_t pending_ship = 0, shipped = 0;
    std::map<int64_t, double> forms_by_day;
    json pending_forms = json::array();
    // Without a ship-form resource, the shipping figures stay 0 and the list stays empty.
    if (const auto* forms = e.find("ship-form")) {
      for (const auto& f : catalogue::all_docs(conn, *forms, ent)) {
        const std::string st = f.value("state", "");
        if (st == "submitted" || st == "approved") {
          ++pending_ship;
          pending_forms.push_back({{"id", f["id"]}, {"shipNo", f.value("formNo", "")}, {"createdAt", f.value("createdAt", "")}});
        }
        if (st == "shipped") ++shipped;
        auto created = parse_iso(f.value("createdAt", ""));
        // Every form counts toward the per-day trend, whatever its state.
        if (created && *created >= since) forms_by_day[*created / kDayMs] += 1;
      }
    }

    // FBA: the last synchronisation and the snapshot's units at the marketplace.
    json fba_synced = nullptr;
    int64_t shops = 0, fba_units = 0;
    // The sync state is a single document keyed by the enterprise id itself.
    if (auto state = e.load(conn, e.def("fba-sync-state"), ent, ent)) {
      fba_synced = state->value("lastSyncedAt", json(nullptr));
      shops = state->value("shopCount", int64_t(0));
    }
    // Units are fulfillable plus reserved plus unfulfillable, summed over every snapshot row;
    // missing fields count as 0.
    for (const auto& r : catalogue::all_docs(conn, e.def("fba-inventory"), ent))
      fba_units += r.value("fulfillable", int64_t(0)) + r.value("reserved", int64_t(0)) + r.value("unfulfillable", int64_t(0));

    // 1688: authorised accounts and their last sync, orders waiting on the buyer (pay, confirm
    // receipt, answer the seller) and the orders of statements not yet paid off.
    json alibaba_synced = nullptr;
    const auto creds = catalogue::docs_where(conn, e.def("alibaba-credential"), ent, "status", "active");
    for (const auto& c : creds) {
      std::string at = c.value("lastSyncedAt", "");
      // ISO timestamps of one format compare as strings in time order, so the latest one wins;
      // credentials that were never synced are ignored.
      if (!at.empty() && (alibaba_synced.is_null() || at > alibaba_synced.get<std::string>())) alibaba_synced = at;
    }
    // Orders in any of the three waiting statuses are counted through the engine's list filter.
    const int64_t alibaba_pending =
        count(*a, conn, ent, "alibaba-order", {{"status", {"waitbuyerpay", "waitbuyerreceive", "waitselleractioninwaitbuyerreceive"}}});
    int64_t alibaba_unsettled = 0;
    // Quantities are summed only over settlements whose unpaid amount is above 0.
    for (const auto& st : catalogue::all_docs(conn, e.def("alibaba-settlement"), ent))
      if (st.value("unpaid", 0.0) > 0) alibaba_unsettled += st.value("quantity", int64_t(0));

    json overview = {
        {"sync",
         {{"alibaba", {{"lastSyncedAt", alibaba_synced}, {"credentialCount", int64_t(creds.size())}}},
          {"fba", {{"lastSyncedAt", fba_synced}, {"shopCount", shops}, {"mode", a->fba().mode()}}}}},
        {"kpi",
         {{"purchase",
           {{"pendingApproval", pending},
            {"inTransit", in_transit},
            {"paymentPending", count(*a, conn, ent, "purchase-payment", {{"auditStatus", 2}})},
            {"monthAmount", round_money(month)},
            {"monthForeignOrders", foreign}}},
          {"inventory",
           {{"alerts", {{"outOfStock", stock.out_of_stock}, {"lowStock", stock.low_stock}, {"overstock", stock.overstock}}},
            {"stockValue", stock.stock_value},
            {"inboundPending", count(*a, conn, ent, "warehouse-order", {{"kind", "in"}, {"status", open_states}})},
            {"outboundPending", count(*a, conn, ent, "warehouse-order", {{"kind", "out"}, {"status", open_states}})}}},
          {"shipping", {{"pendingShip", pending_ship}, {"inTransitFreight", shipped}}},
          {"alibabaFba",
           {{"alibabaPendingOrders", alibaba_pending}, {"alibabaPendingSettlement", alibaba_unsettled}, {"fbaInStock", fba_units}, {"fbaInboundPending", 0}}}}},
        {"trends",
         {{"purchaseAmount", points(purchase_by_day, today)},
          {"shipmentCount", points(forms_by_day, today)},
          {"stockValue", points(received_by_day, today)}}},
        {"alerts", {{"lowStock", low_stock}, {"pendingPo", pending_po}, {"pendingShip", pending_forms}}}};
    return Response::json_body(overview);
  });
}

}  // namespace corvex::resources
