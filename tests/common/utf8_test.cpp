#include "common/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tavolyn {
namespace {

// Runs of ASCII are checked a word at a time: a fault must be found at its
// exact place whether it sits inside a word, across two words or in the
// short tail after the last whole word.
TEST(Utf8, FindsTheFirstFaultWhereverItSits) {
  struct Case {
    std::string text;
    std::optional<std::size_t> fault;
  };
  const std::string ascii(17, 'a');
  std::vector<Case> cases = {
      {"", std::nullopt},
      {ascii, std::nullopt},
      {"caf\xC3\xA9 au lait, s'il vous pla\xC3\xAEt", std::nullopt},
      {"1234567\xF0\x9F\x8D\xB2 bowl", std::nullopt},        // four bytes across a word's end
      {"12345678\xE2\x82\xB9" "100", std::nullopt},          // rupee sign at a word's start
      {"12345678\xED\xA0\x80", std::size_t{8}},              // a surrogate's encoding
      {"1234567\xC3", std::size_t{7}},                       // cut off at the very end
      {"123456789\xC3" "abcdefgh", std::size_t{9}},          // cut off, ASCII after it
      {"\xC0\xAF" + ascii, std::size_t{0}},                  // overlong
  };
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    std::string text = ascii;
    text.insert(at, "\xFF");
    cases.push_back({text, at});
  }
  for (const auto& c : cases) EXPECT_EQ(first_invalid_utf8(c.text), c.fault) << c.text;
}

}  // namespace
}  // namespace tavolyn
