// The resource engine: a screen declares a resource (path, typed fields, filters, numbering,
// status machine, references) and the engine stores it, validates it and answers the standard
// calls (POST R/list, GET R, GET/PATCH/PUT/DELETE R/{id}, POST R/{id}/{verb}, bulk verbs and the
// older GET R/{verb}?id= form). Business rules are hooks written in C++ over the request's
// transaction; everything else is data.
//
// Storage: one table per resource, r_<name>(seq, id, ent, doc JSON). Every field that is filtered,
// sorted, unique, searched or referenced gets a virtual generated column over the document and,
// except searched-only fields, an index (ent, column, seq), so a filtered page of the newest rows
// reads ~20 index entries whatever the table size. Searched fields also feed a trigram full-text
// table r_<name>_fts, so `search` reads the rows that hold the text instead of every row.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/context.hpp"
#include "http/router.hpp"
#include "store/db.hpp"

namespace corvex::engine {

using nlohmann::json;

enum class FieldType { kText, kInteger, kNumber, kMoney, kBoolean, kDate, kTimestamp, kJson };

enum FieldFlag : unsigned {
  kRequired = 1u << 0,  // present and not empty on create; cannot be cleared
  kUnique = 1u << 1,    // unique within the enterprise
  kSearch = 1u << 2,    // matched by the list's `search` / `keyword` text
  kFilter = 1u << 3,    // equality filter under its own name (an array means "any of")
  kSort = 1u << 4,      // may be named in `sortBy`
  kReadOnly = 1u << 5,  // set by the server only; ignored in request bodies
};

enum class FilterOp { kEq, kGte, kLte, kLike, kPrefix };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::kText;
  unsigned flags = 0;
  std::vector<std::string> aliases;  // other names accepted on input (e.g. `sku` for `skuCode`)
  std::vector<std::string> one_of;   // allowed values of a text field
  json default_value;                // applied on create when absent
  std::string refers_to;             // name of a resource whose id this field holds
  // Limits of the value (0 / unset: the default for the field's name and type,
  // see text_limit and number_range).
  size_t max_length = 0;              // text, in characters
  std::optional<double> min_value, max_value;
  bool colour = false;                // text holding "#RGB" or "#RRGGBB"
  bool has(FieldFlag f) const { return (flags & f) != 0; }
  bool needs_column() const { return (flags & (kUnique | kSearch | kFilter | kSort)) || !refers_to.empty(); }
  bool needs_index() const { return (flags & (kUnique | kFilter | kSort)) || !refers_to.empty(); }
};

struct FilterDef {
  std::string param;  // body / query key
  std::string field;
  FilterOp op = FilterOp::kEq;
};

struct TransitionDef {
  std::string action;             // verb: POST R/{id}/{action}
  std::vector<std::string> from;  // statuses it is allowed from
  std::string to;
};

struct LineRef {
  std::string array_field;  // e.g. `items`
  std::string key;          // e.g. `skuId`
  std::string target;       // resource name
};

// What business code works with: one enterprise, one connection inside the request's write
// transaction, the caller and the clock.
struct Scope {
  store::Connection& conn;
  std::string ent;
  std::string user;
  int64_t now = 0;
  std::function<void(std::function<void()>)> after_commit;  // empty: run at once
};
Scope write_scope(http::Ctx& ctx);  // begins the request's transaction
Scope read_scope(http::Ctx& ctx);

using SaveHook = std::function<void(Scope&, json& record, const json* before)>;
using ActionFn = std::function<json(Scope&, json& record, const json& body)>;
using DeleteHook = std::function<void(Scope&, const json& record)>;
using Decorator = std::function<void(http::Ctx&, json& record)>;
// Tells why a record may not be deleted (empty: nothing refers to it).
using ReferenceCheck = std::function<std::string(store::Connection&, const std::string& ent, const std::string& id)>;

// What a custom route of a resource needs: a verb of the resource's area ("read", "write",
// "approve", "act") or a whole scope ("supply:inventory:read"), and the action a refusal names
// (empty: the verb's name with the resource's label, e.g. "查看产品").
struct Need {
  Need(const char* what_) : what(what_) {}
  Need(std::string what_, std::string action_ = "") : what(std::move(what_)), action(std::move(action_)) {}
  std::string what;
  std::string action;
};

class ResourceDef {
 public:
  ResourceDef(std::string name, std::string path, std::string label = "");

