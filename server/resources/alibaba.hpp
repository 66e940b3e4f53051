// 1688 parts shared by the account and order routes (alibaba.cpp) and the books kept from them:
// monthly settlement statements and payments (alibaba_books.cpp).
#pragma once
#include <string>

#include "outside/alibaba.hpp"
#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::alibaba {

using nlohmann::json;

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
void derive_statements(App& app, engine::Scope& s, const json& cred, const outside::AlibabaTokens& tokens);
// China calendar month "YYYY-MM" of an ISO time.
std::string china_month(const std::string& iso);

// Settlement statements and payments.
void register_books(App& app);
// Shipping addresses, offer mappings and the order import.
void register_purchasing(App& app);

}  // namespace corvex::resources::alibaba
