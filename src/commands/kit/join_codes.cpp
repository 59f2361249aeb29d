/*
 * Keeps at most one live join code and guards it with a mutex. Issuing names each code by a
 * running number; the lookup hands out that name and spending takes it back, so a join that
 * started with a replaced code cannot use up its successor.
 */
#include "commands/kit/join_codes.hpp"

#include <cctype>

#include "common/random.hpp"
#include "common/secret_compare.hpp"

namespace tavolyn::commands {
namespace {

// 32 characters, none that reads as another (no 0/O, 1/I/L, U).
constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTVWXYZ0123456789";
constexpr std::size_t kCodeLength = 12;

std::string normalized(std::string_view typed) {
  std::string out;
  for (unsigned char c : typed) {
    if (c == '-' || c == ' ') continue;
    // The unsigned loop variable matters: toupper is undefined for negative values other than EOF.
    out.push_back(static_cast<char>(std::toupper(c)));
  }
  return out;
}

}  // namespace

Result<JoinCodes::Issued> JoinCodes::issue(SystemTime now) {
  auto bytes = random_bytes(kCodeLength);
  if (!bytes) return err("Failed to issue a join code: " + bytes.error());
  std::string code;
  // 256 is a multiple of 32, so the modulo favours no character; byte 33 gives index 1, "B".
  for (std::uint8_t b : *bytes) code.push_back(kAlphabet[b % kAlphabet.size()]);
  std::lock_guard lock(mutex_);
  ++issued_;
  live_ = Live{code, "join code " + std::to_string(issued_), now + kJoinCodeLifetime};
  return Issued{code.substr(0, 4) + "-" + code.substr(4, 4) + "-" + code.substr(8), live_->expires_at};
}

std::optional<std::string> JoinCodes::source_of(std::string_view typed, SystemTime now) const {
  const std::string wanted = normalized(typed);
  std::lock_guard lock(mutex_);
  if (!live_ || now >= live_->expires_at || !same_secret(wanted, live_->code)) return std::nullopt;
  return live_->source;
}

bool JoinCodes::spend(std::string_view source) {
  std::lock_guard lock(mutex_);
  if (!live_ || live_->source != source) return false;
  live_.reset();
  return true;
}

JoinCodes& program_join_codes() {
  static JoinCodes codes;
  return codes;
}

}  // namespace tavolyn::commands
