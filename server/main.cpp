// corvex-suite-server [--listen HOST:PORT] [--db FILE_OR_URL] [--static DIR] [--seed demo | bench-products=N | bench-stock=N | bench-purchase=N]
//                     [--public-origin URL] [--dev]
// corvex-suite-server users … (colleagues of an enterprise, see auth/accounts.hpp)
//                     [--header-timeout-ms N] [--max-conns-per-address N] [--max-streams N]
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>

#include "auth/accounts.hpp"
#include "auth/crypto.hpp"
#include "auth/signing_key.hpp"
#include "auth/service.hpp"
#include "http/app.hpp"
#include "http/server.hpp"
#include "resources/catalogue.hpp"
#include "resources/downloads.hpp"
#include "seed/seed.hpp"
#include "store/copy.hpp"

namespace {

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "corvex-suite-server: " << problem << "\n";
  std::cerr << "usage: corvex-suite-server [--listen HOST:PORT] [--db FILE_OR_URL] [--static DIR] [--seed demo | bench-products=N | bench-stock=N | bench-purchase=N]\n"
               "                           [--public-origin http(s)://HOST[:PORT]] [--dev] [--outside-calls]\n"
               "                           [--header-timeout-ms N] [--max-conns-per-address N] [--max-streams N]\n"
               "  --public-origin  the address people open the page at (single sign-on returns only there);\n"
               "                   default: the listen address\n"
               "  --dev            the page's development server (port 5108) may call us and single sign-on may\n"
               "                   return there\n"
               "  --outside-calls  talk to 1688's open platform for enterprises whose 1688 app settings hold key,\n"
               "                   secret and redirect address (otherwise every enterprise uses the 1688 sandbox)\n"
               "       corvex-suite-server copy-store --from FILE_OR_URL --to FILE_OR_URL\n"
               "  --db             a SQLite file, or postgresql://USER[:PASSWORD]@HOST[:PORT]/DB for one database\n"
               "                   shared by several server processes\n"
               "       corvex-suite-server users list|add|set-role|disable|reset-password --db FILE --company NAME ...\n";
  return 2;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// corvex-suite-server copy-store --from FILE_OR_URL --to FILE_OR_URL
int copy_store_command(int argc, char** argv) {
  std::string from, to;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--from" || a == "--to") && i + 1 < argc) (a == "--from" ? from : to) = argv[++i];
    else {
      std::cerr << "usage: corvex-suite-server copy-store --from FILE_OR_URL --to FILE_OR_URL\n";
      return 2;
    }
  }
  if (from.empty() || to.empty() || from == to) {
    std::cerr << "usage: corvex-suite-server copy-store --from FILE_OR_URL --to FILE_OR_URL (two different databases)\n";
    return 2;
  }
  try {
    if (!corvex::store::is_postgres_url(from) && !std::filesystem::exists(from)) {
      std::cerr << "corvex-suite-server: copy-store: there is no database " << from << "\n";
      return 1;
    }
    auto source = corvex::store::open(from);
    if (!source->has_table("enterprises")) {
      std::cerr << "corvex-suite-server: copy-store: " << corvex::store::redact_url(from) << " is not a suite database\n";
      return 1;
    }
    {
      auto target = corvex::store::open(to);
      std::string full = corvex::store::first_table_with_rows(*target);
      if (!full.empty()) {
        std::cerr << "corvex-suite-server: copy-store: the target " << corvex::store::redact_url(to)
                  << " already holds data (table " << full << "); copy only into an empty database\n";
        return 1;
      }
    }
    {
      // The target's tables, exactly as a server start makes them (without keeping a key of its own).
      corvex::Config c;
      c.db_path = to;
      c.start_workers = false;
      c.token_secret = corvex::crypto::random_hex(32);
      corvex::App made(c);
      made.stop();
    }
    auto target = corvex::store::open(to);
    auto checks = corvex::store::copy_store(*source, *target, corvex::store::redact_url(from),
                                            [](const std::string& table) { std::cerr << "copying " << table << "\n"; });
    bool all = true;
    std::printf("%-36s %10s %10s  %s\n", "table", "source", "target", "checksum");
    for (const auto& t : checks) {
      all = all && t.ok();
      std::printf("%-36s %10lld %10lld  %s\n", t.table.c_str(), static_cast<long long>(t.source_rows),
                  static_cast<long long>(t.target_rows), t.ok() ? "equal" : "DIFFERENT");
    }
    if (!all) {
      std::cerr << "corvex-suite-server: copy-store: the copy differs from its source; the target stays marked "
                   "incomplete and no server starts on it\n";
      return 1;
    }
    if (corvex::auth::copy_key_file(from, to)) std::cerr << "the token key went with the data: sessions carry on\n";
    std::cerr << "copy-store: " << checks.size() << " tables copied and compared equal\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "corvex-suite-server: copy-store: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "users") return corvex::accounts::users_command(argc - 2, argv + 2);
  if (argc > 1 && std::string(argv[1]) == "copy-store") return copy_store_command(argc - 2, argv + 2);
  std::string listen = "127.0.0.1:4200", db, static_dir, seed, public_origin;
  bool development = false;
  corvex::Config config;
  // Front-door limits; the defaults suit a team, tests shorten them.
  auto limit = [&](const std::string& name, const std::string& text, long lo, long hi, auto& out) {
    try {
      size_t used = 0;
      long v = std::stol(text, &used);
      if (used == text.size() && v >= lo && v <= hi) {
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return true;
      }
    } catch (...) {
    }
    std::cerr << "corvex-suite-server: " << name << " needs a number from " << lo << " to " << hi << "\n";
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--listen") ok = value(listen);
    else if (a == "--db") ok = value(db);
    else if (a == "--static") ok = value(static_dir);
    else if (a == "--seed") ok = value(seed);
    else if (a == "--public-origin") ok = value(public_origin);
    else if (a == "--dev") development = true;
    else if (a == "--outside-calls") config.outside_calls = true;
    else if (a == "--header-timeout-ms" || a == "--max-conns-per-address" || a == "--max-streams") {
      std::string v;
      if (!value(v)) return usage(a + " needs a value");
      bool good = a == "--header-timeout-ms"       ? limit(a, v, 100, 600000, config.header_timeout_ms)
                  : a == "--max-conns-per-address" ? limit(a, v, 1, 100000, config.max_connections_per_address)
                                                   : limit(a, v, 1, 100000, config.max_streams);
      if (!good) return 2;
    }
    else if (a == "--help" || a == "-h") return usage(""), 0;
    else return usage("unknown argument " + a);
    if (!ok) return usage(a + " needs a value");
  }
  // --seed bench-products=N | bench-stock=N | bench-purchase=N: generated data for the benchmarks.
  int bench_products = 0, bench_stock = 0, bench_purchase = 0;
  for (auto [prefix, target] : {std::pair{std::string("bench-products="), &bench_products}, std::pair{std::string("bench-stock="), &bench_stock},
                                std::pair{std::string("bench-purchase="), &bench_purchase}}) {
    if (seed.rfind(prefix, 0) != 0) continue;
    const std::string name = prefix.substr(0, prefix.size() - 1);
    try {
      size_t used = 0;
      *target = std::stoi(seed.substr(prefix.size()), &used);
      if (used != seed.size() - prefix.size()) throw std::invalid_argument("trailing text");
    } catch (...) {
      return usage("--seed " + name + "=N needs a number");
    }
    if (*target < 1 || *target > 1000000) return usage("--seed " + name + "=N: N from 1 to 1000000");
  }
  if (!seed.empty() && seed != "demo" && bench_products == 0 && bench_stock == 0 && bench_purchase == 0)
    return usage("--seed knows \"demo\", \"bench-products=N\", \"bench-stock=N\" and \"bench-purchase=N\"");
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return usage("--listen must be HOST:PORT");
  std::string host = listen.substr(0, colon);
  int port = 0;
  try {
    port = std::stoi(listen.substr(colon + 1));
  } catch (...) {
    return usage("--listen must be HOST:PORT");
  }
  if (port < 0 || port > 65535) return usage("port out of range");
  if (db.empty()) {
    std::string home = env("HOME");
    if (home.empty()) return usage("HOME is not set; pass --db");
    db = home + "/.corvex/suite-server/suite.db";
  }
  if (!public_origin.empty()) {
    auto origin = corvex::auth::normalise_origin(public_origin);
    if (!origin) return usage("--public-origin must be http(s)://HOST[:PORT] without a path");
    public_origin = *origin;
  }
  if (!static_dir.empty() && !std::filesystem::is_directory(static_dir))
    return usage("--static " + static_dir + " is not a directory");

