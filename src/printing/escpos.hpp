#pragma once
// The ESC/POS document builder in which every ticket layout assembles its
// byte stream for a thermal receipt printer, and the small text helpers that
// the layouts and their plain-text previews share.
//
// The builder only appends bytes; it never talks to a printer (driver.hpp
// sends). Every document selects code table 0 and every text is encoded for
// it (code_page.hpp): one byte a column, so line widths count the printed
// columns, "─" one and the "Rs." that stands for "₹" three.
//
// Control sequences (hexadecimal):
//   at creation   1B 40 (reset), 1B 74 00 (code table 0), 1D 4C 0C 00 (left
//                 margin 12), 1B 33 32 (line spacing 50)
//   bold          1B 45 n      n = 1 on, 0 off
//   align         1B 61 n      n = 0 left, 1 centre
//   print_mode    1B 21 n      n = 00 normal, 10 double height, 30 double height and width
//   line end      0A
//   cut_paper     0A 0A 0A 1D 56 42 03   feed to the cutter plus 3, partial cut
//
// Previews are lists of lines joined with "\n" (none after the last), as
// wide as the paper's lines (paper_line_width). A two-column row counts
// printed columns as the ticket does; centring counts bytes. Their helpers
// show each text as it prints (printable_text), so that a preview reads as
// its ticket.
//
// Thread safety: a builder belongs to the one layout that fills it; the
// helpers work only on their arguments (read_currency_symbol on the caller's
// locked connection).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "printing/code_page.hpp"

namespace tavolyn::printing {

using Document = std::vector<std::uint8_t>;

// Characters a printed line holds: 30 on 58 mm paper (flag 0), 46 on 80 mm
// (flag 1). A preview is built at this width so that it breaks where the paper does.
constexpr std::size_t paper_line_width(std::uint8_t width_flag) { return 30u + 16u * width_flag; }

class EscPosBuilder {
 public:
  // `width_flag`: 0 for 58 mm paper (30 characters a line), 1 for 80 mm (46).
  explicit EscPosBuilder(std::uint8_t width_flag);

  std::size_t line_width() const { return width_; }

  EscPosBuilder& bold(bool on);
  EscPosBuilder& align(std::uint8_t n);
  EscPosBuilder& print_mode(std::uint8_t n);
  // The text (UTF-8) and one LF; never padded or wrapped.
  EscPosBuilder& text_line(std::string_view text);
  // `c` line-width times, then LF.
  EscPosBuilder& separator_line(char c);
  // A label and a value flush right; the label wraps when both do not fit.
  EscPosBuilder& two_column_line(std::string_view left, std::string_view right);
  // Three texts spread over one line; nothing is cut when they do not fit.
  EscPosBuilder& three_column_line(std::string_view first, std::string_view second, std::string_view third);
  EscPosBuilder& feed_lines(std::uint8_t n);
  // Bytes the caller encoded itself (a raster image), unchanged.
  EscPosBuilder& raw(std::span<const std::uint8_t> bytes);
  EscPosBuilder& cut_paper();

  const Document& bytes() const { return buffer_; }
  Document finish() && { return std::move(buffer_); }

 private:
  // Text already encoded for the code page.
  void append_encoded(std::string_view encoded);
  void spaces(std::size_t n);
  void line_end() { buffer_.push_back(0x0A); }

  Document buffer_;
  std::size_t width_;
};

inline EscPosBuilder new_escpos_builder(std::uint8_t width_flag) { return EscPosBuilder(width_flag); }

// ---- plain-text previews ----

// The text right-aligned in a field of L + (W - L) / 2 characters, L being
// its length in bytes; unchanged when L >= W; nothing follows the text.
std::string center_preview_text(std::size_t width, std::string_view text);

// The rows two_column_line prints at width W, as the paper shows them (a
// line that fits is W characters wide, a long label wraps as on paper),
// joined with "\n"; nothing is cut.
std::string preview_two_column_line(std::size_t width, std::string_view left, std::string_view right);

// The text followed by spaces up to `chars` characters (nothing when longer).
std::string pad_right(std::string_view text, std::size_t chars);

// The lines of a preview as they print, joined with "\n" (none after the last).
std::string join_preview_lines(const std::vector<std::string>& lines);

// "dine_in" "Dine-In", "takeaway" "Takeaway", "delivery" "Delivery"; any
// other value as stored (compared byte for byte).
std::string order_type_label(std::string_view order_type);

// ---- currency ----

// "INR" "Rs."; "USD", "CAD", "AUD", "SGD", "HKD" "$"; any other text itself.
std::string currency_symbol(std::string_view code);

// The symbol of the settings' currency; "Rs." when the row, the column or its
// text cannot be read. Never fails, logs nothing.
std::string read_currency_symbol(db::Connection& conn);

}  // namespace tavolyn::printing