  // Declaration (each call refines the last declared field where that makes sense).
  ResourceDef& field(const std::string& name, FieldType type = FieldType::kText, unsigned flags = 0);
  ResourceDef& alias(const std::string& other_name);
  ResourceDef& one_of(std::vector<std::string> values);
  ResourceDef& default_value(json value);
  ResourceDef& refers_to(const std::string& resource_name);
  ResourceDef& max_length(size_t characters);
  ResourceDef& range(double min, double max);
  ResourceDef& colour();
  ResourceDef& filter(const std::string& param, const std::string& field, FilterOp op);
  ResourceDef& status(const std::string& field, const std::string& initial, std::vector<TransitionDef> transitions);
  ResourceDef& deletable_in(std::vector<std::string> statuses);
  // Tokens: {YYYYMMDD} {YYMMDD} {YYYY} {MM} {DD} {seq:N}; e.g. "PO-{YYYYMMDD}-{seq:4}".
  ResourceDef& number(const std::string& field, const std::string& format);
  ResourceDef& timestamps(const std::string& created, const std::string& updated);
  ResourceDef& lines_refer_to(const std::string& array_field, const std::string& key, const std::string& target);
  // A verb without a status change, or extra work after a transition of the same name.
  ResourceDef& action(const std::string& verb, ActionFn fn);
  // Accept "GET R/{verb}?id=" for this verb (older clients); answers 204.
  ResourceDef& legacy_get(const std::string& verb);
  ResourceDef& before_save(SaveHook hook);
  ResourceDef& after_create(SaveHook hook);
  ResourceDef& before_delete(DeleteHook hook);
  ResourceDef& decorate(Decorator fn);
  ResourceDef& shareable_as(const std::string& resource_type);
  ResourceDef& route(const std::string& method, const std::string& subpath, Need need, http::Handler handler);
  // Permissions: reads need supply:<area>:read; creates, updates, deletes and bulk deletes need
  // write; a transition or action needs write unless `verb_needs` names another verb (approve,
  // act) of the area. A resource under /supply without an area cannot be mounted.
  ResourceDef& scope_area(const std::string& area);
  // Records each colleague keeps for themself (export jobs): the product grant is the only need.
  ResourceDef& scope_product_only();
  ResourceDef& verb_needs(const std::string& verb, const std::string& need, const std::string& action = "");
  // The verb that creates, updates and deletes need (default "write"); records that stand for
  // operations rather than master data (credentials of outside systems, say) ask for "act".
  ResourceDef& writes_need(const std::string& verb);
  // The scope a verb of this resource needs ("" when the resource declares no area).
  std::string scope_of(const std::string& verb_or_scope) const;
  std::string verb_scope(const std::string& verb) const;
  std::string verb_action(const std::string& verb) const;
  std::string action_of(const std::string& verb_or_scope) const;
  ResourceDef& max_page_size(int n);
  // A composite index for a filter that screens combine with a sort (or another filter):
  // index({"brand", "skuCode"}) serves "brand = ? ORDER BY skuCode" without sorting.
  ResourceDef& index(std::vector<std::string> fields);

  const FieldDef* find_field(const std::string& name) const;
  const FieldDef* find_input_field(const std::string& key) const;  // by name or alias
  const TransitionDef* find_transition(const std::string& action) const;
  std::string column(const std::string& field) const { return "f_" + field; }
  // The full-text index of the searched fields (see Engine::install).
  std::string search_table() const { return table + "_fts"; }

  std::string name, path, label, table;
  std::vector<FieldDef> fields;
  std::vector<FilterDef> filters;
  std::string status_field, initial_status;
  std::vector<TransitionDef> transitions;
  std::vector<std::string> deletable_statuses;
  std::string number_field, number_format;
  std::string created_field = "createdAt", updated_field = "updatedAt";
  std::vector<LineRef> line_refs;
  std::map<std::string, ActionFn> actions;
  std::vector<std::string> legacy_get_verbs;
  std::vector<SaveHook> before_save_hooks, after_create_hooks;
  std::vector<DeleteHook> before_delete_hooks;
  Decorator decorator;
  std::string share_type;
  std::string area;  // "", an area of the permission table, or "product" (the grant alone)
  struct VerbNeed {
    std::string need, action;
  };
  std::map<std::string, VerbNeed> verb_needs_;
  std::string write_verb = "write";
  struct CustomRoute {
    std::string method, subpath;
    Need need;
    http::Handler handler;
  };
  std::vector<CustomRoute> custom_routes;
  int page_size_limit = 500;
  std::vector<std::vector<std::string>> composite_indexes;
  std::shared_ptr<std::atomic<uint64_t>> generation = std::make_shared<std::atomic<uint64_t>>(0);
};

struct ListQuery {
  int page = 1;
  int page_size = 20;
  json filters = json::object();  // key -> value (from the body or the query)
  std::string search;
  std::string sort_by;
  bool descending = true;
};

struct ListResult {
  std::vector<std::string> docs;  // JSON texts, newest first unless sorted otherwise
  int64_t total = 0;
};

