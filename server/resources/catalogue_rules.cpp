/*
 * Helper rules for the product catalogue that touch no database: splitting typed SKU lists, keying
 * SKUs without regard to case, guarding and building the category tree, checking price tiers and
 * dimensions, and turning spreadsheet rows into product bodies. Import runs in two steps:
 * map_header finds where each import_columns() entry sits in the header row, comparing header_key
 * forms, and row_to_product then reads each data row through those indices. non_negative_number is
 * the shared number check behind tiers, dimensions and the numeric spreadsheet cells. Failures are
 * returned as Result errors that carry a status and a message.
 */
#include "resources/catalogue_rules.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/text.hpp"

namespace corvex::catalogue {

// Scans byte by byte and collects a code in cur until it meets an ASCII separator or one of three
// three-byte UTF-8 separators. Bytes of any other multi-byte character are copied one at a time,
// so non-ASCII codes survive whole. Example: "a-1;;b" gives {"a-1","b"}, because flush skips the
// empty run between the two semicolons.
std::vector<std::string> split_sku_codes(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  // Pushes only non-empty codes, so a run of separators never adds an empty entry. The clear()
  // after the move makes cur usable again, because the state of a moved-from string is
  // unspecified.
  auto flush = [&] {
    if (!cur.empty()) out.push_back(std::move(cur));
    cur.clear();
  };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      flush();
      ++i;
    } else if (text.substr(i, 3) == "\xEF\xBC\x8C" || text.substr(i, 3) == "\xE3\x80\x80" ||
               text.substr(i, 3) == "\xEF\xBC\x9B") {  // ， ideographic space ；
      // The three bytes are skipped as one unit rather than added to a code. substr stops at the
      // end of text, so a trailing fragment of one or two bytes never matches here and is kept as
      // code bytes.
      flush();
      i += 3;
    } else {
      cur.push_back(char(c));
      ++i;
    }
  }
  flush();
  return out;
}

// Trims first and lowercases second, so " AbC " and "abc" get the same key.
std::string sku_key(std::string_view sku) { return ascii_lower(trim(sku)); }

// Walks upward from new_parent through parent_of and reports true if it reaches id. The walk ends
// false at an empty parent or at an id that parent_of does not hold. Example: parent_of {b:a,
// c:b}, id a, new_parent c gives c → b → a, which hits id, so the result is true. An empty
// new_parent means top level and never makes a cycle.
bool would_make_cycle(const std::map<std::string, std::string>& parent_of, const std::string& id,
                      const std::string& new_parent) {
  std::set<std::string> seen;
  std::string at = new_parent;
  while (!at.empty()) {
    if (at == id) return true;
    // A repeated id means the chain above new_parent already loops. Without this check the while
    // loop would never end on a damaged tree.
    if (!seen.insert(at).second) return true;
    auto it = parent_of.find(at);
    // An id with no entry in parent_of is treated as a root, which ends the chain.
    if (it == parent_of.end()) return false;
    at = it->second;
  }
  return false;
}

json build_category_tree(const std::vector<json>& flat) {
  // order holds indices sorted by sortOrder. stable_sort keeps input order among equal values, and
  // a missing or non-numeric sortOrder counts as 0.
  std::vector<size_t> order(flat.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto sort_of = [&](size_t i) {
    const auto& v = flat[i].value("sortOrder", json(0));
    return v.is_number() ? v.get<double>() : 0.0;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sort_of(a) < sort_of(b); });
  std::map<std::string, size_t> index;
  // index is used only to test whether a parent id exists. When ids repeat, the later position
  // overwrites the earlier one.
  for (size_t i = 0; i < flat.size(); ++i) index[flat[i].value("id", "")] = i;
  std::map<std::string, std::vector<size_t>> children;
  std::vector<size_t> roots;
  // Visiting in sorted order puts both roots and each children list in sort order. A category
  // becomes a root when its parent is empty, unknown, or its own id.
  for (size_t i : order) {
    std::string parent = flat[i].contains("parentId") && flat[i]["parentId"].is_string() ? flat[i]["parentId"].get<std::string>() : "";
    if (parent.empty() || !index.count(parent) || parent == flat[i].value("id", "")) roots.push_back(i);
    else children[parent].push_back(i);
  }
  // placed lets each category be emitted once. In a stored loop such as a→b→a, the second visit is
  // skipped instead of recursing forever.
  std::vector<bool> placed(flat.size(), false);
  // Marks the node placed before it visits the children, so a loop back to it is cut. Children are
  // looked up by this node's id, so categories that share an id also share one children list.
  std::function<json(size_t)> node = [&](size_t i) {
    placed[i] = true;
    json n = flat[i];
    n["children"] = json::array();
    for (size_t c : children[flat[i].value("id", "")])
      if (!placed[c]) n["children"].push_back(node(c));
    return n;
  };
  json out = json::array();
  for (size_t r : roots)
    if (!placed[r]) out.push_back(node(r));
  // Whatever a stored loop kept out of reach still shows, once, at the top.
  for (size_t i : order)
    if (!placed[i]) out.push_back(node(i));
  return out;
}

