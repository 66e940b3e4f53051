// The demo catalogue (a few hundred products across kinds, categories, brands, tags and
// suppliers; warehouses of every type with shelves and stock) and the bulk product load that
// the products-list benchmark starts from.
#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/engine.hpp"
#include "seed/seed.hpp"

namespace corvex::seed {

using nlohmann::json;

namespace {

// A small deterministic generator, so that every demo database looks the same.
struct Lcg {
  // The whole sequence depends on this seed and on the order of the calls below; adding or moving
  // a `below` call changes every value drawn after it.
  uint64_t state;
  uint32_t next() {
    // One 64-bit linear congruential step; the top 31 bits of the state are returned.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(state >> 33);
  }
  // `n` must be positive; the value lies in [0, n).
  int below(int n) { return int(next() % uint32_t(n)); }
};

// Pads on the left with zeros and never truncates: pad(7, 3) gives "007", pad(1234, 3) gives
// "1234".
std::string pad(int n, int width) {
  std::string s = std::to_string(n);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

}  // namespace

// Everything except the assembly templates and the stock goes through the engine's create and save
// calls, so those records pass the resources' own rules. The return value counts the materials
// made: 16 bases × 16 variants = 256, plus 6 semi-finished and 8 cartons, 270 in all.
int load_catalogue_demo(App& app, store::Connection& conn, const std::string& ent, const std::string& user, int64_t now) {
  auto& e = app.engine();
  engine::Scope s{conn, ent, user, now, {}};
  // Returns the created document, whose "id" the callers below keep.
  auto create = [&](const std::string& resource, const json& body) { return e.create(s, e.def(resource), body); };
  Lcg rng{20261213};

  // Categories: a two-level tree.
  struct Cat {
    // `children` pairs a child category's name with its code; a category without children gets
    // none.
    const char *name, *code, *color;
    std::vector<std::pair<const char*, const char*>> children;
  };
  const std::vector<Cat> cats = {{"家居", "HOME", "#3b82f6", {{"灯具", "HOME-LAMP"}, {"厨具", "HOME-KIT"}, {"收纳", "HOME-BOX"}}},
                                 {"电子", "ELEC", "#8b5cf6", {{"线材", "ELEC-CABLE"}, {"小家电", "ELEC-APPL"}}},
                                 {"户外", "OUT", "#10b981", {{"水具", "OUT-BOTTLE"}, {"包袋", "OUT-BAG"}}},
                                 {"包材", "PACK", "#f59e0b", {}}};
  // Top-level and child names share one map, so every name must be unique across both levels;
  // products and cartons look their category up here by name.
  std::map<std::string, std::string> category;  // child name -> id
  int order = 0;
  for (const auto& c : cats) {
    // sortOrder counts across the top-level categories; `sub` restarts at 1 under each parent.
    std::string parent = create("material-category", {{"name", c.name}, {"categoryCode", c.code}, {"color", c.color}, {"sortOrder", ++order}})["id"];
    category[c.name] = parent;
    int sub = 0;
    for (const auto& [n, code] : c.children)
      category[n] = create("material-category", {{"name", n}, {"categoryCode", code}, {"parentId", parent}, {"sortOrder", ++sub}})["id"];
  }

  const std::vector<std::pair<const char*, const char*>> brands = {
      {"LUM", "Lumio"}, {"HEA", "Hearth"}, {"TRK", "Trekko"}, {"VOL", "Voltra"}, {"NWD", "Nordwind"}, {"PIX", "Pixelle"}};
  int bo = 0;
  for (const auto& [code, name] : brands)
    create("material-brand", {{"brandCode", code}, {"brandName", name}, {"description", std::string(name) + " 自有品牌"}, {"sortOrder", ++bo}});

  std::vector<std::string> tags;
  for (const auto& [group, color, names] : std::vector<std::tuple<const char*, const char*, std::vector<const char*>>>{
           {"季节", "#0ea5e9", {"春夏", "秋冬"}}, {"销售", "#ef4444", {"爆款", "新品", "清仓"}}, {"物流", "#64748b", {"带电", "易碎", "超大件"}}}) {
    // Each group becomes an uncoloured parent tag and its names coloured children. Only the
    // children's ids are kept, 2 + 3 + 3 = 8, and products take their tags from these.
    std::string g = create("material-tag", {{"tagName", group}})["id"];
    for (const char* n : names) tags.push_back(create("material-tag", {{"tagName", n}, {"tagColor", color}, {"parentId", g}})["id"]);
  }

  std::vector<std::string> suppliers;
  for (const auto& [shortName, full, type, days] : std::vector<std::tuple<const char*, const char*, const char*, int>>{
           {"明光照明", "深圳市明光照明科技有限公司", "manufacturer", 15}, {"瓷悦陶瓷", "潮州瓷悦陶瓷厂", "manufacturer", 20},
           {"行者户外", "义乌行者户外用品有限公司", "trader", 10}, {"电联科技", "东莞电联电子科技有限公司", "manufacturer", 12},
           {"包装之家", "苏州包装之家包装材料有限公司", "manufacturer", 5}, {"环球贸易", "广州环球贸易有限公司", "dual_purpose", 25}}) {
    // `n` runs 1 to 6, giving codes SUP-001 to SUP-006; the first two suppliers are preferred.
    // Base.supplier indexes this list from 0.
    int n = int(suppliers.size()) + 1;
    suppliers.push_back(create("supplier", {{"shortName", shortName}, {"fullName", full}, {"supplierCode", "SUP-" + pad(n, 3)},
                                            {"supplierType", type}, {"leadTimeDays", days}, {"isPreferred", n <= 2},
                                            {"contactName", "联系人" + std::to_string(n)}, {"contactPhone", "0755-8800" + pad(n, 4)}})["id"]);
  }

  for (const auto& [code, name, unit, cost] : std::vector<std::tuple<const char*, const char*, const char*, double>>{
           {"CONS-TAPE", "封箱胶带", "roll", 2.5}, {"CONS-BUBBLE", "气泡膜", "m", 0.8}, {"CONS-LABEL", "FNSKU 标签纸", "pcs", 0.05},
           {"CONS-BAG", "自封袋", "pcs", 0.12}, {"CONS-FOAM", "珍珠棉", "pcs", 0.6}})
    create("consumable", {{"consumableCode", code}, {"consumableName", name}, {"unit", unit}, {"defaultUnitCost", cost}});

  // Products: base articles in variants, spread over kinds, categories, brands and suppliers.
  struct Base {
    // `cat` must be a category name present in `category`, `brand` is written as the product's
    // brand text, and `supplier` indexes `suppliers`.
    const char *code, *name, *cat, *brand;
    double cost;
    int supplier;
  };
  const std::vector<Base> bases = {
      {"LAMP", "LED 台灯", "灯具", "Lumio", 38.5, 0},      {"NIGHT", "感应小夜灯", "灯具", "Lumio", 12.8, 0},
      {"STRIP", "LED 灯带 5m", "灯具", "Pixelle", 29.9, 0}, {"MUG", "陶瓷马克杯", "厨具", "Hearth", 9.8, 1},
      {"BOWL", "陶瓷汤碗", "厨具", "Hearth", 11.2, 1},     {"PLATE", "陶瓷餐盘", "厨具", "Hearth", 13.6, 1},
      {"BIN", "折叠收纳箱", "收纳", "Nordwind", 18.4, 5},   {"HOOK", "免打孔挂钩", "收纳", "Nordwind", 3.2, 5},
      {"CABLE", "USB-C 数据线", "线材", "Voltra", 4.2, 3},  {"HDMI", "HDMI 2.1 线", "线材", "Voltra", 16.5, 3},
      {"FAN", "USB 静音小风扇", "小家电", "Voltra", 21.9, 3}, {"HUMID", "桌面加湿器", "小家电", "Pixelle", 45.0, 3},
      {"BOTTLE", "不锈钢保温杯", "水具", "Trekko", 27.45, 2}, {"FLASK", "运动水壶", "水具", "Trekko", 15.3, 2},
      {"BAG", "防水收纳袋", "包袋", "Trekko", 12.35, 2},    {"PACK", "轻量双肩包", "包袋", "Trekko", 58.0, 2}};
  // The second value multiplies the base cost, so LAMP in 灰色 costs 38.5 × 1.02 = 39.27 after
  // round_money.
  const std::vector<std::pair<const char*, double>> variants = {{"白色", 1.0}, {"黑色", 1.0}, {"灰色", 1.02}, {"蓝色", 1.05},
                                                                {"小号", 0.9}, {"中号", 1.0}, {"大号", 1.2}, {"家庭装", 1.8},
                                                                {"两只装", 1.9}, {"礼盒装", 2.2}, {"旅行款", 0.95},
                                                                {"经典款", 1.0}, {"升级款", 1.3}, {"限定款", 1.5},
                                                                {"基础款", 0.85}, {"专业款", 1.6}};
  // Singles are used by index below, up to singles[8 × 7] = 56, singles[9 × 11] = 99 and singles[7
  // × 13] = 91. Each base yields 13 singles (variants 0–6 and 10–15), 208 in all, so these indexes
  // stay in range.
  std::vector<std::string> singles;
  std::vector<std::pair<std::string, std::string>> created;  // id, sku
  int count = 0;
  auto relate = [&](const std::string& id, int supplier, double price, bool tiers) {
    // Each product gets one default supplier link. MOQ is 50, 100, 150 or 200, and the delivery
    // cycle 5 to 24 days.
    json body = {{"supplierId", suppliers[size_t(supplier)]}, {"skuId", id}, {"unitPrice", price}, {"isDefault", true},
                 {"moq", 50 * (1 + rng.below(4))}, {"deliveryCycleDays", 5 + rng.below(20)}};
    if (tiers)
      body["tiers"] = json::array({{{"minQty", 0}, {"maxQty", 499}, {"unitPrice", price}},
                                   {{"minQty", 500}, {"maxQty", 1999}, {"unitPrice", round_money(price * 0.95)}},
                                   {{"minQty", 2000}, {"unitPrice", round_money(price * 0.9)}}});
    create("supplier-sku", body);
  };
  for (size_t b = 0; b < bases.size(); ++b) {
    for (size_t v = 0; v < variants.size(); ++v) {
      const auto& base = bases[b];
      // Codes run CX-LAMP-01 to CX-PACK-16. Variants 7 to 9 (indexes 7, 8, 9) are assemblies,
      // three per base and 48 in all.
      std::string sku = std::string("CX-") + base.code + "-" + pad(int(v) + 1, 2);
      std::string kind = v >= 7 && v <= 9 ? "assembly" : "single";
      double cost = round_money(base.cost * variants[v].second);
      json body = {{"sku", sku}, {"productName", std::string(base.name) + " " + variants[v].first}, {"materialKind", kind},
                   {"brand", base.brand}, {"categoryId", category[base.cat]}, {"pkgQty", 10 * (1 + rng.below(10))},
                   {"isSmallLight", cost < 15}, {"specification", variants[v].first},
                   {"itemDim", {{"lengthCm", 8 + rng.below(30)}, {"widthCm", 6 + rng.below(20)}, {"heightCm", 3 + rng.below(25)},
                                {"weightKg", round_money(0.1 + rng.below(180) / 100.0)}}}};
      // `count` runs on across all bases, so every fifth, seventh and ninth product overall gets
      // an ASIN, UPC or purchase URL.
      if (count % 5 == 0) body["asin"] = "B0" + pad(7000000 + count * 37, 8);
      if (count % 7 == 0) body["upc"] = "69" + pad(30000000 + count * 13, 11);
      if (count % 9 == 0) body["purchaseUrl"] = "https://detail.example.com/offer/" + pad(600000 + count, 9) + ".html";
      json doc = create("material", body);
      std::string id = doc["id"];
      // Every third product's supplier link carries price tiers.
      relate(id, base.supplier, cost, count % 3 == 0);
      // Every fourth product gets one tag, cycling through the eight child tags. It is set on the
      // stored document and saved after creation.
      if (count % 4 == 0) {
        json m = *e.load(conn, e.def("material"), ent, id);
        m["tagIds"] = json::array({tags[size_t(count / 4) % tags.size()]});
        e.save(s, e.def("material"), m);
      }
      if (kind == "single") singles.push_back(id);
      created.emplace_back(id, sku);
      ++count;
    }
  }
  // Consumables and cartons used by the products above.
  std::vector<std::string> semis;
  // Six semi-finished materials under the packaging category, all linked to supplier index 4; they
  // are the consumable lines attached below.
  for (const auto& [sku, name, cost] : std::vector<std::tuple<const char*, const char*, double>>{
           {"CX-TAPE-01", "封箱胶带 48mm", 2.5}, {"CX-BUBBLE-01", "气泡膜 50cm", 0.8}, {"CX-LABEL-01", "FNSKU 标签", 0.05},
           {"CX-BAG-OPP", "OPP 自封袋", 0.12}, {"CX-FOAM-01", "珍珠棉内衬", 0.6}, {"CX-MANUAL-01", "说明书", 0.3}}) {
    std::string id = create("material", {{"sku", sku}, {"productName", name}, {"materialKind", "semi_finished"}, {"categoryId", category["包材"]},
                                          {"brand", "通用"}})["id"];
    relate(id, 4, cost, false);
    semis.push_back(id);
    ++count;
  }
  for (int i = 1; i <= 8; ++i) {
    json box = create("material", {{"sku", "CX-BOX-" + pad(i, 2)}, {"productName", "外箱 " + std::to_string(i) + " 号"}, {"materialKind", "package"},
                                   {"categoryId", category["包材"]}, {"boxType", i <= 4 ? "五层瓦楞" : "三层瓦楞"}, {"perBoxQty", 4 * i},
                                   {"boxLength", 20 + 5 * i}, {"boxWidth", 15 + 4 * i}, {"boxHeight", 10 + 3 * i}, {"boxWeight", round_money(0.2 * i)}});
    // Carton i holds singles[7i] at 4i units, the same number as its perBoxQty. The children are
    // written with a second save, using the id returned by create.
    const std::string& child = singles[size_t(i * 7)];
    box["children"] = json::array({{{"id", child}, {"childSkuId", child},
                                    {"childSkuCode", e.load(conn, e.def("material"), ent, child)->value("skuCode", "")},
                                    {"quantity", 4 * i}}});
    e.save(s, e.def("material"), box);
    // The carton's supplier price is 1.1 + 0.4i; carton 1 costs 1.5.
    relate(box["id"], 4, round_money(1.1 + 0.4 * i), false);
    ++count;
  }
  // Consumable links and assembly templates.
  for (size_t i = 0; i < singles.size(); i += 3) {
    // Singles 0, 3, 6, … each get two consumable lines from the semi-finished list, taken in turn.
    // The second line asks for 2 units with 2% waste.
    json m = *e.load(conn, e.def("material"), ent, singles[i]);
    json lines = json::array();
    for (size_t k = 0; k < 2; ++k) {
      std::string c = semis[(i + k) % semis.size()];
      lines.push_back({{"id", c}, {"childSkuId", c}, {"childSkuCode", e.load(conn, e.def("material"), ent, c)->value("skuCode", "")},
                       {"quantity", 1 + int(k)}, {"wastePct", k ? 2 : 0}});
    }
    m["consumables"] = lines;
    e.save(s, e.def("material"), m);
  }
  const auto& tmpl = e.def("assembly-template");
  // Every assembly gets a template whose id is the product's own id, inserted directly without the
  // create rules.
  for (const auto& [id, sku] : created) {
    json m = *e.load(conn, e.def("material"), ent, id);
    if (m.value("materialKind", "") != "assembly") continue;
    json lines = json::array();
    for (int k = 0; k < 2; ++k) {
      // Two random singles are drawn. A repeat of the first is skipped, so a template has one or
      // two lines and componentCount follows. A skipped draw makes no quantity call, so later
      // random values shift with it.
      const std::string& c = singles[size_t(rng.below(int(singles.size())))];
      bool dup = false;
      for (const auto& l : lines) dup = dup || l["childSkuId"] == c;
      if (dup) continue;
      lines.push_back({{"id", c}, {"childSkuId", c}, {"childSkuCode", e.load(conn, e.def("material"), ent, c)->value("skuCode", "")},
                       {"quantity", 1 + rng.below(3)}, {"wastePct", 0}});
    }
    e.insert(s, tmpl, {{"id", id}, {"parentSkuId", id}, {"parentSkuCode", sku}, {"parentSkuName", m.value("skuName", "")},
                       {"lines", lines}, {"componentCount", lines.size()}});
  }
  // A few retired products, labels, customs data and stock cycles.
  for (size_t i = 5; i < created.size(); i += 41) {
    // `created` holds only the 256 variant products, so indexes 5, 46, 87, 128, 169, 210 and 251
    // are retired: seven products, marked deleted and inactive by a save rather than removed.
    json m = *e.load(conn, e.def("material"), ent, created[i].first);
    m["deletedAt"] = format_iso_utc(now);
    m["active"] = false;
    e.save(s, e.def("material"), m);
  }
  const char* kinds[] = {"sticker", "fnsku_label", "inner_box", "outer_box", "manual"};
  // Ten marks on singles 0, 11, …, 99, cycling through the five mark kinds.
  for (int i = 0; i < 10; ++i)
    create("material-mark", {{"skuId", singles[size_t(i * 11)]}, {"markKind", kinds[i % 5]}, {"content", "标签内容 " + std::to_string(i + 1)}});
  for (int i = 0; i < 8; ++i) {
    // Customs data and stock cycles go to the same eight singles, 0, 13, …, 91.
    create("customs-declaration", {{"skuId", singles[size_t(i * 13)]}, {"hsCode", "9405" + pad(1000 + i, 4)}, {"declaredNameCn", "灯具"},
                                   {"declaredNameEn", "Lamp"}, {"declaredValue", 5 + i}, {"originCountry", "CHN"}});
    create("stock-cycle", {{"skuId", singles[size_t(i * 13)]}, {"cycleDays", 30 + 5 * i}, {"alertDays", 90}});
  }
  create("consumable-safety", {{"minQty", 100}, {"maxQty", 1000}, {"reorderQty", 300}});

  // Warehouses of every type, with addresses, shelves and stock.
  int t = 0;
  // Five warehouse types; sortOrder counts up from 1.
  for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
           {"local", "本地仓"}, {"fba", "FBA 仓"}, {"overseas", "海外仓"}, {"transit", "中转仓"}, {"third_party", "第三方仓"}})
    create("warehouse-type", {{"typeCode", code}, {"typeName", name}, {"sortOrder", ++t}, {"description", std::string(name) + "（演示）"}});
  struct Wh {
    const char *code, *name, *type, *country, *city;
    int shelves;
  };
  // The last number is the shelf count. The FBA warehouse has none and so receives no stock, since
  // stock is placed per shelf.
  const std::vector<Wh> whs = {{"WH-SZ", "深圳本地仓", "local", "CN", "深圳", 12}, {"WH-YW", "义乌中转仓", "transit", "CN", "金华", 6},
                               {"FBA-ONT8", "FBA ONT8", "fba", "US", "Moreno Valley", 0}, {"WH-LA", "美西海外仓", "overseas", "US", "Los Angeles", 8},
                               {"WH-3PL", "第三方仓 华南", "third_party", "CN", "东莞", 4}};
  const char* shelf_kinds[] = {"storage", "picking", "receiving", "staging", "defective"};
  // Opening stock goes through the ledger like any other receipt, so every unit has its record.
  ledger::Posting opening{"", "期初库存", "系统", {}};
  // Both postings gather lines from every warehouse and are posted once at the end, the receipts
  // first, so the locks apply to stock already on hand.
  ledger::Posting locks{"", "期初占用", "系统", {}};
  for (size_t w = 0; w < whs.size(); ++w) {
    const auto& wh = whs[w];
    std::string wid = create("warehouse", {{"warehouseCode", wh.code}, {"name", wh.name}, {"warehouseType", wh.type}, {"countryCode", wh.country},
                                           {"city", wh.city}, {"contactName", "仓管" + std::to_string(w + 1)}, {"isDefault", w == 0}})["id"];
    create("warehouse-address", {{"warehouseId", wid}, {"addressKind", "ship_from"}, {"countryCode", wh.country}, {"city", wh.city},
                                 {"addressLine", std::string(wh.name) + " 1 号库"}, {"contactName", "仓管" + std::to_string(w + 1)}});
    // Only the first warehouse, the default one, gets a return address.
    if (w == 0) create("warehouse-address", {{"warehouseId", wid}, {"addressKind", "return"}, {"city", wh.city}, {"addressLine", "退货区 B 栋"}});
    for (int sh = 1; sh <= wh.shelves; ++sh) {
      // A new letter every four shelves, numbered 01 to 04: shelf 1 is A-01, shelf 5 is B-01 and
      // shelf 12 is C-04.
      std::string shelf_code = std::string(1, char('A' + (sh - 1) / 4)) + "-" + pad((sh - 1) % 4 + 1, 2);
      // Shelf kinds follow sh % 5, so shelf 1 is a picking shelf and shelf 5 a storage shelf.
      std::string sid = create("warehouse-shelf", {{"warehouseId", wid}, {"shelfCode", shelf_code}, {"shelfName", std::string(wh.name) + " " + shelf_code},
                                                   {"shelfKind", shelf_kinds[sh % 5]}, {"zone", std::string(1, char('A' + (sh - 1) / 4)) + " 区"},
                                                   {"capacity", 500}})["id"];
      for (int k = 0; k < 3; ++k) {
        // Each shelf gets three singles chosen by a fixed formula modulo 208; warehouse 0, shelf
        // 1, k = 0 picks single 7. The same product can land on several shelves.
        const std::string& pid = singles[size_t((w * 31 + size_t(sh) * 7 + size_t(k) * 3) % singles.size())];
        // The quantity is 10 to 209 and the lock 0 to 9; a zero lock adds no line. The unit cost
        // is 5.0 to 54.75 in steps of 0.25.
        int qty = 10 + rng.below(200);
        int locked = rng.below(10);
        ledger::PostLine in;
        in.op = "inbound";
        in.warehouse_id = wid;
        in.sku_id = pid;
        in.quantity = qty;
        in.shelf_id = sid;
        in.unit_cost = 5.0 + rng.below(200) / 4.0;
        opening.lines.push_back(in);
        if (locked > 0) {
          ledger::PostLine lock;
          lock.op = "lock";
          lock.warehouse_id = wid;
          lock.sku_id = pid;
          lock.quantity = locked;
          // Lock lines name the warehouse and product only, not the shelf.
          locks.lines.push_back(lock);
        }
      }
    }
  }
  ledger::post(app, s, opening);
  ledger::post(app, s, locks);
  return count;
}

