#include "outside/alibaba.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/clock.hpp"
#include "outside/sandbox.hpp"

namespace corvex::outside {

double AlibabaOrder::total() const {
  int64_t cents = 0;
  for (const auto& i : items) cents += i.quantity * std::llround(i.price * 100);
  return double(cents) / 100.0;
}

namespace {

constexpr int64_t kHourMs = 3600LL * 1000, kDayMs = 24 * kHourMs;
constexpr int64_t kChina = 8 * kHourMs;  // the platform's calendar is China time (UTC+8)

int64_t china_day(int64_t ms) { return (ms + kChina) / kDayMs; }
int64_t china_day_start(int64_t day) { return day * kDayMs - kChina; }

std::string digits(uint64_t h, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += char('0' + h % 10);
    h = h / 10 == 0 ? fnv(std::to_string(h) + char('a' + i)) : h / 10;
  }
  if (out[0] == '0') out[0] = '1' + char(h % 9);
  return out;
}

std::string china_time(int64_t ms) {
  std::string iso = format_iso_utc(ms + kChina);  // 2026-12-13T08:25:04.123Z
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

struct Offer {
  const char* name;
  const char* spec;
  int64_t price_cents;
};
constexpr Offer kOffers[] = {
    {"加厚收纳箱 45L", "颜色:透明白;规格:45L", 2350},   {"硅胶折叠水杯", "颜色:雾蓝;容量:350ml", 680},
    {"不锈钢保温杯 500ml", "颜色:哑光黑", 1990},          {"LED 感应小夜灯", "光色:暖光;供电:USB", 590},
    {"Type-C 数据线 1m", "颜色:白色;功率:60W", 320},      {"铝合金手机支架", "颜色:深空灰", 1150},
    {"防水收纳袋 三件套", "颜色:混色", 870},              {"宠物梳毛刷", "尺寸:M", 450},
    {"厨房调料置物架", "层数:双层;颜色:白色", 3280},      {"瑜伽拉力带", "阻力:中;颜色:紫色", 390},
    {"汽车前挡遮阳帘", "尺寸:140×70cm", 1560},            {"儿童水彩笔 24色", "包装:盒装", 760},
};
constexpr const char* kSellers[] = {"yiwu_rixiang", "shenzhen_jiaxin", "jinhua_homeware", "ningbo_youpin", "dongguan_hengda"};
constexpr const char* kChannels[] = {"支付宝", "诚e赊", "跨境宝"};

// A day's orders are fixed by the account and the day; only their states move as they age (whole
// days since they were placed). Every day has at least one order; on days 17 and 23 of each 30 the
// second order is cancelled or terminated, so any 90 days hold all nine states.
enum class Fate { kNormal, kCancelled, kTerminated };

std::string status_at(Fate fate, int64_t age, bool first) {
  if (fate == Fate::kCancelled) return age < 1 ? "waitbuyerpay" : "cancel";
  if (fate == Fate::kTerminated) return age < 1 ? "waitbuyerpay" : age < 3 ? "waitsellersend" : "terminated";
  if (age < 1) return "waitbuyerpay";
  if (age < 2) return "waitsellersend";
  if (age < 3) return "waitlogisticstakein";
  if (age < 5) return "waitbuyerreceive";
  if (age < 6) return first ? "waitselleractioninwaitbuyerreceive" : "waitbuyerreceive";
  if (age < 13) return "confirm_goods";
  return "success";
}

bool shipped(const std::string& status) {
  return status == "waitbuyerreceive" || status == "waitselleractioninwaitbuyerreceive" || status == "confirm_goods" ||
         status == "success";
}

class SandboxAlibaba : public AlibabaProvider {
 public:
  std::string mode() const override { return "mock"; }

  std::vector<AlibabaAccount> sandbox_accounts() const override {
    return {{"sandbox_buyer_01", "沙箱买家一号"}, {"sandbox_buyer_02", "沙箱买家二号"}, {"sandbox_buyer_03", "沙箱买家三号"}};
  }

  AlibabaTokens exchange(const std::string& code, const std::string& account_id, int64_t now_ms) override {
    if (code.empty()) throw std::invalid_argument("授权 code 为空");
    auto accounts = sandbox_accounts();
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const AlibabaAccount& a) { return a.id == account_id; });
    if (it == accounts.end()) throw std::invalid_argument("沙箱中没有账号 " + account_id);
    return issue(*it, code, now_ms);
  }

