// Transport master data: companies, their channels and each channel's rate tiers (read and written
// under different field names: the write names are stored, the read names added to every reply),
// transport types, connections to the logistics service provider with their sealed secret and
// connection test, and the freight calculator over a channel's tiers.
#include <algorithm>
#include <cmath>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/logistics.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "resources/transport_rules.hpp"

namespace corvex::resources {

namespace {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// The accepted companyType values; a company saved without one gets "freight_forwarder".
const std::vector<std::string> kCompanyTypes = {"freight_forwarder", "carrier", "express", "shipping_line", "airline"};
// The accepted channelKind values; a channel saved without one gets "sea".
const std::vector<std::string> kShipMethods = {"sea", "air", "express", "land", "rail"};

// Trims in place first, so a field holding only spaces is refused just as a missing one is.
void require_text(json& doc, const char* key, const char* message) {
  trim_json_text(doc, key);
  if (text_of(doc, key).empty()) fail(400, message);
}

// Anything that is not a JSON number, a numeric string included, counts as absent.
std::optional<double> number_or_null(const json& doc, const char* key) {
  if (!doc.contains(key) || !doc[key].is_number()) return std::nullopt;
  return doc[key].get<double>();
}

// Copies a stored field to its read name and leaves the original in place. An absent field becomes
// an explicit null, so the read name is always present in a reply.
void copy_as(json& doc, const char* from, const char* to) {
  doc[to] = doc.contains(from) ? doc[from] : json(nullptr);
}

void register_companies(App& app) {
  App* a = &app;
  engine::ResourceDef d("trans-company", "/supply/ship/companies", "物流公司");
  d.scope_area("ship")
      .field("companyCode", FieldType::kText, engine::kSearch | engine::kSort)
      .field("companyName", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("companyType", FieldType::kText, engine::kFilter).one_of(kCompanyTypes).default_value("freight_forwarder")
      .field("contactName")
      .field("contactPhone").max_length(64)
      .field("contactEmail").max_length(200)
      .field("website").max_length(2000)
      .field("address")
      .field("remark")
      .field("isActive", FieldType::kBoolean, engine::kFilter).default_value(true)
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"companyCode", "contactName", "contactPhone", "contactEmail", "website", "address", "remark"})
          trim_json_text(doc, k);
        // The optional text fields are trimmed first; only the company name is required.
        require_text(doc, "companyName", "公司名称必填");
      })
      // The channel, rate and service screens fill their company selects from one call with an
      // empty body: without a page size it answers every company rather than the first page.
      .route("POST", "/list", "read", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        const auto& def = a->engine().def("trans-company");
        auto q = engine::list_query_from_body(body);
        // Applies only when neither page nor pageSize is sent. A body with either one pages
        // normally.
        if (!body.contains("pageSize") && !body.contains("page")) {
          q.page = 1;
          // Uses the definition's own page size limit as the page size, so one page holds the
          // whole list.
          q.page_size = def.page_size_limit;
        }
        auto res = a->engine().list(ctx.conn(), def, ctx.ent(), q);
        return Response::raw_json(engine::rows_reply(res.docs, res.total));
      });
  app.engine().add(std::move(d));
}

