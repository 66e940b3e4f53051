// Slows down password guessing. Every failed sign-in counts against the account (company and
// user name as typed, so unknown accounts behave exactly like known ones) and against the
// caller's address. After a few free failures each further attempt must wait a doubling delay;
// an account that keeps failing is locked for a while. Attempts made during a wait are refused
// without looking at the password and count as failures too, so hammering only makes it worse.
//
// The state lives in memory: a restart forgets every counter and every lock.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/clock.hpp"

namespace corvex::auth {

struct BackoffPolicy {
  int free_failures = 10;              // failures before any wait
  int lock_after = 30;                 // failures that lock the account
  int64_t first_delay_ms = 1000;       // the first wait; each further failure doubles it
  int64_t max_delay_ms = 5 * 60 * 1000;
  int64_t lock_ms = 15 * 60 * 1000;
  int64_t forget_after_ms = 15 * 60 * 1000;  // a quiet counter starts over
  size_t max_entries = 50000;                // per table; the oldest quiet entries go first
};

class SignInBackoff {
 public:
  enum class Outcome {
    kAllowed,      // go ahead and check the password
    kWait,         // refused: try again after retry_after_ms
    kLocked,       // refused: the account is locked
  };
  struct Verdict {
    Outcome outcome = Outcome::kAllowed;
    int64_t retry_after_ms = 0;
    bool locked_now = false;  // this very attempt locked the account (log it once)
    int failures = 0;         // the account's failures so far
  };

  explicit SignInBackoff(Clock clock, BackoffPolicy policy = {});

  // Before the password check. A refusal is itself counted as a failure.
  Verdict admit(const std::string& account, const std::string& address);
  // After a wrong password (or an unknown account).
  Verdict failed(const std::string& account, const std::string& address);
  // After a right password: the account starts over. The address keeps its count (one person's
  // success says nothing about the other names tried from there) until it has been quiet.
  void succeeded(const std::string& account);

  static std::string account_key(const std::string& company, const std::string& username);
  const BackoffPolicy& policy() const { return policy_; }

 private:
  struct Entry {
    int failures = 0;
    int64_t last_ms = 0;
    int64_t locked_until_ms = 0;
  };
  using Table = std::unordered_map<std::string, Entry>;

  int64_t wait_ms(int failures) const;
  Entry& entry(Table& table, const std::string& key, int64_t now);
  Verdict count(const std::string& account, const std::string& address, int64_t now);
  void prune(Table& table, int64_t now);

  Clock clock_;
  BackoffPolicy policy_;
  std::mutex mutex_;
  Table accounts_;
  Table addresses_;
};

}  // namespace corvex::auth
