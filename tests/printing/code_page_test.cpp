// Text in the printer's code page: what PC437 holds goes out as its byte,
// the rest as a plain substitute, and nothing as UTF-8.

#include "printing/code_page.hpp"

#include <gtest/gtest.h>

namespace tavolyn::printing {
namespace {

TEST(CodePage, EncodesWhatPc437HoldsAndSubstitutesTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"ASCII unchanged", "Dal Makhani x2 @ Rs.180.00", "Dal Makhani x2 @ Rs.180.00"},
      {"accented letters of the page", "Café Crème Señor Müller", "Caf\x82 Cr\x8Ame Se\xA4or M\x81ller"},
      {"box drawing of the page", "──═│", "\xC4\xC4\xCD\xB3"},
      {"signs of the page", "½ £ ° ± ß", "\xAB \x9C \xF8 \xF1 \xE1"},
      {"no-break space", "a\u00A0b", "a\xFF" "b"},
      {"stars and bullets", "★ ☆ • ●", "* * * *"},
      {"rupee and euro", "₹50 €5", "Rs.50 EUR5"},
      {"dashes and quotes", "– — ‘a’ “b” …", "- - 'a' \"b\" ..."},
      {"letters without their mark", "Ãç Ôõ Łódź Œuf", "A\x87 Oo L\xA2" "dz OEuf"},
      {"combining marks dropped", "e\u0301", "e"},
      {"zero-width characters dropped", "a\u200Bb\uFEFF", "ab"},
      {"other scripts as ?", "नान 🍛", "??? ?"},
      {"controls are not text", "a\tb\x1B" "c\rd", "a b c d"},
      {"a line feed stays", "a\nb", "a\nb"},
      {"ill-formed UTF-8 as ?", std::string("a\xE2\x98") + "b\xFF", "a??b?"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_pc437(c.text), c.bytes) << c.name;
}

TEST(CodePage, EveryByteFromTheTopHalfReadsBackAsItsCharacter) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(encode_pc437(decode_pc437(byte)), byte) << b;
  }
  // A printer shown UTF-8 prints each byte: the fault this page prevents.
  EXPECT_EQ(decode_pc437("\xE2\x98\x85"), "Γÿà");
  EXPECT_EQ(printable_text("★ LOYALTY POINTS ★"), "* LOYALTY POINTS *");
  EXPECT_EQ(printable_text("── Café ──"), "── Café ──");
}

}  // namespace
}  // namespace tavolyn::printing
