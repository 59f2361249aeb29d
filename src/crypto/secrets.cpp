#include "crypto/secrets.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <memory>

#include "common/random.hpp"
#include "common/utf8.hpp"
#include "crypto/openssl_cause.hpp"

namespace tavolyn::crypto {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Plaintext buffers are wiped before their memory goes back to the heap.
struct WipedBytes {
  std::vector<std::uint8_t> bytes;
  explicit WipedBytes(std::size_t n) : bytes(n) {}
  ~WipedBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(v >> shift) & 0x3F];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += kBase64Alphabet[(v >> 18) & 0x3F];
    out += kBase64Alphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return err("Invalid length " + std::to_string(text.size()));
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::size_t data_chars = text.size() - padding;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    int v = base64_value(text[i]);
    if (v < 0) return err("Invalid symbol at offset " + std::to_string(i));
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Canonical form only: the bits left over before the padding must be zero,
  // so that no two texts decode to the same bytes.
  if (acc != 0) return err("Invalid last symbol at offset " + std::to_string(data_chars - 1));
  return out;
}

Result<std::string> encrypt_secret(const Key& key, std::string_view plaintext) {
  std::vector<std::uint8_t> out(kNonceSize + plaintext.size() + kTagSize);
  if (auto s = fill_random(std::span(out.data(), kNonceSize)); !s) return err("Encryption failed: " + s.error());
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int final_len = 0;
  bool ok = ctx != nullptr &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &final_len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                out.data() + kNonceSize + plaintext.size()) == 1;
  if (!ok) return err("Encryption failed: " + openssl_cause("cipher error"));
  return encode_base64(out);
}

Result<std::string> decrypt_secret(const Key& key, std::string_view encrypted) {
  auto data = decode_base64(encrypted);
  if (!data) return err("Base64 decode failed: " + data.error());
  if (data->size() < kNonceSize) return err("Invalid encrypted data");
  if (data->size() < kNonceSize + kTagSize) return err("Decryption failed: authentication failed");
  std::size_t cipher_len = data->size() - kNonceSize - kTagSize;
  const std::uint8_t* nonce = data->data();
  const std::uint8_t* ciphertext = nonce + kNonceSize;
  std::uint8_t* tag = data->data() + kNonceSize + cipher_len;
  WipedBytes plain(cipher_len);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int final_len = 0;
  bool ok = ctx != nullptr &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain.bytes.data(), &len, ciphertext, static_cast<int>(cipher_len)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.bytes.data() + len, &final_len) == 1;
  if (!ok) {
    ERR_clear_error();
    return err("Decryption failed: authentication failed");
  }
  std::string_view text(reinterpret_cast<const char*>(plain.bytes.data()), cipher_len);
  if (auto bad = first_invalid_utf8(text)) {
    return err("UTF-8 decode failed: invalid utf-8 sequence at index " + std::to_string(*bad));
  }
  return std::string(text);
}

bool has_sealed_form(std::string_view text) {
  auto data = decode_base64(text);
  return data && data->size() >= kNonceSize + kTagSize;
}

Result<std::string> reencrypt_secret(const Key& old_key, const Key& new_key, std::string_view encrypted) {
  if (encrypted.empty()) return std::string();
  auto plain = TRY(decrypt_secret(old_key, encrypted));
  auto out = encrypt_secret(new_key, plain);
  OPENSSL_cleanse(plain.data(), plain.size());
  return out;
}

Result<std::vector<std::uint8_t>, HexFault> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return err(HexFault{true, 0, 0});
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]);
    int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) {
      std::size_t at = hi < 0 ? i : i + 1;
      return err(HexFault{false, text[at], at});
    }
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return bytes;
}

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
  std::array<std::uint8_t, 32> out{};
  unsigned int out_len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out.data(), &out_len);
  return out;
}

Result<Key> parse_hmac_key_hex(std::string_view text) {
  auto decoded = decode_hex(text);
  // The key's own characters stay out of the message: only where it broke.
  if (!decoded) {
    const HexFault& f = decoded.error();
    if (f.odd_length) return err("Failed to decode HMAC key hex: Odd number of digits");
    return err("Failed to decode HMAC key hex: Invalid character at position " + std::to_string(f.position));
  }
  std::vector<std::uint8_t> bytes = std::move(decoded).value();
  if (bytes.size() != kKeySize) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return err("Invalid HMAC key length: " + std::to_string(bytes.size()) + " (expected 32)");
  }
  Key key;
  std::copy(bytes.begin(), bytes.end(), key.begin());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

std::string key_to_hex(const Key& key) { return to_hex(key); }

std::string sha256_hex(std::string_view text) {
  // SHA256() looks the digest up among the providers at every call, which
  // took longer than hashing a session token itself; every command hashes
  // one, so the lookup is done once.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  Key digest{};
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  if (md == nullptr || EVP_Digest(data, text.size(), digest.data(), nullptr, md, nullptr) != 1) {
    SHA256(data, text.size(), digest.data());
  }
  return to_hex(digest);
}

Result<Key> hkdf_sha256(std::string_view salt, std::string_view input_key_material, std::string_view info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) return err("HKDF unavailable: " + openssl_cause("no HKDF"));
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) return err("HKDF unavailable: " + openssl_cause("no context"));
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(input_key_material.data()),
                                        input_key_material.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  Key out;
  int rc = EVP_KDF_derive(ctx, out.data(), out.size(), params);
  EVP_KDF_CTX_free(ctx);
  if (rc != 1) return err("HKDF failed: " + openssl_cause("derive error"));
  return out;
}

Result<Key> random_key() {
  Key key;
  TRY(fill_random(key));
  return key;
}

}  // namespace tavolyn::crypto
