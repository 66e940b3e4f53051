/*
 * Parses the typed values of purchase change orders and preprocess orders into quantities, prices
 * and line references, or gives a refusal message. check_change_value picks a parser by change
 * type: positive_units and price_of for plain numbers, and split_line_prefix to peel off an
 * optional line code first. parse_add_line handles a whole new line by reusing both number
 * parsers. Each function is pure and reports failure as an empty optional or a non-empty message.
 */
#include "resources/planning_changes_rules.hpp"

#include <charconv>
#include <cmath>

#include "common/clock.hpp"
#include "common/text.hpp"

namespace corvex::planning {

// Several spellings map to one stored type: "qty" and "quantity" both give "quantity", and
// "cancel" and "cancel_line" both give "cancel_line". The four other accepted kinds pass through
// unchanged.
std::optional<std::string> change_type_of(std::string_view kind) {
  if (kind == "qty" || kind == "quantity") return "quantity";
  if (kind == "cancel" || kind == "cancel_line") return "cancel_line";
  if (kind == "price" || kind == "delivery" || kind == "add_line" || kind == "other") return std::string(kind);
  return std::nullopt;
}

std::optional<int64_t> positive_units(std::string_view text) {
  // Ten digits at most keep the value well inside int64_t, so from_chars cannot overflow; the
  // range test then bounds it to one billion.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  if (v < 1 || v > 1000000000) return std::nullopt;
  return v;
}

std::optional<double> price_of(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  // Digits with at most one decimal point: no signs, exponents, "inf" or "nan".
  int dots = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return std::nullopt;
  }
  if (dots > 1 || text == ".") return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v) || v > 1e12) return std::nullopt;
  return round_money(v);
}

LineValue split_line_prefix(std::string_view text) {
  // The last colon splits, so "A:B:12" gives code "A:B" and rest "12".
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {"", trim(text)};
  return {trim(text.substr(0, colon)), trim(text.substr(colon + 1))};
}

std::optional<AddLine> parse_add_line(std::string_view text) {
  std::string t = trim(text);
  auto star = t.rfind('*');
  if (star == std::string::npos) return std::nullopt;
  AddLine out;
  out.code = trim(std::string_view(t).substr(0, star));
  std::string tail = t.substr(star + 1);
  std::string qty = tail;
  if (auto at = tail.find('@'); at != std::string::npos) {
    qty = tail.substr(0, at);
    auto price = price_of(trim(std::string_view(tail).substr(at + 1)));
    if (!price) return std::nullopt;
    out.price = price;
  }
  auto q = positive_units(trim(qty));
  if (out.code.empty() || !q) return std::nullopt;
  out.quantity = *q;
  return out;
}

std::string check_change_value(const std::string& type, const std::string& value) {
  if (type == "delivery") {
    if (!is_valid_date(value)) return "交期调整的变更后值应为日期 YYYY-MM-DD";
  } else if (type == "quantity") {
    if (!positive_units(split_line_prefix(value).rest)) return "数量调整的变更后值应为大于 0 的整数(可加前缀「SKU编码:」)";
  } else if (type == "price") {
    if (!price_of(split_line_prefix(value).rest)) return "价格调整的变更后值应为不小于 0 的数字(可加前缀「SKU编码:」)";
  } else if (type == "add_line") {
    if (!parse_add_line(value)) return "新增明细的变更后值应为「SKU编码*数量」或「SKU编码*数量@单价」";
  }
  return "";
}

std::optional<PreprocessNotes> split_notes(std::string_view notes) {
  static constexpr std::string_view kSep = " | ";
  std::string_view last = notes, before;
  if (auto at = notes.rfind(kSep); at != std::string_view::npos) {
    last = notes.substr(at + kSep.size());
    before = notes.substr(0, at);
  }
  std::string seg = trim(last);
  // Notes "urgent | sku:ABC" give sku "ABC" and remark "urgent"; without a separator the whole
  // text must start with "sku:" and the remark is empty.
  if (seg.rfind("sku:", 0) != 0) return std::nullopt;
  PreprocessNotes out{trim(std::string_view(seg).substr(4)), trim(before)};
  if (out.sku.empty()) return std::nullopt;
  return out;
}

std::string check_result(double quantity, double passed, double failed, double reworked) {
  // Tested first because any comparison with NaN is false, so a NaN would slip past every range
  // check below.
  for (double v : {passed, failed, reworked})
    if (!std::isfinite(v)) return "处理结果应为数字";
  if (passed < 0 || passed > quantity) return "合格数量须在 0 到处理数量之间";
  if (failed < 0 || reworked < 0) return "不合格数量与返工数量不能为负数";
  // The 1e-9 slack absorbs float sums; quantity 10 with 6 passed, 3 failed and 2 reworked totals
  // 11 and is refused.
  if (passed + failed + reworked > quantity + 1e-9) return "合格、不合格与返工数量之和不能超过处理数量";
  return "";
}

}  // namespace corvex::planning