// Null, and strings that are empty after trimming, give an empty optional (not given) rather than
// an error. Numbers and numeric strings must be finite, ≥ 0 and ≤ 1e12. Booleans, arrays and
// objects fail with a 400 that names `what`. Example: "1e3" gives 1000, while "12abc" fails.
Result<std::optional<double>> non_negative_number(const json& v, const std::string& what) {
  if (v.is_null()) return std::optional<double>();
  double d = 0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    std::string s = trim(v.get<std::string>());
    if (s.empty()) return std::optional<double>();
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    // strtod must use up the whole trimmed text. Trailing characters stop end short, and text that
    // does not parse leaves end at the start, so both cases fail here.
    if (end != s.c_str() + s.size()) return Error{400, what + " 应为数字"};
  } else {
    return Error{400, what + " 应为数字"};
  }
  if (!std::isfinite(d)) return Error{400, what + " 应为有限的数字"};
  if (d < 0) return Error{400, what + " 不能为负数"};
  if (d > 1e12) return Error{400, what + " 超出范围（最大 1000000000000）"};
  return std::optional<double>(d);
}

// Among tiers whose minQty ≤ qty and whose numeric maxQty, if present, is ≥ qty, picks the one
// with the largest minQty. Tiers without a numeric minQty are ignored, and on equal minQty the
// first one wins. Example: tiers {min 0}, {min 10, max 49}, {min 50} with qty 30 pick the min 10
// tier; qty 60 picks min 50. The pointer refers into tiers and is valid only while tiers lives
// unchanged.
const json* pick_tier(const json& tiers, double qty) {
  if (!tiers.is_array()) return nullptr;
  const json* best = nullptr;
  // Starting at -1 lets a tier with minQty 0 be chosen.
  double best_min = -1;
  for (const auto& t : tiers) {
    if (!t.is_object() || !t.contains("minQty") || !t["minQty"].is_number()) continue;
    double mn = t["minQty"].get<double>();
    if (mn > qty) continue;
    if (t.contains("maxQty") && t["maxQty"].is_number() && t["maxQty"].get<double>() < qty) continue;
    if (mn > best_min) {
      best = &t;
      best_min = mn;
    }
  }
  return best;
}

// Checks tiers in input order and stops at the first error. A missing minQty becomes 0, unitPrice
// is required, and maxQty must exceed minQty. Each tier is rebuilt with only minQty, the
// round_money unitPrice, maxQty (null when absent), currency (trimmed, default CNY) and id. The
// result is sorted by minQty. Null input means an empty list.
Result<json> normalise_tiers(const json& tiers, const std::function<std::string()>& new_id) {
  if (tiers.is_null()) return json::array();
  if (!tiers.is_array()) return Error{400, "tiers 应为数组"};
  json out = json::array();
  std::set<double> mins;
  for (const auto& t : tiers) {
    if (!t.is_object()) return Error{400, "阶梯价格式无效"};
    auto mn = non_negative_number(t.value("minQty", json()), "起订量");
    if (!mn) return mn.error();
    auto price = non_negative_number(t.value("unitPrice", json()), "阶梯单价");
    if (!price) return price.error();
    // price.value() is empty when unitPrice is null or blank. A price of 0 that is actually given
    // still passes.
    if (!price.value()) return Error{400, "阶梯单价必填"};
    auto mx = non_negative_number(t.value("maxQty", json()), "上限量");
    if (!mx) return mx.error();
    double min_qty = mn.value().value_or(0);
    if (mx.value() && *mx.value() <= min_qty) return Error{400, "阶梯上限量必须大于起订量"};
    // Duplicates are compared after parsing, so a text "10" and a number 10 collide and give a
    // 409.
    if (!mins.insert(min_qty).second) return Error{409, "起订量重复的阶梯: " + json(min_qty).dump()};
    json n = {{"minQty", min_qty}, {"unitPrice", round_money(*price.value())}};
    if (mx.value()) n["maxQty"] = *mx.value();
    else n["maxQty"] = nullptr;
    n["currency"] = t.contains("currency") && t["currency"].is_string() && !trim(t["currency"].get<std::string>()).empty()
                        ? trim(t["currency"].get<std::string>())
                        : std::string("CNY");
    // A non-empty string id is kept as sent, without checking that it is unique. Otherwise new_id
    // supplies one.
    n["id"] = t.contains("id") && t["id"].is_string() && !t["id"].get<std::string>().empty() ? t["id"].get<std::string>() : new_id();
    out.push_back(std::move(n));
  }
  // std::sort is not stable, but minQty is unique by now, so the order is fully determined.
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["minQty"].get<double>() < b["minQty"].get<double>(); });
  return out;
}

