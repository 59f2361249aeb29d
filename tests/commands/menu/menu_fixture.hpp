#pragma once
// A fresh database for the menu, station and instruction commands: signed-in
// owner (every menu and station permission), manager and waiter (reads only),
// and ways to empty the sample menu and to look at rows directly.

#include <string>

#include "auth_fixture.hpp"

namespace tavolyn::testing {

class MenuTest : public AuthTest {
 protected:
  void SetUp() override;

  // Removes the sample categories, items, variants and add-ons.
  void clear_menu();
  // Text of the first column of the first row ("NULL" for a NULL).
  std::string text(const std::string& sql);
  // A database lock that a failed holder left poisoned.
  void poison_lock();

  std::string owner_;
  std::string manager_;
  std::string waiter_;
};

// Text of n copies of a Devanagari letter (three bytes each in UTF-8).
std::string devanagari(std::size_t n);

}  // namespace tavolyn::testing