  // Signals go to one waiting thread; every other thread keeps them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  config.db_path = db;
  config.static_dir = static_dir;
  config.log_requests = true;
  config.token_secret = env("CORVEX_TOKEN_SECRET");
  if (!config.token_secret.empty() && config.token_secret.size() < 32) {
    std::cerr << "corvex-suite-server: CORVEX_TOKEN_SECRET must be at least 32 characters\n";
    return 2;
  }
  config.start_workers = false;
  // Only in development may the page's development server call us from its own origin.
  if (!development)
    std::erase_if(config.cors_origins, [](const std::string& o) {
      return std::find(corvex::auth::kDevelopmentOrigins.begin(), corvex::auth::kDevelopmentOrigins.end(), o) !=
             corvex::auth::kDevelopmentOrigins.end();
    });

  try {
    corvex::App app(config);
    corvex::catalogue::upgrade_stored_products(app);
    if (app.was_empty()) {
      corvex::seed::AdminSetup admin{env("CORVEX_ADMIN_COMPANY"), env("CORVEX_ADMIN_USER"), env("CORVEX_ADMIN_PASSWORD")};
      if (admin.company.empty() || admin.username.empty() || admin.password.empty()) {
        std::cerr << "corvex-suite-server: the database " << app.db().display_name() << " is empty.\n"
                  << "  Set CORVEX_ADMIN_COMPANY, CORVEX_ADMIN_USER and CORVEX_ADMIN_PASSWORD to create the first\n"
                  << "  enterprise and its administrator (the password needs at least 8 characters).\n";
        return 3;
      }
      auto made = corvex::seed::bootstrap_admin(app, admin);
      if (!made) {
        std::cerr << "corvex-suite-server: cannot create the administrator: " << made.error().message << "\n";
        return 3;
      }
      std::cerr << "corvex-suite-server: " << made.value() << "\n";
    }
    if (seed == "demo") {
      std::string pw = env("CORVEX_DEMO_PASSWORD");
      if (pw.empty()) pw = env("CORVEX_ADMIN_PASSWORD");
      auto loaded = app.was_empty() ? corvex::seed::load_demo(app, pw)
                                    : corvex::Result<std::string>(corvex::Error{409, "database already holds data; demo data not loaded"});
      std::cerr << "corvex-suite-server: " << (loaded ? loaded.value() : loaded.error().message) << "\n";
    }
    if (bench_products > 0 || bench_stock > 0 || bench_purchase > 0) {
      auto loaded = bench_products > 0 ? corvex::seed::load_bench_products(app, bench_products)
                    : bench_stock > 0  ? corvex::seed::load_bench_stock(app, bench_stock)
                                       : corvex::seed::load_bench_purchase(app, bench_purchase);
      std::cerr << "corvex-suite-server: " << (loaded ? loaded.value() : loaded.error().message) << "\n";
    }
    app.downloads().start();

    corvex::http::HttpServer server(app, true);
    int bound = server.bind(host, port);
    if (bound < 0) {
      std::cerr << "corvex-suite-server: cannot listen on " << listen << "\n";
      return 4;
    }
    if (public_origin.empty()) {
      std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
      public_origin = corvex::auth::normalise_origin("http://" + h + ":" + std::to_string(bound)).value_or("");
    }
    app.auth().set_sign_on_origins({public_origin, development});
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      std::cerr << "corvex-suite-server: stopping\n";
      app.stop();
      server.stop();
    });
    std::cerr << "corvex-suite-server: listening on http://" << host << ":" << bound << "/ (database " << app.db().display_name() << ")\n";
    server.run();
    app.stop();
    // Wake the signal thread if the server stopped for another reason.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "corvex-suite-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
