/*
 * Administers the users of one enterprise: finds the enterprise by name, lists its members, adds a
 * member, changes a member's role, disables a user and resets a password. users_command is the
 * command line that drives these functions. It opens the database, runs migrate_core, resolves the
 * enterprise, and for every verb but list works inside one WriteTx that is committed only after
 * each step has succeeded. Changes that affect access call perm::bump_stamp. Disabling and
 * resetting a password also revoke the user's open sessions and unused tickets. Errors come back
 * as an Error carrying an HTTP-style status.
 */
#include "auth/accounts.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"

namespace corvex::accounts {

namespace {

// Marks each of the user's unrevoked sessions and unused tickets with now_ms. Rows already revoked
// or used keep their earlier time.
void end_sessions(store::Connection& conn, const std::string& user_id, int64_t now_ms) {
  conn.prepare("UPDATE auth_sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
      .bind_all(now_ms, user_id)
      .run();
  conn.prepare("UPDATE tickets SET used_at = ? WHERE user_id = ? AND used_at IS NULL").bind_all(now_ms, user_id).run();
  perm::bump_stamp(conn);
}

}  // namespace

// The lookup uses the trimmed, ASCII-lowercased name, so " Acme " is searched as "acme". The error
// message shows the trimmed name as typed.
Result<std::string> enterprise_by_name(store::Connection& conn, const std::string& company) {
  auto st = conn.prepare("SELECT id FROM enterprises WHERE name_key = ?");
  st.bind(1, ascii_lower(trim(company)));
  if (!st.step()) return Error{404, "没有名为「" + trim(company) + "」的企业"};
  return st.get_text(0);
}

// Returns one row per membership in enterprise_id. The company shown is the user's home
// enterprise, which may differ from the listed one. Product is true when a grant for
// perm::kProduct exists. Rows are ordered by username_key, then id.
std::vector<Colleague> list(store::Connection& conn, const std::string& enterprise_id) {
  std::vector<Colleague> out;
  auto st = conn.prepare(
      "SELECT u.id, u.username, COALESCE(u.display_name, u.username), e.name, m.role, "
      "EXISTS(SELECT 1 FROM product_grants g WHERE g.user_id = u.id AND g.product_id = ?), "
      "u.disabled_at IS NOT NULL, u.is_admin "
      "FROM memberships m JOIN users u ON u.id = m.user_id JOIN enterprises e ON e.id = u.home_enterprise_id "
      "WHERE m.enterprise_id = ? ORDER BY u.username_key, u.id");
  // The bind order follows the placeholders: the product id fills the EXISTS subquery and
  // enterprise_id fills the WHERE clause.
  st.bind_all(std::string(perm::kProduct), enterprise_id);
  while (st.step())
    out.push_back(Colleague{st.get_text(0), st.get_text(1), st.get_text(2), st.get_text(3), st.get_text(4),
                            st.get_int(5) != 0, st.get_int(6) != 0, st.get_int(7) != 0});
  return out;
}

// Filters the listed members in memory by ASCII-case-insensitive username. No match gives 404; two
// members whose names differ only in ASCII case both match, which gives 409.
Result<Colleague> find(store::Connection& conn, const std::string& enterprise_id, const std::string& username) {
  std::string key = ascii_lower(trim(username));
  std::vector<Colleague> found;
  for (auto& c : list(conn, enterprise_id))
    if (ascii_lower(c.username) == key) found.push_back(std::move(c));
  if (found.empty()) return Error{404, "该企业没有用户「" + trim(username) + "」"};
  if (found.size() > 1) return Error{409, "用户名「" + trim(username) + "」在该企业有多位成员，无法区分"};
  return found.front();
}

Result<std::string> add(store::Connection& conn, const std::string& enterprise_id, const std::string& username,
                        const std::string& display_name, const std::string& role, const std::string& password,
                        bool product, int64_t now_ms, int iterations) {
  // The role is checked before create_user, so an unknown role leaves no user behind.
  if (!perm::find_role(role)) return Error{400, "未知角色「" + role + "」，可选: " + perm::role_names()};
  auto who = auth::create_user(conn, enterprise_id, username, display_name, "", password, false, now_ms, iterations);
  if (!who) return who.error();
  // Sets the new user's membership in this enterprise to the requested role.
  conn.prepare("UPDATE memberships SET role = ? WHERE user_id = ? AND enterprise_id = ?")
      .bind_all(role, who->user_id, enterprise_id)
      .run();
  if (product) auth::grant_product(conn, who->user_id, perm::kProduct);
  perm::bump_stamp(conn);
  return who->user_id;
}

// The UPDATE must change exactly one row; zero means the user is not a member of this enterprise,
// which gives 404.
Result<bool> set_role(store::Connection& conn, const std::string& enterprise_id, const std::string& user_id,
                      const std::string& role) {
  if (!perm::find_role(role)) return Error{400, "未知角色「" + role + "」，可选: " + perm::role_names()};
  conn.prepare("UPDATE memberships SET role = ? WHERE user_id = ? AND enterprise_id = ?")
      .bind_all(role, user_id, enterprise_id)
      .run();
  if (conn.changes() != 1) return Error{404, "该用户不是此企业的成员"};
  perm::bump_stamp(conn);
  return true;
}

Result<bool> disable(store::Connection& conn, const std::string& user_id, int64_t now_ms) {
  // COALESCE keeps the first disable time. Disabling an already-disabled user still matches its
  // row, so it succeeds and ends its sessions again.
  conn.prepare("UPDATE users SET disabled_at = COALESCE(disabled_at, ?) WHERE id = ?").bind_all(now_ms, user_id).run();
  if (conn.changes() != 1) return Error{404, "用户不存在"};
  end_sessions(conn, user_id, now_ms);
  return true;
}

Result<bool> reset_password(store::Connection& conn, const std::string& user_id, const std::string& password,
                            int64_t now_ms, int iterations) {
  // The length is counted in bytes, so a multibyte character counts as several.
  if (password.size() < 8) return Error{400, "密码至少 8 个字符"};
  conn.prepare("UPDATE users SET password_hash = ? WHERE id = ?")
      .bind_all(crypto::hash_password(password, iterations), user_id)
      .run();
  if (conn.changes() != 1) return Error{404, "用户不存在"};
  end_sessions(conn, user_id, now_ms);
  return true;
}

std::string generate_password() {
  static const std::string kAlphabet = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string bytes = crypto::random_bytes(16);
  std::string out;
  // 256 is not a multiple of the alphabet size; the slight bias costs well under a bit of the ~92.
  for (unsigned char b : bytes) out.push_back(kAlphabet[b % kAlphabet.size()]);
  return out;
}

// ---- command line ---------------------------------------------------------------------------

namespace {

// Always returns 2. The --help path discards it with the comma operator and returns 0 instead.
int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "corvex-suite-server users: " << problem << "\n";
  std::cerr << "usage: corvex-suite-server users list --db FILE --company NAME\n"
               "       corvex-suite-server users add --db FILE --company NAME --user NAME [--role ROLE]\n"
               "                                     [--display NAME] [--no-product] [--password-stdin]\n"
               "       corvex-suite-server users set-role --db FILE --company NAME --user NAME --role ROLE\n"
               "       corvex-suite-server users disable --db FILE --company NAME --user NAME\n"
               "       corvex-suite-server users reset-password --db FILE --company NAME --user NAME [--password-stdin]\n"
               "roles: "
            << perm::role_names() << "\n";
  return 2;
}

// Prints only the message; the status is dropped and the exit code is 1.
int refused(const Error& e) {
  std::cerr << "corvex-suite-server users: " << e.message << "\n";
  return 1;
}

// product starts true, so add grants the product unless --no-product is given.
struct Args {
  std::string verb, db, company, user, role, display;
  bool password_stdin = false;
  bool product = true;
};

}  // namespace

// argv[0] is the verb, and the flags after it may come in any order. A repeated flag keeps its
// last value. A flag that needs a value and comes last, as in "... --db", is reported as "--db
// needs a value".
int users_command(int argc, char** argv) {
  if (argc < 1) return usage("missing subcommand");
  Args a;
  a.verb = argv[0];
  if (a.verb == "--help" || a.verb == "-h") return usage(""), 0;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (k == "--db") ok = value(a.db);
    else if (k == "--company") ok = value(a.company);
    else if (k == "--user") ok = value(a.user);
    else if (k == "--role") ok = value(a.role);
    else if (k == "--display") ok = value(a.display);
    else if (k == "--password-stdin") a.password_stdin = true;
    else if (k == "--no-product") a.product = false;
    else return usage("unknown argument " + k);
    if (!ok) return usage(k + " needs a value");
  }
  static const std::vector<std::string> kVerbs = {"list", "add", "set-role", "disable", "reset-password"};
  // The verb is checked only after the flags, so an unknown flag is reported before an unknown
  // verb.
  if (std::find(kVerbs.begin(), kVerbs.end(), a.verb) == kVerbs.end()) return usage("unknown subcommand " + a.verb);
  if (a.db.empty() || a.company.empty()) return usage("--db and --company are required");
  if (a.verb != "list" && a.user.empty()) return usage("--user is required");
  if (a.verb == "set-role" && a.role.empty()) return usage("--role is required");
  // add defaults to reader. A role given to list, disable or reset-password is still checked but
  // not used.
  if (a.verb == "add" && a.role.empty()) a.role = "reader";
  if (!a.role.empty() && !perm::find_role(a.role)) return usage("unknown role " + a.role);
  std::error_code ec;
  // Never create a database by accident: the server makes it on first start.
  if (!store::is_postgres_url(a.db) && !std::filesystem::is_regular_file(a.db, ec)) return refused(Error{404, "no database at " + a.db});

