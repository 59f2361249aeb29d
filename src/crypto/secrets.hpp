#pragma once
// Encryption of the secrets that the database keeps but must read back (API
// keys, webhook secrets, the audit key's backup).
//
// Stored form ("encrypted text"): standard base64, padded with "=", of
//
//   encrypted = nonce ciphertext tag
//   nonce     = 12 bytes, random for every encryption
//   ciphertext= AES-256-GCM of the plaintext's UTF-8 bytes, no associated data
//   tag       = 16 bytes
//
// so an empty plaintext gives 28 bytes, 40 characters. Thread safe; no key or
// plaintext ever reaches the log or an error text.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::crypto {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// A 256-bit key (the data key, the audit key, a wrap key).
using Key = std::array<std::uint8_t, kKeySize>;

// Fails with "Encryption failed: " + cause (only when the random source or
// the cipher library refuses).
Result<std::string> encrypt_secret(const Key& key, std::string_view plaintext);

// The plaintext, or one of:
//   "Base64 decode failed: " + cause   not standard padded base64
//   "Invalid encrypted data"           fewer than 12 bytes
//   "Decryption failed: " + cause      wrong key, altered or cut-short text
//   "UTF-8 decode failed: " + cause    the plaintext is not UTF-8
Result<std::string> decrypt_secret(const Key& key, std::string_view encrypted);

// Whether `text` has the stored form above (padded base64 of at least a
// nonce and a tag), as opposed to a plain value an older release kept.
bool has_sealed_form(std::string_view text);

// The text encrypted under `new_key`; an empty input gives an empty output
// without touching either key. Fails with decrypt_secret's or encrypt_secret's errors.
Result<std::string> reencrypt_secret(const Key& old_key, const Key& new_key, std::string_view encrypted);

// Standard base64 with "=" padding, and its strict inverse (no white space,
// padding required). decode_base64's error is the cause alone.
std::string encode_base64(std::span<const std::uint8_t> bytes);
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// What is wrong with a text that should be hexadecimal.
struct HexFault {
  bool odd_length = false;  // else: the character at `position` is not a digit
  char character = 0;
  std::size_t position = 0;
};

// Hexadecimal digits (either case, no prefix, no separators) to bytes.
Result<std::vector<std::uint8_t>, HexFault> decode_hex(std::string_view text);

// HMAC-SHA256 (RFC 2104) of `message` keyed with `key`, both taken as bytes.
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);

// 64 hexadecimal digits to a key: "Failed to decode HMAC key hex: " + cause,
// or "Invalid HMAC key length: N (expected 32)".
Result<Key> parse_hmac_key_hex(std::string_view text);

// The key as 64 lower-case hexadecimal digits.
std::string key_to_hex(const Key& key);

// The SHA-256 digest of `text`'s bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);

// HKDF-SHA256 (RFC 5869) with a 32-byte output.
Result<Key> hkdf_sha256(std::string_view salt, std::string_view input_key_material, std::string_view info);

// A fresh key from the system's secure random source.
Result<Key> random_key();

}  // namespace tavolyn::crypto
