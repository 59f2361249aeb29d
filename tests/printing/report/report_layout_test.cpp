// What every report layout shares: amounts, the preview's two line
// operations, cuts, widths and the blocks of the paper form.

#include "printing/report/layout.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::render;
using testing::ZoneFor;

TEST(ReportLayout, AmountsRoundTheExactValueWithTiesToEven) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{250.5, "Rs.250.50"}, Case{-12, "-Rs.12.00"}, Case{0, "Rs.0.00"}, Case{-0.0, "Rs.0.00"},
                        Case{-0.004, "-Rs.0.00"}, Case{99.999, "Rs.100.00"}, Case{0.125, "Rs.0.12"},
                        Case{0.375, "Rs.0.38"}, Case{2.675, "Rs.2.67"}, Case{1234567.891, "Rs.1234567.89"}}) {
    EXPECT_EQ(amount("Rs.", c.value), c.text) << c.value;
  }
  EXPECT_EQ(minus("Rs.", 0), "Rs.0.00");  // nothing taken off reads as nothing
  EXPECT_EQ(minus("Rs.", 0.004), "Rs.0.00");
  EXPECT_EQ(minus("$", -3), "--$3.00");
  EXPECT_EQ(count(-7), "-7");
}

TEST(ReportLayout, PreviewLineOperationsCountBytes) {
  EXPECT_EQ(center_text("Z-REPORT / SET", 48), std::string(17, ' ') + "Z-REPORT / SET");
  EXPECT_EQ(center_text(std::string(47, 'x'), 48), std::string(47, 'x'));
  EXPECT_EQ(center_text(std::string(48, 'x'), 48), std::string(48, 'x'));
  EXPECT_EQ(center_text(std::string(50, 'x'), 48), std::string(50, 'x'));
  // "é" is two bytes: one space fewer than "e".
  EXPECT_EQ(center_text("Café", 8), " Café");
  EXPECT_EQ(center_text("Cafe", 8), "  Cafe");

  EXPECT_EQ(pad_two_columns_text("abc", "de", 5), "abcde");
  EXPECT_EQ(pad_two_columns_text("abc", "d", 5), "abc d");
  EXPECT_EQ(pad_two_columns_text("abcdef", "gh", 5), "abcdefgh");
  EXPECT_EQ(pad_two_columns_text("Café", "1", 6), "Café1");
  EXPECT_EQ(pad_two_columns_text("Cafe", "1", 6), "Cafe 1");
}

TEST(ReportLayout, CutsKeepWholeCharacters) {
  EXPECT_EQ(truncate_chars("Paneer", 3), "Pan");
  EXPECT_EQ(truncate_chars("Crème brûlée", 4), "Crèm");
  EXPECT_EQ(truncate_chars("Crème", 3), "Crè");
  EXPECT_EQ(truncate_chars("Tea", 3), "Tea");
  EXPECT_EQ(truncate_chars("Tea", 9), "Tea");
  EXPECT_EQ(truncate_chars("Tea", 0), "");
}

TEST(ReportLayout, OnlyTheNarrowTextSelectsNarrowPaper) {
  EXPECT_EQ(print_width_code(std::string("width58mm")), 0);
  EXPECT_EQ(preview_width(std::string("width58mm")), 32u);
  for (const auto& other : {std::optional<std::string>{}, std::optional<std::string>{"width80mm"},
                            std::optional<std::string>{"WIDTH58MM"}, std::optional<std::string>{"58"}}) {
    EXPECT_EQ(print_width_code(other), 1);
    EXPECT_EQ(preview_width(other), 48u);
  }
}

TEST(ReportLayout, PaperBlocks) {
  ZoneFor zone("Asia/Kolkata");
  // 2025-03-05 08:37:00 UTC is 14:07 in Kolkata.
  const auto at = std::chrono::system_clock::from_time_t(1741163820);
  auto b = new_escpos_builder(0);
  header_block(b, "Cafe Ruby", "SALES REPORT");
  b.text_line("Date: 2025-03-05").align(0);
  bold_rule(b);
  title(b, "SUMMARY");
  highlighted_row(b, "NET SALES", "Rs.12.50");
  bold_row(b, "VARIANCE", "-Rs.1.00");
  const auto doc = closing_block(std::move(b), at);
  EXPECT_EQ(render(doc),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}SALES REPORT\nDate: 2025-03-05\n{A0}"
            "{B1}------------------------------\n{B0}{B1}SUMMARY\n{B0}"
            "{B1}{M10}NET SALES             Rs.12.50\n{M00}{B0}"
            "{B1}VARIANCE              -Rs.1.00\n{B0}"
            "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
  const std::vector<std::uint8_t> start{0x1B, 0x40}, end{0x1D, 0x56, 0x42, 0x03};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), doc.begin()));
  EXPECT_TRUE(std::equal(end.begin(), end.end(), doc.end() - 4));

  PreviewText p(32);
  p.centered("Cafe Ruby").rule().row("Total", "3");
  EXPECT_EQ(std::move(p).finish(at), "           Cafe Ruby\n" + std::string(32, '-') +
                                         "\nTotal                          3\n"
                                         "   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
