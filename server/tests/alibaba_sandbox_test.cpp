// The 1688 sandbox: the same account and day give the same data, every 90 days of an account hold
// all nine order states, orders keep their identity as they age, shipped orders have tracks, and
// payments pay whole orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "outside/alibaba.hpp"

namespace corvex::outside {
namespace {

// Milliseconds in one day; every window and offset in this file is built from it.
constexpr int64_t kDay = 24LL * 3600 * 1000;
constexpr int64_t kNow = 1800000000000;  // 2027-01-15T08:00:00Z

// Exchanges a fixed code for tokens at kNow. Calling it twice for one account gives two separate
// token sets, which the check below uses to show that orders depend only on the account and the
// window.
AlibabaTokens tokens_of(AlibabaProvider& p, const std::string& account) { return p.exchange("code-1", account, kNow); }

// Returns true only for a non-empty string made entirely of ASCII digits, so both "" and "12a"
// return false.
bool all_digits(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }); }

TEST(AlibabaSandbox, SameAccountAndDaySameOrdersAndEveryStateWithin90Days) {
  auto p = make_sandbox_alibaba();
  EXPECT_EQ(p->mode(), "mock");
  ASSERT_GE(p->sandbox_accounts().size(), 2u);
  // Both an unknown account and an empty code make exchange throw invalid_argument.
  EXPECT_THROW(p->exchange("code", "nobody", kNow), std::invalid_argument);
  EXPECT_THROW(p->exchange("", p->sandbox_accounts()[0].id, kNow), std::invalid_argument);

  for (const auto& account : p->sandbox_accounts()) {
    auto t = tokens_of(*p, account.id);
    EXPECT_EQ(t.account.id, account.id);
    EXPECT_GT(t.expires_at_ms, kNow);
    // Any day's 90-day window (here: 40 days in a row, at different hours) holds all nine states.
    for (int64_t shift = 0; shift < 40; ++shift) {
      // The hour offset cycles through 0, 3, 6, 9 and 12 hours. For shift 7 the window ends 7 days
      // and 6 hours after kNow, so the windows also start at different times of day.
      int64_t now = kNow + shift * kDay + (shift % 5) * 3 * 3600 * 1000;
      auto orders = p->orders(t, now - 90 * kDay, now);
      std::set<std::string> states;
      for (const auto& o : orders) states.insert(o.status);
      for (const auto& s : kAlibabaOrderStatuses) EXPECT_TRUE(states.count(s)) << account.id << " day +" << shift << " lacks " << s;
    }
    // a uses the first token and b a freshly exchanged one. Equal sizes and equality at each index
    // show that the order of the list is stable as well as its content.
    auto a = p->orders(t, kNow - 90 * kDay, kNow), b = p->orders(tokens_of(*p, account.id), kNow - 90 * kDay, kNow);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].order_id, b[i].order_id);
      EXPECT_EQ(a[i].status, b[i].status);
      EXPECT_EQ(a[i].total(), b[i].total());
      EXPECT_EQ(a[i].order_id.size(), 18u);
      EXPECT_TRUE(all_digits(a[i].order_id));
      EXPECT_GE(a[i].created_ms, kNow - 90 * kDay);
      EXPECT_LE(a[i].created_ms, kNow);
      EXPECT_EQ(a[i].buyer_login_id, account.id);
      ASSERT_FALSE(a[i].items.empty());
      int64_t cents = 0;
      for (const auto& it : a[i].items) {
        EXPECT_TRUE(all_digits(it.offer_id)) << it.offer_id;
        EXPECT_GT(it.quantity, 0);
        EXPECT_GT(it.price, 0);
        // Each price is rounded to whole cents before it is multiplied, so float error does not
        // build up. For example, price 12.34 with quantity 3 gives 1234 * 3 = 3702 cents, which
        // total() must equal as 37.02.
        cents += it.quantity * std::llround(it.price * 100);
      }
      EXPECT_DOUBLE_EQ(a[i].total(), double(cents) / 100.0);
    }
  }
  // Accounts differ.
  auto accounts = p->sandbox_accounts();
  // Only the first order of each account over five days is compared, so both accounts need at
  // least one order in that span.
  EXPECT_NE(p->orders(tokens_of(*p, accounts[0].id), kNow - 5 * kDay, kNow)[0].order_id,
            p->orders(tokens_of(*p, accounts[1].id), kNow - 5 * kDay, kNow)[0].order_id);
}

