/*
 * Copies every shared data table from one store connection to another and then checks the result.
 * copy_store first writes a marker setting on the target that names the source. Each table is then
 * replaced on the target in its own write transaction, and on PostgreSQL the identity sequences
 * are moved past the copied ids. Finally every table is compared by row count and an
 * order-independent checksum, and the marker is removed only if all tables match.
 * first_table_with_rows separately tells whether a store already holds data.
 */
#include "store/copy.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace corvex::store {

namespace {

// Tables that describe the database itself rather than hold its data: each side keeps its own.
bool bookkeeping(const std::string& table) { return table == "schema_migrations" || table == "sqlite_sequence"; }

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The copy marker is not part of the data being compared.
std::string where_not_marker(const std::string& table) {
  // The key is spliced into the SQL as a literal. Filtering it out of the delete, copy and
  // checksum keeps the target's marker through each table's delete and stops a source marker from
  // being copied over it.
  return table == "settings" ? std::string(" WHERE key <> '") + kCopyIncomplete + "'" : "";
}

// One 64-bit FNV-1a step per byte, using the standard FNV prime. Callers pass the previous hash to
// chain fields together.
uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string first_table_with_rows(Connection& conn) {
  // Tables are visited in the order conn.tables() gives. The first one with a qualifying row is
  // returned, or an empty string when the store has no data.
  for (const auto& t : conn.tables()) {
    if (bookkeeping(t)) continue;
    // Start-up itself writes a few settings; data means anything beyond them.
    std::string sql = "SELECT 1 FROM " + t +
                      (t == "settings" ? " WHERE key NOT IN ('access_stamp', 'token_key_id', 'token_signing_key')" : "") +
                      " LIMIT 1";
    auto st = conn.prepare(sql);
    if (st.step()) return t;
  }
  return "";
}

// Columns are kept in the source's order when the target also has them, compared
// case-insensitively. Columns present on only one side are left out of both copy and checksum.
// Tables found only on the target are ignored, while a source table missing on the target throws.
std::vector<std::pair<std::string, std::vector<std::string>>> shared_tables(Connection& a, Connection& b) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  auto b_tables = b.tables();
  for (const auto& t : a.tables()) {
    if (bookkeeping(t)) continue;
    if (std::find(b_tables.begin(), b_tables.end(), t) == b_tables.end())
      throw std::runtime_error("the target has no table " + t + ": is it the same version of the server?");
    auto b_cols = b.columns(t, true);
    for (auto& c : b_cols) c = lower(c);
    std::vector<std::string> cols;
    for (const auto& c : a.columns(t, true))
      if (std::find(b_cols.begin(), b_cols.end(), lower(c)) != b_cols.end()) cols.push_back(c);
    out.emplace_back(t, cols);
  }
  return out;
}

std::pair<int64_t, std::string> table_checksum(Connection& conn, const std::string& table,
                                               const std::vector<std::string>& columns) {
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + c;
  auto st = conn.prepare("SELECT " + list + " FROM " + table + where_not_marker(table));
  int64_t rows = 0;
  uint64_t sum = 0, mixed = 0;
  while (st.step()) {
    // Each row starts from the FNV offset basis. Every value is prefixed with a tag for its kind,
    // so NULL, integer 1 and text "1" all hash differently.
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < int(columns.size()); ++i) {
      char buf[32];
      switch (st.kind(i)) {
        case StmtImpl::Kind::kNull: h = fnv1a(h, std::string_view("\x01N", 2)); break;
        case StmtImpl::Kind::kInt: {
          // to_chars writes the shortest text for the number, and 32 bytes hold any int64 or
          // double.
          auto r = std::to_chars(buf, buf + sizeof buf, st.get_int(i));
          h = fnv1a(fnv1a(h, "\x01I"), std::string_view(buf, size_t(r.ptr - buf)));
          break;
        }
        case StmtImpl::Kind::kDouble: {
          auto r = std::to_chars(buf, buf + sizeof buf, st.get_double(i));
          h = fnv1a(fnv1a(h, "\x01" "D"), std::string_view(buf, size_t(r.ptr - buf)));
          break;
        }
        case StmtImpl::Kind::kBlob: h = fnv1a(fnv1a(h, "\x01" "B"), st.get_blob(i)); break;
        case StmtImpl::Kind::kText: h = fnv1a(fnv1a(h, "\x01T"), st.get_text_view(i)); break;
      }
    }
    ++rows;
    // Both the sum and the xor are order-independent, since the SELECT has no ORDER BY. They still
    // differ from each other: a row repeated twice adds twice to sum but cancels out of mixed.
    sum += h;
    mixed ^= h * 0x9E3779B97F4A7C15ull;
  }
  char out[40];
  // Gives 32 hex digits, sum first and then mixed, each zero-padded to 16.
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(sum),
                static_cast<unsigned long long>(mixed));
  return {rows, out};
}

