// First-start set-up and the demo data set.
#pragma once
#include <string>

#include "common/result.hpp"

namespace corvex {
class App;
}

namespace corvex::seed {

struct AdminSetup {
  std::string company;
  std::string username;
  std::string password;
};

// Creates the first enterprise and its administrator. Only for an empty database.
Result<std::string> bootstrap_admin(App& app, const AdminSetup& admin);

// Two enterprises, a few colleagues, products and notifications. Only for a database that was
// empty when the process started (after bootstrap_admin). Users get `password`.
Result<std::string> load_demo(App& app, const std::string& password);

}  // namespace corvex::seed
