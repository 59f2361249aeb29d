#pragma once
// Every test program hashes at bcrypt's lowest cost (own_environment.cpp). A
// test that asserts the cost the program itself uses puts it back for its
// own scope with ProgramBcryptCost; one that needs a check to take as long as
// the program's stores a hash made by hash_at_program_cost.

#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/password_hash.hpp"

namespace tavolyn::testing {

class ProgramBcryptCost {
 public:
  ProgramBcryptCost() : before_(crypto::default_bcrypt_cost()) { set(crypto::kBcryptCost); }
  ~ProgramBcryptCost() { set(before_); }
  ProgramBcryptCost(const ProgramBcryptCost&) = delete;
  ProgramBcryptCost& operator=(const ProgramBcryptCost&) = delete;

 private:
  static void set(int cost) {
    if (!crypto::set_default_bcrypt_cost_for_tests(cost).ok()) std::abort();
  }
  int before_;
};

inline std::string hash_at_program_cost(std::string_view secret) {
  auto hash = crypto::bcrypt_hash(secret, crypto::kBcryptCost);
  if (!hash.ok()) std::abort();
  return *hash;
}

}  // namespace tavolyn::testing
