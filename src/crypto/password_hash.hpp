#pragma once
// bcrypt hashing of passwords and PINs, stored as the standard 60-character
// "$2b$12$..." text with a fresh 16-byte salt from the system's secure random
// source. As in every bcrypt, only the first 72 bytes of the secret count.
// Thread safe.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::crypto {

inline constexpr int kBcryptCost = 12;

// The bcrypt text of `secret`, or the hashing library's error text.
Result<std::string> bcrypt_hash(std::string_view secret, int cost = kBcryptCost);

// Whether `secret` matches `stored`; the comparison takes constant time.
// Fails (rather than answering false) when `stored` is not a bcrypt text.
Result<bool> bcrypt_verify(std::string_view secret, std::string_view stored);

}  // namespace tavolyn::crypto
