#pragma once
// Signatures that anyone holding the signer's public key can check and only
// the holder of its private key can make: Ed25519 (RFC 8032), through
// OpenSSL. A private key is its 32-byte seed (a crypto::Key), kept wherever
// the caller keeps its secrets; its public key is no secret and may be kept
// in the open beside what it signed.
//
// Thread safety: a Signer may sign from any thread at once; the free
// functions are pure.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secrets.hpp"

namespace tavolyn::crypto {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;

using PublicKey = std::array<std::uint8_t, kPublicKeySize>;
using Signature = std::array<std::uint8_t, kSignatureSize>;

class Signer {
 public:
  // The private key whose seed is `seed`. Errors: "Signing key refused: " +
  // the library's cause.
  static Result<Signer> from_seed(const Key& seed);

  const PublicKey& public_key() const { return public_key_; }
  // Errors: "Signing failed: " + the library's cause.
  Result<Signature> sign(std::string_view message) const;

 private:
  struct Held;
  Signer(std::shared_ptr<const Held> held, const PublicKey& public_key);

  std::shared_ptr<const Held> held_;
  PublicKey public_key_{};
};

// Whether `signature` is `key`'s signature of `message`; false for a key or
// a signature of the wrong size or that the library refuses.
bool signature_holds(const PublicKey& key, std::string_view message, std::span<const std::uint8_t> signature);

// 64 hexadecimal digits to a public key; none for any other text.
std::optional<PublicKey> parse_public_key_hex(std::string_view text);
std::string public_key_to_hex(const PublicKey& key);

}  // namespace tavolyn::crypto