namespace {

struct BenchTarget {
  // The enterprise and user that all benchmark records are created under.
  std::string ent, user;
};

Result<BenchTarget> bench_target(App& app, store::Connection& conn) {
  // Takes the oldest enterprise that is the home of an administrator; the benchmark loaders need
  // one and report 500 otherwise.
  auto st = conn.prepare("SELECT e.id, u.id FROM enterprises e JOIN users u ON u.home_enterprise_id = e.id "
                         "WHERE u.is_admin = 1 ORDER BY e.created_at LIMIT 1");
  if (!st.step()) return Error{500, "no administrator to attach the benchmark data to"};
  (void)app;
  return BenchTarget{st.get_text(0), st.get_text(1)};
}

// `count` generated products BP-0000001 … in their stored form (the rules have nothing to check on
// generated, distinct codes), with the table's indexes dropped and rebuilt around the load:
// building an index once is far cheaper than keeping it sorted through 100 000 inserts. Returns
// their ids in code order.
std::vector<std::string> insert_bench_products(App& app, engine::Scope& s, int count) {
  // The documents are inserted in their stored form, so fields the create rules would derive
  // (skuCode, skuKey, searchText, createdAt) are filled here.
  auto& conn = s.conn;
  auto& e = app.engine();
  const auto& d = e.def("material");
  const char* kinds[] = {"single", "single", "single", "assembly", "semi_finished", "package"};
  const char* brands[] = {"Lumio", "Hearth", "Trekko", "Voltra", "Nordwind", "Pixelle"};
  const char* names[] = {"台灯", "马克杯", "收纳袋", "数据线", "保温杯", "小风扇", "双肩包", "灯带"};
  std::vector<std::string> index_sql;
  if (!conn.postgres()) {
    // On SQLite the material table's index definitions are saved, then the indexes are dropped.
    // Indexes that SQLite makes for constraints have no SQL text and are neither saved nor
    // dropped. On PostgreSQL the indexes stay in place during the load.
    auto st = conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
    st.bind(1, d.table);
    while (st.step()) index_sql.push_back(st.get_text(1));
    // The same statement is run again, this time for the names, because the definitions were read
    // in the first pass.
    st.reset();
    st.bind(1, d.table);
    std::vector<std::string> names;
    while (st.step()) names.push_back(st.get_text(0));
    for (const auto& n : names) conn.exec_script("DROP INDEX \"" + n + "\"");
  }
  std::vector<std::string> ids;
  ids.reserve(size_t(count));
  for (int i = 1; i <= count; ++i) {
    std::string sku = "BP-" + pad(i, 7);
    // The fields cycle through fixed lists: name by i % 8, kind by i % 6 (half of them single),
    // brand by i % 6. The cost runs from 1.00 to 90.99 in steps of 0.01.
    json doc = {{"skuCode", sku}, {"sku", sku}, {"skuKey", catalogue::sku_key(sku)},
                {"skuName", std::string(names[i % 8]) + " " + std::to_string(i)}, {"materialKind", kinds[i % 6]},
                {"brand", brands[i % 6]}, {"pkgQty", 10 + i % 40}, {"isSmallLight", i % 4 == 0},
                {"costPrice", round_money(1 + (i % 9000) / 100.0)}, {"active", true}};
    doc["productName"] = doc["skuName"];
    // Every third product gets a seller SKU and ASIN of "B0" plus eight digits.
    if (i % 3 == 0) {
      doc["sellerSku"] = "B0" + pad(i, 8);
      doc["asin"] = doc["sellerSku"];
    }
    doc["searchText"] = catalogue::search_text(doc);
    // Product i is created (count − i) seconds before now, so the last product is newest and
    // creation order matches code order.
    doc["createdAt"] = format_iso_utc(s.now - int64_t(count - i) * 1000);
    ids.push_back(e.insert(s, d, std::move(doc))["id"].get<std::string>());
  }
  // The saved definitions rebuild the dropped indexes once all rows are in.
  for (const auto& sql : index_sql) conn.exec_script(sql);
  return ids;
}

}  // namespace

