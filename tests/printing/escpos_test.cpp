// The ESC/POS builder byte for byte, and the preview and label helpers.

#include "printing/escpos.hpp"

#include <gtest/gtest.h>

#include "print_testing.hpp"

namespace tavolyn::printing {
namespace {

using testing::as_text;

// Four commands of 2, 3, 4 and 3 bytes: reset, code page table 0, left margin, line spacing. The
// code page test reads positions 3 and 4, so a command put in front of them moves what it checks.
const Document kInit = {0x1B, 0x40, 0x1B, 0x74, 0x00, 0x1D, 0x4C, 0x0C, 0x00, 0x1B, 0x33, 0x32};

// What the operations appended after the 12 opening bytes.
std::string body(const EscPosBuilder& b) {
  const Document& d = b.bytes();
  // The size is tested first because std::equal takes no end for the second range and would read
  // twelve bytes regardless.
  EXPECT_TRUE(d.size() >= kInit.size() && std::equal(kInit.begin(), kInit.end(), d.begin()));
  return std::string(d.begin() + static_cast<std::ptrdiff_t>(kInit.size()), d.end());
}

using testing::sp;

// The paper flag changes the line width but none of the opening bytes.
TEST(EscPosBuilder, StartsWithTheTwelveResetBytesAndItsLineWidth) {
  EXPECT_EQ(EscPosBuilder(0).bytes(), kInit);
  EXPECT_EQ(EscPosBuilder(1).bytes(), kInit);
  EXPECT_EQ(EscPosBuilder(0).line_width(), 30u);
  EXPECT_EQ(EscPosBuilder(1).line_width(), 46u);
}

TEST(EscPosBuilder, StyleFeedAndCutSequences) {
  struct Case {
    const char* name;
    std::function<void(EscPosBuilder&)> op;
    std::string bytes;
  };
  // Sequences that end in a zero byte are built with an explicit length, since a string made from
  // a plain literal would stop before that byte and expect two bytes instead of three. The cut
  // brings its own three line feeds, so callers need not add them.
  const Case cases[] = {
      {"bold on", [](EscPosBuilder& b) { b.bold(true); }, "\x1B\x45\x01"},
      {"bold off", [](EscPosBuilder& b) { b.bold(false); }, std::string("\x1B\x45\x00", 3)},
      {"centre", [](EscPosBuilder& b) { b.align(1); }, "\x1B\x61\x01"},
      {"left", [](EscPosBuilder& b) { b.align(0); }, std::string("\x1B\x61\x00", 3)},
      {"double height", [](EscPosBuilder& b) { b.print_mode(0x10); }, "\x1B\x21\x10"},
      {"double both", [](EscPosBuilder& b) { b.print_mode(0x30); }, "\x1B\x21\x30"},
      {"normal", [](EscPosBuilder& b) { b.print_mode(0); }, std::string("\x1B\x21\x00", 3)},
      {"no feed", [](EscPosBuilder& b) { b.feed_lines(0); }, ""},
      {"three feeds", [](EscPosBuilder& b) { b.feed_lines(3); }, "\n\n\n"},
      {"cut", [](EscPosBuilder& b) { b.cut_paper(); }, "\n\n\n\x1D\x56\x42\x03"},
      {"text", [](EscPosBuilder& b) { b.text_line("KOT #7"); }, "KOT #7\n"},
      {"overlong text is not cut", [](EscPosBuilder& b) { b.text_line(std::string(40, 'x')); },
       std::string(40, 'x') + "\n"},
      {"rule on 58 mm", [](EscPosBuilder& b) { b.separator_line('='); }, std::string(30, '=') + "\n"},
  };
  for (const auto& c : cases) {
    EscPosBuilder b(0);
    c.op(b);
    EXPECT_EQ(body(b), c.bytes) << c.name;
  }
  EscPosBuilder wide(1);
  wide.separator_line('-');
  EXPECT_EQ(body(wide), std::string(46, '-') + "\n");
}

// With W columns and a right text of R, the first line gives the left text W - R - 1 columns,
// which keeps at least one space between the two. What is left over goes on further lines,
// indented by two and at most W - 2 wide. A break falls at a space if there is one, else inside
// the word.
TEST(EscPosBuilder, TwoColumnLinePadsWrapsAndBreaks) {
  struct Case {
    const char* name;
    std::uint8_t width;
    std::string left;
    std::string right;
    std::string expected;
  };
  // For "Rs.100.00", R is 9 and the room is 30 - 9 - 1 = 20: twenty letters fit, 21 characters
  // wrap. After the 27 A's one of the two spaces is dropped and the other stays behind the indent,
  // hence three spaces before BBBB. Widths count what is printed: "Tea ₹" takes seven columns as
  // "Tea Rs.", leaving 30 - 7 - 5 = 18 spaces. The literal is split after \x82 because the
  // following "e" is a hex digit and would join the escape.
  const Case cases[] = {
      {"fits", 0, "Total", "100.00", "Total" + sp(19) + "100.00\n"},
      {"fills W - 1: still one space", 0, std::string(20, 'a'), "Rs.100.00", std::string(20, 'a') + " Rs.100.00\n"},
      {"one more character wraps", 0, "ABCDEFGHIJ KLMNOPQRST", "Rs.100.00",
       "ABCDEFGHIJ" + sp(11) + "Rs.100.00\n  KLMNOPQRST\n"},
      {"first line at most W - R - 1, later at most W - 2", 0, "Grilled Chicken Sandwich with Fries and Coleslaw",
       "Rs.99.00", "Grilled Chicken" + sp(7) + "Rs.99.00\n  Sandwich with Fries and\n  Coleslaw\n"},
      {"a word longer than the room breaks hard", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "1.00",
       "ABCDEFGHIJKLMNOPQRSTUVWXY 1.00\n  Zabcdefghijklmn\n"},
      {"only one space is dropped at a break", 0, std::string(27, 'A') + "  BBBB", "X",
       std::string(27, 'A') + sp(2) + "X\n   BBBB\n"},
      {"a space first gives an empty first line", 0, " ABCDEFGHIJKLMNOPQRSTUVWXYZ", "12345678",
       sp(22) + "12345678\n  ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"},
      {"right of W - 2 characters: left on a line of its own", 0, "Note", std::string(28, 'r'),
       "Note\n" + sp(2) + std::string(28, 'r') + "\n"},
      {"right longer than W gets no padding", 0, "Note", std::string(35, 'r'), "Note\n" + std::string(35, 'r') + "\n"},
      {"80 mm", 1, "Grand Total", "Rs.1,250.00", "Grand Total" + sp(24) + "Rs.1,250.00\n"},
      {"a box-drawing character is one column", 0, "── FOOD ──", "1", "\xC4\xC4 FOOD \xC4\xC4" + sp(19) + "1\n"},
      {"a substitute takes its own columns", 0, "Tea ₹", "Rs.10", "Tea Rs." + sp(18) + "Rs.10\n"},
      {"a wrapped line never splits a character", 0, "Crème brûlée à la crème", "Rs.120.00",
       "Cr\x8Ame br\x96l\x82" "e \x85 la" + sp(4) + "Rs.120.00\n  cr\x8Ame\n"},
  };
  for (const auto& c : cases) {
    EscPosBuilder b(c.width);
    b.two_column_line(c.left, c.right);
    EXPECT_EQ(body(b), c.expected) << c.name;
  }
}

// The free columns are halved and an odd one goes to the second gap: 46 - 13 = 33 gives 16 and 17.
// Texts that fill the line exactly touch, 20 + 4 + 6 = 30. One column more and they are joined by
// single spaces, which makes the line longer than the paper.
TEST(EscPosBuilder, ThreeColumnLineSharesTheSpacesOddOneLast) {
  EscPosBuilder wide(1);
  wide.three_column_line("Item", "Qty", "Amount");
  EXPECT_EQ(body(wide), "Item" + sp(16) + "Qty" + sp(17) + "Amount\n");

  EscPosBuilder touching(0);
  touching.three_column_line(std::string(20, 'a'), "bbbb", "cccccc");
  EXPECT_EQ(body(touching), std::string(20, 'a') + "bbbb" + "cccccc\n");

  EscPosBuilder overlong(0);
  overlong.three_column_line(std::string(20, 'a'), "bbbbb", "cccccc");
  EXPECT_EQ(body(overlong), std::string(20, 'a') + " bbbbb cccccc\n");

  // Each star prints as a single "*", so 27 columns are free and split into 13 and 14.
  EscPosBuilder stars(0);
  stars.three_column_line("★", "★", "★");
  EXPECT_EQ(body(stars), "*" + sp(13) + "*" + sp(14) + "*\n");
}

TEST(PreviewHelpers, CentreCountsBytes) {
  EXPECT_EQ(center_preview_text(32, "TOKEN #7"), sp(12) + "TOKEN #7");
  EXPECT_EQ(center_preview_text(48, "TOKEN #7"), sp(20) + "TOKEN #7");
  EXPECT_EQ(center_preview_text(48, "── FOOD & BEVERAGES ──"), sp(17) + "── FOOD & BEVERAGES ──");
  EXPECT_EQ(center_preview_text(48, std::string(50, 'x')), std::string(50, 'x'));
  EXPECT_EQ(center_preview_text(48, std::string(48, 'x')), std::string(48, 'x'));
}

// The rules are those of the builder's two-column line, but the result stays in UTF-8 and has no
// newline at its end. At 32 columns "Rs.25.00" leaves 32 - 8 - 1 = 23 for the left text, so the
// 24th letter moves to an indented second row.
TEST(PreviewHelpers, TwoColumnsAreThePapersRows) {
  struct Case {
    const char* name;
    std::size_t width;
    std::string left;
    std::string right;
    std::string expected;
  };
  const Case cases[] = {
      {"padded to the last column", 32, "Paneer x 2", "Rs.25.00", "Paneer x 2" + sp(14) + "Rs.25.00"},
      {"fills the line with one space", 32, std::string(23, 'a'), "Rs.25.00", std::string(23, 'a') + " Rs.25.00"},
      {"one more wraps hard", 32, std::string(24, 'a'), "Rs.25.00",
       std::string(23, 'a') + " Rs.25.00\n  a"},
      {"wraps at a space, never cuts", 32, "Paneer Butter Masala Extra Large", "Rs.25.00",
       "Paneer Butter Masala" + sp(4) + "Rs.25.00\n  Extra Large"},
      {"padding counts characters", 32, "Crème brûlée", "Rs.25.00", "Crème brûlée" + sp(12) + "Rs.25.00"},
      {"a label that just fits the paper at 46", 46, "Discount (Staff Meal Thursday) xyzz", "-Rs.350.00",
       "Discount (Staff Meal Thursday) xyzz -Rs.350.00"},
      {"no room beside the value", 5, "x", "ABCDEF", "x\nABCDEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(preview_two_column_line(c.width, c.left, c.right), c.expected) << c.name;
}

// The preview's rows are the ticket's, byte for byte once decoded, at both paper widths.
TEST(PreviewHelpers, TwoColumnsMatchTheTicketAtBothWidths) {
  // The long texts reach the wrapping paths. On 30 columns the sixty x's split into 22, 28 and 10;
  // on 46 they need two rows, 38 and 22. The fifty y's are wider than either paper and stand on a
  // line of their own.
  const std::pair<std::string, std::string> texts[] = {
      {"Total", "Rs.100.00"},
      {"Butter Chicken Boneless Half Portion With Extra Gravy", "Rs.1,250.00"},
      {"CGST @2.5%", "Rs.14.00"},
      {"Café ₹ naan", "Rs.10"},
      {std::string(60, 'x'), "Rs.5.00"},
      {"Reason", std::string(50, 'y')},
  };
  for (std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (const auto& [left, right] : texts) {
      EscPosBuilder b(flag);
      b.two_column_line(left, right);
      // The builder ends its line with a newline and the preview does not, so one is added here.
      // Decoding turns the code page bytes back into UTF-8; the rupee sign stays "Rs.", as the
      // preview shows it too.
      EXPECT_EQ(preview_two_column_line(paper_line_width(flag), left, right) + "\n", decode_pc437(body(b)))
          << left << " at flag " << int(flag);
    }
  }
}

// Both lookups match exactly and hand back unknown input unchanged, the empty string included.
// That is why "inr" is not turned into "Rs." and "Dine_in" keeps its underscore.
TEST(TicketLabels, OrderTypesAndCurrencies) {
  const std::pair<const char*, const char*> types[] = {
      {"dine_in", "Dine-In"}, {"takeaway", "Takeaway"}, {"delivery", "Delivery"}, {"Dine_in", "Dine_in"}, {"", ""},
      {"online", "online"}};
  for (auto [in, out] : types) EXPECT_EQ(order_type_label(in), out) << in;

  const std::pair<const char*, const char*> currencies[] = {
      {"INR", "Rs."}, {"inr", "inr"}, {"USD", "$"}, {"CAD", "$"}, {"AUD", "$"}, {"SGD", "$"}, {"HKD", "$"},
      {"EUR", "EUR"}, {"GBP", "GBP"}, {"AED", "AED"}, {"JPY", "JPY"}, {"THB", "THB"}, {"Rupees", "Rupees"}, {"", ""}};
  for (auto [in, out] : currencies) EXPECT_EQ(currency_symbol(in), out) << in;
}

TEST(TicketLabels, CurrencySymbolOfTheSettingsFallsBackToRupees) {
  struct Case {
    const char* name;
    const char* setup;
    const char* symbol;
  };
  // In the number case the column has no declared type on purpose: SQLite would turn 5 into the
  // text '5' in a TEXT column, and the case would no longer test a value that is not text.
  const Case cases[] = {
      {"no settings table", "", "Rs."},
      {"no row", "CREATE TABLE settings (id INTEGER PRIMARY KEY, currency TEXT);", "Rs."},
      {"NULL currency", "CREATE TABLE settings (id INTEGER PRIMARY KEY, currency TEXT); INSERT INTO settings VALUES (1, NULL);",
       "Rs."},
      {"a number", "CREATE TABLE settings (id INTEGER PRIMARY KEY, currency); INSERT INTO settings VALUES (1, 5);", "Rs."},
      {"dollars", "CREATE TABLE settings (id INTEGER PRIMARY KEY, currency TEXT); INSERT INTO settings VALUES (1, 'USD');",
       "$"},
      {"euros", "CREATE TABLE settings (id INTEGER PRIMARY KEY, currency TEXT); INSERT INTO settings VALUES (1, 'EUR');",
       "EUR"},
  };
  for (const auto& c : cases) {
    // Every in-memory database is separate, so no case sees the table or row of the one before.
    auto conn = db::Connection::open(":memory:");
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(c.setup).ok()) << c.name;
    EXPECT_EQ(read_currency_symbol(*conn), c.symbol) << c.name;
  }
}

// After ESC t 0 the printer reads PC437: text goes out in it, never as UTF-8.
TEST(EscPosBuilder, TextGoesOutInTheSelectedCodePage) {
  EXPECT_EQ(kInit[3], 0x74);
  EXPECT_EQ(kInit[4], kPc437Table);
  EscPosBuilder b(0);
  // The euro-style dash and curly quotes have no place in PC437 and go out as "-" and plain
  // quotes, while é becomes the single byte 82 and each box-drawing dash C4.
  b.text_line("★ LOYALTY POINTS ★").text_line("── FOOD & BEVERAGES ──").text_line("Café ₹50 – “fresh”");
  EXPECT_EQ(as_text(b.bytes()).substr(kInit.size()),
            "* LOYALTY POINTS *\n\xC4\xC4 FOOD & BEVERAGES \xC4\xC4\nCaf\x82 Rs.50 - \"fresh\"\n");
}

TEST(PreviewHelpers, ShowTextAsItPrints) {
  // The star is replaced before the width is taken: 18 columns of text leave (32 - 18) / 2 = 7
  // spaces in front.
  EXPECT_EQ(center_preview_text(32, "★ LOYALTY POINTS ★"), sp(7) + "* LOYALTY POINTS *");
  EXPECT_EQ(preview_two_column_line(32, "Tea ₹", "Rs.10"), "Tea Rs." + sp(20) + "Rs.10");
  // The Hindi word is three code points, one of them a vowel sign. Each becomes "?", and two
  // spaces fill up the five columns.
  EXPECT_EQ(pad_right("नान", 5), "???" + sp(2));
  EXPECT_EQ(join_preview_lines({"★ a", "b ★"}), "* a\nb *");
}

}  // namespace
}  // namespace tavolyn::printing
