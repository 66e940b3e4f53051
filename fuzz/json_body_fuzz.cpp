// A request body is whatever a client sends. The server turns it into JSON in one place (the
// request context); every outcome must be a value or a 400/413 with a message, never a crash,
// and an accepted value must survive being written back out, as replies and stored records do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "http/app.hpp"
#include "http/context.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

corvex::App& app() {
  static std::unique_ptr<corvex::App> instance = [] {
    corvex::Config config;
    config.db_path = ":memory:";
    config.start_workers = false;
    config.password_iterations = 1000;
    config.token_secret = "fuzz-secret-fuzz-secret-fuzz-secret";
    return std::make_unique<corvex::App>(std::move(config));
  }();
  return *instance;
}

}  // namespace

// The application (schema, keys) is made once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)app();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvex::http;
  Request req;
  req.method = "POST";
  req.path = "/api/v1/fuzz";
  req.headers["content-type"] = "application/json";
  req.body.assign(reinterpret_cast<const char*>(data), size);
  Ctx ctx(app(), req);
  try {
    const json& value = ctx.body();
    (void)value.dump(-1, ' ', false, json::error_handler_t::strict);
    (void)ctx.object_body();
  } catch (const HttpError& e) {
    require(e.status() == 400 || e.status() == 413);
    require(e.what()[0] != '\0');
  }
  return 0;
}