Result<std::string> load_bench_products(App& app, int count) {
  // The loader runs only on a database that was empty at start, and attaches everything to
  // bench_target's enterprise within one write transaction that is committed at the end.
  if (count < 1 || count > 1000000) return Error{400, "bench-products must be between 1 and 1000000"};
  if (!app.was_empty()) return Error{409, "database already holds data; benchmark products not loaded"};
  auto conn = app.db().acquire();
  store::WriteTx tx(app.db(), *conn);
  auto target = bench_target(app, *conn);
  if (!target) return target.error();
  engine::Scope s{*conn, target.value().ent, target.value().user, app.now_ms(), {}};
  insert_bench_products(app, s, count);
  // Statistics, as after any bulk load: without them SQLite picks the status index over the
  // SKU index for the SKU box and reads every row.
  conn->exec_script("ANALYZE");
  tx.commit();
  return std::string("benchmark data loaded: " + std::to_string(count) + " products");
}

// Makes one stock line per warehouse and product, optionally with a history. `lines` is 1 to
// 1,000,000 and the total records at most 5,000,000; 1000 lines of 5 records (5000) pass.
Result<std::string> load_bench_stock(App& app, int lines, int records_per_line) {
  if (lines < 1 || lines > 1000000) return Error{400, "bench-stock must be between 1 and 1000000"};
  if (records_per_line < 1 || int64_t(lines) * records_per_line > 5000000)
    return Error{400, "bench-stock records must be at least one per line and at most 5000000 in all"};
  if (!app.was_empty()) return Error{409, "database already holds data; benchmark stock not loaded"};
  auto conn = app.db().acquire();
  store::WriteTx tx(app.db(), *conn);
  auto target = bench_target(app, *conn);
  if (!target) return target.error();
  engine::Scope s{*conn, target.value().ent, target.value().user, app.now_ms(), {}};
  // With a history, the opening stock is 60 days old and the other records are spread evenly after it.
  constexpr int64_t kHistoryMs = 60LL * 24 * 3600 * 1000;
  const int64_t now = s.now;
  // When a history follows, the opening stock is posted 60 days back and `now` is restored at the
  // end.
  if (records_per_line > 1) s.now = now - kHistoryMs;
  // The warehouse and product pairs are kept only when history rounds will post against them.
  std::vector<std::pair<std::string, std::string>> made_lines;
  // Ten warehouses holding every product: the lines of a seller with a few sites and a long catalogue.
  constexpr int kWarehouses = 10;
  // Products = ceil(lines / 10). With 25 lines that is 3 products: warehouses 1 to 8 get 3 lines
  // each and warehouse 9 gets one, and once `made` reaches `lines` no further warehouse is
  // created.
  const int products = (lines + kWarehouses - 1) / kWarehouses;
  auto ids = insert_bench_products(app, s, products);
  const auto& wd = app.engine().def("warehouse");
  int made = 0;
  for (int w = 1; w <= kWarehouses && made < lines; ++w) {
    // The warehouse is inserted directly, without the create rules; the first one is the default.
    std::string wid = app.engine().insert(s, wd, {{"warehouseCode", "BW-" + pad(w, 2)}, {"name", "基准仓 " + pad(w, 2)},
                                                  {"warehouseType", "local"}, {"countryCode", "CN"}, {"isDefault", w == 1}})["id"];
    // Opening stock through the ledger in postings of a thousand lines, so that every unit has
    // its record as in real use.
    ledger::Posting opening{"", "期初库存", "系统", {}};
    for (int p = 0; p < products && made < lines; ++p, ++made) {
      ledger::PostLine in;
      in.op = "inbound";
      in.warehouse_id = wid;
      in.sku_id = ids[size_t(p)];
      // The quantity is 1 to 500, so every line starts with at least one unit for the outbound
      // rounds. The cost is 1.00 to 100.75.
      in.quantity = 1 + (p * 7 + w * 13) % 500;
      in.unit_cost = 1.0 + double((p + w) % 400) / 4.0;
      if (records_per_line > 1) made_lines.emplace_back(wid, in.sku_id);
      opening.lines.push_back(std::move(in));
      // Lines are posted in batches of 1000, and the remainder after each warehouse's loop.
      if (opening.lines.size() == 1000) {
        ledger::post(app, s, opening);
        opening.lines.clear();
      }
    }
    if (!opening.lines.empty()) ledger::post(app, s, opening);
  }
  // History: every line leaves one unit, then takes one back in, in turn, so nothing goes below 0.
  for (int r = 1; r < records_per_line; ++r) {
    // Rounds r = 1 … records_per_line − 1 are spread evenly over the 60 days. With 4 records per
    // line they fall 45, 30 and 15 days back, each line getting the opening plus three records.
    s.now = now - kHistoryMs + kHistoryMs * r / records_per_line;
    ledger::Posting round{"BENCH-" + std::to_string(r), r % 2 ? "基准出库" : "基准入库", "系统", {}};
    for (const auto& [wid, sku] : made_lines) {
      ledger::PostLine l;
      // Odd rounds take one unit out and even rounds put one back at cost 2.0, so a line never
      // drops below the one unit it started with at least.
      l.op = r % 2 ? "outbound" : "inbound";
      l.warehouse_id = wid;
      l.sku_id = sku;
      l.quantity = 1;
      if (!(r % 2)) l.unit_cost = 2.0;
      round.lines.push_back(std::move(l));
      if (round.lines.size() == 1000) {
        ledger::post(app, s, round);
        round.lines.clear();
      }
    }
    if (!round.lines.empty()) ledger::post(app, s, round);
  }
  s.now = now;
  // No ANALYZE: a working database never had one, and its queries must not depend on statistics.
  tx.commit();
  // The records total is made × records_per_line, the opening record included.
  return std::string("benchmark data loaded: " + std::to_string(made) + " stock lines (" +
                     std::to_string(int64_t(made) * records_per_line) + " records) over " + std::to_string(products) +
                     " products in " + std::to_string(kWarehouses) + " warehouses");
}