void register_channels(App& app) {
  App* a = &app;
  engine::ResourceDef d("trans-channel", "/supply/ship/channels", "物流渠道");
  d.scope_area("ship")
      .field("channelCode", FieldType::kText, engine::kSearch | engine::kSort)
      .field("channelName", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("transcompanyId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("trans-company").alias("companyId")
      .field("channelKind", FieldType::kText, engine::kFilter).one_of(kShipMethods).default_value("sea").alias("shipMethod")
      .field("destCountry").max_length(64)
      .field("estimatedMaxDays", FieldType::kInteger).range(0, 3650).alias("leadTimeDays")
      .field("notes").alias("remark")
      .field("isActive", FieldType::kBoolean, engine::kFilter).default_value(true)
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"channelCode", "destCountry", "notes"}) trim_json_text(doc, k);
        require_text(doc, "channelName", "渠道名称必填");
        // A blank company id is refused with its own message after trimming.
        trim_json_text(doc, "transcompanyId");
        if (text_of(doc, "transcompanyId").empty()) fail(400, "请选择所属物流公司");
      })
      .decorate([a](Ctx& ctx, json& doc) {
        // The read names added to every reply: companyId repeats the stored id, and companyName is
        // looked up each time.
        doc["companyId"] = text_of(doc, "transcompanyId");
        doc["companyName"] = catalogue::name_of(*a, ctx.conn(), "trans-company", ctx.ent(), text_of(doc, "transcompanyId"), "companyName");
        copy_as(doc, "channelKind", "shipMethod");
        copy_as(doc, "estimatedMaxDays", "leadTimeDays");
        copy_as(doc, "notes", "remark");
      });
  app.engine().add(std::move(d));
}

void register_rates(App& app) {
  App* a = &app;
  engine::ResourceDef d("trans-detail", "/supply/ship/transdetails", "运费报价");
  d.scope_area("ship")
      .field("channelId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("trans-channel")
      .field("minWeightKg", FieldType::kNumber).range(0, 1e9)
      .field("maxWeightKg", FieldType::kNumber).range(0, 1e9)
      .field("minVolumeM3", FieldType::kNumber).range(0, 1e9)
      .field("maxVolumeM3", FieldType::kNumber).range(0, 1e9)
      .field("baseFee", FieldType::kNumber).range(0, 1e12).alias("firstWeightFee")
      .field("perKgFee", FieldType::kNumber).range(0, 1e12).alias("additionalWeightFee")
      .field("perM3Fee", FieldType::kNumber).range(0, 1e12).alias("unitPrice")
      .field("currency").one_of(transport::currencies()).default_value("USD")
      .field("notes").alias("remark")
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        trim_json_text(doc, "notes");
        // Each pair is checked only when both ends are numbers. A minimum of 10 kg with a maximum
        // of 5 kg is refused; 5 and 5, or one end missing, passes.
        for (auto [lo, hi, label] : {std::tuple{"minWeightKg", "maxWeightKg", "重量"}, std::tuple{"minVolumeM3", "maxVolumeM3", "体积"}}) {
          auto l = number_or_null(doc, lo), h = number_or_null(doc, hi);
          if (l && h && *l > *h) fail(400, std::string(label) + "区间的最小值不能大于最大值");
        }
      })
      .decorate([a](Ctx& ctx, json& doc) {
        // Adds the channel name, and the fees and notes under their read names.
        doc["channelName"] = catalogue::name_of(*a, ctx.conn(), "trans-channel", ctx.ent(), text_of(doc, "channelId"), "channelName");
        copy_as(doc, "baseFee", "firstWeightFee");
        copy_as(doc, "perKgFee", "additionalWeightFee");
        copy_as(doc, "perM3Fee", "unitPrice");
        copy_as(doc, "notes", "remark");
      });
  app.engine().add(std::move(d));
}

