// Thin OpenSSL wrappers: randomness, digests, HMAC and the password hash.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace corvex::crypto {

std::string random_bytes(size_t n);
std::string random_hex(size_t bytes);  // 2 * bytes hex digits
std::string new_id();                  // 24 hex digits, the id of every record
std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
bool equal_constant_time(std::string_view a, std::string_view b);

// Secrets kept for outside systems (API secrets, tokens) are stored sealed: AES-256-GCM under a
// 32-byte key, as "sealed1:" + base64url(nonce | ciphertext | tag). `unseal` answers nothing for
// anything that is not such a text made with the same key (altered, cut, or sealed elsewhere).
inline constexpr std::string_view kSealedPrefix = "sealed1:";
std::string seal(std::string_view key32, std::string_view plain);
std::optional<std::string> unseal(std::string_view key32, std::string_view sealed);

// "pbkdf2-sha256$<iterations>$<salt b64url>$<hash b64url>"; the iteration count travels with the
// hash so that it can be raised later without invalidating stored passwords.
inline constexpr int kPasswordIterations = 210000;
std::string hash_password(std::string_view password, int iterations = kPasswordIterations);
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace corvex::crypto
