// HS256 JSON Web Tokens: the access token and the id token.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvex::jwt {

std::string sign(const nlohmann::json& payload, std::string_view key);

enum class VerifyError { kMalformed, kBadSignature, kExpired };

struct Verified {
  std::optional<nlohmann::json> payload;
  VerifyError error = VerifyError::kMalformed;
  bool ok() const { return payload.has_value(); }
};

// Checks the header (HS256 only, no "none"), the signature and `exp` against now_sec.
Verified verify(std::string_view token, std::string_view key, int64_t now_sec);

}  // namespace corvex::jwt
