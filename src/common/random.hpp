#pragma once
// Secure randomness from the operating system (getrandom). Thread safe.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tavolyn {

// Fills `out` from the system's secure random source; fails only when the
// kernel refuses (error text names the cause).
Status fill_random(std::span<std::uint8_t> out);
Result<std::vector<std::uint8_t>> random_bytes(std::size_t n);

// 64 lower-case hex characters from 32 random bytes (session tokens and the like).
Result<std::string> random_hex_token(std::size_t bytes = 32);

// A version-4 UUID, lower-case and hyphenated.
std::string new_uuid_v4();

std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace tavolyn
