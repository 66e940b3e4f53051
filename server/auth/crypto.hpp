// Thin OpenSSL wrappers: randomness, digests, HMAC and the password hash.
#pragma once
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

// "pbkdf2-sha256$<iterations>$<salt b64url>$<hash b64url>"; the iteration count travels with the
// hash so that it can be raised later without invalidating stored passwords.
inline constexpr int kPasswordIterations = 210000;
std::string hash_password(std::string_view password, int iterations = kPasswordIterations);
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace corvex::crypto