  AlibabaTokens refresh(const AlibabaTokens& tokens, int64_t now_ms) override {
    if (tokens.refresh_token.rfind("mock-rt-", 0) != 0) throw std::invalid_argument("refresh token 无效");
    return issue(tokens.account, tokens.refresh_token, now_ms);
  }

  std::vector<AlibabaOrder> orders(const AlibabaTokens& tokens, int64_t since_ms, int64_t now_ms) override {
    std::vector<AlibabaOrder> out;
    const std::string& acc = tokens.account.id;
    const int64_t today = china_day(now_ms);
    for (int64_t day = china_day(std::max<int64_t>(since_ms, 0)); day <= today; ++day) {
      const uint64_t dh = fnv(acc + "|" + std::to_string(day));
      int count = 1 + int(dh % 3);
      const int64_t cycle = day % 30;
      if (cycle == 17 || cycle == 23) count = std::max(count, 2);
      for (int k = 0; k < count; ++k) {
        const uint64_t h = fnv(acc + "|" + std::to_string(day) + "|" + std::to_string(k));
        AlibabaOrder o;
        o.order_id = digits(h, 18);
        o.buyer_login_id = acc;
        o.seller_login_id = kSellers[(h >> 8) % std::size(kSellers)];
        // The day's first order at noon, the others between 08:00 and 22:00: any 24 hours hold one
        // first order, so every age (and so every state) is always there. Not yet placed: absent.
        int64_t start = china_day_start(day);
        o.created_ms = start + (k == 0 ? 12 * kHourMs : 8 * kHourMs + int64_t((h >> 12) % uint64_t(14 * kHourMs)));
        if (o.created_ms < since_ms || o.created_ms > now_ms) continue;
        Fate fate = Fate::kNormal;
        if (k == 1 && cycle == 17) fate = Fate::kCancelled;
        else if (k == 1 && cycle == 23) fate = Fate::kTerminated;
        else if (k > 0 && (h >> 30) % 11 == 0) fate = Fate::kCancelled;
        o.status = status_at(fate, (now_ms - o.created_ms) / kDayMs, k == 0);
        int items = 1 + int((h >> 34) % 3);
        for (int i = 0; i < items; ++i) {
          uint64_t ih = fnv(acc + "|offer|" + std::to_string((h >> (40 + i * 4)) % std::size(kOffers)));
          const Offer& of = kOffers[(h >> (40 + i * 4)) % std::size(kOffers)];
          AlibabaItem it;
          it.offer_id = digits(ih, 12);
          it.name = of.name;
          it.spec_info = of.spec;
          it.quantity = 20 + int64_t((fnv(o.order_id + std::to_string(i)) % 49) * 10);
          it.price = double(of.price_cents + int64_t(ih % 7) * 10) / 100.0;
          // The same offer twice in one order becomes one line.
          auto same = std::find_if(o.items.begin(), o.items.end(), [&](const AlibabaItem& x) { return x.offer_id == it.offer_id; });
          if (same != o.items.end()) same->quantity += it.quantity;
          else o.items.push_back(std::move(it));
        }
        out.push_back(std::move(o));
      }
    }
    return out;
  }

