/*
 * Keeps the stock ledger in three tables: the current quantities and costs of each enterprise,
 * warehouse and SKU line (stock_lines), one record per posted change (stock_records), and each
 * line's before and after quantities per operation (stock_history). migrate builds and upgrades
 * the schema and installs triggers that keep per-warehouse line counts. link_products installs
 * triggers that copy catalogue codes onto the lines. A posting is meant to go through load_line,
 * then write_line (a compare-and-set on the quantities), then insert_record and insert_history on
 * the same connection. Every statement is scoped by the enterprise key `ent`.
 */
#include "store/ledger_store.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>

#include "common/clock.hpp"
#include "common/text.hpp"

namespace corvex::store::ledger {

namespace {

// read_line, load_line and the detail select depend on this order: bucket columns sit at positions
// 2 to 8, then the four costs at 9 to 12 and currency at 13.
constexpr const char* kLineColumns =
    "warehouse_id, sku_id, quantity, reserved, pending_qc, defective, transfer_in_transit, inbound, planned, "
    "purchase_unit_cost, unit_fee, landed_cost, unit_cost, currency";

// Reads the kBuckets bucket columns starting at position 2. The fixed positions 9 to 13 for costs
// and currency only line up while kBuckets equals the seven bucket columns of kLineColumns.
LineRow read_line(Stmt& st) {
  LineRow r;
  r.warehouse_id = st.get_text(0);
  r.sku_id = st.get_text(1);
  for (int i = 0; i < kBuckets; ++i) r.q[size_t(i)] = st.get_int(2 + i);
  auto opt = [&](int col) -> std::optional<double> {
    if (st.is_null(col)) return std::nullopt;
    return st.get_double(col);
  };
  r.purchase_unit_cost = opt(9);
  r.unit_fee = opt(10);
  r.landed_cost = opt(11);
  r.unit_cost = opt(12);
  r.currency = st.get_opt_text(13);
  return r;
}

// A missing cost is written as SQL NULL, never as zero, so readers can tell "no cost" apart from a
// cost of 0.
void bind_opt(Stmt& st, int i, const std::optional<double>& v) {
  if (v) st.bind(i, *v);
  else st.bind(i, nullptr);
}

// Serialises the buckets as comma-separated integers for stock_history, for example
// {5,0,2,0,0,0,0} becomes "5,0,2,0,0,0,0".
std::string encode(const std::array<int64_t, kBuckets>& q) {
  std::string s;
  for (int i = 0; i < kBuckets; ++i) {
    if (i) s += ',';
    s += std::to_string(q[size_t(i)]);
  }
  return s;
}

// Splits on commas into at most kBuckets values; a string with fewer fields leaves the remaining
// buckets at zero, and a non-numeric or empty field makes std::stoll throw.
std::array<int64_t, kBuckets> decode(const std::string& s) {
  std::array<int64_t, kBuckets> q{};
  size_t pos = 0;
  for (int i = 0; i < kBuckets && pos <= s.size(); ++i) {
    size_t comma = s.find(',', pos);
    q[size_t(i)] = std::stoll(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return q;
}

}  // namespace

void migrate(Connection& conn) {
  // Each CREATE uses IF NOT EXISTS and each later step is guarded by has_column or has_table, so
  // running migrate again on an up-to-date database changes nothing.
  conn.exec_script(R"sql(
CREATE TABLE IF NOT EXISTS stock_lines(
  ent TEXT NOT NULL, warehouse_id TEXT NOT NULL, sku_id TEXT NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 0, reserved INTEGER NOT NULL DEFAULT 0, pending_qc INTEGER NOT NULL DEFAULT 0,
  defective INTEGER NOT NULL DEFAULT 0, transfer_in_transit INTEGER NOT NULL DEFAULT 0,
  inbound INTEGER NOT NULL DEFAULT 0, planned INTEGER NOT NULL DEFAULT 0,
  purchase_unit_cost REAL, unit_fee REAL, landed_cost REAL, unit_cost REAL, currency TEXT,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY(ent, warehouse_id, sku_id),
  CHECK(quantity >= 0 AND reserved >= 0 AND pending_qc >= 0 AND defective >= 0 AND transfer_in_transit >= 0
        AND inbound >= 0 AND planned >= 0));
CREATE INDEX IF NOT EXISTS stock_lines_by_sku ON stock_lines(ent, sku_id);
CREATE TABLE IF NOT EXISTS stock_records(
  seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, ent TEXT NOT NULL, created_at TEXT NOT NULL, at_ms INTEGER NOT NULL,
  warehouse_id TEXT NOT NULL, sku_id TEXT NOT NULL, sku TEXT NOT NULL, change_type TEXT NOT NULL, bucket TEXT NOT NULL,
  change_qty INTEGER NOT NULL, before_qty INTEGER NOT NULL, after_qty INTEGER NOT NULL,
  source_no TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '', operator_name TEXT NOT NULL DEFAULT '',
  CHECK(before_qty + change_qty = after_qty));
CREATE INDEX IF NOT EXISTS stock_records_by_ent ON stock_records(ent, seq);
CREATE INDEX IF NOT EXISTS stock_records_by_warehouse ON stock_records(ent, warehouse_id, seq);
CREATE INDEX IF NOT EXISTS stock_records_by_sku ON stock_records(ent, sku_id, seq);
CREATE INDEX IF NOT EXISTS stock_records_by_type ON stock_records(ent, change_type, seq);
CREATE TABLE IF NOT EXISTS stock_history(
  seq INTEGER PRIMARY KEY, ent TEXT NOT NULL, at_ms INTEGER NOT NULL, warehouse_id TEXT NOT NULL, sku_id TEXT NOT NULL,
  op TEXT NOT NULL, source_no TEXT NOT NULL DEFAULT '', before_q TEXT NOT NULL, after_q TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS stock_history_by_line ON stock_history(ent, warehouse_id, sku_id, seq);
CREATE INDEX IF NOT EXISTS stock_history_by_time ON stock_history(ent, at_ms);
)sql");
  // The product's code on its lines, the order of the current-stock list: a page of a warehouse's
  // lines reads ~50 index entries instead of sorting every line by a name held in a document.
  if (!conn.has_column("stock_lines", "sku_code")) conn.exec_script("ALTER TABLE stock_lines ADD COLUMN sku_code TEXT NOT NULL DEFAULT ''");
  conn.exec_script("CREATE INDEX IF NOT EXISTS stock_lines_by_code ON stock_lines(ent, warehouse_id, sku_code, sku_id)");
  // Lines per warehouse, kept by the table itself: the list's total and its skipping of whole
  // warehouses read a row per warehouse instead of counting every line.
  if (!conn.has_table("stock_line_counts")) {
    // The counts are seeded from the lines that already exist when the table is first made; the
    // triggers that keep them current are created at the end of migrate.
    conn.exec_script(R"sql(
CREATE TABLE stock_line_counts(ent TEXT NOT NULL, warehouse_id TEXT NOT NULL, lines INTEGER NOT NULL,
  PRIMARY KEY(ent, warehouse_id));
INSERT INTO stock_line_counts SELECT ent, warehouse_id, COUNT(*) FROM stock_lines GROUP BY ent, warehouse_id;
)sql");
  }
  // When each line's records began, its receipts began and last came, and units last left it for
  // good, kept on the line by every record written (see insert_record): the reports read 5 000 lines
  // instead of grouping every record of the enterprise.
  if (!conn.has_column("stock_lines", "first_at")) {
    // Both kind lists are spliced into the backfill as quoted SQL literals (see sql_kinds).
    const std::string in = sql_kinds(kReceiptKinds), out = sql_kinds(kOutflowKinds);
    // The backfill derives each line's times from its existing records grouped by line. Lines
    // without records keep NULL times, which line_times leaves out.
    conn.exec_script(
        "ALTER TABLE stock_lines ADD COLUMN first_at INTEGER;"
        "ALTER TABLE stock_lines ADD COLUMN first_in_at INTEGER;"
        "ALTER TABLE stock_lines ADD COLUMN last_in_at INTEGER;"
        "ALTER TABLE stock_lines ADD COLUMN last_out_at INTEGER;"
        "UPDATE stock_lines SET first_at = t.f, first_in_at = t.fi, last_in_at = t.li, last_out_at = t.lo FROM ("
        "SELECT ent AS e, warehouse_id AS w, sku_id AS k, MIN(at_ms) AS f, "
        "MIN(CASE WHEN change_type IN (" + in + ") AND change_qty > 0 THEN at_ms END) AS fi, "
        "MAX(CASE WHEN change_type IN (" + in + ") AND change_qty > 0 THEN at_ms END) AS li, "
        "MAX(CASE WHEN change_type IN (" + out + ") AND change_qty < 0 THEN at_ms END) AS lo "
        "FROM stock_records GROUP BY ent, warehouse_id, sku_id) AS t "
        "WHERE stock_lines.ent = t.e AND stock_lines.warehouse_id = t.w AND stock_lines.sku_id = t.k;");
  }
  // The cost a receipt carried (older records have none: readers fall back to the line's cost).
  if (!conn.has_column("stock_records", "unit_cost")) conn.exec_script("ALTER TABLE stock_records ADD COLUMN unit_cost REAL");
  // Records of a period (outflow of the last 30 days, receipts per day) read from the index alone.
  conn.exec_script(
      "CREATE INDEX IF NOT EXISTS stock_records_by_time ON stock_records(ent, at_ms, change_type, change_qty, warehouse_id, sku_id, "
      "unit_cost)");
  // Each line's state at a moment (a report's opening and closing day) read from the index alone.
  conn.exec_script(
      "CREATE INDEX IF NOT EXISTS stock_history_by_line_time ON stock_history(ent, warehouse_id, sku_id, at_ms, seq, after_q)");
  // The count per warehouse follows the lines (trigger bodies are the one part each store says
  // in its own words).
  if (conn.postgres()) {
    // PostgreSQL uses one trigger function for both INSERT and DELETE, telling them apart through
    // TG_OP. A warehouse whose count falls to zero keeps its row, which is why readers filter on
    // lines > 0.
    conn.exec_script(R"sql(
CREATE OR REPLACE FUNCTION stock_lines_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO stock_line_counts(ent, warehouse_id, lines) VALUES(NEW.ent, NEW.warehouse_id, 1)
      ON CONFLICT(ent, warehouse_id) DO UPDATE SET lines = stock_line_counts.lines + 1;
  ELSE
    UPDATE stock_line_counts SET lines = lines - 1 WHERE ent = OLD.ent AND warehouse_id = OLD.warehouse_id;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER stock_lines_counted AFTER INSERT OR DELETE ON stock_lines
  FOR EACH ROW EXECUTE FUNCTION stock_lines_count();
)sql");
    // Stops here on PostgreSQL so the SQLite trigger syntax below never reaches it.
    return;
  }
  // SQLite needs one trigger per event, with the same upsert and decrement as the PostgreSQL
  // function.
  conn.exec_script(R"sql(
CREATE TRIGGER IF NOT EXISTS stock_lines_counted AFTER INSERT ON stock_lines BEGIN
  INSERT INTO stock_line_counts(ent, warehouse_id, lines) VALUES(new.ent, new.warehouse_id, 1)
    ON CONFLICT(ent, warehouse_id) DO UPDATE SET lines = stock_line_counts.lines + 1;
END;
CREATE TRIGGER IF NOT EXISTS stock_lines_uncounted AFTER DELETE ON stock_lines BEGIN
  UPDATE stock_line_counts SET lines = lines - 1 WHERE ent = old.ent AND warehouse_id = old.warehouse_id;
END;
)sql");
}

void link_products(Connection& conn) {
  // A product's code follows onto its stock lines when it changes.
  if (conn.postgres()) {
    // The field name arrives as a trigger argument, so one function serves both the material and
    // the consumable table. IS DISTINCT FROM also catches a change to or from NULL.
    conn.exec_script(R"sql(
CREATE OR REPLACE FUNCTION stock_lines_follow_code() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  field text := TG_ARGV[0];
BEGIN
  IF (OLD.doc::jsonb ->> field) IS DISTINCT FROM (NEW.doc::jsonb ->> field) THEN
    UPDATE stock_lines SET sku_code = COALESCE(NEW.doc::jsonb ->> field, '') WHERE ent = NEW.ent AND sku_id = NEW.id;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER stock_lines_follow_material AFTER UPDATE OF doc ON r_material
  FOR EACH ROW EXECUTE FUNCTION stock_lines_follow_code('skuCode');
CREATE OR REPLACE TRIGGER stock_lines_follow_consumable AFTER UPDATE OF doc ON r_consumable
  FOR EACH ROW EXECUTE FUNCTION stock_lines_follow_code('consumableCode');
)sql");
  } else {
    // IS NOT is SQLite's NULL-aware inequality, so a code that is added or removed also fires the
    // update, and a missing code becomes ''.
    conn.exec_script(R"sql(
CREATE TRIGGER IF NOT EXISTS stock_lines_follow_material AFTER UPDATE OF doc ON r_material
  WHEN old.doc ->> '$.skuCode' IS NOT new.doc ->> '$.skuCode'
  BEGIN UPDATE stock_lines SET sku_code = COALESCE(new.doc ->> '$.skuCode', '') WHERE ent = new.ent AND sku_id = new.id; END;
CREATE TRIGGER IF NOT EXISTS stock_lines_follow_consumable AFTER UPDATE OF doc ON r_consumable
  WHEN old.doc ->> '$.consumableCode' IS NOT new.doc ->> '$.consumableCode'
  BEGIN UPDATE stock_lines SET sku_code = COALESCE(new.doc ->> '$.consumableCode', '') WHERE ent = new.ent AND sku_id = new.id; END;
)sql");
  }
  // Backfills only lines still holding the empty default, taking the material code first, then the
  // consumable code, then ''. Lines whose code was set earlier are left alone.
  conn.exec_script(R"sql(
UPDATE stock_lines SET sku_code = COALESCE(
  (SELECT m.doc ->> '$.skuCode' FROM r_material m WHERE m.id = stock_lines.sku_id AND m.ent = stock_lines.ent),
  (SELECT c.doc ->> '$.consumableCode' FROM r_consumable c WHERE c.id = stock_lines.sku_id AND c.ent = stock_lines.ent), '')
  WHERE sku_code = '';
)sql");
}

// Falls back to the username when display_name is empty; an unknown user gives an empty string.
std::string operator_name(Connection& conn, const std::string& user_id) {
  auto st = conn.prepare("SELECT COALESCE(NULLIF(display_name, ''), username) FROM users WHERE id = ?");
  st.bind_all(user_id);
  return st.step() ? st.get_text(0) : std::string();
}

// Returns nullopt when the line has never been written; write_line treats that as "insert" rather
// than "update".
std::optional<LineRow> load_line(Connection& conn, const std::string& ent, const std::string& warehouse,
                                 const std::string& sku) {
  auto st = conn.prepare(std::string("SELECT ") + kLineColumns +
                         " FROM stock_lines WHERE ent = ? AND warehouse_id = ? AND sku_id = ?");
  st.bind_all(ent, warehouse, sku);
  if (!st.step()) return std::nullopt;
  return read_line(st);
}

bool write_line(Connection& conn, const std::string& ent, const LineRow& n, const std::optional<LineRow>& expected,
                int64_t now_ms) {
  // With no expected state the line is inserted. INSERT OR IGNORE turns a concurrent insert of the
  // same key into zero changes, so the call returns false instead of throwing.
  if (!expected) {
    // Numbered placeholders let ?1 (ent) and ?3 (sku) be reused in the subqueries that copy the
    // catalogue code onto the new line.
    auto st = conn.prepare(std::string("INSERT OR IGNORE INTO stock_lines(ent, ") + kLineColumns +
                           ", updated_at, sku_code) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                           "COALESCE((SELECT doc ->> '$.skuCode' FROM r_material WHERE id = ?3 AND ent = ?1), "
                           "(SELECT doc ->> '$.consumableCode' FROM r_consumable WHERE id = ?3 AND ent = ?1), ''))");
    st.bind_all(ent, n.warehouse_id, n.sku_id);
    for (int i = 0; i < kBuckets; ++i) st.bind(4 + i, n.q[size_t(i)]);
    bind_opt(st, 11, n.purchase_unit_cost);
    bind_opt(st, 12, n.unit_fee);
    bind_opt(st, 13, n.landed_cost);
    bind_opt(st, 14, n.unit_cost);
    st.bind(15, n.currency);
    st.bind(16, now_ms);
    st.run();
    // Exactly one changed row means the write took effect; 0 means the line already existed or no
    // longer matched, and the caller must plan again.
    return conn.changes() == 1;
  }
  // The WHERE clause repeats the quantities this posting was planned on: a writer that changed
  // the line meanwhile makes this update match nothing, and the posting is refused, not merged.
  auto st = conn.prepare(
      "UPDATE stock_lines SET quantity = ?, reserved = ?, pending_qc = ?, defective = ?, transfer_in_transit = ?, "
      "inbound = ?, planned = ?, purchase_unit_cost = ?, unit_fee = ?, landed_cost = ?, unit_cost = ?, currency = ?, "
      "updated_at = ? WHERE ent = ? AND warehouse_id = ? AND sku_id = ? AND quantity = ? AND reserved = ? AND "
      "pending_qc = ? AND defective = ? AND transfer_in_transit = ? AND inbound = ? AND planned = ?");
  // Positions run SET values first: kBuckets quantities, four costs, currency and updated_at, then
  // the three key columns, then the expected quantities. Costs and currency are overwritten but
  // never compared.
  int i = 1;
  for (int k = 0; k < kBuckets; ++k) st.bind(i++, n.q[size_t(k)]);
  bind_opt(st, i++, n.purchase_unit_cost);
  bind_opt(st, i++, n.unit_fee);
  bind_opt(st, i++, n.landed_cost);
  bind_opt(st, i++, n.unit_cost);
  st.bind(i++, n.currency);
  st.bind(i++, now_ms);
  st.bind(i++, ent);
  st.bind(i++, n.warehouse_id);
  st.bind(i++, n.sku_id);
  for (int k = 0; k < kBuckets; ++k) st.bind(i++, expected->q[size_t(k)]);
  st.run();
  return conn.changes() == 1;
}

std::vector<LineRow> lines_of_warehouse(Connection& conn, const std::string& ent, const std::string& warehouse) {
  auto st = conn.prepare(std::string("SELECT ") + kLineColumns + " FROM stock_lines WHERE ent = ? AND warehouse_id = ? ORDER BY sku_id");
  st.bind_all(ent, warehouse);
  std::vector<LineRow> out;
  while (st.step()) out.push_back(read_line(st));
  return out;
}

// A product's lines through the product's index, whatever the statistics say: the code index covers
// more columns and can look cheaper to the planner, and would read every line of the enterprise.
std::vector<LineRow> lines_of_sku(Connection& conn, const std::string& ent, const std::string& sku) {
  auto st = conn.prepare(std::string("SELECT ") + kLineColumns + " FROM stock_lines INDEXED BY stock_lines_by_sku WHERE ent = ? AND sku_id = ?");
  st.bind_all(ent, sku);
  std::vector<LineRow> out;
  while (st.step()) out.push_back(read_line(st));
  return out;
}

// Any column value other than "warehouse_id" selects sku_id. The stock sum leaves out the planned
// bucket, so a line holding only planned units counts as having none.
int64_t count_lines_with_stock(Connection& conn, const std::string& ent, const char* column, const std::string& id) {
  // `column` is one of our own two names, never request data.
  std::string col = std::string(column) == "warehouse_id" ? "warehouse_id" : "sku_id";
  auto st = conn.prepare(std::string("SELECT COUNT(*) FROM stock_lines ") + (col == "sku_id" ? "INDEXED BY stock_lines_by_sku " : "") +
                         "WHERE ent = ? AND " + col +
                         " = ? AND (quantity + reserved + pending_qc + defective + transfer_in_transit + inbound) > 0");
  st.bind_all(ent, id);
  return st.step() ? st.get_int(0) : 0;
}

// The line is expected to exist already: the times update below changes nothing when it does not,
// while the record is still inserted.
void insert_record(Connection& conn, const std::string& ent, const RecordRow& r, int64_t now_ms) {
  auto st = conn.prepare(
      "INSERT INTO stock_records(id, ent, created_at, at_ms, warehouse_id, sku_id, sku, change_type, bucket, change_qty, "
      "before_qty, after_qty, source_no, reason, operator_name, unit_cost) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // bind_all fills positions 1 to 15, and unit_cost goes to 16 separately because it may be NULL.
  st.bind_all(r.id, ent, r.created_at, now_ms, r.warehouse_id, r.sku_id, r.sku, r.change_type, r.bucket, r.change,
              r.before, r.after, r.source_no, r.reason, r.operator_name);
  if (r.unit_cost) st.bind(16, *r.unit_cost);
  else st.bind(16, nullptr);
  st.run();
  auto kind_of = [&](const std::vector<std::string>& kinds) {
    return std::find(kinds.begin(), kinds.end(), r.change_type) != kinds.end();
  };
  // A record counts as a receipt only when its quantity rises and its kind is a receipt kind, and
  // as an outflow only when it falls and its kind is an outflow kind; a reversal of either kind is
  // neither.
  const bool receipt = r.change > 0 && kind_of(kReceiptKinds), outflow = r.change < 0 && kind_of(kOutflowKinds);
  // MIN(COALESCE(x, now), now) starts a NULL time at now and otherwise keeps the earlier one, for
  // example first_at 100 with now 50 gives 50. The flags ?2 and ?3 arrive as 0 or 1 integers.
  auto times = conn.prepare(
      "UPDATE stock_lines SET first_at = MIN(COALESCE(first_at, ?1), ?1), "
      "first_in_at = CASE WHEN ?2 THEN MIN(COALESCE(first_in_at, ?1), ?1) ELSE first_in_at END, "
      "last_in_at = CASE WHEN ?2 THEN MAX(COALESCE(last_in_at, ?1), ?1) ELSE last_in_at END, "
      "last_out_at = CASE WHEN ?3 THEN MAX(COALESCE(last_out_at, ?1), ?1) ELSE last_out_at END "
      "WHERE ent = ?4 AND warehouse_id = ?5 AND sku_id = ?6");
  times.bind_all(now_ms, int64_t(receipt), int64_t(outflow), ent, r.warehouse_id, r.sku_id);
  times.run();
}

void insert_history(Connection& conn, const std::string& ent, const HistoryRow& h) {
  auto st = conn.prepare(
      "INSERT INTO stock_history(ent, at_ms, warehouse_id, sku_id, op, source_no, before_q, after_q) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  // Both snapshots are stored encoded as comma lists; lines_before and history_until decode them.
  st.bind_all(ent, h.at_ms, h.warehouse_id, h.sku_id, h.op, h.source_no, encode(h.before), encode(h.after));
  st.run();
}

// Each filter is bound twice, once to test for '' (no filter) and once as the value. The positions
// are 1 to 9, so LIMIT and OFFSET follow at 10 and 11.
std::vector<RecordRow> list_records(Connection& conn, const std::string& ent, const RecordFilter& f, int64_t& total) {
  // Empty filters match everything; the search is a plain substring of the source number
  // (instr, so % and _ typed by the user stay characters).
  const std::string where =
      " FROM stock_records WHERE ent = ? AND (? = '' OR warehouse_id = ?) AND (? = '' OR sku_id = ?) "
      "AND (? = '' OR change_type = ?) AND (? = '' OR instr(lower(source_no), lower(?)) > 0)";
  {
    // The total comes from the same WHERE clause as the page, so it counts every matching record,
    // not only the page.
    auto st = conn.prepare("SELECT COUNT(*)" + where);
    st.bind_all(ent, f.warehouse_id, f.warehouse_id, f.sku_id, f.sku_id, f.change_type, f.change_type, f.search, f.search);
    total = st.step() ? st.get_int(0) : 0;
  }
  auto st = conn.prepare(
      "SELECT id, created_at, warehouse_id, sku_id, sku, change_type, bucket, change_qty, before_qty, after_qty, "
      "source_no, reason, operator_name" +
      where + " ORDER BY seq DESC LIMIT ? OFFSET ?");
  st.bind_all(ent, f.warehouse_id, f.warehouse_id, f.sku_id, f.sku_id, f.change_type, f.change_type, f.search, f.search);
  st.bind(10, int64_t(f.page_size));
  // Pages are 1-based: page 3 of 20 rows skips 40 records, newest first by seq.
  st.bind(11, int64_t(f.page - 1) * f.page_size);
  std::vector<RecordRow> out;
  while (st.step()) {
    RecordRow r;
    r.id = st.get_text(0);
    r.created_at = st.get_text(1);
    r.warehouse_id = st.get_text(2);
    r.sku_id = st.get_text(3);
    r.sku = st.get_text(4);
    r.change_type = st.get_text(5);
    r.bucket = st.get_text(6);
    r.change = st.get_int(7);
    r.before = st.get_int(8);
    r.after = st.get_int(9);
    r.source_no = st.get_text(10);
    r.reason = st.get_text(11);
    r.operator_name = st.get_text(12);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// The names shown beside a page of lines: warehouse, product (or consumable) code, name, seller SKU.
constexpr const char* kDetailSelect =
    "SELECT l.warehouse_id, l.sku_id, l.quantity, l.reserved, l.pending_qc, l.defective, l.transfer_in_transit, "
    "l.inbound, l.planned, l.purchase_unit_cost, l.unit_fee, l.landed_cost, l.unit_cost, l.currency, "
    "COALESCE(w.doc ->> '$.name', ''), COALESCE(m.doc ->> '$.skuCode', c.doc ->> '$.consumableCode', l.sku_code), "
    "COALESCE(m.doc ->> '$.skuName', c.doc ->> '$.consumableName', ''), COALESCE(m.doc ->> '$.sellerSku', '') "
    "FROM stock_lines l LEFT JOIN r_warehouse w ON w.id = l.warehouse_id AND w.ent = l.ent "
    "LEFT JOIN r_material m ON m.id = l.sku_id AND m.ent = l.ent "
    "LEFT JOIN r_consumable c ON c.id = l.sku_id AND c.ent = l.ent ";

// The detail select repeats the line columns at positions 0 to 13, so read_line works on it
// unchanged; the names follow at 14 to 17.
DetailRow read_detail(Stmt& st) {
  DetailRow d;
  d.line = read_line(st);
  d.warehouse_name = st.get_text(14);
  d.sku_code = st.get_text(15);
  d.sku_name = st.get_text(16);
  d.seller_sku = st.get_text(17);
  return d;
}

struct WarehouseLines {
  std::string id, name;
  int64_t lines = 0;
};

// The enterprise's warehouses holding lines, in the list's order, with their line counts.
std::vector<WarehouseLines> warehouses_with_lines(Connection& conn, const std::string& ent, const std::string& only) {
  auto st = conn.prepare(only.empty()
                             ? "SELECT g.warehouse_id, COALESCE(w.doc ->> '$.name', ''), g.lines FROM stock_line_counts g "
                               "LEFT JOIN r_warehouse w ON w.id = g.warehouse_id AND w.ent = g.ent WHERE g.ent = ?1 AND g.lines > 0 "
                               "ORDER BY 2, 1"
                             : "SELECT g.warehouse_id, COALESCE(w.doc ->> '$.name', ''), g.lines FROM stock_line_counts g "
                               "LEFT JOIN r_warehouse w ON w.id = g.warehouse_id AND w.ent = g.ent WHERE g.ent = ?1 AND "
                               "g.warehouse_id = ?2 AND g.lines > 0");
  st.bind(1, ent);
  if (!only.empty()) st.bind(2, only);
  std::vector<WarehouseLines> out;
  while (st.step()) out.push_back({st.get_text(0), st.get_text(1), st.get_int(2)});
  return out;
}

// The needle must already be lowered with ascii_lower; only the text is folded here, so the match
// ignores case for ASCII letters only.
bool contains_folded(const std::string& text, const std::string& folded_needle) {
  return ascii_lower(text).find(folded_needle) != std::string::npos;
}

}  // namespace

std::vector<DetailRow> list_detail(Connection& conn, const std::string& ent, const std::string& warehouse,
                                   const std::string& keyword, int page, int page_size, int64_t& total) {
  std::vector<DetailRow> out;
  // For example, page 2 of size 40 gives an offset of 40.
  const int64_t offset = int64_t(page - 1) * page_size;
  if (keyword.empty()) {
    // Whole warehouses before the page are skipped by their counts; the page itself is read in
    // code order from the index.
    auto groups = warehouses_with_lines(conn, ent, warehouse);
    total = 0;
    for (const auto& g : groups) total += g.lines;
    // Example: warehouses A with 30 lines and B with 50, offset 40. A is skipped whole, leaving
    // skip at 10, and B is read with LIMIT 40 OFFSET 10; any later warehouse would start at offset
    // 0 for what is left of the page.
    int64_t skip = offset;
    for (const auto& g : groups) {
      if (int64_t(out.size()) >= page_size) break;
      if (skip >= g.lines) {
        skip -= g.lines;
        continue;
      }
      auto st = conn.prepare(std::string(kDetailSelect) +
                             "WHERE l.ent = ? AND l.warehouse_id = ? ORDER BY l.sku_code, l.sku_id LIMIT ? OFFSET ?");
      // The limit shrinks by what earlier warehouses already added, so a page can span several
      // warehouses without going over page_size.
      st.bind_all(ent, g.id, int64_t(page_size) - int64_t(out.size()), skip);
      while (st.step()) out.push_back(read_detail(st));
      skip = 0;
    }
    return out;
  }
  // A keyword: the products whose code, name or seller SKU hold it (found through the catalogue's
  // full-text index where the keyword is long enough for it), then their lines.
  const std::string needle = ascii_lower(keyword);
  std::vector<std::string> skus;
  {
    // Keywords of fewer than three characters go to a plain scan of the enterprise's products on
    // SQLite, where ?2 only has to be non-NULL.
    const bool indexed = utf8_length(keyword) >= 3;
    std::string sql =
        conn.postgres()
            // The products' searched texts under their trigram index (see the engine's search).
            ? "SELECT id, doc ->> '$.skuCode', doc ->> '$.skuName', doc ->> '$.sellerSku' FROM r_material WHERE ent = ?1 "
              "AND search_text LIKE ?2 ESCAPE '\\'"
            :
        // CROSS JOIN keeps the text index as the outer loop whatever the statistics say: the other
        // way round probes the text index once per product of the enterprise.
        indexed ? "SELECT m.id, m.doc ->> '$.skuCode', m.doc ->> '$.skuName', m.doc ->> '$.sellerSku' FROM r_material_fts f "
                  "CROSS JOIN r_material m ON m.seq = f.rowid WHERE r_material_fts MATCH ?2 AND m.ent = ?1"
                : "SELECT id, doc ->> '$.skuCode', doc ->> '$.skuName', doc ->> '$.sellerSku' FROM r_material WHERE ent = ?1 "
                  "AND ?2 IS NOT NULL";
    auto st = conn.prepare(sql);
    st.bind(1, ent);
    // A phrase of the keyword, its quotes doubled: matched as text, never as query syntax.
    std::string phrase = "\"";
    // Doubling each quote keeps the keyword one literal phrase for the full-text match, for
    // example ab"c becomes "ab""c". On PostgreSQL the LIKE pattern is bound instead.
    for (char ch : keyword) phrase += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    phrase += "\"";
    st.bind(2, conn.postgres() ? "%" + escape_like(keyword) + "%" : phrase);
    // Index hits are only candidates: a product is kept only when its code, name or seller SKU
    // contains the folded keyword, the same test the unindexed scan relies on.
    while (st.step()) {
      if (contains_folded(st.get_text(1), needle) || contains_folded(st.get_text(2), needle) ||
          contains_folded(st.get_text(3), needle))
        skus.push_back(st.get_text(0));
    }
    // Consumables have no text search here: every consumable of the enterprise is read and tested
    // in code.
    auto cs = conn.prepare("SELECT id, doc ->> '$.consumableCode', doc ->> '$.consumableName' FROM r_consumable WHERE ent = ?");
    cs.bind(1, ent);
    while (cs.step())
      if (contains_folded(cs.get_text(1), needle) || contains_folded(cs.get_text(2), needle)) skus.push_back(cs.get_text(0));
  }
  // Their lines, ordered by the warehouse's name and the code kept on the line; only the page's
  // lines are then read whole.
  std::map<std::string, std::string> warehouse_names;
  {
    auto st = conn.prepare("SELECT id, COALESCE(doc ->> '$.name', '') FROM r_warehouse WHERE ent = ?");
    st.bind(1, ent);
    while (st.step()) warehouse_names[st.get_text(0)] = st.get_text(1);
  }
  struct Key {
    std::string warehouse_name, warehouse_id, sku_code, sku_id;
  };
  std::vector<Key> keys;
  // The statement is prepared once and reset before each product's bindings, which also clears the
  // previous product's unread rows.
  auto lines = conn.prepare(
      "SELECT warehouse_id, sku_code FROM stock_lines INDEXED BY stock_lines_by_sku WHERE ent = ?1 AND sku_id = ?2 AND "
      "(?3 = '' OR warehouse_id = ?3)");
  for (const auto& sku : skus) {
    lines.reset();
    lines.bind_all(ent, sku, warehouse);
    while (lines.step()) {
      std::string wid = lines.get_text(0);
      auto name = warehouse_names.find(wid);
      // A line whose warehouse is missing from the catalogue gets an empty name and sorts before
      // named warehouses.
      keys.push_back({name == warehouse_names.end() ? std::string() : name->second, std::move(wid), lines.get_text(1), sku});
    }
  }
  // The sort key puts warehouses by name, then id, then lines by code and SKU id, the same order
  // as the page without a keyword.
  std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    return std::tie(x.warehouse_name, x.warehouse_id, x.sku_code, x.sku_id) < std::tie(y.warehouse_name, y.warehouse_id, y.sku_code, y.sku_id);
  });
  // The total counts every matching line; only the page's slice is then read in full.
  total = int64_t(keys.size());
  auto one = conn.prepare(std::string(kDetailSelect) + "WHERE l.ent = ? AND l.warehouse_id = ? AND l.sku_id = ?");
  for (int64_t i = offset; i < total && i < offset + page_size; ++i) {
    one.reset();
    one.bind_all(ent, keys[size_t(i)].warehouse_id, keys[size_t(i)].sku_id);
    // A line deleted after the keys were collected is skipped, so such a page can come back
    // shorter than page_size.
    if (one.step()) out.push_back(read_detail(one));
  }
  return out;
}

// Quotes each kind and joins them with ", ", for example {"a", "b"} gives 'a', 'b', ready to be
// spliced into IN (...).
std::string sql_kinds(const std::vector<std::string>& kinds) {
  std::string out;
  for (const auto& k : kinds) out += (out.empty() ? "'" : ", '") + k + "'";
  return out;
}

// An empty warehouse reads every line of the enterprise. Of the costs only unit_cost is read; the
// other cost fields keep their defaults.
std::vector<CodedLine> lines_of(Connection& conn, const std::string& ent, const std::string& warehouse) {
  auto st = conn.prepare(
      "SELECT warehouse_id, sku_id, quantity, reserved, pending_qc, defective, transfer_in_transit, inbound, planned, "
      "unit_cost, sku_code FROM stock_lines WHERE ent = ? AND (? = '' OR warehouse_id = ?)");
  st.bind_all(ent, warehouse, warehouse);
  std::vector<CodedLine> out;
  while (st.step()) {
    CodedLine c;
    c.line.warehouse_id = st.get_text(0);
    c.line.sku_id = st.get_text(1);
    for (int i = 0; i < kBuckets; ++i) c.line.q[size_t(i)] = st.get_int(2 + i);
    if (!st.is_null(9)) c.line.unit_cost = st.get_double(9);
    c.sku_code = st.get_text(10);
    out.push_back(std::move(c));
  }
  return out;
}

std::map<LineKeyPair, LineTimes> line_times(Connection& conn, const std::string& ent, const std::string& warehouse) {
  auto st = conn.prepare(
      "SELECT warehouse_id, sku_id, first_at, first_in_at, last_in_at, last_out_at FROM stock_lines "
      "WHERE ent = ? AND (? = '' OR warehouse_id = ?) AND first_at IS NOT NULL");
  st.bind_all(ent, warehouse, warehouse);
  // A NULL time comes back as -1, so callers can tell an unset time without an optional.
  auto at = [&](int col) { return st.is_null(col) ? int64_t(-1) : st.get_int(col); };
  std::map<LineKeyPair, LineTimes> times;
  while (st.step()) times[{st.get_text(0), st.get_text(1)}] = {at(2), at(3), at(4), at(5)};
  return times;
}

// The window is half-open, from_ms included and to_ms excluded, and outflow is summed as a
// positive number: changes of -3 and -2 give 5.
std::map<LineKeyPair, int64_t> outflow_between(Connection& conn, const std::string& ent, const std::string& warehouse,
                                               int64_t from_ms, int64_t to_ms) {
  auto st = conn.prepare(
      "SELECT warehouse_id, sku_id, SUM(-change_qty) FROM stock_records INDEXED BY stock_records_by_time "
      "WHERE ent = ? AND (? = '' OR warehouse_id = ?) AND at_ms >= ? AND at_ms < ? AND change_type IN (" + sql_kinds(kOutflowKinds) + ") AND change_qty < 0 "
      "GROUP BY warehouse_id, sku_id");
  st.bind_all(ent, warehouse, warehouse, from_ms, to_ms);
  std::map<LineKeyPair, int64_t> out;
  while (st.step()) out[{st.get_text(0), st.get_text(1)}] = st.get_int(2);
  return out;
}

std::map<int64_t, double> outside_receipt_value_by_day(Connection& conn, const std::string& ent, int64_t since_ms) {
  // Each receipt is valued at its own unit_cost or else at the line's current cost; receipts with
  // neither are left out. The key is at_ms divided as an integer, so 172800000 falls under key 2.
  auto st = conn.prepare(
      "SELECT r.at_ms / 86400000, SUM(r.change_qty * COALESCE(r.unit_cost, l.unit_cost)) FROM stock_records r "
      "INDEXED BY stock_records_by_time "
      "JOIN stock_lines l ON l.ent = r.ent AND l.warehouse_id = r.warehouse_id AND l.sku_id = r.sku_id "
      "WHERE r.ent = ? AND r.at_ms >= ? AND r.change_type IN ('inbound', 'purchase_receive', 'consumable_receive') "
      "AND r.change_qty > 0 AND COALESCE(r.unit_cost, l.unit_cost) IS NOT NULL GROUP BY 1");
  st.bind_all(ent, since_ms);
  std::map<int64_t, double> out;
  while (st.step()) out[st.get_int(0)] = st.get_double(1);
  return out;
}

std::vector<LineAt> lines_before(Connection& conn, const std::string& ent, const std::string& warehouse, int64_t before_ms) {
  // The last state of each line before the moment. SQLite takes the bare column after_q from the
  // row holding MAX(seq); PostgreSQL says the same with DISTINCT ON.
  auto st = conn.prepare(
      conn.postgres()
          ? "SELECT DISTINCT ON (warehouse_id, sku_id) warehouse_id, sku_id, after_q, seq FROM stock_history "
            "WHERE ent = ? AND at_ms < ? AND (? = '' OR warehouse_id = ?) ORDER BY warehouse_id, sku_id, seq DESC"
          : "SELECT warehouse_id, sku_id, after_q, MAX(seq) FROM stock_history INDEXED BY stock_history_by_line_time "
            "WHERE ent = ? AND at_ms < ? AND (? = '' OR warehouse_id = ?) GROUP BY warehouse_id, sku_id");
  // Only history strictly before before_ms counts; lines with no history before that moment are
  // missing from the result.
  st.bind_all(ent, before_ms, warehouse, warehouse);
  std::vector<LineAt> out;
  while (st.step()) out.push_back({st.get_text(0), st.get_text(1), decode(st.get_text(2))});
  return out;
}

int64_t outflow_since(Connection& conn, const std::string& ent, const std::string& warehouse, const std::string& sku,
                      int64_t since_ms) {
  auto st = conn.prepare(
      "SELECT COALESCE(SUM(-change_qty), 0) FROM stock_records WHERE ent = ? AND warehouse_id = ? AND sku_id = ? "
      "AND at_ms >= ? AND change_type IN (" + sql_kinds(kOutflowKinds) + ") AND change_qty < 0");
  st.bind_all(ent, warehouse, sku, since_ms);
  return st.step() ? st.get_int(0) : 0;
}

std::vector<HistoryRow> history_until(Connection& conn, const std::string& ent, const std::string& warehouse,
                                      int64_t until_ms) {
  // until_ms is inclusive, and rows come back in posting order (seq), so replaying them in order
  // rebuilds each line's state.
  auto st = conn.prepare(
      "SELECT at_ms, warehouse_id, sku_id, op, source_no, before_q, after_q FROM stock_history "
      "WHERE ent = ? AND at_ms <= ? AND (? = '' OR warehouse_id = ?) ORDER BY seq");
  st.bind_all(ent, until_ms, warehouse, warehouse);
  std::vector<HistoryRow> out;
  while (st.step()) {
    HistoryRow h;
    h.at_ms = st.get_int(0);
    h.warehouse_id = st.get_text(1);
    h.sku_id = st.get_text(2);
    h.op = st.get_text(3);
    h.source_no = st.get_text(4);
    h.before = decode(st.get_text(5));
    h.after = decode(st.get_text(6));
    out.push_back(std::move(h));
  }
  return out;
}

Savepoint::Savepoint(Connection& conn, const char* name) : conn_(conn), name_(name) {
  // The name is spliced into the SQL text, not bound, so it must be a plain identifier.
  conn_.exec_script("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
  // A released savepoint leaves nothing to undo; otherwise its changes are rolled back and the
  // savepoint is dropped, and the enclosing transaction carries on.
  if (!open_) return;
  try {
    conn_.exec_script("ROLLBACK TO " + name_);
    conn_.exec_script("RELEASE " + name_);
  } catch (...) {
    // The enclosing transaction is rolled back by its owner in any case.
  }
}

void Savepoint::release() {
  // If RELEASE throws, open_ stays true and the destructor still rolls back to the savepoint.
  conn_.exec_script("RELEASE " + name_);
  open_ = false;
}

}  // namespace corvex::store::ledger
