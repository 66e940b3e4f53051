// The reference the session file reader is held against: a general JSON reader (nlohmann/json),
// then the record's typing rules. Shared by the reader's tests and its fuzz target.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <corvex/session.hpp>

namespace corvex::session::testing {

using nlohmann::json;

inline std::optional<std::string> ref_opt_string(const json& o, const char* k, bool& ok) {
  auto it = o.find(k);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) ok = false;
  return ok ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

inline std::string ref_string(const json& o, const char* k, bool& ok) {
  auto it = o.find(k);
  if (it == o.end() || !it->is_string()) {
    ok = false;
    return {};
  }
  return it->get<std::string>();
}

inline std::int64_t ref_i64(const json& o, const char* k, bool& ok) {
  auto it = o.find(k);
  if (it == o.end()) return ok = false, 0;
  if (it->is_number_unsigned()) {
    if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return ok = false, 0;
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return ok = false, 0;
}

inline std::optional<Session> reference_parse(const std::string& text) {
  // nlohmann/json stops reading at a NUL byte and ignores what follows; in JSON a raw NUL is
  // never allowed (not whitespace, and control characters inside strings must be escaped).
  if (text.find('\0') != std::string::npos) return std::nullopt;
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  bool ok = true;
  Session s;
  auto v = doc.find("version");
  if (v == doc.end() || !v->is_number_unsigned() || v->get<std::uint64_t>() > 0xFFFFFFFFull) return std::nullopt;
  s.version = static_cast<std::uint32_t>(v->get<std::uint64_t>());
  s.access_token = ref_string(doc, "accessToken", ok);
  s.refresh_token = ref_string(doc, "refreshToken", ok);
  s.id_token = ref_opt_string(doc, "idToken", ok);
  s.expires_at = ref_i64(doc, "expiresAt", ok);
  s.org_id = ref_opt_string(doc, "orgId", ok);
  s.user_key = ref_opt_string(doc, "userKey", ok);
  if (auto sc = doc.find("scopes"); sc != doc.end()) {
    if (!sc->is_array()) return std::nullopt;
    for (const auto& e : *sc) {
      if (!e.is_string()) return std::nullopt;
      s.scopes.push_back(e.get<std::string>());
    }
  }
  s.updated_at = ref_i64(doc, "updatedAt", ok);
  s.updated_by = ref_string(doc, "updatedBy", ok);
  if (!ok) return std::nullopt;
  return s;
}

}  // namespace corvex::session::testing
