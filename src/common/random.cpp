/*
 * Tokens and UUIDs draw on fill_random, which calls getrandom until the span is full. A failure
 * travels up as an error value, except in new_uuid_v4, which throws.
 */
#include "common/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavolyn {

Status fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(std::string("Failed to read secure random bytes: ") + std::strerror(errno));
    }
    // A call may give fewer bytes than asked, so the next one starts after those already filled.
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::vector<std::uint8_t>> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  TRY(fill_random(out));
  return out;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 0xF]);
  }
  return s;
}

Result<std::string> random_hex_token(std::size_t bytes) {
  auto raw = TRY(random_bytes(bytes));
  return to_hex(raw);
}

std::string new_uuid_v4() {
  std::uint8_t b[16];
  // A machine whose kernel cannot give 16 random bytes cannot run a till;
  // identifiers must never be predictable or repeated.
  if (!fill_random(b).ok()) throw std::runtime_error("secure random source unavailable");
  // The high nibble becomes version 4: 0xAB turns into 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // The top two bits become the variant, 10: 0xFF turns into 0xBF, so the 17th hex digit is 8, 9,
  // a or b.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string h = to_hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20, 12);
}

}  // namespace tavolyn