class Engine {
 public:
  ResourceDef& add(ResourceDef def);
  const ResourceDef& def(const std::string& name) const;
  const ResourceDef* find(const std::string& name) const;
  std::vector<const ResourceDef*> all() const;
  void add_reference_check(const std::string& target, ReferenceCheck check);

  void install(store::Connection& conn);  // tables, generated columns, indexes
  void mount(http::Router& router);

  // Data operations, all scoped to one enterprise. Errors are thrown as http::HttpError.
  std::optional<json> load(store::Connection& conn, const ResourceDef& def, const std::string& ent,
                           const std::string& id) const;
  // Many documents by id at once (ids of another enterprise or unknown are absent).
  std::map<std::string, json> load_many(store::Connection& conn, const ResourceDef& def, const std::string& ent,
                                        const std::vector<std::string>& ids) const;
  json create(Scope& scope, const ResourceDef& def, const json& input);
  json update(Scope& scope, const ResourceDef& def, const std::string& id, const json& patch);
  json act(Scope& scope, const ResourceDef& def, const std::string& id, const std::string& verb, const json& body);
  void remove(Scope& scope, const ResourceDef& def, const std::string& id);
  ListResult list(store::Connection& conn, const ResourceDef& def, const std::string& ent, const ListQuery& q);
  // Writes a document a business rule has changed (no validation); refreshes its update time.
  void save(Scope& scope, const ResourceDef& def, json& doc);
  // Stores a new document as given (seeds, workers, bulk loads): id, timestamps, number, status.
  json insert(Scope& scope, const ResourceDef& def, json doc);
  // Deletes a document a business rule ends (no hooks, no reference checks).
  void erase(Scope& scope, const ResourceDef& def, const std::string& id);
  std::string next_number(Scope& scope, const ResourceDef& def);
  // Next value of a named counter of the enterprise; never repeats (runs in the write transaction).
  static int64_t next_serial(store::Connection& conn, const std::string& ent, const std::string& key);
  std::string why_referenced(store::Connection& conn, const ResourceDef& def, const std::string& ent,
                             const std::string& id) const;
  // SQLite's plan for a list query: tests of an area assert that its filters and sorts use an
  // index ("USING INDEX", no "SCAN", no "TEMP B-TREE").
  std::string query_plan(store::Connection& conn, const ResourceDef& def, const std::string& ent,
                         const ListQuery& q);
  void record_history(Scope& scope, const ResourceDef& def, const std::string& id, const std::string& action,
                      const std::string& from, const std::string& to, const std::string& comment);

 private:
  struct Select {
    std::string where, order;
    std::vector<json> binds;
  };
  Select build_select(const ResourceDef& def, const std::string& ent, const ListQuery& q, bool postgres) const;
  void touch(Scope& scope, const ResourceDef& def);
  void validate_into(Scope& scope, const ResourceDef& def, json& doc, const json& input, bool creating);
  void check_required(const ResourceDef& def, const json& doc) const;
  void check_unique(store::Connection& conn, const ResourceDef& def, const std::string& ent, const json& doc) const;
  void check_references(store::Connection& conn, const ResourceDef& def, const std::string& ent, const json& doc) const;
  void apply_transition(Scope& scope, const ResourceDef& def, json& doc, const TransitionDef& t, const json& body);

  std::vector<std::unique_ptr<ResourceDef>> defs_;
  std::multimap<std::string, ReferenceCheck> reference_checks_;
  std::mutex count_mutex_;
  std::unordered_map<std::string, std::pair<uint64_t, int64_t>> count_cache_;

  // A search's matching rows in list order, per query, valid for one generation of the resource.
  static constexpr size_t kKeptMatches = 10000;
  std::unordered_map<std::string, std::pair<uint64_t, std::shared_ptr<const std::vector<int64_t>>>> match_cache_;
  // Text searches take turns (see Engine::list).
  std::mutex search_mutex_;
  std::condition_variable search_turn_;
  int searches_running_ = 0;
  const int search_slots_;

 public:
  Engine();
};

// Limits the engine applies to input (a value beyond them is refused with 400 naming the field).
// Text: the declared maximum, else by the field's name: codes and SKUs 64, names and titles 200,
// remarks, descriptions, notes, contents, addresses and links 2000, ids 128, anything else 500.
size_t text_limit(const FieldDef& f);
// Numbers: the declared range, else integers within +/-(2^53-1) (exact in the page's numbers),
// money within +/-1e12, other numbers within +/-1e15.
std::pair<double, double> number_range(const FieldDef& f);
bool is_colour(std::string_view text);

// Wire helpers shared with hand-written resources.
ListQuery list_query_from_body(const json& body);
ListQuery list_query_from_params(const http::Request& req);
std::string rows_reply(const std::vector<std::string>& docs, int64_t total);
std::string array_reply(const std::vector<std::string>& docs);

}  // namespace corvex::engine