Result<std::string> load_bench_purchase(App& app, int orders) {
  // Makes 50 products, one supplier and one warehouse, then `orders` purchase orders of five lines
  // each, all through create so the order rules run.
  if (orders < 1 || orders > 100000) return Error{400, "bench-purchase must be between 1 and 100000"};
  if (!app.was_empty()) return Error{409, "database already holds data; benchmark purchase orders not loaded"};
  constexpr int kLines = 5;
  auto conn = app.db().acquire();
  store::WriteTx tx(app.db(), *conn);
  auto target = bench_target(app, *conn);
  if (!target) return target.error();
  engine::Scope s{*conn, target.value().ent, target.value().user, app.now_ms(), {}};
  auto& e = app.engine();
  auto skus = insert_bench_products(app, s, 50);
  std::string supplier = e.create(s, e.def("supplier"), {{"shortName", "基准供应商"}, {"supplierCode", "BS-01"}})["id"];
  std::string wh = e.create(s, e.def("warehouse"), {{"warehouseCode", "BW-PO"}, {"name", "基准采购仓"}, {"warehouseType", "local"}})["id"];
  const auto& d = e.def("purchase-order");
  for (int o = 0; o < orders; ++o) {
    json items = json::array();
    for (int l = 0; l < kLines; ++l)
      items.push_back({{"skuId", skus[size_t(o * 7 + l) % skus.size()]}, {"quantity", 10 + l}, {"unitPrice", 1.25 + l}, {"remark", "基准明细"}});
    json doc = e.create(s, d, {{"supplierId", supplier}, {"warehouseId", wh}, {"currencyCode", "CNY"}, {"notes", "基准"}, {"items", items}});
    // Orders 0, 10, 20, … are submitted; the rest stay as created.
    if (o % 10 == 0) e.act(s, d, doc["id"].get<std::string>(), "submit", json::object());
  }
  tx.commit();
  return std::string("benchmark data loaded: " + std::to_string(orders) + " purchase orders of " + std::to_string(kLines) + " lines");
}

}  // namespace corvex::seed