void register_types(App& app) {
  App* a = &app;
  engine::ResourceDef d("trans-type", "/supply/ship/transtypes", "运输类型");
  d.scope_area("ship")
      .field("typeCode", FieldType::kText, engine::kRequired | engine::kUnique | engine::kSearch | engine::kSort)
      .field("typeName", FieldType::kText, engine::kRequired | engine::kSearch)
      .field("description")
      .field("sortOrder", FieldType::kInteger, engine::kSort).range(-1000000, 1000000).default_value(0)
      .field("isActive", FieldType::kBoolean, engine::kFilter).default_value(true)
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        trim_json_text(doc, "description");
        trim_json_text(doc, "typeCode");
        trim_json_text(doc, "typeName");
        // Both code and name are checked after trimming, so blank values are refused.
        if (text_of(doc, "typeCode").empty() || text_of(doc, "typeName").empty()) fail(400, "编码和名称必填");
      })
      // The dictionary in its order (sort order, then code); inactive types only when asked for.
      .route("GET", "", "read", [a](Ctx& ctx) {
        // Only the exact value "true" includes inactive types; "1" or "TRUE" does not.
        bool all = ctx.req.query_value("includeInactive").value_or("") == "true";
        auto docs = all_docs(ctx.conn(), a->engine().def("trans-type"), ctx.ent());
        std::vector<json> rows;
        for (auto& doc : docs)
          if (all || doc.value("isActive", true)) rows.push_back(std::move(doc));
        // Sorts by sortOrder, then by typeCode, and stable_sort keeps the stored order for full
        // ties. For example, (0, "B"), (0, "A"), (-1, "Z") become Z, A, B.
        std::stable_sort(rows.begin(), rows.end(), [](const json& x, const json& y) {
          int64_t sx = x.value("sortOrder", int64_t(0)), sy = y.value("sortOrder", int64_t(0));
          return sx != sy ? sx < sy : x.value("typeCode", "") < y.value("typeCode", "");
        });
        return Response::json_body(rows);
      });
  app.engine().add(std::move(d));
}

// The write form carries the provider, the secret and the remark inside `config`; they are kept as
// fields of their own, the secret sealed. An absent or empty secret keeps the stored one.
void unpack_config(App& app, json& doc, const json* before) {
  // config itself is never stored; only the fields unpacked from it are.
  json config = doc.contains("config") ? doc["config"] : json(nullptr);
  doc.erase("config");
  // An absent or null config is accepted. A string, an array or a number is refused.
  if (!config.is_null() && !config.is_object()) fail(400, "config 须为对象");
  if (config.is_object()) {
    for (const char* k : {"provider", "remark"}) {
      if (!config.contains(k)) continue;
      // An explicit null clears that stored field.
      if (config[k].is_null()) {
        doc.erase(k);
        continue;
      }
      if (!config[k].is_string()) fail(400, std::string("config.") + k + " 须为文本");
      std::string v = trim(config[k].get<std::string>());
      // Length is counted in UTF-8 characters: remark allows up to 2000, provider up to 64.
      if (utf8_length(v) > (std::string(k) == "remark" ? 2000u : 64u)) fail(400, std::string("config.") + k + " 过长");
      // A value that is blank after trimming removes the field.
      if (v.empty()) doc.erase(k);
      else doc[k] = v;
    }
    if (config.contains("appSecret") && !config["appSecret"].is_null() && !config["appSecret"].is_string())
      fail(400, "config.appSecret 须为文本");
    std::string secret = config.contains("appSecret") && config["appSecret"].is_string() ? trim(config["appSecret"].get<std::string>()) : "";
    if (utf8_length(secret) > 500) fail(400, "config.appSecret 过长");
    // A new secret is sealed and stored, which ends the function. A blank or absent secret falls
    // through to keep the old one.
    if (!secret.empty()) {
      doc["appSecret"] = app.seal_secret(secret);
      return;
    }
  }
  // Keeps the stored seal on update; on create, no secret is stored.
  if (before && before->contains("appSecret")) doc["appSecret"] = (*before)["appSecret"];
  else doc.erase("appSecret");
}

