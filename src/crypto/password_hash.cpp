#include "crypto/password_hash.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/random.hpp"

namespace tavolyn::crypto {
namespace {

// crypt(3) reads NUL-terminated text; a secret with a NUL inside would be cut
// short silently, so it is refused instead.
bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::atomic<int> default_cost{kBcryptCost};

}  // namespace

int default_bcrypt_cost() { return default_cost.load(std::memory_order_relaxed); }

Status set_default_bcrypt_cost_for_tests(int cost) {
  if (cost < kBcryptMinCost || cost > kBcryptMaxCost) {
    return err("bcrypt cost " + std::to_string(cost) + " is outside " + std::to_string(kBcryptMinCost) + "-" +
               std::to_string(kBcryptMaxCost));
  }
  default_cost.store(cost, std::memory_order_relaxed);
  return {};
}

Result<std::string> bcrypt_hash(std::string_view secret, int cost) {
  if (has_nul(secret)) return err("secret contains a zero character");
  std::uint8_t salt[16];
  TRY(fill_random(salt));
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), reinterpret_cast<const char*>(salt), sizeof salt,
                       setting, sizeof setting) == nullptr) {
    return err(std::string("invalid bcrypt setting: ") + std::strerror(errno));
  }
  auto data = std::make_unique<crypt_data>();
  std::string text(secret);
  const char* out = crypt_rn(text.c_str(), setting, data.get(), sizeof(crypt_data));
  OPENSSL_cleanse(text.data(), text.size());
  if (out == nullptr || out[0] == '*') return err(std::string("bcrypt failed: ") + std::strerror(errno));
  std::string hash(out);
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return hash;
}

Result<bool> bcrypt_verify(std::string_view secret, std::string_view stored) {
  std::string_view tag = stored.substr(0, 4);
  if (stored.size() != 60 || (tag != "$2b$" && tag != "$2a$" && tag != "$2y$")) {
    return err("Invalid hash");
  }
  if (has_nul(secret)) return false;
  auto data = std::make_unique<crypt_data>();
  std::string text(secret);
  std::string setting(stored);
  const char* out = crypt_rn(text.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  OPENSSL_cleanse(text.data(), text.size());
  if (out == nullptr || out[0] == '*') return err("Invalid hash");
  bool match = std::strlen(out) == stored.size() && CRYPTO_memcmp(out, stored.data(), stored.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return match;
}

}  // namespace tavolyn::crypto