// Each of the four measures is optional: null or blank leaves its key out, and the first bad field
// fails with its label. Keys not listed are dropped. For cartons, unitsPerCarton must be a whole
// number ≥ 1: "12" gives 12, while "0" and "2.5" fail. A null src gives an empty object.
Result<json> read_dimensions(const json& src, bool carton) {
  if (src.is_null()) return json::object();
  if (!src.is_object()) return Error{400, "尺寸应为对象"};
  static const std::vector<std::pair<const char*, const char*>> kFields = {
      {"lengthCm", "长(cm)"}, {"widthCm", "宽(cm)"}, {"heightCm", "高(cm)"}, {"weightKg", "重(kg)"}};
  json out = json::object();
  for (const auto& [key, title] : kFields) {
    auto v = non_negative_number(src.value(key, json()), title);
    if (!v) return v.error();
    if (v.value()) out[key] = *v.value();
  }
  if (carton) {
    auto v = non_negative_number(src.value("unitsPerCarton", json()), "装箱数");
    if (!v) return v.error();
    if (v.value()) {
      double n = *v.value();
      if (n < 1 || n != std::floor(n)) return Error{400, "装箱数应为正整数"};
      // The value is stored as an integer after the whole-number check, so 12.0 is written as 12.
      out["unitsPerCarton"] = int64_t(n);
    }
  }
  return out;
}

// Codes are compared after trimming and ASCII lowercasing, while the Chinese labels must equal the
// trimmed text exactly. Blank text defaults to single. Unrecognised text gives nullopt so the
// caller can reject the cell.
std::optional<std::string> kind_from_text(std::string_view text) {
  std::string t = trim(text);
  std::string low = ascii_lower(t);
  if (low.empty() || low == "single" || t == "主品" || t == "单品") return std::string("single");
  if (low == "assembly" || t == "组合品" || t == "组合产品") return std::string("assembly");
  if (low == "semi_finished" || t == "辅料" || t == "待组装产品") return std::string("semi_finished");
  if (low == "package" || t == "箱子" || t == "箱子产品" || t == "包装") return std::string("package");
  return std::nullopt;
}

// Maps each of the four codes to one label that kind_from_text accepts back. Unknown codes are
// returned unchanged.
std::string kind_label(std::string_view kind) {
  if (kind == "single") return "主品";
  if (kind == "assembly") return "组合品";
  if (kind == "semi_finished") return "辅料";
  if (kind == "package") return "箱子产品";
  return std::string(kind);
}

// A blank cell counts as false. Text that matches neither list gives nullopt.
std::optional<bool> bool_from_text(std::string_view text) {
  std::string t = ascii_lower(trim(text));
  if (t == "1" || t == "true" || t == "y" || t == "yes" || t == "是") return true;
  if (t.empty() || t == "0" || t == "false" || t == "n" || t == "no" || t == "否") return false;
  return std::nullopt;
}