  // A password is read or made only for add and reset-password. One stdin line is taken, and a
  // trailing CR is dropped. An empty or short line is refused before the database is opened.
  std::string password;
  if (a.verb == "add" || a.verb == "reset-password") {
    if (a.password_stdin) {
      std::getline(std::cin, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
      if (password.size() < 8) return refused(Error{400, "密码至少 8 个字符"});
    } else {
      password = generate_password();
    }
  }

  try {
    store::Database db(a.db, 1);
    auto conn = db.acquire();
    store::migrate_core(*conn);
    auto ent = enterprise_by_name(*conn, a.company);
    if (!ent) return refused(ent.error());
    // list prints tab-separated rows and returns before any write transaction is opened.
    if (a.verb == "list") {
      for (const auto& c : list(*conn, ent.value()))
        std::cout << c.username << "\t" << c.display_name << "\t" << c.role << "\t"
                  << (c.product ? "supply" : "-") << "\t" << (c.disabled ? "disabled" : "active") << "\t"
                  << c.home_company << (c.platform_admin ? "\tplatform-admin" : "") << "\n";
      return 0;
    }
    // One timestamp serves every row this command changes.
    int64_t now = system_now_ms();
    // Each early return below leaves before commit, so a refused step commits nothing.
    store::WriteTx tx(db, *conn);
    std::string done;
    if (a.verb == "add") {
      auto made = add(*conn, ent.value(), a.user, a.display, a.role, password, a.product, now, crypto::kPasswordIterations);
      if (!made) return refused(made.error());
      done = "added " + trim(a.user) + " (" + a.role + ")";
    } else {
      auto who = find(*conn, ent.value(), a.user);
      if (!who) return refused(who.error());
      Result<bool> r = true;
      if (a.verb == "set-role") r = set_role(*conn, ent.value(), who->user_id, a.role);
      else if (a.verb == "disable") r = disable(*conn, who->user_id, now);
      else r = reset_password(*conn, who->user_id, password, now, crypto::kPasswordIterations);
      if (!r) return refused(r.error());
      done = a.verb == "set-role" ? who->username + " is now " + a.role
             : a.verb == "disable" ? "disabled " + who->username + "; every session ended"
                                   : "new password for " + who->username + "; every session ended";
    }
    // The change is committed before anything is reported, so the generated password is printed
    // only once it is stored.
    tx.commit();
    std::cerr << "corvex-suite-server users: " << done << "\n";
    // The one time the password is shown; it is stored only as a hash.
    if (!password.empty() && !a.password_stdin) std::cout << password << "\n";
    return 0;
  } catch (const std::exception& e) {
    return refused(Error{500, e.what()});
  }
}

}  // namespace corvex::accounts