  std::vector<AlibabaTrackEvent> track(const AlibabaTokens&, const AlibabaOrder& order, int64_t now_ms) override {
    std::vector<AlibabaTrackEvent> out;
    if (!shipped(order.status)) return out;
    const uint64_t h = fnv(order.order_id + "|track");
    const bool signed_for = order.status == "confirm_goods" || order.status == "success";
    struct Step {
      int64_t after_ms;
      const char* text;
    } steps[] = {
        {2 * kDayMs + 3 * kHourMs, "【揽收】快递员已揽件"},
        {2 * kDayMs + 9 * kHourMs, "【运输中】快件已发往转运中心"},
        {3 * kDayMs + 5 * kHourMs, "【运输中】快件已到达目的地转运中心"},
        {4 * kDayMs + 2 * kHourMs, "【派送中】快递员正在派送"},
        {4 * kDayMs + 7 * kHourMs, "【已签收】快件已签收，感谢使用"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      if (i + 1 == std::size(steps) && !signed_for) break;
      int64_t at = order.created_ms + steps[i].after_ms + int64_t((h >> (i * 6)) % 50) * 60 * 1000;
      if (at > now_ms && !signed_for) break;
      out.push_back({china_time(std::min(at, now_ms)), steps[i].text});
    }
    return out;
  }

  std::vector<AlibabaPayment> payments(const AlibabaTokens&, const std::vector<AlibabaOrder>& orders, int64_t) override {
    std::vector<AlibabaPayment> out;
    for (const auto& o : orders) {
      if (o.status == "waitbuyerpay" || o.status == "cancel") continue;
      const uint64_t h = fnv(o.order_id + "|pay");
      AlibabaPayment p;
      p.payment_id = "P" + digits(h, 17);
      p.order_id = o.order_id;
      p.amount = o.total();
      p.currency = o.currency;
      p.pay_channel = kChannels[h % std::size(kChannels)];
      p.paid_ms = o.created_ms + int64_t(10 + h % 600) * 60 * 1000;
      p.status = o.status == "terminated" ? "refunded" : o.status == "waitsellersend" && h % 5 == 0 ? "pending" : "success";
      out.push_back(std::move(p));
    }
    return out;
  }

  AlibabaRefund refund(const AlibabaTokens&, const AlibabaOrder& order, double amount, const std::string& reason,
                       int64_t now_ms) override {
    if (!(amount > 0) || amount > order.total() + 1e-9) throw std::invalid_argument("退款金额超出订单金额");
    const uint64_t h = fnv(order.order_id + "|refund|" + reason + "|" + std::to_string(std::llround(amount * 100)) + "|" +
                           std::to_string(now_ms));
    return {"R" + digits(h, 17), "waitselleragree"};
  }

  std::vector<std::string> settled_months(const AlibabaTokens&, int64_t now_ms) override {
    // Months end-settled by the platform: every month before the current one (China time).
    std::vector<std::string> out;
    const std::string now = china_time(now_ms);
    int y = std::stoi(now.substr(0, 4)), m = std::stoi(now.substr(5, 2));
    for (int i = 0; i < 3; ++i) {
      if (--m == 0) m = 12, --y;
      std::string month = std::to_string(m);
      out.push_back(std::to_string(y) + "-" + (month.size() < 2 ? "0" + month : month));
    }
    return out;
  }

 private:
  static AlibabaTokens issue(const AlibabaAccount& account, const std::string& seed, int64_t now_ms) {
    AlibabaTokens t;
    t.account = account;
    t.access_token = "mock-at-" + code_of(fnv(account.id + "|" + seed + "|" + std::to_string(now_ms)), 24);
    t.refresh_token = "mock-rt-" + code_of(fnv(seed + "|" + account.id + "|" + std::to_string(now_ms)), 24);
    t.expires_at_ms = now_ms + 10 * kHourMs;
    return t;
  }
};

}  // namespace

std::unique_ptr<AlibabaProvider> make_sandbox_alibaba() { return std::make_unique<SandboxAlibaba>(); }

}  // namespace corvex::outside
