#pragma once
// What every printed report shares: the header every report record starts
// with, the amount and count texts, the print time, the blocks of the paper
// form (header, bold rule, section title, highlighted row, closing block) and
// the plain-text preview with its two line operations.
//
// Paper lines are measured by the builder (30 or 46 columns, escpos.hpp);
// preview lines count UTF-8 bytes against W (32 or 48), and a preview never
// wraps or cuts: a line that does not fit runs past W. Only the exact text
// "width58mm" selects the narrow form, on paper and on screen.
//
// Everything here is a pure function of its arguments (the print time is
// given by the caller), holds no state and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/time.hpp"
#include "printing/escpos.hpp"

namespace tavolyn::printing::report {

// The first two fields of every report record.
struct ReportHeader {
  std::string restaurant_name = "Restaurant";
  std::string currency_symbol = "Rs.";
};

inline constexpr std::string_view kNarrowPaper = "width58mm";

// 0 (58 mm) for exactly "width58mm", else 1 (80 mm).
std::uint8_t print_width_code(const std::optional<std::string>& paper_width);
// 32 for exactly "width58mm", else 48.
std::size_t preview_width(const std::optional<std::string>& paper_width);

// The symbol and the value to the nearest hundredth (an exact tie to the
// even hundredth); "-" before the symbol when the value is below zero.
std::string amount(std::string_view symbol, double value);
// "-" followed by amount(value): how deductions read; a deduction that
// rounds to nothing reads amount(0), without the sign.
std::string minus(std::string_view symbol, double value);
// The decimal digits, "-" before a negative count.
std::string count(std::int64_t value);
// The shortest decimal that reads back as the value, never in exponent form
// and without a point for a whole number: 12.0 gives 12, 0.35 stays 0.35.
std::string plain_number(double value);
// The value with exactly `decimals` decimals, the sign before the digits.
std::string fixed_number(double value, int decimals);
// `at` in local time as "%d-%m-%Y %H:%M".
std::string print_time(SystemTime at);
// A stored date "YYYY-MM-DD" as the print time writes its date,
// "DD-MM-YYYY", with a time after it (" HH:MM:SS", "THH:MM...") to the
// minute: one slip, one form of date. Any other text comes back as it is.
std::string printed_date(std::string_view text);
// A day's slip names the day it reads: its figures are of the orders of that
// business day, which a sale after the day's close belongs to even where its
// invoice is dated the calendar day before. "Business Day: DD-MM-YYYY".
std::string business_day_line(std::string_view date);
// The count and the word it counts: "1 order", "2 orders".
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

// The first n characters of the text, never a split UTF-8 sequence.
std::string truncate_chars(std::string_view text, std::size_t n);

// (W - length) / 2 spaces and the text when it is shorter than W, else the
// text itself; lengths in bytes.
std::string center_text(std::string_view text, std::size_t width);
// The left text, W - both lengths spaces (none when that is not positive),
// the right text; lengths in bytes.
std::string pad_two_columns_text(std::string_view left, std::string_view right, std::size_t width);

// The count of cancelled orders on every report: an order refunded whole on
// its own day is cancelled with its refund, and counts here too.
inline constexpr std::string_view kCancelledLabel = "Cancelled/Full Refunds";

// ---- paper ----

// ESC E 1, a rule of '-' over the line, ESC E 0.
EscPosBuilder& bold_rule(EscPosBuilder& b);
// ESC E 1, the title, LF, ESC E 0.
EscPosBuilder& title(EscPosBuilder& b, std::string_view text);
// ESC E 1, ESC ! 16, the row, ESC ! 0, ESC E 0.
EscPosBuilder& highlighted_row(EscPosBuilder& b, std::string_view label, std::string_view value);
// ESC E 1, the row, ESC E 0.
EscPosBuilder& bold_row(EscPosBuilder& b, std::string_view label, std::string_view value);
// Centre; the name in bold; then the title. The caller writes its
// identifying lines and sets the left alignment itself.
EscPosBuilder& header_block(EscPosBuilder& b, std::string_view restaurant_name, std::string_view report_title);
// Centre; "Printed: " and the time; LF; `feeds` LF (3 unless a layout says
// otherwise); the cut. The finished document.
Document closing_block(EscPosBuilder&& b, SystemTime printed_at, std::uint8_t feeds = 3);

// ---- preview ----

// A preview's text, one line at a time, each ended by LF.
class PreviewText {
 public:
  explicit PreviewText(std::size_t width) : width_(width) {}
  std::size_t width() const { return width_; }

  PreviewText& line(std::string_view text);
  PreviewText& centered(std::string_view text) { return line(center_text(text, width_)); }
  PreviewText& row(std::string_view left, std::string_view right) {
    return line(pad_two_columns_text(left, right, width_));
  }
  // "-" W times.
  PreviewText& rule() { return line(std::string(width_, '-')); }
  // "Printed: " and the time, centred: the last line of every preview.
  std::string finish(SystemTime printed_at) &&;
  std::string text() const { return text_; }

 private:
  std::size_t width_;
  std::string text_;
};

}  // namespace tavolyn::printing::report
