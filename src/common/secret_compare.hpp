#pragma once
// Comparing a presented secret with the stored one. Every byte is looked at
// whatever the first difference, so how long a refusal takes tells a guesser
// nothing of how much of the guess was right. Only the length can differ
// quickly, and the length of a token is no secret.

#include <string_view>

namespace tavolyn {

inline bool same_secret(std::string_view presented, std::string_view stored) {
  if (presented.size() != stored.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < presented.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i]) ^ static_cast<unsigned char>(stored[i]);
  }
  return difference == 0;
}

}  // namespace tavolyn