// Built once as a function-local static. map_header returns indices in this order and tests index
// 0 for the SKU column, so sku must stay first.
const std::vector<SheetColumn>& import_columns() {
  static const std::vector<SheetColumn> kColumns = {
      {"sku", "SKU", {"SKU*", "skuCode", "SKU 编号", "本地SKU", "本地 SKU"}},
      {"productName", "产品名称", {"品名", "skuName", "名称"}},
      {"asin", "ASIN/MSKU", {"sellerSku", "卖家 SKU", "卖家SKU", "ASIN"}},
      {"upc", "UPC", {"条码"}},
      {"brand", "品牌", {}},
      {"specification", "规格", {}},
      {"materialKind", "物料类型", {"类型", "产品类型"}},
      {"category", "类目", {"categoryId", "品类"}},
      {"pkgQty", "装箱数量", {"箱规"}},
      {"purchaseUrl", "采购链接", {}},
      {"remark", "备注", {}},
      {"isSmallLight", "小而轻", {}},
      {"costPrice", "采购成本", {"采购单价"}},
      {"lengthCm", "长(cm)", {}},
      {"widthCm", "宽(cm)", {}},
      {"heightCm", "高(cm)", {}},
      {"weightKg", "重(kg)", {}},
  };
  return kColumns;
}

// Example: " SKU 编号* " becomes "sku编号". Only the space character is removed from inside the text.
std::string header_key(std::string_view text) {
  std::string t = trim(text);
  while (!t.empty() && t.back() == '*') t.pop_back();
  std::string out;
  for (char c : ascii_lower(t))
    if (c != ' ') out.push_back(c);
  return out;
}

// For each column, the first header cell whose key equals the key of the column's title, field or
// any other title wins, and later matches are ignored. Nothing stops two columns from claiming the
// same header cell.
Result<std::vector<int>> map_header(const std::vector<std::string>& header) {
  const auto& cols = import_columns();
  std::vector<int> out(cols.size(), -1);
  for (size_t c = 0; c < cols.size(); ++c) {
    std::vector<std::string> names = {header_key(cols[c].title), header_key(cols[c].field)};
    for (const auto& o : cols[c].other_titles) names.push_back(header_key(o));
    for (size_t h = 0; h < header.size() && out[c] < 0; ++h)
      if (std::find(names.begin(), names.end(), header_key(header[h])) != names.end()) out[c] = int(h);
  }
  if (out[0] < 0) return Error{400, "表头缺少 SKU 列（请使用导入模板）"};
  return out;
}

// Walks the columns in import_columns order. A column missing from the header, past the end of the
// row, or blank after trimming is skipped, so short rows are accepted. The first bad cell ends the
// row with its error. Category names go through category_of to become categoryId. The four
// measures are gathered under itemDim, and other fields are copied as trimmed text.
Result<json> row_to_product(const std::vector<int>& columns, const std::vector<std::string>& row,
                            const std::function<std::optional<std::string>(const std::string&)>& category_of) {
  const auto& cols = import_columns();
  json body = json::object();
  json dims = json::object();
  for (size_t c = 0; c < cols.size(); ++c) {
    if (columns[c] < 0 || size_t(columns[c]) >= row.size()) continue;
    std::string cell = trim(row[size_t(columns[c])]);
    if (cell.empty()) continue;
    const std::string& f = cols[c].field;
    const std::string& title = cols[c].title;
    if (f == "materialKind") {
      auto k = kind_from_text(cell);
      if (!k) return Error{400, title + "无效: " + cell};
      body[f] = *k;
    } else if (f == "category") {
      auto id = category_of(cell);
      if (!id) return Error{400, "类目不存在: " + cell};
      body["categoryId"] = *id;
    } else if (f == "isSmallLight") {
      auto b = bool_from_text(cell);
      if (!b) return Error{400, title + "应为 是/否: " + cell};
      body[f] = *b;
    } else if (f == "pkgQty") {
      auto n = non_negative_number(cell, title);
      if (!n) return n.error();
      // The cell is non-blank, so a value is present here. 3.0 is stored as 3, while 3.5 fails.
      if (*n.value() != std::floor(*n.value())) return Error{400, title + " 应为整数: " + cell};
      body[f] = int64_t(*n.value());
    } else if (f == "costPrice") {
      auto n = non_negative_number(cell, title);
      if (!n) return n.error();
      body[f] = round_money(*n.value());
    } else if (f == "lengthCm" || f == "widthCm" || f == "heightCm" || f == "weightKg") {
      auto n = non_negative_number(cell, title);
      if (!n) return n.error();
      dims[f] = *n.value();
    } else {
      body[f] = cell;
    }
  }
  // A row counts only when its SKU cell is non-blank.
  if (!body.contains("sku")) return Error{400, "SKU 必填"};
  if (!dims.empty()) body["itemDim"] = dims;
  return body;
}

}  // namespace corvex::catalogue