TEST(AlibabaSandbox, OrdersKeepTheirIdentityAsTheyAgeAndShippedOnesHaveTracks) {
  auto p = make_sandbox_alibaba();
  auto t = tokens_of(*p, p->sandbox_accounts()[0].id);
  auto then = p->orders(t, kNow - 10 * kDay, kNow);
  // The later window reaches 20 days past kNow and keeps the same start, so every order from the
  // first window must appear again with its creation time and total unchanged.
  auto later = p->orders(t, kNow - 10 * kDay, kNow + 20 * kDay);
  std::map<std::string, const AlibabaOrder*> by_id;
  for (const auto& o : later) by_id[o.order_id] = &o;
  for (const auto& o : then) {
    ASSERT_TRUE(by_id.count(o.order_id)) << o.order_id;
    const AlibabaOrder& aged = *by_id[o.order_id];
    EXPECT_EQ(aged.created_ms, o.created_ms);
    EXPECT_EQ(aged.total(), o.total());
    // Twenty days on, an order is finished one way or another.
    EXPECT_TRUE(aged.status == "success" || aged.status == "cancel" || aged.status == "terminated") << aged.status;
  }

  int tracked = 0;
  for (const auto& o : p->orders(t, kNow - 90 * kDay, kNow)) {
    auto events = p->track(t, o, kNow);
    // These four statuses count as shipped and must have track events; every other status must
    // have none.
    bool shipped = o.status == "waitbuyerreceive" || o.status == "waitselleractioninwaitbuyerreceive" ||
                   o.status == "confirm_goods" || o.status == "success";
    EXPECT_EQ(!events.empty(), shipped) << o.status;
    if (o.status == "success") {
      EXPECT_NE(events.back().remark.find("签收"), std::string::npos);
    }
    // 19 characters is the length of a "YYYY-MM-DD HH:MM:SS" stamp.
    for (const auto& e : events) EXPECT_EQ(e.accept_time.size(), 19u) << e.accept_time;
    tracked += !events.empty();
    // A second call to track for the same order and time must return as many events as the first.
    EXPECT_EQ(events.size(), p->track(t, o, kNow).size());
  }
  EXPECT_GT(tracked, 0);

  auto orders = p->orders(t, kNow - 90 * kDay, kNow);
  auto pays = p->payments(t, orders, kNow);
  std::map<std::string, double> totals;
  for (const auto& o : orders) totals[o.order_id] = o.total();
  std::set<std::string> paid;
  for (const auto& pay : pays) {
    // Every payment must refer to an order in the list passed to payments, and its amount must
    // equal that order's whole total.
    ASSERT_TRUE(totals.count(pay.order_id));
    EXPECT_DOUBLE_EQ(pay.amount, totals[pay.order_id]);
    EXPECT_NE(std::find(kAlibabaPaymentStatuses.begin(), kAlibabaPaymentStatuses.end(), pay.status), kAlibabaPaymentStatuses.end());
    EXPECT_TRUE(paid.insert(pay.payment_id).second) << "payment ids are unique";
  }
  // Orders that are unpaid or cancelled must have no payment at all.
  for (const auto& o : orders)
    if (o.status == "waitbuyerpay" || o.status == "cancel") {
      EXPECT_EQ(std::count_if(pays.begin(), pays.end(), [&](const AlibabaPayment& x) { return x.order_id == o.order_id; }), 0);
    }
  // The settled months are the three months before the month kNow falls in, newest first; the
  // current month is not included.
  EXPECT_EQ(p->settled_months(t, kNow), (std::vector<std::string>{"2026-12", "2026-11", "2026-10"}));
}

}  // namespace
}  // namespace corvex::outside
