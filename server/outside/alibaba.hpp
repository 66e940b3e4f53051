// The 1688 wholesale platform as the server reaches it: authorisation (an authorisation code
// exchanged for tokens of one buyer account, tokens refreshed), the account's orders, their
// logistics tracks, payments and the months the platform reports settled. The sandbox provider makes
// deterministic, plausible data from the account and the calendar day and says so (`mode` "mock");
// a provider that calls the platform plugs in behind the same interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvex::outside {

struct AlibabaAccount {
  std::string id, name;  // the 1688 member id and its display name
};

struct AlibabaTokens {
  std::string access_token, refresh_token;
  int64_t expires_at_ms = 0;
  AlibabaAccount account;
};

struct AlibabaItem {
  std::string offer_id;  // digits
  std::string name, spec_info;
  int64_t quantity = 0;
  double price = 0;  // per unit, in the order's currency
};

struct AlibabaOrder {
  std::string order_id;  // digits
  std::string buyer_login_id, seller_login_id;
  std::string status;  // one of kAlibabaOrderStatuses
  std::string currency = "CNY";
  int64_t created_ms = 0;
  std::vector<AlibabaItem> items;
  // Σ quantity × price, rounded to cents.
  double total() const;
};

struct AlibabaTrackEvent {
  std::string accept_time;  // "YYYY-MM-DD HH:MM:SS", China time
  std::string remark;
};

struct AlibabaPayment {
  std::string payment_id, order_id;
  std::string status;  // one of kAlibabaPaymentStatuses
  std::string pay_channel, currency = "CNY";
  double amount = 0;
  int64_t paid_ms = 0;
};

struct AlibabaRefund {
  std::string refund_id;
  std::string status;  // the platform's state of the request, e.g. "waitselleragree"
};

// The platform's order states, as it names them.
inline const std::vector<std::string> kAlibabaOrderStatuses = {
    "waitbuyerpay",  "waitsellersend", "waitbuyerreceive", "waitlogisticstakein", "waitselleractioninwaitbuyerreceive",
    "confirm_goods", "success",        "cancel",           "terminated"};
inline const std::vector<std::string> kAlibabaPaymentStatuses = {"success", "pending", "failed", "refunded"};

class AlibabaProvider {
 public:
  virtual ~AlibabaProvider() = default;
  virtual std::string mode() const = 0;  // "mock" for the sandbox, "live" for the platform
  // The buyer accounts the sandbox's grant page offers (a live provider has none).
  virtual std::vector<AlibabaAccount> sandbox_accounts() const = 0;
  // Exchanges an authorisation code that the grant step issued for `account_id`.
  virtual AlibabaTokens exchange(const std::string& code, const std::string& account_id, int64_t now_ms) = 0;
  virtual AlibabaTokens refresh(const AlibabaTokens& tokens, int64_t now_ms) = 0;
  // Orders placed in [since_ms, now_ms], their states as of now.
  virtual std::vector<AlibabaOrder> orders(const AlibabaTokens& tokens, int64_t since_ms, int64_t now_ms) = 0;
  // The track of one order (empty before it ships).
  virtual std::vector<AlibabaTrackEvent> track(const AlibabaTokens& tokens, const AlibabaOrder& order, int64_t now_ms) = 0;
  virtual std::vector<AlibabaPayment> payments(const AlibabaTokens& tokens, const std::vector<AlibabaOrder>& orders,
                                               int64_t now_ms) = 0;
  // Asks the seller of `order` to refund `amount` (> 0, at most the order's total) for `reason`.
  virtual AlibabaRefund refund(const AlibabaTokens& tokens, const AlibabaOrder& order, double amount,
                               const std::string& reason, int64_t now_ms) = 0;
  // Months ("YYYY-MM", China time) the platform reports settled for the account.
  virtual std::vector<std::string> settled_months(const AlibabaTokens& tokens, int64_t now_ms) = 0;
};

// Same account and day → same orders, tracks, payments and settled months; every 90-day window of
// an account holds all nine order states; shipped orders have tracks.
std::unique_ptr<AlibabaProvider> make_sandbox_alibaba();

}  // namespace corvex::outside
