// 1688 parts shared by the account and order routes (alibaba.cpp) and the books kept from them:
// monthly settlement statements and payments (alibaba_books.cpp).
#pragma once
#include <memory>
#include <string>

#include "outside/alibaba.hpp"
#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::alibaba {

using nlohmann::json;

// The platform as the enterprise reaches it: the live provider when the server runs with outside
// calls enabled and the enterprise's app settings hold key, secret and redirect address, else the
// sandbox. A credential keeps the mode it was made in: a sandbox credential always talks to the
// sandbox, a live one only to the platform (409 while outside calls are off).
struct Platform {
  std::unique_ptr<outside::AlibabaProvider> owned;
  outside::AlibabaProvider* p = nullptr;
  outside::AlibabaProvider* operator->() const { return p; }
  outside::AlibabaProvider& operator*() const { return *p; }
};
Platform platform_for(App& app, store::Connection& conn, const std::string& ent);
Platform platform_of(App& app, store::Connection& conn, const std::string& ent, const json& cred);

const engine::ResourceDef& credentials(App& app);
const engine::ResourceDef& orders(App& app);
// The active credential `id` of the enterprise; `status` (404 or 400) when it is unknown or revoked.
json active_credential(App& app, store::Connection& conn, const std::string& ent, const std::string& id, int status = 404);
// The credential's tokens, refreshed and stored first when the access token has expired (409 when
// they cannot be read or refreshed).
outside::AlibabaTokens usable_tokens(App& app, engine::Scope& s, json& cred);
// A stored order in the platform's terms.
outside::AlibabaOrder order_of(const json& doc);

// Re-derives, in place, the credential's statement of every month (China time) its stored orders
// fall in; runs after each order sync.
void derive_statements(App& app, engine::Scope& s, const json& cred, outside::AlibabaProvider& platform,
                       const outside::AlibabaTokens& tokens);
// China calendar month "YYYY-MM" of an ISO time.
std::string china_month(const std::string& iso);

// Settlement statements and payments.
void register_books(App& app);
// Shipping addresses, offer mappings and the order import.
void register_purchasing(App& app);

}  // namespace corvex::resources::alibaba
