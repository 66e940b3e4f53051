/*
 * Runs export jobs in the background and serves their files. Jobs are documents of the
 * download-reports resource, and creating or retrying one wakes the worker thread after commit.
 * The worker claims the oldest pending job and marks it running in one transaction, then runs the
 * exporter registered for its ftype outside any transaction. A second transaction stores the file
 * in download_files, marks the job done or failed and notifies the creator. Done jobs get an
 * hour-long signed link that the public content route checks against the file's stored enterprise.
 */
#include "resources/downloads.hpp"
#include "xlsx/xlsx.hpp"

#include <iostream>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/engine.hpp"
#include "resources/notifications.hpp"
#include "resources/register.hpp"

namespace corvex::downloads {

using engine::FieldType;
using http::json;

namespace {
const char* const kResource = "download-reports";
// The allowed ftype values, enforced through one_of on the resource.
const std::vector<std::string> kTypes = {"inventory", "orders", "purchase", "ship", "material"};
// One hour in milliseconds; decorate adds it to now and converts the sum to seconds for the link's
// exp.
constexpr int64_t kLinkTtlMs = 3600 * 1000;

// Decorate and the content route must build the same message from enterprise, job id and expiry
// seconds, so changing its format invalidates every issued link.
std::string link_signature(const std::string& key, const std::string& ent, const std::string& id, int64_t exp) {
  return to_hex(crypto::hmac_sha256(key, "download:" + ent + ":" + id + ":" + std::to_string(exp)));
}
}  // namespace

// Every cell is quoted and inner quotes are doubled, so a"b becomes "a""b"; each row ends with a
// newline.
std::string to_csv(const Table& table) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out += ',';
      out += '"';
      for (char c : cells[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    return out + "\n";
  };
  // A UTF-8 byte order mark comes before the header row.
  std::string out = "\xEF\xBB\xBF" + line(table.headers);
  for (const auto& r : table.rows) out += line(r);
  return out;
}

// Registering the same ftype again replaces the earlier exporter.
void Worker::register_exporter(const std::string& ftype, Exporter fn) { exporters_[ftype] = std::move(fn); }

void Worker::start() {
  {
    // A job that was running when the process died is started again from the beginning.
    auto conn = app_.db().acquire();
    store::WriteTx tx(app_.db(), *conn);
    const auto& d = app_.engine().def(kResource);
    std::vector<std::pair<std::string, std::string>> stuck;
    {
      // Jobs still marked running at start are reset to pending through the engine's save, all in
      // one write transaction.
      auto st = conn->prepare("SELECT ent, doc FROM " + d.table + " WHERE " + d.column("status") + " = 'running'");
      while (st.step()) stuck.emplace_back(st.get_text(0), st.get_text(1));
    }
    for (auto& [ent, text] : stuck) {
      json doc = json::parse(text);
      doc["status"] = "pending";
      engine::Scope scope{*conn, ent, "system", app_.now_ms(), {}};
      app_.engine().save(scope, d, doc);
    }
    tx.commit();
  }
  std::lock_guard lock(mutex_);
  // A repeated start keeps the existing thread, but the reset above runs again each time.
  if (thread_.joinable()) return;
  // Cleared so that a start after stop runs the loop again.
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void Worker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

void Worker::loop() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // Waits at most 5 s, so pending jobs are picked up even when nobody calls wake.
      cv_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_ || woken_; });
      if (stopping_) return;
      // Cleared before the pass, so a wake that arrives during run_pending causes another pass.
      woken_ = false;
    }
    try {
      // Exceptions escaping a job run are only logged, and the next pass tries again.
      run_pending();
    } catch (const std::exception& e) {
      std::cerr << "[downloads] " << e.what() << "\n";
    }
  }
}

int Worker::run_pending() {
  int n = 0;
  while (run_one()) ++n;
  return n;
}

