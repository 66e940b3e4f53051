#include "auth/backoff.hpp"

#include <algorithm>
#include <vector>

#include "common/text.hpp"

namespace corvex::auth {

SignInBackoff::SignInBackoff(Clock clock, BackoffPolicy policy) : clock_(std::move(clock)), policy_(policy) {}

std::string SignInBackoff::account_key(const std::string& company, const std::string& username) {
  // The same folding as the look-up, so "ACME / Admin" and "acme / admin" share one counter.
  return ascii_lower(trim(company)) + '\n' + ascii_lower(trim(username));
}

int64_t SignInBackoff::wait_ms(int failures) const {
  if (failures < policy_.free_failures) return 0;
  int doublings = std::min(failures - policy_.free_failures, 30);
  return std::min(policy_.first_delay_ms << doublings, policy_.max_delay_ms);
}

void SignInBackoff::prune(Table& table, int64_t now) {
  std::erase_if(table, [&](const auto& kv) {
    return kv.second.locked_until_ms <= now && now - kv.second.last_ms >= policy_.forget_after_ms;
  });
  if (table.size() < policy_.max_entries) return;
  // Still full (a flood of made-up names): drop the older half of the unlocked entries. Locks stay.
  std::vector<std::pair<int64_t, std::string>> unlocked;
  for (const auto& [key, e] : table)
    if (e.locked_until_ms <= now) unlocked.emplace_back(e.last_ms, key);
  std::sort(unlocked.begin(), unlocked.end());
  for (size_t i = 0; i < unlocked.size() / 2 + 1 && i < unlocked.size(); ++i) table.erase(unlocked[i].second);
}

SignInBackoff::Entry& SignInBackoff::entry(Table& table, const std::string& key, int64_t now) {
  auto it = table.find(key);
  if (it == table.end()) {
    if (table.size() >= policy_.max_entries) prune(table, now);
    return table[key];
  }
  Entry& e = it->second;
  if (e.locked_until_ms != 0 && e.locked_until_ms <= now) {
    // A lock that has run out leaves the account inside the back-off: the next attempt is
    // checked at once, but a failure waits again and enough further failures lock it again.
    e.failures = policy_.free_failures;
    e.last_ms = e.locked_until_ms - wait_ms(e.failures);
    e.locked_until_ms = 0;
  } else if (e.locked_until_ms == 0 && now - e.last_ms >= policy_.forget_after_ms) {
    e = Entry{};
  }
  return e;
}

SignInBackoff::Verdict SignInBackoff::count(const std::string& account, const std::string& address, int64_t now) {
  Entry& acc = entry(accounts_, account, now);
  Verdict v;
  ++acc.failures;
  acc.last_ms = now;
  if (acc.locked_until_ms == 0 && acc.failures >= policy_.lock_after) {
    acc.locked_until_ms = now + policy_.lock_ms;
    v.locked_now = true;
  }
  int64_t wait = wait_ms(acc.failures);
  if (!address.empty()) {
    Entry& adr = entry(addresses_, address, now);
    ++adr.failures;
    adr.last_ms = now;
    wait = std::max(wait, wait_ms(adr.failures));
  }
  v.failures = acc.failures;
  if (acc.locked_until_ms > now) {
    v.outcome = Outcome::kLocked;
    v.retry_after_ms = acc.locked_until_ms - now;
  } else if (wait > 0) {
    v.outcome = Outcome::kWait;
    v.retry_after_ms = wait;
  }
  return v;
}

SignInBackoff::Verdict SignInBackoff::admit(const std::string& account, const std::string& address) {
  int64_t now = clock_();
  std::lock_guard lock(mutex_);
  Entry& acc = entry(accounts_, account, now);
  if (acc.locked_until_ms > now) {
    // Locked: refused without extending the lock, but the address still pays for the attempt.
    if (!address.empty()) {
      Entry& adr = entry(addresses_, address, now);
      ++adr.failures;
      adr.last_ms = now;
    }
    return Verdict{Outcome::kLocked, acc.locked_until_ms - now, false, acc.failures};
  }
  int64_t until = acc.failures > 0 ? acc.last_ms + wait_ms(acc.failures) : 0;
  if (!address.empty()) {
    auto it = addresses_.find(address);
    if (it != addresses_.end()) {
      Entry& adr = entry(addresses_, address, now);
      if (adr.failures > 0) until = std::max(until, adr.last_ms + wait_ms(adr.failures));
    }
  }
  if (until <= now) return Verdict{Outcome::kAllowed, 0, false, acc.failures};
  return count(account, address, now);
}

SignInBackoff::Verdict SignInBackoff::failed(const std::string& account, const std::string& address) {
  int64_t now = clock_();
  std::lock_guard lock(mutex_);
  return count(account, address, now);
}

void SignInBackoff::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account);
}

}  // namespace corvex::auth
