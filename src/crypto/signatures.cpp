#include "crypto/signatures.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "common/random.hpp"
#include "crypto/openssl_cause.hpp"

namespace tavolyn::crypto {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKey = std::unique_ptr<EVP_PKEY, KeyFree>;

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestFree>;

}  // namespace

struct Signer::Held {
  PKey key;
};

Signer::Signer(std::shared_ptr<const Held> held, const PublicKey& public_key)
    : held_(std::move(held)), public_key_(public_key) {}

Result<Signer> Signer::from_seed(const Key& seed) {
  PKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) return err("Signing key refused: " + openssl_cause("the key was not taken"));
  PublicKey public_key{};
  std::size_t size = public_key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &size) != 1 || size != public_key.size()) {
    return err("Signing key refused: " + openssl_cause("its public key could not be read"));
  }
  auto held = std::make_shared<Held>();
  held->key = std::move(key);
  return Signer(std::move(held), public_key);
}

Result<Signature> Signer::sign(std::string_view message) const {
  DigestContext ctx(EVP_MD_CTX_new());
  Signature out{};
  std::size_t size = out.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, held_->key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), out.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      size != out.size()) {
    return err("Signing failed: " + openssl_cause("the library refused"));
  }
  return out;
}

bool signature_holds(const PublicKey& key, std::string_view message, std::span<const std::uint8_t> signature) {
  if (signature.size() != kSignatureSize) return false;
  PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  DigestContext ctx(EVP_MD_CTX_new());
  const bool holds = pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                     EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                      reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  ERR_clear_error();
  return holds;
}

std::optional<PublicKey> parse_public_key_hex(std::string_view text) {
  auto bytes = decode_hex(text);
  if (!bytes || bytes->size() != kPublicKeySize) return std::nullopt;
  PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::string public_key_to_hex(const PublicKey& key) { return to_hex(key); }

}  // namespace tavolyn::crypto
