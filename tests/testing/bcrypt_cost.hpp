#pragma once
// Every test program hashes at bcrypt's lowest cost (own_environment.cpp). A
// test that asserts the cost the program itself uses puts it back for its
// own scope with this.

#include <cstdlib>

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

}  // namespace tavolyn::testing
