// The product ("material") record: the centre of the catalogue that purchases, stock and
// shipments refer to. The catalogue screens add their own rules and calls here.
#include "http/app.hpp"
#include "resources/downloads.hpp"
#include "resources/engine.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

void register_catalogue(App& app) {
  using namespace engine;
  ResourceDef d("material", "/supply/material", "产品");
  d.field("skuCode", FieldType::kText, kRequired | kUnique | kSearch | kSort).alias("sku")
      .field("skuName", FieldType::kText, kSearch | kSort).alias("productName")
      .field("sellerSku", FieldType::kText, kSearch).alias("asin")
      .field("upc", FieldType::kText, kSearch)
      .field("brand", FieldType::kText, kFilter | kSearch)
      .field("specification")
      .field("materialKind", FieldType::kText, kFilter).one_of({"single", "assembly", "semi_finished", "package"})
      .default_value("single")
      .field("categoryId", FieldType::kText, kFilter)
      .field("pkgQty", FieldType::kInteger)
      .field("purchaseUrl")
      .field("remark")
      .field("isSmallLight", FieldType::kBoolean, kFilter).default_value(false)
      .field("costPrice", FieldType::kMoney)
      .field("assemblyTimeMinutes", FieldType::kNumber)
      .field("deletedAt", FieldType::kTimestamp, kReadOnly);
  app.engine().add(std::move(d));

  app.downloads().register_exporter(
      "material", downloads::export_resource(app, "material",
                                             {{"skuCode", "SKU"},
                                              {"skuName", "品名"},
                                              {"sellerSku", "ASIN/MSKU"},
                                              {"upc", "UPC"},
                                              {"brand", "品牌"},
                                              {"specification", "规格"},
                                              {"materialKind", "类型"},
                                              {"pkgQty", "箱规"},
                                              {"costPrice", "采购成本"},
                                              {"createdAt", "创建时间"}}));
}

}  // namespace corvex::resources
