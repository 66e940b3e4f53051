/*
 * Wraps OpenSSL for the server's random ids, SHA-256 digests, HMAC, PBKDF2 password hashes and
 * AES-256-GCM sealing of stored secrets. Each routine turns an OpenSSL failure into a thrown
 * std::runtime_error, except the checks verify_password and unseal, which answer false or nothing
 * for any bad input. Password hashes and sealed texts carry everything needed to check or open
 * them later (iterations, salt, nonce and tag), so only the password or the 32-byte key has to be
 * supplied again.
 */
#include "auth/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "common/text.hpp"

namespace corvex::crypto {

// Throws instead of returning a partly filled buffer when OpenSSL cannot supply randomness; n is
// narrowed to int for the call.
std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
    throw std::runtime_error("random source unavailable");
  return out;
}

std::string random_hex(size_t bytes) { return to_hex(random_bytes(bytes)); }
// Twelve random bytes become 24 hex digits.
std::string new_id() { return random_hex(12); }

// Returns the raw 32-byte digest, not hex; sha256_hex encodes it.
std::string sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string sha256_hex(std::string_view data) { return to_hex(sha256(data)); }

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), md, &len))
    throw std::runtime_error("hmac failed");
  return std::string(reinterpret_cast<char*>(md), len);
}

// A length mismatch returns at once, so only the contents, not the lengths, are compared in
// constant time.
bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// Derives a 32-byte key with HMAC-SHA256 as the PBKDF2 function.
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
  std::string out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                        int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("pbkdf2 failed");
  return out;
}
}  // namespace

// A fresh 16-byte salt per call means the same password never hashes to the same text twice.
std::string hash_password(std::string_view password, int iterations) {
  std::string salt = random_bytes(16);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64url_encode(salt) + "$" +
         base64url_encode(pbkdf2(password, salt, iterations));
}

// Any malformed stored text answers false rather than throwing: the wrong field count, another
// prefix, a non-numeric count or bad base64url.
bool verify_password(std::string_view password, std::string_view stored) {
  auto parts = split(stored, '$');
  if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
  int iterations = 0;
  try {
    iterations = std::stoi(parts[1]);
  } catch (...) {
    return false;
  }
  // Bounds the work a stored hash can demand before PBKDF2 runs.
  if (iterations < 1 || iterations > 10000000) return false;
  auto salt = base64url_decode(parts[2]);
  auto expected = base64url_decode(parts[3]);
  if (!salt || !expected) return false;
  return equal_constant_time(pbkdf2(password, *salt, iterations), *expected);
}

std::string seal(std::string_view key32, std::string_view plain) {
  if (key32.size() != 32) throw std::invalid_argument("seal: the key must be 32 bytes");
  const std::string nonce = random_bytes(12);
  std::string out = nonce;
  // Layout is 12-byte nonce, ciphertext, 16-byte tag; a 5-byte secret gives 33 raw bytes before
  // base64url.
  out.resize(12 + plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) throw std::runtime_error("seal: no cipher context");
  int len = 0, total = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + 12);
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key32.data()),
                               reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_EncryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx, dst + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + total) == 1;
  EVP_CIPHER_CTX_free(ctx);
  // GCM ciphertext has exactly the plaintext's length, so any other total also counts as failure;
  // the context is already freed.
  if (!ok || size_t(total) != plain.size()) throw std::runtime_error("seal: encryption failed");
  return std::string(kSealedPrefix) + base64url_encode(out);
}

std::optional<std::string> unseal(std::string_view key32, std::string_view sealed) {
  if (key32.size() != 32 || sealed.substr(0, kSealedPrefix.size()) != kSealedPrefix) return std::nullopt;
  auto raw = base64url_decode(sealed.substr(kSealedPrefix.size()));
  if (!raw || raw->size() < 12 + 16) return std::nullopt;
  // Example: 40 raw bytes leave n = 40 - 12 - 16 = 12 bytes of ciphertext.
  const size_t n = raw->size() - 12 - 16;
  std::string plain(n, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  int len = 0;
  auto* src = reinterpret_cast<const unsigned char*>(raw->data());
  std::string tag = raw->substr(12 + n, 16);
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key32.data()), src) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, src + 12, int(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
  int tail = 0;
  // The tag set above is checked here, so altered, truncated or foreign input fails at this step.
  ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace corvex::crypto