bool Worker::run_one() {
  const auto& d = app_.engine().def(kResource);
  auto conn = app_.db().acquire();
  std::string ent;
  json job;
  {
    store::WriteTx tx(app_.db(), *conn);
    {
      // Claims one job per call, the lowest seq among pending ones.
      auto st = conn->prepare("SELECT ent, doc FROM " + d.table + " WHERE " + d.column("status") +
                              " = 'pending' ORDER BY seq LIMIT 1");
      if (!st.step()) return false;
      ent = st.get_text(0);
      job = json::parse(st.get_text_view(1));
    }
    // Committing running before the export means a long export holds no write transaction, and a
    // crash leaves the job for start to reset.
    job["status"] = "running";
    engine::Scope scope{*conn, ent, "system", app_.now_ms(), {}};
    app_.engine().save(scope, d, job);
    tx.commit();
    d.generation->fetch_add(1);
  }

  std::string id = job["id"].get<std::string>();
  std::string ftype = job.value("ftype", "");
  std::string csv, error;
  std::string extension = ".csv", mime = "text/csv; charset=utf-8";
  size_t rows = 0;
  try {
    // An unknown ftype becomes a failed job carrying this message.
    auto it = exporters_.find(ftype);
    if (it == exporters_.end()) throw std::runtime_error("暂不支持此类导出: " + ftype);
    Table table = it->second(*conn, ent, job);
    // A table with cells or a sheet name is written as a workbook, otherwise its rows become CSV;
    // the csv buffer holds either format.
    if (!table.cells.empty() || !table.sheet.empty()) {
      rows = table.cells.size();
      auto book = xlsx::write_workbook({{table.sheet.empty() ? "Sheet1" : table.sheet, table.headers, table.cells, {}}});
      if (!book) throw std::runtime_error(book.error().message);
      csv = std::move(book.value());
      extension = ".xlsx";
      mime = xlsx::kXlsxMime;
    } else {
      rows = table.rows.size();
      csv = to_csv(table);
    }
  } catch (const std::exception& e) {
    error = e.what();
  }

  json note;
  std::string owner = job.value("createdBy", "");
  {
    store::WriteTx tx(app_.db(), *conn);
    engine::Scope scope{*conn, ent, "system", app_.now_ms(), {}};
    auto current = app_.engine().load(*conn, d, ent, id);
    // If the job was deleted or left running meanwhile, the result is dropped unstored; returning
    // true keeps draining the queue.
    if (!current || current->value("status", "") != "running") return true;  // deleted or cancelled meanwhile
    json doc = *current;
    if (error.empty()) {
      std::string report = job.value("report", "");
      // For example, report "unsalable" gives "unsalable-" plus the compact UTC date and ".xlsx";
      // without a report the ftype is used.
      std::string name = (report.empty() ? ftype : report) + "-" + format_compact_date_utc(scope.now) + extension;
      // Keyed by job_id, so a retried job overwrites its earlier file.
      conn->prepare(
              "INSERT INTO download_files(job_id, enterprise_id, filename, mime, data) VALUES(?,?,?,?,?) "
              "ON CONFLICT(job_id) DO UPDATE SET enterprise_id = excluded.enterprise_id, filename = excluded.filename, "
              "mime = excluded.mime, data = excluded.data")
          .bind_all(id, ent, name, mime)
          .bind_blob(5, csv)
          .run();
      doc["status"] = "done";
      doc["rowsCount"] = int64_t(rows);
      doc["fileSizeBytes"] = int64_t(csv.size());
      doc["fileName"] = name;
      doc["doneTime"] = format_iso_utc(scope.now);
      // Drops the message left by an earlier failed run.
      doc.erase("error");
    } else {
      doc["status"] = "failed";
      doc["error"] = error;
      doc["doneTime"] = format_iso_utc(scope.now);
    }
    app_.engine().save(scope, d, doc);
    // The notification is created inside the transaction but published only after the commit.
    if (!owner.empty()) {
      notifications::NewNotification n;
      n.user_id = owner;
      n.category = "supply";
      n.type = "supply.download";
      n.severity = error.empty() ? "info" : "warning";
      n.title = error.empty() ? "导出完成" : "导出失败";
      n.body = error.empty() ? ftype + " 导出已完成，共 " + std::to_string(rows) + " 行" : error;
      n.data = {{"jobId", id}, {"link", "/download-center"}};
      note = notifications::create(*conn, ent, n, scope.now);
    }
    tx.commit();
    d.generation->fetch_add(1);
  }
  if (!note.is_null()) notifications::publish(app_, *conn, ent, owner, note);
  return true;
}

