#include "crypto/credentials.hpp"

#include <algorithm>
#include <array>

#include "crypto/password_hash.hpp"

namespace tavolyn::crypto {
namespace {

constexpr std::array<std::string_view, 44> kCommonPins = {
    "0000",   "1111",   "2222",   "3333",   "4444",   "5555",   "6666",   "7777",   "8888",   "9999",   "1234",
    "4321",   "1212",   "2121",   "1122",   "2211",   "1010",   "0101",   "0123",   "3210",   "9876",   "6789",
    "00000",  "11111",  "22222",  "33333",  "44444",  "55555",  "66666",  "77777",  "88888",  "99999",  "12345",
    "54321",  "12121",  "12312",  "00001",  "10000",  "000000", "111111", "123456", "654321", "121212", "123123",
};

bool is_run(std::string_view pin, int step) {
  for (std::size_t i = 1; i < pin.size(); ++i) {
    if (pin[i] - pin[i - 1] != step) return false;
  }
  return true;
}

}  // namespace

Status validate_pin_strength(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return err("PIN must be 4-6 digits");
  if (!std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return err("PIN must contain only digits");
  }
  if (std::find(kCommonPins.begin(), kCommonPins.end(), pin) != kCommonPins.end()) {
    return err("This PIN is too common and easy to guess. Please choose a more secure PIN.");
  }
  if (std::all_of(pin.begin(), pin.end(), [&](char c) { return c == pin[0]; })) {
    return err("PIN cannot be all the same digit");
  }
  if (is_run(pin, 1) || is_run(pin, -1)) return err("PIN cannot be a simple sequence (e.g., 1234, 4321)");
  return {};
}

Status validate_password_strength(std::string_view password) {
  // Length counts characters, not bytes: a letter outside ASCII is one character.
  std::size_t chars = 0;
  for (unsigned char c : password) {
    if ((c & 0xC0) != 0x80) ++chars;
  }
  if (chars < 8) return err("Password must be at least 8 characters");
  auto any = [&](char lo, char hi) {
    return std::any_of(password.begin(), password.end(), [&](char c) { return c >= lo && c <= hi; });
  };
  if (!any('A', 'Z')) return err("Password must contain at least one uppercase letter");
  if (!any('a', 'z')) return err("Password must contain at least one lowercase letter");
  if (!any('0', '9')) return err("Password must contain at least one number");
  return {};
}

Result<std::string> hash_password(std::string_view password) {
  auto r = bcrypt_hash(password);
  if (!r) return err("Failed to hash password: " + r.error());
  return std::move(r).value();
}

Result<std::string> hash_pin(std::string_view pin) {
  auto r = bcrypt_hash(pin);
  if (!r) return err("Failed to hash PIN: " + r.error());
  return std::move(r).value();
}

}  // namespace tavolyn::crypto