std::vector<TableCheck> copy_store(Connection& from, Connection& to, const std::string& from_name,
                                   const std::function<void(const std::string& table)>& progress) {
  auto tables = shared_tables(from, to);
  {
    WriteTx tx(to);
    // The marker is committed before any table is touched. If copying stops partway, the target
    // stays marked with the source's name.
    to.prepare("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind_all(kCopyIncomplete, from_name)
        .run();
    tx.commit();
  }
  for (const auto& [table, cols] : tables) {
    if (progress) progress(table);
    std::string list, marks;
    for (const auto& c : cols) {
      list += (list.empty() ? "" : ", ") + c;
      marks += marks.empty() ? "?" : ", ?";
    }
    WriteTx tx(to);
    // Emptying the table first, in the same transaction as the inserts, makes a rerun replace the
    // rows rather than add to them.
    to.prepare("DELETE FROM " + table + where_not_marker(table)).run();
    auto read = from.prepare("SELECT " + list + " FROM " + table + where_not_marker(table));
    auto write = to.prepare("INSERT INTO " + table + "(" + list + ") VALUES(" + marks + ")");
    while (read.step()) {
      for (int i = 0; i < int(cols.size()); ++i) {
        // Each value is bound as the kind the source reported for that cell, so types follow the
        // source row by row.
        switch (read.kind(i)) {
          case StmtImpl::Kind::kNull: write.bind(i + 1, nullptr); break;
          case StmtImpl::Kind::kInt: write.bind(i + 1, read.get_int(i)); break;
          case StmtImpl::Kind::kDouble: write.bind(i + 1, read.get_double(i)); break;
          case StmtImpl::Kind::kBlob: write.bind_blob(i + 1, read.get_blob(i)); break;
          case StmtImpl::Kind::kText: write.bind(i + 1, read.get_text_view(i)); break;
        }
      }
      write.run();
      // Resetting lets one prepared insert serve every row.
      write.reset();
    }
    if (to.postgres()) {
      // Rows came with their own sequence numbers: the next one made here continues after them.
      std::vector<std::string> identity;
      {
        auto st = to.prepare(
            "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
            "AND is_identity = 'YES'");
        st.bind(1, table);
        while (st.step()) identity.push_back(st.get_text(0));
      }
      // setval with false makes the next value exactly MAX+1. For example, a highest id of 42
      // gives 43, and an empty table gives 1.
      for (const auto& c : identity)
        to.prepare("SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT MAX(" + c + ") FROM " + table +
                   "), 0) + 1, false)")
            .bind_all(table, c)
            .run();
    }
    tx.commit();
  }
  std::vector<TableCheck> checks;
  bool all = true;
  for (const auto& [table, cols] : tables) {
    TableCheck c;
    c.table = table;
    std::tie(c.source_rows, c.source_sum) = table_checksum(from, table, cols);
    std::tie(c.target_rows, c.target_sum) = table_checksum(to, table, cols);
    all = all && c.ok();
    checks.push_back(std::move(c));
  }
  // The marker is cleared only when every table's check passes. Otherwise it stays, and the
  // returned checks show which tables differ.
  if (all) {
    WriteTx tx(to);
    to.prepare("DELETE FROM settings WHERE key = ?").bind(1, kCopyIncomplete).run();
    tx.commit();
  }
  return checks;
}

}  // namespace corvex::store