Exporter export_resource(App& app, const std::string& resource,
                         std::vector<std::pair<std::string, std::string>> field_titles) {
  // The app is captured by reference, so the exporter must not outlive it; the job argument is
  // ignored. Missing or null fields become empty cells, strings are used as they are, and other
  // values are dumped, so 12 becomes "12".
  return [&app, resource, field_titles](store::Connection& conn, const std::string& ent, const json&) {
    const auto& d = app.engine().def(resource);
    Table t;
    for (const auto& [field, title] : field_titles) t.headers.push_back(title);
    // Exports every row of the enterprise in seq order, with no filters applied.
    auto st = conn.prepare("SELECT doc FROM " + d.table + " WHERE ent = ? ORDER BY seq");
    st.bind(1, ent);
    while (st.step()) {
      json doc = json::parse(st.get_text_view(0));
      std::vector<std::string> row;
      for (const auto& [field, title] : field_titles) {
        auto it = doc.find(field);
        if (it == doc.end() || it->is_null()) row.emplace_back();
        else if (it->is_string()) row.push_back(it->get<std::string>());
        else row.push_back(it->dump());
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  };
}

}  // namespace corvex::downloads

namespace corvex::resources {

using engine::FieldType;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

void register_downloads(App& app) {
  using namespace engine;
  ResourceDef d(downloads::kResource, "/supply/download-reports", "导出任务");
  // Export jobs belong to whoever asked; asking for one needs the read scope of what it exports.
  d.scope_product_only()
      .timestamps("createTime", "updateTime")
      .field("ftype", FieldType::kText, kRequired | kFilter)
      .one_of(downloads::kTypes)
      .field("shopId", FieldType::kText, kFilter)
      .field("report", FieldType::kText)   // which report of the type, e.g. inventory: unsalable | turnover
      .field("options", FieldType::kJson)  // the report's filters as the screen sent them
      .field("rowsCount", FieldType::kInteger, kReadOnly)
      .field("fileSizeBytes", FieldType::kInteger, kReadOnly)
      .field("fileName", FieldType::kText, kReadOnly)
      .field("doneTime", FieldType::kTimestamp, kReadOnly)
      .field("error", FieldType::kText, kReadOnly)
      .field("createdBy", FieldType::kText, kReadOnly)
      .status("status", "pending",
              {{"retry", {"failed"}, "pending"}, {"cancel", {"pending"}, "failed"}})
      .deletable_in({"pending", "done", "failed"})
      .before_save([](Scope& s, json& doc, const json* before) {
        // createdBy is set only on the first save, from the requesting user; later saves by the
        // worker leave it.
        if (!before) doc["createdBy"] = s.user;
      })
      .action("cancel", [](Scope&, json& doc, const json&) {
        // Cancel moves a pending job to failed with this error text.
        doc["error"] = "已取消";
        return json();
      })
      .before_delete([](Scope& s, const json& doc) {
        // The stored file is removed together with its job, matched on enterprise as well.
        s.conn.prepare("DELETE FROM download_files WHERE job_id = ? AND enterprise_id = ?")
            .bind_all(doc["id"].get<std::string>(), s.ent)
            .run();
      })
      .decorate([](Ctx& ctx, json& doc) {
        // Only done jobs get a link.
        if (doc.value("status", "") != "done") return;
        // A window opened on this link sends no bearer header, so the link carries its own
        // short-lived signature instead.
        int64_t exp = (ctx.now_ms() + downloads::kLinkTtlMs) / 1000;
        std::string id = doc["id"].get<std::string>();
        doc["contentUrl"] = ctx.base_url() + "/api/v1/supply/download-reports/" + id + "/content?exp=" +
                            std::to_string(exp) + "&sig=" +
                            downloads::link_signature(ctx.app.signing_key(), ctx.ent(), id, exp);
      });
  App* a = &app;
  // Checks the read scope of the area mapped from ftype; orders maps to purchase. A missing or
  // unknown ftype skips this check and is left to the field rules.
  d.route("POST", "", {perm::kProductScope, "新建导出任务"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    static const std::map<std::string, std::string> kAreaOfType = {
        {"inventory", "inventory"}, {"orders", "purchase"}, {"purchase", "purchase"}, {"ship", "ship"}, {"material", "material"}};
    auto type = body.find("ftype");
    if (type != body.end() && type->is_string()) {
      auto area = kAreaOfType.find(type->get<std::string>());
      if (area != kAreaOfType.end()) http::require_scope(ctx, perm::scope(area->second, "read"), "导出数据");
    }
    auto& def = a->engine().def(downloads::kResource);
    engine::Scope s = engine::write_scope(ctx);
    json doc = a->engine().create(s, def, body);
    // Runs the decorator so the response matches a read; a new pending job gets no link.
    if (def.decorator) def.decorator(ctx, doc);
    return Response::json_body(doc, 201);
  });
  d.after_create([a](Scope& s, json&, const json*) {
    // Waking only after commit lets the worker see the new pending row.
    if (s.after_commit) s.after_commit([a] { a->downloads().wake(); });
  });
  // Retry moves failed back to pending and clears the earlier outcome.
  d.action("retry", [a](Scope& s, json& doc, const json&) {
    doc.erase("error");
    doc.erase("doneTime");
    if (s.after_commit) s.after_commit([a] { a->downloads().wake(); });
    return json();
  });
  app.engine().add(std::move(d));

  // The route is public: the signature and expiry are its only checks.
  app.router().add("GET", "/supply/download-reports/:id/content", Access::kPublic, [](Ctx& ctx) {
    std::string id = ctx.param("id");
    std::string sig = ctx.req.query_value("sig").value_or("");
    int64_t exp = 0;
    try {
      // An exp that does not parse is rejected as an invalid link.
      exp = std::stoll(ctx.req.query_value("exp").value_or("0"));
    } catch (...) {
      fail(403, "下载链接无效");
    }
    auto st = ctx.conn().prepare("SELECT enterprise_id, filename, mime, data FROM download_files WHERE job_id = ?");
    st.bind(1, id);
    if (!st.step()) fail(404, "文件不存在");
    // The signature is recomputed with the file's stored enterprise, so changing id or exp, or
    // using the link for another enterprise, fails the comparison.
    if (sig.empty() || !crypto::equal_constant_time(sig, downloads::link_signature(ctx.app.signing_key(), st.get_text(0), id, exp)))
      fail(403, "下载链接无效");
    // exp is in seconds, so it is scaled to milliseconds before comparing with now.
    if (exp * 1000 < ctx.now_ms()) fail(403, "下载链接已过期，请刷新后重试");
    Response res;
    res.content_type = st.get_text(2);
    res.body = st.get_blob(3);
    res.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + st.get_text(1) + "\"");
    res.headers.emplace_back("Cache-Control", "private, no-store");
    return res;
  });
}

}  // namespace corvex::resources