void register_services(App& app) {
  App* a = &app;
  engine::ResourceDef d("zhihui-service", "/supply/ship/zhihui-services", "物流服务");
  d.scope_area("ship")
      .field("serviceName", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("transcompanyId", FieldType::kText, engine::kFilter).refers_to("trans-company").alias("companyId")
      .field("apiKey").max_length(200).alias("appKey")
      .field("apiEndpoint").max_length(2000).alias("endpoint")
      .field("config", FieldType::kJson)
      .field("isActive", FieldType::kBoolean, engine::kFilter).default_value(true)
      .field("lastTestOk", FieldType::kBoolean, engine::kReadOnly)
      .field("lastTestAt", FieldType::kTimestamp, engine::kReadOnly)
      .field("lastTestMessage", FieldType::kText, engine::kReadOnly)
      .max_page_size(5000)
      .before_save([a](Scope&, json& doc, const json* before) {
        for (const char* k : {"apiKey", "apiEndpoint", "transcompanyId"}) trim_json_text(doc, k);
        require_text(doc, "serviceName", "服务名称必填");
        unpack_config(*a, doc, before);
        // A service saved without a provider gets the default provider value.
        if (!doc.contains("provider")) doc["provider"] = "zhihui";
        std::string url = text_of(doc, "apiEndpoint");
        // Checked when given or changed; the test checks the stored one again before calling it.
        if (!url.empty() && (!before || text_of(*before, "apiEndpoint") != url)) {
          // endpoint_refusal returns the reason for refusing the URL, or "" when it accepts it.
          std::string why = outside::endpoint_refusal(url, outside::logistics_hosts());
          if (!why.empty()) fail(400, why);
        }
        // A changed address has not been tested yet.
        if (before && text_of(*before, "apiEndpoint") != url) {
          doc.erase("lastTestOk");
          doc.erase("lastTestAt");
          doc.erase("lastTestMessage");
        }
      })
      .decorate([](Ctx&, json& doc) {
        // hasAppSecret is true only for a non-empty string, and the sealed value itself is
        // removed.
        doc["hasAppSecret"] = doc.contains("appSecret") && doc["appSecret"].is_string() && !doc["appSecret"].get<std::string>().empty();
        doc.erase("appSecret");
        copy_as(doc, "apiKey", "appKey");
        copy_as(doc, "apiEndpoint", "endpoint");
        copy_as(doc, "transcompanyId", "companyId");
        // A null lastTestOk means the endpoint has not been tested since it was set.
        if (!doc.contains("lastTestOk")) doc["lastTestOk"] = nullptr;
      })
      // The connection test: the stored endpoint, called outside the request's transaction (the
      // provider may take seconds), then the result written on the record.
      .route("POST", "/:id/test", "write", [a](Ctx& ctx) {
        const auto& def = a->engine().def("zhihui-service");
        const std::string id = ctx.param("id");
        std::string url;
        {
          // The record is loaded inside a block, and only its endpoint outlives it.
          auto doc = a->engine().load(ctx.conn(), def, ctx.ent(), id);
          if (!doc) fail(404, "物流服务不存在");
          url = text_of(*doc, "apiEndpoint");
        }
        if (url.empty()) fail(400, "请先填写接入地址");
        std::string why = outside::endpoint_refusal(url, outside::logistics_hosts());
        if (!why.empty()) fail(400, why);
        // The connection is released before the probe, so nothing is held open while the provider
        // answers.
        ctx.release_conn();
        outside::ProbeResult r = outside::probe_endpoint(url);
        // A fresh write scope is opened after the probe, and the record is reloaded inside it.
        Scope s = engine::write_scope(ctx);
        auto doc = a->engine().load(s.conn, def, s.ent, id);
        if (!doc) fail(404, "物流服务不存在");
        // The result is written only if the endpoint still matches the one probed. Otherwise the
        // reply is 409 and nothing is recorded.
        if (text_of(*doc, "apiEndpoint") != url) fail(409, "接入地址在测试期间已被修改，请重新测试");
        (*doc)["lastTestOk"] = r.ok;
        (*doc)["lastTestAt"] = format_iso_utc(s.now);
        (*doc)["lastTestMessage"] = r.message;
        a->engine().save(s, def, *doc);
        return Response::json_body({{"ok", r.ok}, {"message", r.message}});
      });
  app.engine().add(std::move(d));
}

// An absent bound or fee gives nullopt. Fees become 0 below, while bounds are passed to price as
// nullopt.
std::optional<double> tier_number(const json& doc, const char* key) {
  if (!doc.contains(key) || !doc[key].is_number()) return std::nullopt;
  return doc[key].get<double>();
}

// A query number: absent or empty is 0, anything but a finite number is refused.
double query_number(Ctx& ctx, const char* key) {
  // For example, "12.5" gives 12.5, while "12kg" is refused because strtod stops at "k". "nan" and
  // "inf" are refused by the finiteness check, and a blank value gives 0.
  auto v = ctx.req.query_value(key);
  std::string t = v ? trim(*v) : "";
  if (t.empty()) return 0;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(d)) fail(400, std::string(key) + " 须为数字");
  return d;
}

