/*
 * Checks the trimming, length and position rules by direct calls, with no database or session.
 */
#include "commands/menu/rules.hpp"

#include <gtest/gtest.h>

#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

TEST(MenuRules, TrimmingTakesUnicodeWhiteSpaceFromBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\ra\r\n", "a"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000a\u0085", "a"},
      {"\u200ba\u200b", "\u200ba\u200b"},  // a zero-width space is no White_Space
      {"\u00e9 \u00e9", "\u00e9 \u00e9"},
      {"\u3000\u3000", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << c.in;
}

TEST(MenuRules, LengthsCountCharactersOfTheTrimmedText) {
  // The two outer blanks are cut before counting, so five characters fit a limit of 5. Devanagari
  // letters take three bytes each in UTF-8, so counting bytes would refuse them.
  EXPECT_EQ(*trimmed_within(" " + testing::devanagari(5) + " ", "Label", 5), testing::devanagari(5));
  EXPECT_EQ(trimmed_within(testing::devanagari(6), "Label", 5).error(), "Label must be 5 characters or less");
  EXPECT_FALSE(optional_trimmed_within(std::nullopt, "Label", 5)->has_value());
  // Blank text stays present as an empty string, unlike the absent value above.
  EXPECT_EQ(**optional_trimmed_within(std::string("   "), "Label", 5), "");
}

TEST(MenuRules, NextPositionStaysWithin32Bits) {
  EXPECT_EQ(next_position(0), 1);
  EXPECT_EQ(next_position(-1), 0);
  EXPECT_EQ(next_position(2147483646), 2147483647);
  // At the 32-bit maximum the position repeats instead of overflowing, and larger values are
  // pulled down to it.
  EXPECT_EQ(next_position(2147483647), 2147483647);
  EXPECT_EQ(next_position(9000000000), 2147483647);
}

}  // namespace
}  // namespace tavolyn::menu
