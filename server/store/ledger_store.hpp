// Tables of the stock ledger: stock lines (one product in one warehouse), stock records (one per
// posted document line) and history entries (every bucket before and after). Only the ledger's
// posting function writes them.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace corvex::store::ledger {

inline constexpr int kBuckets = 7;  // quantity, reserved, pending_qc, defective, transfer_in_transit, inbound, planned

struct LineRow {
  std::string warehouse_id, sku_id;
  std::array<int64_t, kBuckets> q{};
  std::optional<double> purchase_unit_cost, unit_fee, landed_cost, unit_cost;
  std::optional<std::string> currency;
};

struct RecordRow {
  std::string id;
  std::string created_at;
  std::string warehouse_id, sku_id, sku;
  std::string change_type, bucket;
  int64_t change = 0, before = 0, after = 0;
  std::string source_no, reason, operator_name;
  std::optional<double> unit_cost;  // the cost a receipt carried, when it carried one
};

struct HistoryRow {
  int64_t at_ms = 0;
  std::string warehouse_id, sku_id, op, source_no;
  std::array<int64_t, kBuckets> before{}, after{};
};

void migrate(Connection& conn);
// Once the catalogue's tables exist: lines keep their product's code (the list's order) when the
// code changes, and lines from before the code was kept get theirs.
void link_products(Connection& conn);

// The name stock records show for the person who posted.
std::string operator_name(Connection& conn, const std::string& user_id);

std::optional<LineRow> load_line(Connection& conn, const std::string& ent, const std::string& warehouse,
                                 const std::string& sku);
// Writes a line's new state only if it still holds `expected` (nullopt: the line must not exist
// yet). False when another writer got there first; nothing is written then.
bool write_line(Connection& conn, const std::string& ent, const LineRow& next, const std::optional<LineRow>& expected,
                int64_t now_ms);
std::vector<LineRow> lines_of_warehouse(Connection& conn, const std::string& ent, const std::string& warehouse);
std::vector<LineRow> lines_of_sku(Connection& conn, const std::string& ent, const std::string& sku);
int64_t count_lines_with_stock(Connection& conn, const std::string& ent, const char* column, const std::string& id);

void insert_record(Connection& conn, const std::string& ent, const RecordRow& r, int64_t now_ms);
void insert_history(Connection& conn, const std::string& ent, const HistoryRow& h);

struct RecordFilter {
  std::string warehouse_id, sku_id, change_type, search;
  int page = 1, page_size = 20;
};
std::vector<RecordRow> list_records(Connection& conn, const std::string& ent, const RecordFilter& f, int64_t& total);

struct DetailRow {
  LineRow line;
  std::string warehouse_name, sku_code, sku_name, seller_sku;
};
// Stock lines by warehouse name then SKU code; `keyword`: a substring of the SKU code, name or
// seller SKU, ignoring case.
std::vector<DetailRow> list_detail(Connection& conn, const std::string& ent, const std::string& warehouse,
                                   const std::string& keyword, int page, int page_size, int64_t& total);
// Units that left a line's available stock for good (sales, shipments, transfers, assembly) since
// `since_ms`.
int64_t outflow_since(Connection& conn, const std::string& ent, const std::string& warehouse, const std::string& sku,
                      int64_t since_ms);

// The kinds of stock record that take units out of a line for good (sales, shipments, transfers,
// assembly) and that bring units in; the reports and the planning figures read the same lists.
inline const std::vector<std::string> kOutflowKinds = {"outbound", "ship_out", "transfer_out", "assembly_out"};
inline const std::vector<std::string> kReceiptKinds = {"inbound", "purchase_receive", "consumable_receive", "transfer_in",
                                                       "assembly_in"};
// "'a', 'b'" for an IN clause; only for the constant lists above, never for input.
std::string sql_kinds(const std::vector<std::string>& kinds);
// Each line's buckets after its last history entry before `before_ms` (lines without one are absent).
struct LineAt {
  std::string warehouse_id, sku_id;
  std::array<int64_t, kBuckets> q{};
};
std::vector<LineAt> lines_before(Connection& conn, const std::string& ent, const std::string& warehouse, int64_t before_ms);
// Every line of the enterprise (optionally one warehouse) with the product code it keeps.
struct CodedLine {
  LineRow line;
  std::string sku_code;
};
std::vector<CodedLine> lines_of(Connection& conn, const std::string& ent, const std::string& warehouse);
// When a line's records began, when its receipts began and last came, and when units last left
// it for good (-1: never); lines without records are absent.
struct LineTimes {
  int64_t first_at = -1, first_in_at = -1, last_in_at = -1, last_out_at = -1;
};
using LineKeyPair = std::pair<std::string, std::string>;  // warehouse, product
std::map<LineKeyPair, LineTimes> line_times(Connection& conn, const std::string& ent, const std::string& warehouse);
// Units that left each line for good in [from_ms, to_ms).
std::map<LineKeyPair, int64_t> outflow_between(Connection& conn, const std::string& ent, const std::string& warehouse,
                                               int64_t from_ms, int64_t to_ms);
// Value received since `since_ms` by receipts from outside (not transfers or assembly), per UTC day
// (days since the epoch): units × the cost the receipt carried, else the line's unit cost; without
// either a receipt adds nothing.
std::map<int64_t, double> outside_receipt_value_by_day(Connection& conn, const std::string& ent, int64_t since_ms);
// History of the enterprise (optionally one warehouse) up to `until_ms`, oldest first.
std::vector<HistoryRow> history_until(Connection& conn, const std::string& ent, const std::string& warehouse,
                                      int64_t until_ms);

// Savepoint that rolls back unless released.
class Savepoint {
 public:
  Savepoint(Connection& conn, const char* name);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void release();

 private:
  Connection& conn_;
  std::string name_;
  bool open_ = true;
};

}  // namespace corvex::store::ledger
