#pragma once
// bcrypt hashing of passwords and PINs, stored as the standard 60-character
// "$2b$12$..." text with a fresh 16-byte salt from the system's secure random
// source. As in every bcrypt, only the first 72 bytes of the secret count.
// Thread safe.

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::crypto {

// The cost of every hash the program makes. bcrypt itself accepts 4 to 31.
inline constexpr int kBcryptCost = 12;
inline constexpr int kBcryptMinCost = 4;
inline constexpr int kBcryptMaxCost = 31;

// The cost a hash gets when its caller names none: kBcryptCost, except in the
// test programs (below).
int default_bcrypt_cost();

// The bcrypt text of `secret`, or the hashing library's error text.
Result<std::string> bcrypt_hash(std::string_view secret, int cost = default_bcrypt_cost());

// Whether `secret` matches `stored`; the comparison takes constant time.
// Fails (rather than answering false) when `stored` is not a bcrypt text.
Result<bool> bcrypt_verify(std::string_view secret, std::string_view stored);

// For the test programs' own start-up alone (tests/testing): a fresh database
// hashes a dozen sample secrets, and at cost 12 a test program spent most of
// its time in bcrypt. No setting, variable or command of the program reaches
// this, so the program itself always hashes at kBcryptCost. Refuses a cost
// bcrypt does not accept and keeps the one in force. Thread safe.
Status set_default_bcrypt_cost_for_tests(int cost);

}  // namespace tavolyn::crypto
