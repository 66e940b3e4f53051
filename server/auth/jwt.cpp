/*
 * Issues and checks compact HS256 tokens of the form header.payload.signature, each part
 * base64url-encoded. sign uses one fixed header; verify accepts only that algorithm, checks the
 * HMAC over the received header and payload text, and only then parses the payload and its exp
 * claim, reporting why a token was refused.
 */
#include "auth/jwt.hpp"

#include "auth/crypto.hpp"
#include "common/text.hpp"

namespace corvex::jwt {

std::string sign(const nlohmann::json& payload, std::string_view key) {
  // The header never changes, so it is encoded once.
  static const std::string kHeader = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signing_input = kHeader + "." + base64url_encode(payload.dump());
  return signing_input + "." + base64url_encode(crypto::hmac_sha256(key, signing_input));
}

Verified verify(std::string_view token, std::string_view key, int64_t now_sec) {
  Verified out;
  size_t a = token.find('.');
  if (a == std::string_view::npos) return out;
  size_t b = token.find('.', a + 1);
  // Exactly two dots are required; a third makes the token malformed.
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return out;
  auto header_raw = base64url_decode(token.substr(0, a));
  auto payload_raw = base64url_decode(token.substr(a + 1, b - a - 1));
  auto sig = base64url_decode(token.substr(b + 1));
  if (!header_raw || !payload_raw || !sig) return out;
  auto header = nlohmann::json::parse(*header_raw, nullptr, false);
  if (!header.is_object() || header.value("alg", "") != "HS256") return out;
  // The MAC covers the received bytes up to the second dot, so re-encoding cannot alter what is
  // checked.
  std::string expected = crypto::hmac_sha256(key, token.substr(0, b));
  if (!crypto::equal_constant_time(expected, *sig)) {
    out.error = VerifyError::kBadSignature;
    return out;
  }
  auto payload = nlohmann::json::parse(*payload_raw, nullptr, false);
  // A missing or non-integer exp is treated as malformed.
  if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer()) return out;
  // Expiry is strict: exp 1000 at now_sec 1000 is already expired.
  if (payload["exp"].get<int64_t>() <= now_sec) {
    out.error = VerifyError::kExpired;
    return out;
  }
  out.payload = std::move(payload);
  return out;
}

}  // namespace corvex::jwt