Response calc_freight(App& app, Ctx& ctx) {
  auto& e = app.engine();
  std::string channel = trim(ctx.req.query_value("channelId").value_or(""));
  std::string detail = trim(ctx.req.query_value("transdetailId").value_or(""));
  if (channel.empty() && detail.empty()) fail(400, "请选择渠道");
  // A given tier only fixes the channel. The price is still chosen among all of that channel's
  // tiers, and the reply's transdetailId is the tier price picked.
  if (!detail.empty()) {
    auto tier = e.load(ctx.conn(), e.def("trans-detail"), ctx.ent(), detail);
    if (!tier) fail(404, "运费报价不存在");
    // A tier that belongs to another channel than the one asked for is refused with 400.
    if (!channel.empty() && channel != text_of(*tier, "channelId")) fail(400, "报价阶梯不属于所选渠道");
    channel = text_of(*tier, "channelId");
  }
  // The channel must exist in this enterprise even when it was taken from the tier.
  if (!e.load(ctx.conn(), e.def("trans-channel"), ctx.ent(), channel)) fail(404, "物流渠道不存在");
  double weight = query_number(ctx, "weightKg");
  double volume = query_number(ctx, "volumeM3");
  std::vector<transport::Tier> tiers;
  for (const auto& doc : docs_where(ctx.conn(), e.def("trans-detail"), ctx.ent(), "channelId", channel)) {
    transport::Tier t;
    t.id = text_of(doc, "id");
    t.min_weight = tier_number(doc, "minWeightKg");
    t.max_weight = tier_number(doc, "maxWeightKg");
    t.min_volume = tier_number(doc, "minVolumeM3");
    t.max_volume = tier_number(doc, "maxVolumeM3");
    // A missing fee is 0, and a missing currency is "USD".
    t.base_fee = tier_number(doc, "baseFee").value_or(0);
    t.per_kg_fee = tier_number(doc, "perKgFee").value_or(0);
    t.per_m3_fee = tier_number(doc, "perM3Fee").value_or(0);
    t.currency = doc.value("currency", "USD");
    tiers.push_back(std::move(t));
  }
  auto priced = transport::price(tiers, weight, volume);
  // price returns either a reason, which becomes a 400, or a Quote whose fields form the reply.
  if (auto* why = std::get_if<std::string>(&priced)) fail(400, *why);
  const auto& q = std::get<transport::Quote>(priced);
  return Response::json_body({{"freight", q.freight},
                              {"currency", q.currency},
                              {"chargeableWeight", q.chargeable_weight},
                              {"transdetailId", q.tier_id},
                              {"channelId", channel},
                              {"breakdown", q.breakdown}});
}

}  // namespace

// Registers each transport definition, then the freight calculator route, which needs read
// permission on the ship scope.
void register_transport(App& app) {
  register_companies(app);
  register_channels(app);
  register_rates(app);
  register_types(app);
  register_services(app);
  App* a = &app;
  app.router().add("GET", "/supply/ship/calc-freight", Access::kUser, {perm::scope("ship", "read"), "计算运费"},
                   [a](Ctx& ctx) { return calc_freight(*a, ctx); });
}

}  // namespace corvex::resources
