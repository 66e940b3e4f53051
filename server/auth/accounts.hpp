// Colleagues of an enterprise without code: list, add, re-role, disable and reset a password.
// Each function runs inside the caller's write transaction and bumps the access stamp, so a
// server running on the same database picks the change up within its re-check period.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "store/db.hpp"

namespace corvex::accounts {

struct Colleague {
  std::string user_id;
  std::string username;
  std::string display_name;
  std::string home_company;
  std::string role;
  bool product = false;   // holds the product grant
  bool disabled = false;
  bool platform_admin = false;
};

Result<std::string> enterprise_by_name(store::Connection& conn, const std::string& company);
std::vector<Colleague> list(store::Connection& conn, const std::string& enterprise_id);
// A member of the enterprise by user name (ambiguous names of members from other enterprises are refused).
Result<Colleague> find(store::Connection& conn, const std::string& enterprise_id, const std::string& username);

Result<std::string> add(store::Connection& conn, const std::string& enterprise_id, const std::string& username,
                        const std::string& display_name, const std::string& role, const std::string& password,
                        bool product, int64_t now_ms, int iterations);
Result<bool> set_role(store::Connection& conn, const std::string& enterprise_id, const std::string& user_id,
                      const std::string& role);
// Ends every session at once: refresh tokens of those sessions are refused, unused tickets are
// spent, and bearer tokens stop working once the server has seen the stamp move.
Result<bool> disable(store::Connection& conn, const std::string& user_id, int64_t now_ms);
// A new password also ends every session, as a forgotten or leaked one would otherwise live on.
Result<bool> reset_password(store::Connection& conn, const std::string& user_id, const std::string& password,
                            int64_t now_ms, int iterations);

// A password for a person to type once: 16 characters without look-alikes.
std::string generate_password();

// `corvex-suite-server users …`; returns the process exit code (0 done, 1 refused, 2 usage).
int users_command(int argc, char** argv);

}  // namespace corvex::accounts
