/*
 * Turns declared resources into per-resource tables that hold each record as one JSON document,
 * with generated columns for the fields that are filtered, sorted or unique, and a text index over
 * the searched fields (an FTS5 table kept by triggers on SQLite, a trigram-indexed generated
 * column on PostgreSQL). ResourceDef collects fields, filters, status transitions, numbering,
 * hooks and permission scopes through chained calls. Engine::add registers each definition, and
 * install must run before any read or write so that the tables, columns, indexes and triggers
 * exist. create, update, act and remove validate and write documents through a Scope, and each
 * write bumps the resource's generation so that list's cached totals and search matches stop being
 * used. list turns a ListQuery, read from a JSON body or from query parameters, into SQL through
 * build_select, limits how many text searches run at once, and rows_reply splices the stored
 * document texts into the reply without parsing them.
 */
#include "resources/engine.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"

namespace corvex::engine {

using http::fail;

namespace {

// Accepts 1 to 60 ASCII letters, digits and underscores, plus dashes when allow_dash is set. These
// names are pasted into table names, column names and JSON paths in SQL text, so anything else is
// refused: "order-item" passes only with allow_dash, and "a.b" never passes.
bool valid_identifier(const std::string& s, bool allow_dash) {
  if (s.empty() || s.size() > 60) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          (allow_dash && c == '-')))
      return false;
  return true;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Booleans are bound as 1 and 0, which is what SQLite's json_extract yields for true and false in
// the generated columns. Integers stay int64, other numbers bind as double, null binds NULL, and
// arrays or objects bind their dumped JSON text.
void bind_json(store::Stmt& st, int index, const json& v) {
  if (v.is_string()) st.bind(index, v.get_ref<const std::string&>());
  else if (v.is_boolean()) st.bind(index, int64_t(v.get<bool>() ? 1 : 0));
  else if (v.is_number_integer()) st.bind(index, v.get<int64_t>());
  else if (v.is_number()) st.bind(index, v.get<double>());
  else if (v.is_null()) st.bind(index, nullptr);
  else st.bind(index, v.dump());
}

// A number counts only when strtod consumes the whole text and the result is finite. "12.5" gives
// 12.5, while "12abc", "" and "1e999" (which overflows to infinity) give nothing. Callers trim
// first, because strtod skips leading blanks but not trailing ones.
std::optional<double> parse_number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Supplies the type word for coerce's 400 message. kNumber and kMoney share one word.
std::string type_name(FieldType t) {
  switch (t) {
    case FieldType::kText: return "文本";
    case FieldType::kInteger: return "整数";
    case FieldType::kNumber:
    case FieldType::kMoney: return "数字";
    case FieldType::kBoolean: return "布尔值";
    case FieldType::kDate: return "日期 (YYYY-MM-DD)";
    case FieldType::kTimestamp: return "时间 (ISO 8601)";
    case FieldType::kJson: return "JSON";
  }
  return "";
}

// Prints a whole value below 1e18 in magnitude without a decimal point, so 1e12 prints as
// "1000000000000". Any other value uses JSON's number text. Only the range bounds in error
// messages use it.
std::string number_text(double d) {
  if (d == std::floor(d) && std::fabs(d) < 1e18) return std::to_string(int64_t(d));
  return json(d).dump();
}

// Length is counted in UTF-8 characters, not bytes, against text_limit. A colour field stores the
// trimmed, lowercased text, so " #3B82F6" becomes "#3b82f6". An empty result is allowed, and
// anything else must pass is_colour.
json checked_text(const FieldDef& f, json out) {
  const auto& text = out.get_ref<const std::string&>();
  size_t limit = text_limit(f);
  if (utf8_length(text) > limit)
    fail(400, "字段 " + f.name + " 过长（最多 " + std::to_string(limit) + " 个字符）");
  if (f.colour) {
    std::string c = ascii_lower(trim(text));
    if (!c.empty() && !is_colour(c))
      fail(400, "字段 " + f.name + " 应为颜色，如 #3b82f6 或 #38f");
    out = c;
  }
  return out;
}

// Rejects NaN and infinity first, then any value outside number_range. That range is the field's
// own bounds, or the default for its type. The value comes back unchanged.
double checked_number(const FieldDef& f, double d) {
  if (!std::isfinite(d)) fail(400, "字段 " + f.name + " 应为有限的数字");
  auto [lo, hi] = number_range(f);
  if (d < lo || d > hi)
    fail(400, "字段 " + f.name + " 超出范围（" + number_text(lo) + " 至 " + number_text(hi) + "）");
  return d;
}

// Turns an input value into the stored form of the field, or fails with 400.
json coerce(const FieldDef& f, const json& v) {
  // Declared to return json so that every branch can end with `return bad();`. It only calls fail
  // with the field's name and expected type.
  auto bad = [&]() -> json { fail(400, "字段 " + f.name + " 应为" + type_name(f.type)); };
  switch (f.type) {
    // Numbers are accepted as text: the integer 42 becomes "42", and 1.5 becomes its JSON text
    // "1.5". one_of is checked on that text before the length and colour checks.
    case FieldType::kText: {
      json out;
      if (v.is_string()) out = v;
      else if (v.is_number_integer()) out = std::to_string(v.get<int64_t>());
      else if (v.is_number()) out = v.dump();
      else return bad();
      if (!f.one_of.empty() && !contains(f.one_of, out.get<std::string>()))
        fail(400, "字段 " + f.name + " 的取值无效: " + out.get<std::string>());
      return checked_text(f, std::move(out));
    }
    case FieldType::kInteger: {
      // A JSON integer is range-checked through a double but stored as the exact int64 that was
      // sent. It never takes the fraction test below.
      if (v.is_number_integer()) {
        checked_number(f, v.get<double>());
        return v.get<int64_t>();
      }
      double d;
      if (v.is_number()) d = v.get<double>();
      else if (v.is_string()) {
        // Strings are trimmed before parsing, so " 12 " is accepted as 12.
        auto p = parse_number(trim(v.get<std::string>()));
        if (!p) return bad();
        d = *p;
      } else return bad();
      checked_number(f, d);
      // The fraction test comes after the range check. So 12.0 and "12" are stored as 12, while
      // 12.5 fails as the wrong type and 1e300 fails as out of range.
      if (d != std::floor(d)) return bad();
      return int64_t(d);
    }
    case FieldType::kNumber:
    case FieldType::kMoney: {
      double d;
      if (v.is_number()) {
        // Only kNumber keeps an integer as the integer it was sent as. A money value always goes
        // through double and round_money, even when it arrives as an integer.
        if (v.is_number_integer() && f.type == FieldType::kNumber) {
          checked_number(f, v.get<double>());
          return v;
        }
        d = v.get<double>();
      } else if (v.is_string()) {
        auto p = parse_number(trim(v.get<std::string>()));
        if (!p) return bad();
        d = *p;
      } else return bad();
      checked_number(f, d);
      return f.type == FieldType::kMoney ? round_money(d) : d;
    }
    case FieldType::kBoolean:
      if (v.is_boolean()) return v;
      // Booleans accept true and false, the integers 0 and 1, and the exact strings "true" and
      // "false". The values "1", "yes" and 2 all fail.
      if (v.is_number_integer() && (v.get<int64_t>() == 0 || v.get<int64_t>() == 1)) return v.get<int64_t>() == 1;
      if (v.is_string() && (v == "true" || v == "false")) return v == "true";
      return bad();
    case FieldType::kDate: {
      if (!v.is_string()) return bad();
      const auto& s = v.get_ref<const std::string&>();
      if (is_valid_date(s)) return s;
      // A text of ten characters or fewer that is not a valid date is not retried as a timestamp.
      // A longer text must parse as ISO time, and only its first ten characters are kept.
      auto ms = s.size() > 10 ? parse_iso(s) : std::nullopt;
      if (!ms) return bad();
      return s.substr(0, 10);  // the calendar day as written, not shifted by a time zone
    }
    case FieldType::kTimestamp: {
      // An integer is taken as epoch milliseconds, the same unit parse_iso yields. Both paths
      // store the text that format_iso_utc produces, so any offset in the input is normalised to
      // UTC.
      if (v.is_number_integer()) return format_iso_utc(v.get<int64_t>());
      if (!v.is_string()) return bad();
      auto ms = parse_iso(v.get<std::string>());
      if (!ms) return bad();
      return format_iso_utc(*ms);
    }
    // JSON fields are stored as sent, of any JSON type, with no checks.
    case FieldType::kJson: return v;
  }
  return bad();
}

// Null and whitespace-only text count as missing. 0, false and empty arrays or objects count as
// present.
bool empty_value(const json& v) {
  return v.is_null() || (v.is_string() && trim(v.get<std::string>()).empty());
}

// A filter value as the generated column holds it.
std::optional<json> filter_value(const FieldDef* f, const json& v) {
  // A null or empty filter value means no filter at all. nullopt makes build_select skip the
  // clause, so "?status=" is ignored.
  if (v.is_null()) return std::nullopt;
  if (v.is_string() && v.get<std::string>().empty()) return std::nullopt;
  FieldType t = f ? f->type : FieldType::kText;
  // Boolean columns hold 1 and 0. The strings "true" and "1" select 1 and any other string selects
  // 0; a number selects 1 unless it is zero.
  if (t == FieldType::kBoolean) {
    if (v.is_boolean()) return json(v.get<bool>() ? 1 : 0);
    if (v.is_string()) return json(v == "true" || v == "1" ? 1 : 0);
    if (v.is_number()) return json(v.get<double>() != 0 ? 1 : 0);
  }
  if (t == FieldType::kInteger || t == FieldType::kNumber || t == FieldType::kMoney) {
    if (v.is_number()) return v;
    if (v.is_string()) {
      auto d = parse_number(v.get<std::string>());
      if (!d) fail(400, "筛选条件 " + f->name + " 应为数字");
      // Whole numbers below 9e15 bind as integers, so "3" is compared as 3 and not as 3.0. Text
      // that is not a number fails with 400 naming the field, and f is not null on this path
      // because a numeric type came from it.
      if (*d == std::floor(*d) && std::fabs(*d) < 9e15) return json(int64_t(*d));
      return json(*d);
    }
  }
  // Against text or other fields, booleans become 1/0 and numbers and strings pass as they are.
  // Arrays and objects fail with 400.
  if (v.is_boolean()) return json(v.get<bool>() ? 1 : 0);
  if (v.is_number() || v.is_string()) return v;
  fail(400, "筛选条件格式无效");
}

// Expands {YYYYMMDD}, {YYMMDD}, {YYYY}, {MM} and {DD} by taking slices of the eight-character UTC
// date, and expands any token starting with "seq" into seq_text. Unknown tokens disappear. With
// key_only the sequence becomes the literal "{seq}", so "PO{YYMMDD}-{seq:4}" yields a key that
// changes each day, giving one counter per day. An unclosed brace fails with 500.
std::string render_number(const std::string& format, int64_t now_ms, const std::string& seq_text, bool key_only) {
  std::string out;
  std::string date = format_compact_date_utc(now_ms);
  for (size_t i = 0; i < format.size();) {
    if (format[i] == '{') {
      size_t j = format.find('}', i);
      if (j == std::string::npos) fail(500, "编号格式无效");
      std::string token = format.substr(i + 1, j - i - 1);
      if (token == "YYYYMMDD") out += date;
      else if (token == "YYMMDD") out += date.substr(2);
      else if (token == "YYYY") out += date.substr(0, 4);
      else if (token == "MM") out += date.substr(4, 2);
      else if (token == "DD") out += date.substr(6, 2);
      else if (token.rfind("seq", 0) == 0) out += key_only ? "{seq}" : seq_text;
      i = j + 1;
    } else {
      out.push_back(format[i++]);
    }
  }
  return out;
}

// Reads the digits after "{seq:"; atoi stops at the closing brace. "{seq:4}" gives 4, while
// "{seq}" and "{seq:x}" both give 1.
int seq_width(const std::string& format) {
  auto p = format.find("{seq:");
  if (p == std::string::npos) return 1;
  return std::max(1, std::atoi(format.c_str() + p + 5));
}

// ---- text search ------------------------------------------------------------------------------
//
// Each resource with searched fields has a companion FTS5 table <table>_fts (trigram tokenizer,
// rowid = seq, one column per searched field) kept by triggers, so every write path - the
// engine's, a business rule's raw UPDATE, an upgrade script - changes it in the record's own
// transaction. Each indexed value ends with a newline so that its last characters still form a
// trigram with something.

// A document field as a column of its table, computed from the document on every write. SQLite
// keeps JSON's own types in one column; PostgreSQL's column has one type, chosen by the field's.
std::string generated_column(store::Connection& conn, const FieldDef& f) {
  // SQLite computes the virtual column on read with json_extract, so it keeps JSON's own type for
  // each row. PostgreSQL stores one typed value per row.
  if (!conn.postgres()) return "GENERATED ALWAYS AS (json_extract(doc, '$." + f.name + "')) VIRTUAL";
  std::string v = "(doc::jsonb -> '" + f.name + "')";
  switch (f.type) {
    case FieldType::kInteger:
    case FieldType::kNumber:
    case FieldType::kMoney:
    case FieldType::kBoolean:
      // Integers, numbers, money and booleans all go through corvex_num into one DOUBLE PRECISION
      // column, so they compare numerically.
      return "DOUBLE PRECISION GENERATED ALWAYS AS (corvex_num" + v + ") STORED";
    case FieldType::kJson:
      // JSON fields keep their JSON text (->), while every other type takes the unquoted text
      // value (->>).
      return "TEXT GENERATED ALWAYS AS ((" + v + ")::text) STORED";
    default:
      return "TEXT GENERATED ALWAYS AS ((doc::jsonb ->> '" + f.name + "')) STORED";
  }
}

// Lists the columns in field declaration order. That order also fixes the FTS table's columns, and
// install_search compares the table against this exact list.
std::vector<std::string> searched_columns(const ResourceDef& d) {
  std::vector<std::string> cols;
  for (const auto& f : d.fields)
    if (f.has(kSearch)) cols.push_back(d.column(f.name));
  return cols;
}

// A user's text as one FTS5 phrase: inside double quotes every character is literal except the
// quote itself, which is doubled, so operators, column filters and `*` typed by a user are text.
std::string fts_phrase(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

void append_search(const ResourceDef& d, const std::string& term, std::string& where, std::vector<json>& binds,
                   bool postgres) {
  // A resource without searched fields ignores the search term entirely.
  auto cols = searched_columns(d);
  if (cols.empty()) return;
  if (postgres) {
    // One text of the searched fields per record with a trigram index (pg_trgm) that answers
    // LIKE (ILIKE once rendered, as SQLite ignores ASCII case) for three characters and more.
    where += " AND search_text LIKE ? ESCAPE '\\'";
    // On PostgreSQL one pattern is matched against the joined text. The term is escaped by
    // escape_like so that % and _ typed by a user match literally.
    binds.push_back("%" + escape_like(term) + "%");
    return;
  }
  std::string fts = d.search_table();
  // utf8_length counts characters, not bytes. A two-character CJK term (six bytes) therefore still
  // takes the LIKE path below, because it forms no trigram.
  if (utf8_length(term) >= 3) {
    // The index answers: the rows whose text holds every trigram of the term in sequence.
    where += " AND seq IN (SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?)";
    // rowid is the record's seq, because install_search fills the FTS table that way. That lets
    // the subquery feed seq IN directly.
    binds.push_back(fts_phrase(term));
    return;
  }
  // One or two characters form no trigram. They are matched by LIKE over the index's own copy
  // of the searched texts: a scan, but of short texts without parsing a single document.
  std::string clause;
  // Each searched column gets its own `?` and its own copy of the same pattern, so binds stay in
  // step with the placeholders. For example, two columns append two binds.
  for (const auto& c : cols) {
    clause += (clause.empty() ? "" : " OR ") + c + " LIKE ? ESCAPE '\\'";
    binds.push_back("%" + escape_like(term) + "%");
  }
  where += " AND seq IN (SELECT rowid FROM " + fts + " WHERE " + clause + ")";
}

// PostgreSQL: a generated column of the searched texts, one per line, under a trigram index. The
// searched fields of the running version are kept in the column's comment; when they change the
// column is made anew.
void install_search_pg(store::Connection& conn, const ResourceDef& d) {
  // wanted is the comma-joined list of searched column names, and it is the text compared against
  // the column's comment.
  auto cols = searched_columns(d);
  std::string wanted;
  for (const auto& c : cols) wanted += (wanted.empty() ? "" : ",") + c;
  std::string have;
  {
    auto st = conn.prepare(
        "SELECT col_description(c.oid, a.attnum) FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "WHERE c.oid = to_regclass(?) AND a.attname = 'search_text' AND NOT a.attisdropped");
    st.bind(1, d.table);
    // have stays empty when there is no search_text column. It becomes "-" when the column exists
    // without a comment, which never equals a wanted list, so such a column is always rebuilt.
    if (st.step()) have = st.is_null(0) ? "-" : st.get_text(0);
  }
  if (have == wanted) return;
  // An existing column with a different field list is dropped. If no field is searched any more,
  // the code returns after the drop.
  if (!have.empty()) conn.exec_script("ALTER TABLE " + d.table + " DROP COLUMN search_text");
  if (cols.empty()) return;
  std::string expr;
  // From the document itself: a generated column cannot read another.
  for (const auto& f : d.fields)
    if (f.has(kSearch))
      expr += std::string(expr.empty() ? "" : " || E'\\n' || ") + "COALESCE(doc::jsonb ->> '" + f.name + "', '')";
  conn.exec_script("ALTER TABLE " + d.table + " ADD COLUMN search_text TEXT GENERATED ALWAYS AS (" + expr + ") STORED");
  // The comment is written after the column, so the next start finds have equal to wanted and
  // returns early.
  conn.exec_script("COMMENT ON COLUMN " + d.table + ".search_text IS '" + wanted + "'");
  conn.exec_script("CREATE INDEX IF NOT EXISTS ix_" + d.table + "_search ON " + d.table +
                   " USING gin (search_text gin_trgm_ops)");
}

void install_search(store::Connection& conn, const ResourceDef& d) {
  if (conn.postgres()) return install_search_pg(conn, d);
  auto cols = searched_columns(d);
  std::string fts = d.search_table();
  // Triggers are always dropped and created again, so their bodies follow the current column list
  // even when the FTS table itself is kept.
  for (const char* suffix : {"_ai", "_ad", "_au"}) conn.exec_script("DROP TRIGGER IF EXISTS " + fts + suffix);
  if (cols.empty()) {
    conn.exec_script("DROP TABLE IF EXISTS " + fts);
    return;
  }
  std::vector<std::string> existing = conn.columns(fts);
  std::string list, values_new, changed;
  for (const auto& c : cols) {
    list += ", " + c;
    // Appends char(10) to each indexed value, the trailing newline that the section header
    // explains. The initial fill and the triggers use the same form.
    values_new += ", new." + c + " || char(10)";
    // Uses IS NOT rather than <>, so a change between NULL and a value also counts as a change.
    changed += std::string(changed.empty() ? "" : " OR ") + "old." + c + " IS NOT new." + c;
  }
  // The FTS table is compared with the searched columns by name and order. Any difference drops it
  // and fills it again from every record of the table.
  if (existing != cols) {
    // First start with search fields, or the searched fields changed: (re)build from the records.
    conn.exec_script("DROP TABLE IF EXISTS " + fts);
    conn.exec_script("CREATE VIRTUAL TABLE " + fts + " USING fts5(" + list.substr(2) + ", tokenize = 'trigram')");
    std::string select;
    for (const auto& c : cols) select += ", " + c + " || char(10)";
    conn.exec_script("INSERT INTO " + fts + "(rowid" + list + ") SELECT seq" + select + " FROM " + d.table);
  }
  conn.exec_script("CREATE TRIGGER " + fts + "_ai AFTER INSERT ON " + d.table + " BEGIN INSERT INTO " + fts +
                   "(rowid" + list + ") VALUES(new.seq" + values_new + "); END");
  conn.exec_script("CREATE TRIGGER " + fts + "_ad AFTER DELETE ON " + d.table + " BEGIN DELETE FROM " + fts +
                   " WHERE rowid = old.seq; END");
  // The searched columns are generated from doc, so watching UPDATE OF doc catches their changes.
  // The WHEN clause skips reindexing when only unsearched parts of doc changed.
  conn.exec_script("CREATE TRIGGER " + fts + "_au AFTER UPDATE OF doc ON " + d.table + " WHEN " + changed +
                   " BEGIN DELETE FROM " + fts + " WHERE rowid = old.seq; INSERT INTO " + fts + "(rowid" + list +
                   ") VALUES(new.seq" + values_new + "); END");
}

}  // namespace

// ---- input limits ---------------------------------------------------------------------------

size_t text_limit(const FieldDef& f) {
  // An explicit max_length always wins. Otherwise the limit follows the lowercased field name's
  // ending, tried in this order: "shopId" gives 128, "skuCode" gives 64, "productName" gives 200,
  // "invoiceUrl" gives 2000, and "status" gives 500.
  if (f.max_length) return f.max_length;
  std::string n = ascii_lower(f.name);
  auto ends = [&](std::string_view tail) { return n.size() >= tail.size() && n.ends_with(tail); };
  for (std::string_view t : {"remark", "remarks", "description", "notes", "note", "content", "comment", "reason",
                             "address", "addressline", "url", "link"})
    if (ends(t)) return 2000;
  if (ends("id") || ends("ids")) return 128;
  if (ends("code") || ends("sku") || n == "upc" || n == "skukey") return 64;
  if (ends("name") || ends("title")) return 200;
  return 500;
}

std::pair<double, double> number_range(const FieldDef& f) {
  double lo, hi;
  switch (f.type) {
    // The integer bounds are ±(2^53−1), the largest integers a double holds exactly, since
    // checked_number compares integers as doubles. Money defaults to ±1e12 and the other types to
    // ±1e15. range() replaces both bounds.
    case FieldType::kInteger: lo = -9007199254740991.0, hi = 9007199254740991.0; break;
    case FieldType::kMoney: lo = -1e12, hi = 1e12; break;
    default: lo = -1e15, hi = 1e15; break;
  }
  return {f.min_value.value_or(lo), f.max_value.value_or(hi)};
}

bool is_colour(std::string_view s) {
  // Accepts "#" followed by exactly 3 or 6 characters that is_hex accepts, such as "#38f" or
  // "#3b82f6".
  if ((s.size() != 4 && s.size() != 7) || s[0] != '#') return false;
  return is_hex(s.substr(1));
}

Scope write_scope(http::Ctx& ctx) {
  // ctx.tx() is called before the Scope takes the connection, so every write through this scope
  // goes through the request's ctx.tx(). The after_commit lambda holds ctx by reference, so the
  // Scope must not outlive the request context.
  ctx.tx();
  Scope s{ctx.conn(), ctx.ent(), ctx.user(), ctx.now_ms(), {}};
  s.after_commit = [&ctx](std::function<void()> fn) { ctx.after_commit(std::move(fn)); };
  return s;
}

// A read scope has no after_commit, so touch through it bumps the generation only once.
Scope read_scope(http::Ctx& ctx) { return Scope{ctx.conn(), ctx.ent(), ctx.user(), ctx.now_ms(), {}}; }

// ---- declaration ---------------------------------------------------------------------------

ResourceDef::ResourceDef(std::string name_, std::string path_, std::string label_)
    : name(std::move(name_)), path(std::move(path_)), label(label_.empty() ? name : std::move(label_)) {
  // The table is "r_" plus the name with dashes turned into underscores, so "sales-order" becomes
  // r_sales_order.
  if (!valid_identifier(name, true)) throw std::invalid_argument("bad resource name " + name);
  table = "r_" + name;
  std::replace(table.begin(), table.end(), '-', '_');
}

ResourceDef& ResourceDef::field(const std::string& n, FieldType type, unsigned flags) {
  if (!valid_identifier(n, false)) throw std::invalid_argument("bad field name " + n);
  // Redeclaring a field replaces its type and adds flags, but never clears flags. It then rotates
  // the field to the end, so modifiers chained after this call, which all act on fields.back(),
  // reach this field.
  if (auto* existing = const_cast<FieldDef*>(find_field(n))) {
    existing->type = type;
    existing->flags |= flags;
    std::rotate(fields.begin() + (existing - fields.data()), fields.begin() + (existing - fields.data()) + 1,
                fields.end());
    return *this;
  }
  FieldDef f;
  f.name = n;
  f.type = type;
  f.flags = flags;
  fields.push_back(std::move(f));
  return *this;
}
ResourceDef& ResourceDef::alias(const std::string& other) {
  // This and the modifiers that follow all act on fields.back(), the field declared or redeclared
  // last.
  fields.back().aliases.push_back(other);
  return *this;
}
ResourceDef& ResourceDef::one_of(std::vector<std::string> values) {
  fields.back().one_of = std::move(values);
  return *this;
}
ResourceDef& ResourceDef::default_value(json value) {
  fields.back().default_value = std::move(value);
  return *this;
}
ResourceDef& ResourceDef::refers_to(const std::string& resource_name) {
  fields.back().refers_to = resource_name;
  return *this;
}
ResourceDef& ResourceDef::max_length(size_t characters) {
  fields.back().max_length = characters;
  return *this;
}
ResourceDef& ResourceDef::range(double min, double max) {
  fields.back().min_value = min;
  fields.back().max_value = max;
  return *this;
}
ResourceDef& ResourceDef::colour() {
  fields.back().colour = true;
  return *this;
}
ResourceDef& ResourceDef::filter(const std::string& param, const std::string& f, FilterOp op) {
  // The field must already be declared. param is the request key the filter answers to, and it may
  // differ from the field name.
  if (!find_field(f)) throw std::invalid_argument("filter on undeclared field " + f);
  filters.push_back(FilterDef{param, f, op});
  return *this;
}
ResourceDef& ResourceDef::status(const std::string& f, const std::string& initial, std::vector<TransitionDef> ts) {
  // A missing status field is declared as filterable, sortable text. An existing one only gains
  // kFilter.
  if (!find_field(f)) field(f, FieldType::kText, kFilter | kSort);
  else const_cast<FieldDef*>(find_field(f))->flags |= kFilter;
  status_field = f;
  initial_status = initial;
  transitions = std::move(ts);
  return *this;
}
ResourceDef& ResourceDef::deletable_in(std::vector<std::string> statuses) {
  deletable_statuses = std::move(statuses);
  return *this;
}
ResourceDef& ResourceDef::number(const std::string& f, const std::string& format) {
  // The numbered field must be unique per enterprise. A missing one is declared as unique,
  // searched, sortable text.
  if (!find_field(f)) field(f, FieldType::kText, kUnique | kSearch | kSort);
  else const_cast<FieldDef*>(find_field(f))->flags |= kUnique;
  number_field = f;
  number_format = format;
  return *this;
}
ResourceDef& ResourceDef::timestamps(const std::string& created, const std::string& updated) {
  created_field = created;
  updated_field = updated;
  return *this;
}
ResourceDef& ResourceDef::lines_refer_to(const std::string& array_field, const std::string& key,
                                         const std::string& target) {
  // The array field and key are later pasted into JSON paths inside why_referenced's SQL, so both
  // must be plain identifiers.
  if (!valid_identifier(array_field, false) || !valid_identifier(key, false))
    throw std::invalid_argument("bad line reference");
  line_refs.push_back(LineRef{array_field, key, target});
  return *this;
}
ResourceDef& ResourceDef::action(const std::string& verb, ActionFn fn) {
  actions[verb] = std::move(fn);
  return *this;
}
ResourceDef& ResourceDef::legacy_get(const std::string& verb) {
  legacy_get_verbs.push_back(verb);
  return *this;
}
ResourceDef& ResourceDef::before_save(SaveHook hook) {
  before_save_hooks.push_back(std::move(hook));
  return *this;
}
ResourceDef& ResourceDef::after_create(SaveHook hook) {
  after_create_hooks.push_back(std::move(hook));
  return *this;
}
ResourceDef& ResourceDef::before_delete(DeleteHook hook) {
  before_delete_hooks.push_back(std::move(hook));
  return *this;
}
ResourceDef& ResourceDef::decorate(Decorator fn) {
  decorator = std::move(fn);
  return *this;
}
ResourceDef& ResourceDef::shareable_as(const std::string& resource_type) {
  share_type = resource_type;
  return *this;
}
ResourceDef& ResourceDef::route(const std::string& method, const std::string& subpath, Need need,
                                http::Handler handler) {
  custom_routes.push_back(CustomRoute{method, subpath, std::move(need), std::move(handler)});
  return *this;
}
ResourceDef& ResourceDef::scope_area(const std::string& a) {
  // The area is checked when the resource is declared, so an unknown area stops the program at
  // startup.
  if (!perm::is_area(a)) throw std::invalid_argument("resource " + name + ": unknown permission area " + a);
  area = a;
  return *this;
}
ResourceDef& ResourceDef::scope_product_only() {
  area = "product";
  return *this;
}
ResourceDef& ResourceDef::verb_needs(const std::string& verb, const std::string& need, const std::string& action_text) {
  verb_needs_[verb] = VerbNeed{need, action_text};
  return *this;
}

ResourceDef& ResourceDef::writes_need(const std::string& verb) {
  write_verb = verb;
  return *this;
}

std::string ResourceDef::scope_of(const std::string& what) const {
  // Without an area no scope is needed. The product area maps every verb and scope to the one
  // product scope.
  if (area.empty()) return "";
  if (area == "product") return perm::kProductScope;
  // A plain verb is combined with the area. Anything else must already be a full scope known to
  // perm, or this throws invalid_argument.
  if (perm::is_verb(what)) return perm::scope(area, what);
  if (!perm::is_known_scope(what))
    throw std::invalid_argument("resource " + name + ": unknown scope or verb \"" + what + "\"");
  return what;
}

std::string ResourceDef::verb_scope(const std::string& verb) const {
  auto it = verb_needs_.find(verb);
  // A verb without its own verb_needs entry needs whatever writes_need set.
  return scope_of(it == verb_needs_.end() ? write_verb : it->second.need);
}

std::string ResourceDef::action_of(const std::string& what) const {
  // Picks the verb word either for the whole text or for the part after its last colon, so a scope
  // such as "x:approve" reads like "approve". Unknown texts get the generic word; the label is
  // always appended.
  static const std::map<std::string, std::string> kVerbWords = {
      {"read", "查看"}, {"write", "编辑"}, {"approve", "审批"}, {"act", "操作"}};
  auto it = kVerbWords.find(what);
  if (it != kVerbWords.end()) return it->second + label;
  auto colon = what.rfind(':');
  if (colon != std::string::npos) {
    auto v = kVerbWords.find(what.substr(colon + 1));
    if (v != kVerbWords.end()) return v->second + label;
  }
  return "操作" + label;
}

std::string ResourceDef::verb_action(const std::string& verb) const {
  static const std::map<std::string, std::string> kWords = {
      {"approve", "审批"}, {"submit", "提交"}, {"cancel", "取消"}, {"retry", "重试"},
      {"enable", "启用"},  {"disable", "停用"}, {"delete", "删除"}, {"restore", "恢复"}};
  auto it = verb_needs_.find(verb);
  // An action text set through verb_needs wins. Otherwise a known verb gives its word plus the
  // label, and an unknown verb gives the label, a full-width colon and the raw verb.
  if (it != verb_needs_.end() && !it->second.action.empty()) return it->second.action;
  auto w = kWords.find(verb);
  return w != kWords.end() ? w->second + label : label + "：" + verb;
}
ResourceDef& ResourceDef::index(std::vector<std::string> index_fields) {
  // Every field of a composite index must be declared and have a generated column (needs_column).
  // Otherwise there is nothing to index, and declaration throws.
  for (const auto& f : index_fields)
    if (!find_field(f) || !find_field(f)->needs_column())
      throw std::invalid_argument("index on a field that is not filtered, sorted or unique: " + f);
  composite_indexes.push_back(std::move(index_fields));
  return *this;
}

ResourceDef& ResourceDef::max_page_size(int n) {
  page_size_limit = n;
  return *this;
}

// Returns a pointer into fields. It stays valid only until fields changes, for example until
// another field() call appends.
const FieldDef* ResourceDef::find_field(const std::string& n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}
const FieldDef* ResourceDef::find_input_field(const std::string& key) const {
  // Matches either the name or an alias, and the first declared field that matches wins.
  // validate_into then stores the value under the field's own name.
  for (const auto& f : fields)
    if (f.name == key || contains(f.aliases, key)) return &f;
  return nullptr;
}
const TransitionDef* ResourceDef::find_transition(const std::string& a) const {
  for (const auto& t : transitions)
    if (t.action == a) return &t;
  return nullptr;
}

// ---- engine --------------------------------------------------------------------------------

ResourceDef& Engine::add(ResourceDef d) {
  // Each kFilter field that no filter already answers by its own name gets an equality filter
  // under that name. A field "status" can then be filtered with ?status=.
  if (find(d.name)) throw std::invalid_argument("resource declared twice: " + d.name);
  for (const auto& f : d.fields) {
    if (f.has(kFilter) && std::none_of(d.filters.begin(), d.filters.end(),
                                       [&](const FilterDef& x) { return x.param == f.name; }))
      d.filters.push_back(FilterDef{f.name, f.name, FilterOp::kEq});
  }
  // Definitions live behind unique_ptr, so the reference returned here stays valid as more
  // resources are added.
  defs_.push_back(std::make_unique<ResourceDef>(std::move(d)));
  return *defs_.back();
}

const ResourceDef& Engine::def(const std::string& n) const {
  auto* d = find(n);
  if (!d) throw std::invalid_argument("unknown resource " + n);
  return *d;
}
const ResourceDef* Engine::find(const std::string& n) const {
  for (const auto& d : defs_)
    if (d->name == n) return d.get();
  return nullptr;
}
std::vector<const ResourceDef*> Engine::all() const {
  std::vector<const ResourceDef*> out;
  for (const auto& d : defs_) out.push_back(d.get());
  return out;
}
void Engine::add_reference_check(const std::string& target, ReferenceCheck check) {
  // Kept in a multimap, so several checks may guard the same target resource.
  reference_checks_.emplace(target, std::move(check));
}

void Engine::install(store::Connection& conn) {
  for (const auto& d : defs_) {
    // References are checked at install rather than at declaration, so a resource may refer to one
    // declared after it.
    for (const auto& f : d->fields)
      if (!f.refers_to.empty() && !find(f.refers_to))
        throw std::invalid_argument(d->name + "." + f.name + " refers to unknown resource " + f.refers_to);
    conn.exec_script("CREATE TABLE IF NOT EXISTS " + d->table +
                     "(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, ent TEXT NOT NULL, "
                     "doc TEXT NOT NULL CHECK(json_valid(doc)));"
                     "CREATE INDEX IF NOT EXISTS ix_" + d->table + "_ent ON " + d->table + "(ent, seq);");
    std::set<std::string> columns;
    // Names compared without case, as both stores do (PostgreSQL reports them folded).
    for (const auto& c : conn.columns(d->table)) columns.insert(ascii_lower(c));
    // Lists order records without a value first going up (as SQLite does); PostgreSQL's index
    // says so to serve that order in both directions.
    const std::string nulls_low = conn.postgres() ? " NULLS FIRST" : "";
    for (const auto& f : d->fields) {
      if (!f.needs_column()) continue;
      std::string col = d->column(f.name);
      if (!columns.count(ascii_lower(col)))
        conn.exec_script("ALTER TABLE " + d->table + " ADD COLUMN " + col + " " + generated_column(conn, f));
      // Indexes are always led by ent, because every list query filters on it first. seq comes
      // last to match the tie-breaking order.
      if (f.needs_index())
        conn.exec_script("CREATE INDEX IF NOT EXISTS ix_" + d->table + "_" + f.name + " ON " + d->table + "(ent, " +
                         col + nulls_low + ", seq)");
      // The unique index is per enterprise and leaves out records without the value. Many records
      // may therefore lack the field, but two records of one enterprise cannot share it.
      if (f.has(kUnique))
        conn.exec_script("CREATE UNIQUE INDEX IF NOT EXISTS ux_" + d->table + "_" + f.name + " ON " + d->table +
                         "(ent, " + col + ") WHERE " + col + " IS NOT NULL");
    }
    for (const auto& fields : d->composite_indexes) {
      std::string name = "ix_" + d->table, cols = "ent";
      for (const auto& f : fields) {
        name += "_" + f;
        cols += ", " + d->column(f) + nulls_low;
      }
      conn.exec_script("CREATE INDEX IF NOT EXISTS " + name + " ON " + d->table + "(" + cols + ", seq)");
    }
    install_search(conn, *d);
  }
}

std::optional<json> Engine::load(store::Connection& conn, const ResourceDef& d, const std::string& ent,
                                 const std::string& id) const {
  // The lookup is scoped by enterprise, so an id of another enterprise reads as absent.
  auto st = conn.prepare("SELECT doc FROM " + d.table + " WHERE id = ? AND ent = ?");
  st.bind_all(id, ent);
  if (!st.step()) return std::nullopt;
  return json::parse(st.get_text_view(0));
}

std::map<std::string, json> Engine::load_many(store::Connection& conn, const ResourceDef& d, const std::string& ent,
                                              const std::vector<std::string>& ids) const {
  std::map<std::string, json> out;
  if (ids.empty()) return out;
  // All ids go in as one JSON array through json_each, so any number of ids needs one statement.
  // Ids that are not found are simply missing from the map.
  auto st = conn.prepare("SELECT id, doc FROM " + d.table + " WHERE ent = ? AND id IN (SELECT value FROM json_each(?))");
  st.bind_all(ent, json(ids).dump());
  while (st.step()) out.emplace(st.get_text(0), json::parse(st.get_text_view(1)));
  return out;
}

void Engine::erase(Scope& scope, const ResourceDef& d, const std::string& id) {
  // A raw delete that skips the status, reference and hook checks of remove, but still moves the
  // generation.
  scope.conn.prepare("DELETE FROM " + d.table + " WHERE id = ? AND ent = ?").bind_all(id, scope.ent).run();
  touch(scope, d);
}

void Engine::touch(Scope& scope, const ResourceDef& d) {
  // Bumped now and again after commit, so that a count computed between the write and the
  // commit is never cached under the new generation.
  d.generation->fetch_add(1);
  if (scope.after_commit) {
    auto gen = d.generation;
    scope.after_commit([gen] { gen->fetch_add(1); });
  }
}

void Engine::validate_into(Scope&, const ResourceDef& d, json& doc, const json& input, bool creating) {
  if (!input.is_object()) fail(400, "请求体应为 JSON 对象");
  for (const auto& [key, value] : input.items()) {
    // Status can change only through the transition path in update, and id and timestamps only
    // through insert and save. These keys are skipped here.
    if (key == "id" || key == d.created_field || key == d.updated_field || key == d.status_field) continue;
    const FieldDef* f = d.find_input_field(key);
    if (!f) {
      // Undeclared fields are kept as sent: the engine indexes what screens query, and stores the rest.
      if (value.is_null()) doc.erase(key);
      else doc[key] = value;
      continue;
    }
    // Read-only fields are dropped without an error.
    if (f->has(kReadOnly)) continue;
    // A blank value is null, or whitespace-only text for fields that are not text. For a text
    // field an empty string is coerced and stored like any other text.
    bool blank = value.is_null() || (f->type != FieldType::kText && value.is_string() && trim(value.get<std::string>()).empty());
    if (blank) {
      // On create a blank is skipped, so a default may fill it. On update it removes the field
      // from the document.
      if (!creating) doc.erase(f->name);
      continue;
    }
    doc[f->name] = coerce(*f, value);
  }
}

void Engine::check_required(const ResourceDef& d, const json& doc) const {
  for (const auto& f : d.fields) {
    // The number field is exempt because insert assigns a number when it is missing or blank.
    if (!f.has(kRequired) || f.name == d.number_field) continue;
    auto it = doc.find(f.name);
    if (it == doc.end() || empty_value(*it)) fail(400, "缺少必填字段: " + f.name);
  }
}

void Engine::check_unique(store::Connection& conn, const ResourceDef& d, const std::string& ent, const json& doc) const {
  // On update the record's own id is excluded. On create doc has no id yet, so the empty id
  // excludes nothing.
  std::string self = doc.value("id", "");
  for (const auto& f : d.fields) {
    if (!f.has(kUnique)) continue;
    auto it = doc.find(f.name);
    // A missing or null value is never compared. The partial unique index ignores such records
    // too.
    if (it == doc.end() || it->is_null()) continue;
    auto st = conn.prepare("SELECT 1 FROM " + d.table + " WHERE ent = ? AND " + d.column(f.name) + " = ? AND id <> ?");
    st.bind(1, ent);
    bind_json(st, 2, *it);
    st.bind(3, self);
    if (st.step())
      fail(409, f.name + " 已存在: " + (it->is_string() ? it->get<std::string>() : it->dump()));
  }
}

void Engine::check_references(store::Connection& conn, const ResourceDef& d, const std::string& ent,
                              const json& doc) const {
  auto exists = [&](const ResourceDef& target, const std::string& id) {
    auto st = conn.prepare("SELECT 1 FROM " + target.table + " WHERE id = ? AND ent = ?");
    st.bind_all(id, ent);
    return st.step();
  };
  for (const auto& f : d.fields) {
    if (f.refers_to.empty()) continue;
    auto it = doc.find(f.name);
    if (it == doc.end() || it->is_null()) continue;
    // A reference must be a string naming a record of the target resource in the same enterprise.
    // Any other value, such as a number, fails.
    if (!it->is_string() || !exists(def(f.refers_to), it->get<std::string>()))
      fail(400, f.name + " 指向的" + def(f.refers_to).label + "不存在");
  }
  for (const auto& r : d.line_refs) {
    auto arr = doc.find(r.array_field);
    if (arr == doc.end() || !arr->is_array()) continue;
    for (const auto& line : *arr) {
      // Lines that are not objects, or that lack the key or hold null there, are skipped.
      if (!line.is_object() || !line.contains(r.key) || line[r.key].is_null()) continue;
      if (!line[r.key].is_string() || !exists(def(r.target), line[r.key].get<std::string>()))
        fail(400, r.array_field + "." + r.key + " 指向的" + def(r.target).label + "不存在");
    }
  }
}

std::string Engine::why_referenced(store::Connection& conn, const ResourceDef& d, const std::string& ent,
                                   const std::string& id) const {
  std::vector<std::string> reasons;
  // Scans every declared resource for scalar fields and array lines that point at d. `id <> ?`
  // ignores a record that refers to itself.
  for (const auto& other : defs_) {
    for (const auto& f : other->fields) {
      if (f.refers_to != d.name) continue;
      auto st = conn.prepare("SELECT COUNT(*) FROM " + other->table + " WHERE ent = ? AND " + other->column(f.name) +
                             " = ? AND id <> ?");
      st.bind_all(ent, id, id);
      if (st.step() && st.get_int(0) > 0)
        reasons.push_back("仍有 " + std::to_string(st.get_int(0)) + " 条" + other->label + "引用此" + d.label);
    }
    for (const auto& r : other->line_refs) {
      if (r.target != d.name) continue;
      // Counts distinct records, so an order with three lines naming the same item counts once.
      auto st = conn.prepare("SELECT COUNT(DISTINCT t.id) FROM " + other->table + " t, json_each(t.doc, '$." +
                             r.array_field + "') j WHERE t.ent = ? AND json_extract(j.value, '$." + r.key + "') = ?");
      st.bind_all(ent, id);
      if (st.step() && st.get_int(0) > 0)
        reasons.push_back("仍有 " + std::to_string(st.get_int(0)) + " 条" + other->label + "的明细引用此" + d.label);
    }
  }
  auto [b, e] = reference_checks_.equal_range(d.name);
  for (auto it = b; it != e; ++it) {
    std::string why = it->second(conn, ent, id);
    if (!why.empty()) reasons.push_back(why);
  }
  std::string out;
  for (const auto& r : reasons) out += (out.empty() ? "" : "；") + r;
  // Returns an empty string when nothing refers to the record. Otherwise the reasons are joined
  // with full-width semicolons behind one prefix.
  return out.empty() ? out : "无法删除：" + out;
}

int64_t Engine::next_serial(store::Connection& conn, const std::string& ent, const std::string& key) {
  // The first use of a key stores and returns 1, and each later call adds one. The upsert and read
  // are a single statement, so two callers on one counter never get the same value.
  auto st = conn.prepare(
      "INSERT INTO serials(enterprise_id, key, last) VALUES(?, ?, 1) "
      "ON CONFLICT(enterprise_id, key) DO UPDATE SET last = serials.last + 1 RETURNING last");
  st.bind_all(ent, key);
  if (!st.step()) fail(500, "编号生成失败");
  int64_t v = st.get_int(0);
  // Steps the statement to its end after the value is read.
  while (st.step()) {
  }
  return v;
}

std::string Engine::next_number(Scope& scope, const ResourceDef& d) {
  if (d.number_format.empty()) fail(500, d.name + " 未定义编号格式");
  // The counter key is the resource name plus the rendered format with the sequence left as
  // "{seq}". A format with a date therefore gets a fresh counter per day and enterprise.
  std::string key = d.name + ":" + render_number(d.number_format, scope.now, "", true);
  int width = seq_width(d.number_format);
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string seq = std::to_string(next_serial(scope.conn, scope.ent, key));
    // Pads with zeros to the width: with "{seq:3}", serial 7 becomes "007", and serial 1234 stays
    // as it is.
    if (int(seq.size()) < width) seq.insert(0, size_t(width) - seq.size(), '0');
    std::string candidate = render_number(d.number_format, scope.now, seq, false);
    // A number typed by hand may already hold the next value; skip it rather than clash.
    auto st = scope.conn.prepare("SELECT 1 FROM " + d.table + " WHERE ent = ? AND " + d.column(d.number_field) + " = ?");
    st.bind_all(scope.ent, candidate);
    // A taken number still uses up its serial, and the next serial is tried. The loop gives up
    // with 500 after 10000 tries.
    if (!st.step()) return candidate;
  }
  fail(500, "编号生成失败");
}

void Engine::record_history(Scope& scope, const ResourceDef& d, const std::string& id, const std::string& action,
                            const std::string& from, const std::string& to, const std::string& comment) {
  scope.conn
      .prepare(
          "INSERT INTO record_history(enterprise_id, resource, record_id, action, from_status, to_status, comment, "
          "user_id, at) VALUES(?,?,?,?,?,?,?,?,?)")
      .bind_all(scope.ent, d.name, id, action, from, to, comment, scope.user, format_iso_utc(scope.now))
      .run();
}

json Engine::insert(Scope& scope, const ResourceDef& d, json doc) {
  if (!doc.contains("id") || !doc["id"].is_string() || doc["id"].get<std::string>().empty())
    doc["id"] = crypto::new_id();
  // All timestamps of one write come from scope.now, so created and updated are equal on a new
  // record.
  std::string ts = format_iso_utc(scope.now);
  if (!doc.contains(d.created_field)) doc[d.created_field] = ts;
  doc[d.updated_field] = ts;
  if (!d.status_field.empty() && !doc.contains(d.status_field)) doc[d.status_field] = d.initial_status;
  // A number is assigned only when none was given or the given one is blank. A typed number is
  // kept, and check_unique has already vetted it.
  if (!d.number_field.empty() && (!doc.contains(d.number_field) || empty_value(doc[d.number_field])))
    doc[d.number_field] = next_number(scope, d);
  try {
    scope.conn.prepare("INSERT INTO " + d.table + "(id, ent, doc) VALUES(?,?,?)")
        .bind_all(doc["id"].get<std::string>(), scope.ent, doc.dump())
        .run();
  } catch (const store::DbError& e) {
    // Constraint failures, such as the id or a per-enterprise unique index, become 409. Other
    // database errors are rethrown.
    if (e.is_constraint()) fail(409, d.label + " 与已有记录冲突");
    throw;
  }
  touch(scope, d);
  return doc;
}

void Engine::save(Scope& scope, const ResourceDef& d, json& doc) {
  doc[d.updated_field] = format_iso_utc(scope.now);
  try {
    scope.conn.prepare("UPDATE " + d.table + " SET doc = ? WHERE id = ? AND ent = ?")
        .bind_all(doc.dump(), doc["id"].get<std::string>(), scope.ent)
        .run();
  } catch (const store::DbError& e) {
    if (e.is_constraint()) fail(409, d.label + " 与已有记录冲突");
    throw;
  }
  // Zero changed rows means the record vanished or belongs to another enterprise, so 404.
  if (scope.conn.changes() != 1) fail(404, d.label + " 不存在");
  touch(scope, d);
}

json Engine::create(Scope& scope, const ResourceDef& d, const json& input) {
  json doc = json::object();
  validate_into(scope, d, doc, input, true);
  for (const auto& f : d.fields)
    if (!f.default_value.is_null() && !doc.contains(f.name)) doc[f.name] = f.default_value;
  // The status is forced to the initial value, even if defaults set it. before_save hooks run
  // after this and may still change it.
  if (!d.status_field.empty()) doc[d.status_field] = d.initial_status;
  // Hooks get nullptr as the previous document. Required, reference and unique checks run after
  // them, so values set by hooks are checked too.
  for (auto& hook : d.before_save_hooks) hook(scope, doc, nullptr);
  check_required(d, doc);
  check_references(scope.conn, d, scope.ent, doc);
  check_unique(scope.conn, d, scope.ent, doc);
  doc = insert(scope, d, std::move(doc));
  // after_create hooks run after the insert, so they see the assigned id, number and timestamps.
  for (auto& hook : d.after_create_hooks) hook(scope, doc, nullptr);
  record_history(scope, d, doc["id"].get<std::string>(), "create", "", d.status_field.empty() ? "" : doc.value(d.status_field, ""), "");
  return doc;
}

void Engine::apply_transition(Scope& scope, const ResourceDef& d, json& doc, const TransitionDef& t, const json& body) {
  std::string current = doc.value(d.status_field, "");
  // The current status must be one the transition starts from, else 409.
  if (!contains(t.from, current))
    fail(409, "当前状态为「" + current + "」，不能执行「" + t.action + "」");
  doc[d.status_field] = t.to;
  std::string comment;
  // The last present text of comment, reason and remark wins, so remark overrides reason, and
  // reason overrides comment.
  for (const char* k : {"comment", "reason", "remark"})
    if (body.is_object() && body.contains(k) && body[k].is_string()) comment = body[k].get<std::string>();
  record_history(scope, d, doc["id"].get<std::string>(), t.action, current, t.to, comment);
}

json Engine::update(Scope& scope, const ResourceDef& d, const std::string& id, const json& patch) {
  if (!patch.is_object()) fail(400, "请求体应为 JSON 对象");
  auto before = load(scope.conn, d, scope.ent, id);
  if (!before) fail(404, d.label + " 不存在");
  json doc = *before;
  if (!d.status_field.empty() && patch.contains(d.status_field) && !patch[d.status_field].is_null()) {
    const json& wanted = patch[d.status_field];
    std::string current = doc.value(d.status_field, "");
    if (!wanted.is_string()) fail(400, "字段 " + d.status_field + " 应为文本");
    if (wanted.get<std::string>() != current) {
      const TransitionDef* chosen = nullptr;
      for (const auto& t : d.transitions)
        if (t.to == wanted.get<std::string>() && contains(t.from, current)) chosen = &t;
      if (!chosen)
        fail(409, "当前状态为「" + current + "」，不能改为「" + wanted.get<std::string>() + "」");
      apply_transition(scope, d, doc, *chosen, patch);
    }
  }
  // Runs after the transition, and validate_into skips the status key, so the patch cannot undo
  // the status just set.
  validate_into(scope, d, doc, patch, false);
  // Hooks get the stored record from before the patch as the previous document, for comparison.
  for (auto& hook : d.before_save_hooks) hook(scope, doc, &*before);
  check_required(d, doc);
  check_references(scope.conn, d, scope.ent, doc);
  check_unique(scope.conn, d, scope.ent, doc);
  save(scope, d, doc);
  return doc;
}

json Engine::act(Scope& scope, const ResourceDef& d, const std::string& id, const std::string& verb, const json& body) {
  const TransitionDef* t = d.find_transition(verb);
  auto action = d.actions.find(verb);
  // A verb may name a transition, an action, or both. Anything else is 404 before the record is
  // loaded.
  if (!t && action == d.actions.end()) fail(404, "不支持的操作: " + verb);
  auto doc = load(scope.conn, d, scope.ent, id);
  if (!doc) fail(404, d.label + " 不存在");
  // The transition runs first, so an action sees the new status. The document is then saved even
  // when the action returns its own reply.
  if (t) apply_transition(scope, d, *doc, *t, body);
  json reply;
  if (action != d.actions.end()) reply = action->second(scope, *doc, body);
  save(scope, d, *doc);
  return reply.is_null() ? *doc : reply;
}

void Engine::remove(Scope& scope, const ResourceDef& d, const std::string& id) {
  auto doc = load(scope.conn, d, scope.ent, id);
  if (!doc) fail(404, d.label + " 不存在");
  // With no deletable statuses listed, any status may be deleted.
  if (!d.deletable_statuses.empty() && !contains(d.deletable_statuses, doc->value(d.status_field, "")))
    fail(409, "状态为「" + doc->value(d.status_field, "") + "」的" + d.label + "不能删除");
  // Checks run in order: status, references, then delete hooks. A hook never runs for a record
  // that a reference would keep.
  std::string why = why_referenced(scope.conn, d, scope.ent, id);
  if (!why.empty()) fail(409, why);
  for (auto& hook : d.before_delete_hooks) hook(scope, *doc);
  scope.conn.prepare("DELETE FROM " + d.table + " WHERE id = ? AND ent = ?").bind_all(id, scope.ent).run();
  if (!d.share_type.empty())
    scope.conn.prepare("DELETE FROM shares WHERE enterprise_id = ? AND resource_type = ? AND resource_id = ?")
        .bind_all(scope.ent, d.share_type, id)
        .run();
  touch(scope, d);
}

Engine::Select Engine::build_select(const ResourceDef& d, const std::string& ent, const ListQuery& q,
                                    bool postgres) const {
  std::string where = "ent = ?";
  std::vector<json> binds{json(ent)};
  // Only declared filters are read. Query keys without a matching filter are ignored, and each `?`
  // gets its bind in the same order.
  for (const auto& fd : d.filters) {
    auto it = q.filters.find(fd.param);
    if (it == q.filters.end()) continue;
    const FieldDef* f = d.find_field(fd.field);
    std::string col = d.column(fd.field);
    // An array on an equality filter becomes IN (...). Empty or null values are dropped first;
    // none left means no clause, and more than 200 fails with 400.
    if (fd.op == FilterOp::kEq && it->is_array()) {
      std::vector<json> values;
      for (const auto& v : *it)
        if (auto fv = filter_value(f, v)) values.push_back(*fv);
      if (values.empty()) continue;
      if (values.size() > 200) fail(400, "筛选条件 " + fd.param + " 的取值过多");
      where += " AND " + col + " IN (";
      for (size_t i = 0; i < values.size(); ++i) where += i ? ",?" : "?";
      where += ")";
      for (auto& v : values) binds.push_back(std::move(v));
      continue;
    }
    auto value = filter_value(f, *it);
    if (!value) continue;
    switch (fd.op) {
      case FilterOp::kEq:
        where += " AND " + col + " = ?";
        binds.push_back(*value);
        break;
      case FilterOp::kGte:
        where += " AND " + col + " >= ?";
        binds.push_back(*value);
        break;
      case FilterOp::kLte: {
        json v = *value;
        // "up to 2026-12-13" on a timestamp means the whole of that day.
        if (f && f->type == FieldType::kTimestamp && v.is_string() && v.get<std::string>().size() == 10)
          v = v.get<std::string>() + "T23:59:59.999Z";
        where += " AND " + col + " <= ?";
        binds.push_back(v);
        break;
      }
      case FilterOp::kLike:
      case FilterOp::kPrefix: {
        std::string text = value->is_string() ? value->get<std::string>() : value->dump();
        where += " AND " + col + " LIKE ? ESCAPE '\\'";
        // kLike matches anywhere ("ab" becomes "%ab%"), while kPrefix matches only the start
        // ("ab%"). The text is escaped so % and _ typed by a user match literally.
        binds.push_back((fd.op == FilterOp::kLike ? "%" : "") + escape_like(text) + "%");
        break;
      }
    }
  }
  std::string search = trim(q.search);
  if (!search.empty()) append_search(d, search, where, binds, postgres);

  std::string dir = q.descending ? "DESC" : "ASC";
  std::string order = "seq " + dir;
  // Sorting by the created field or id uses seq, the insertion order. Any other field must be
  // declared with kSort.
  if (!q.sort_by.empty() && q.sort_by != d.created_field && q.sort_by != "id") {
    const FieldDef* f = d.find_field(q.sort_by);
    if (!f || !f->has(kSort)) fail(400, "不支持按 " + q.sort_by + " 排序");
    // Records without the field come first going up and last going down, on either store.
    std::string nulls = !postgres ? "" : q.descending ? " NULLS LAST" : " NULLS FIRST";
    // seq breaks ties in the same direction, so paging stays stable when many records share a
    // value.
    order = d.column(f->name) + " " + dir + nulls + ", seq " + dir;
  }
  return Select{where, order, binds};
}

// Searches may use one core fewer than the machine has, but at least one: 8 cores allow 7 searches
// at a time.
Engine::Engine() : search_slots_(std::max(1, int(std::thread::hardware_concurrency()) - 1)) {}

ListResult Engine::list(store::Connection& conn, const ResourceDef& d, const std::string& ent, const ListQuery& q) {
  // A text search is the one list query whose cost grows with the data. Run side by side they
  // would share every core with the cheap requests; instead at most one per core beyond the
  // first runs at a time and the others wait (asleep) for their turn.
  struct Turn {
    Engine* e = nullptr;
    // Frees the search slot on every way out of list, exceptions included, and wakes one waiting
    // search.
    ~Turn() {
      if (!e) return;
      {
        std::lock_guard lock(e->search_mutex_);
        --e->searches_running_;
      }
      e->search_turn_.notify_one();
    }
  } turn;
  std::string search = trim(q.search);
  // Only a search that will actually run, on a resource with searched fields, takes a slot. The
  // wait sleeps on the condition variable until a slot is free.
  if (!search.empty() && !searched_columns(d).empty()) {
    std::unique_lock lock(search_mutex_);
    search_turn_.wait(lock, [&] { return searches_running_ < search_slots_; });
    ++searches_running_;
    turn.e = this;
  }
  // Read before the queries: a write that lands meanwhile moves it on, so nothing computed
  // from an older state is kept under the newer generation.
  uint64_t gen = d.generation->load();
  auto [where, order, binds] = build_select(d, ent, q, conn.postgres());
  // The page size is clamped to 1 through the resource's limit, and pages start at 1: page 3 of
  // size 20 gives offset 40.
  int page_size = std::clamp(q.page_size, 1, d.page_size_limit);
  int64_t offset = int64_t(std::max(q.page, 1) - 1) * page_size;
  // Totals and search matches are kept until the next write of this process. On PostgreSQL other
  // processes write too and no process would hear of it: there every list asks the database.
  const bool keep = !conn.postgres();
  // The key holds the full WHERE, the ORDER and every bind, including the enterprise. The \x1f
  // separator keeps its parts apart.
  std::string key = d.name + "\x1f" + where + "\x1f" + order;
  for (const auto& b : binds) key += "\x1f" + b.dump();
  ListResult out;

  if (turn.e) {
    // A search reads the index and checks each matching row once: the matching rows in list
    // order are kept until the next write, so the total and every further page cost a few
    // lookups by key. Very common terms (more matches than are kept) take the paged way below.
    std::shared_ptr<const std::vector<int64_t>> rows;
    {
      std::lock_guard lock(count_mutex_);
      auto it = match_cache_.find(key);
      // A cached match list counts only when it was built under the current generation, and only
      // on SQLite.
      if (keep && it != match_cache_.end() && it->second.first == gen) rows = it->second.second;
    }
    if (!rows) {
      auto found = std::make_shared<std::vector<int64_t>>();
      auto st = conn.prepare("SELECT seq FROM " + d.table + " WHERE " + where + " ORDER BY " + order + " LIMIT ?");
      int i = 1;
      for (const auto& b : binds) bind_json(st, i++, b);
      // Asks for one row more than is kept. When that row arrives, rows stays empty and the search
      // falls through to the paged query below.
      st.bind(i, int64_t(kKeptMatches + 1));
      while (st.step()) found->push_back(st.get_int(0));
      if (found->size() <= kKeptMatches) {
        rows = found;
        if (keep) {
          std::lock_guard lock(count_mutex_);
          // The whole cache is cleared once it holds 256 entries, rather than evicting entries one
          // by one.
          if (match_cache_.size() >= 256) match_cache_.clear();
          match_cache_[key] = {gen, rows};
        }
      }
    }
    if (rows) {
      out.total = int64_t(rows->size());
      auto st = conn.prepare("SELECT doc FROM " + d.table + " WHERE seq = ?");
      // Loads only the page's slice of the kept seqs, one key lookup each. A seq whose row is gone
      // yields no step and is skipped.
      for (int64_t k = offset; k < out.total && k < offset + page_size; ++k) {
        st.bind(1, (*rows)[size_t(k)]);
        if (st.step()) out.docs.emplace_back(st.get_text_view(0));
        st.reset();
      }
      return out;
    }
  }

  {
    auto st = conn.prepare("SELECT doc FROM " + d.table + " WHERE " + where + " ORDER BY " + order + " LIMIT ? OFFSET ?");
    int i = 1;
    for (const auto& b : binds) bind_json(st, i++, b);
    st.bind(i++, int64_t(page_size));
    st.bind(i++, offset);
    while (st.step()) out.docs.emplace_back(st.get_text_view(0));
  }

  {
    std::lock_guard lock(count_mutex_);
    auto it = count_cache_.find(key);
    // A cached total is used only when built under the current generation, and caching is never
    // done on PostgreSQL.
    if (keep && it != count_cache_.end() && it->second.first == gen) {
      out.total = it->second.second;
      return out;
    }
  }
  // A first page shorter than the page size already holds every match. For example, 7 documents on
  // page 1 of size 20 gives a total of 7 with no COUNT query.
  if (offset == 0 && int(out.docs.size()) < page_size) {
    out.total = int64_t(out.docs.size());
  } else {
    auto st = conn.prepare("SELECT COUNT(*) FROM " + d.table + " WHERE " + where);
    int i = 1;
    for (const auto& b : binds) bind_json(st, i++, b);
    if (st.step()) out.total = st.get_int(0);
  }
  if (!keep) return out;
  std::lock_guard lock(count_mutex_);
  // Cleared whole once it grows past 20000 entries.
  if (count_cache_.size() > 20000) count_cache_.clear();
  count_cache_[key] = {gen, out.total};
  return out;
}

std::string Engine::query_plan(store::Connection& conn, const ResourceDef& d, const std::string& ent,
                               const ListQuery& q) {
  auto [where, order, binds] = build_select(d, ent, q, conn.postgres());
  const bool pg = conn.postgres();
  // Builds the same query list runs with a fixed LIMIT 20. SQLite's EXPLAIN QUERY PLAN puts the
  // step text in column 3, PostgreSQL's EXPLAIN in column 0.
  auto st = conn.prepare(std::string(pg ? "EXPLAIN" : "EXPLAIN QUERY PLAN") + " SELECT doc FROM " + d.table + " WHERE " +
                         where + " ORDER BY " + order + " LIMIT 20");
  int i = 1;
  for (const auto& b : binds) bind_json(st, i++, b);
  std::string plan;
  while (st.step()) plan += st.get_text(pg ? 0 : 3) + "\n";
  return plan;
}

// ---- wire helpers ---------------------------------------------------------------------------

namespace {
// Keys that steer paging, search and sort. The list functions turn every other key into a filter
// candidate.
const std::set<std::string> kListKeys = {"page", "pageSize", "page_size", "limit", "search", "keyword", "q",
                                         "sortBy", "sortField", "orderBy", "sortOrder", "order"};

int int_of(const json& v, int fallback) {
  // Integers are clamped to ±1000000 and other numbers are truncated. A string goes through stoi,
  // so "20abc" gives 20 while "abc" or an overflow gives the fallback.
  if (v.is_number_integer()) return int(std::clamp<int64_t>(v.get<int64_t>(), -1000000, 1000000));
  if (v.is_number()) return int(v.get<double>());
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

void read_common(ListQuery& q, const json& src) {
  // A page below 1 becomes 1. Within each group of synonyms the later key wins, so "limit"
  // overrides "pageSize".
  if (src.contains("page")) q.page = std::max(1, int_of(src["page"], 1));
  for (const char* k : {"pageSize", "page_size", "limit"})
    if (src.contains(k)) {
      int n = int_of(src[k], 20);
      // A page size of zero or below becomes 20. Large sizes are left as they are here and are
      // clamped later in list.
      q.page_size = n > 0 ? n : 20;
    }
  for (const char* k : {"search", "keyword", "q"})
    if (src.contains(k) && src[k].is_string()) q.search = src[k].get<std::string>();
  for (const char* k : {"sortBy", "sortField", "orderBy"})
    if (src.contains(k) && src[k].is_string()) q.sort_by = src[k].get<std::string>();
  for (const char* k : {"sortOrder", "order"})
    if (src.contains(k) && src[k].is_string()) {
      std::string o = ascii_lower(src[k].get<std::string>());
      // Anything but asc, ascend or ascending sorts down, so "desc", "descend" and even unknown
      // words all mean descending.
      q.descending = !(o == "asc" || o == "ascend" || o == "ascending");
    }
}
}  // namespace

ListQuery list_query_from_body(const json& body) {
  ListQuery q;
  if (!body.is_object()) fail(400, "请求体应为 JSON 对象");
  read_common(q, body);
  for (const auto& [k, v] : body.items())
    if (!kListKeys.count(k)) q.filters[k] = v;
  return q;
}

ListQuery list_query_from_params(const http::Request& req) {
  json src = json::object();
  for (const auto& [k, v] : req.query) {
    if (src.contains(k)) {
      // Repeated parameters gather into an array, so ?status=a&status=b becomes ["a","b"] and then
      // an IN filter. Every value arrives as a string.
      if (!src[k].is_array()) src[k] = json::array({src[k]});
      src[k].push_back(v);
    } else {
      src[k] = v;
    }
  }
  ListQuery q;
  read_common(q, src);
  for (const auto& [k, v] : src.items())
    if (!kListKeys.count(k)) q.filters[k] = v;
  return q;
}

std::string rows_reply(const std::vector<std::string>& docs, int64_t total) {
  std::string out = "{\"rows\":[";
  size_t n = 0;
  for (const auto& d : docs) n += d.size() + 1;
  // Each document is already JSON text and is spliced in without parsing. The reserve covers every
  // document plus a comma each, with room for the wrapper.
  out.reserve(n + 40);
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i) out += ',';
    out += docs[i];
  }
  out += "],\"total\":" + std::to_string(total) + "}";
  return out;
}

// The same splicing as rows_reply, with no total and no wrapping object.
std::string array_reply(const std::vector<std::string>& docs) {
  std::string out = "[";
  for (size_t i = 0; i < docs.size(); ++i) {
    if (i) out += ',';
    out += docs[i];
  }
  return out + "]";
}

}  // namespace corvex::engine
