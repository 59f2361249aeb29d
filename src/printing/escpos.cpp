/*
 * Builds the byte stream of a ticket and the matching plain-text preview. Text is first encoded to
 * one byte a column and only then measured, so padding and wrapping count what the paper shows.
 * Ticket and preview take their two-column rows from one function, the ticket appending the bytes
 * and the preview decoding them back to UTF-8. The builder starts with the set-up commands in its
 * buffer and appends in call order, so bold, alignment and size hold until a later call changes
 * them.
 */
#include "printing/escpos.hpp"

#include <algorithm>
#include <array>

#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::printing {
namespace {

// The reset must stay first: it returns the printer to its defaults and would undo the code table,
// margin and line spacing set after it.
constexpr std::array<std::uint8_t, 12> kInitialise = {0x1B, 0x40, 0x1B, 0x74, kPc437Table, 0x1D,
                                                      0x4C, 0x0C, 0x00, 0x1B, 0x33, 0x32};
constexpr std::array<std::uint8_t, 7> kCut = {0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x42, 0x03};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts the bytes that begin a UTF-8 character: "é" is C3 A9, and A9 is a continuation byte, so
// it counts as one.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// The left text of a two-column line, already encoded (one byte a column),
// cut into lines: the first holds at most `first_limit` columns, every later
// one at most `later_limit`. A break falls at the last space inside the
// limit (the space is dropped), else hard at the limit.
std::vector<std::string_view> wrap_left(std::string_view text, std::size_t first_limit, std::size_t later_limit) {
  // With limits 10 and 15, "Paneer Butter Masala" breaks at the space in column 6, giving "Paneer"
  // and then "Butter Masala". Both limits must be at least 1 or the loop would not advance. The
  // pieces are views into `text`, which must outlive them; an empty text gives one empty line.
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  std::size_t limit = first_limit;
  for (;;) {
    if (text.size() - pos <= limit) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    std::size_t line_end = pos + limit;
    std::size_t next = line_end;
    // Searches backwards from the last column that fits; the test before the decrement lets the
    // unsigned index stop after 0.
    for (std::size_t k = limit; k-- > 0;) {
      if (text[pos + k] == ' ') {
        line_end = pos + k;
        next = pos + k + 1;
        break;
      }
    }
    lines.push_back(text.substr(pos, line_end - pos));
    pos = next;
    limit = later_limit;
  }
}

// The rows of a two-column line at width `w`, texts already encoded (one
// byte a column), without their line ends. The ticket and its preview both
// take their rows from here, so the preview breaks and pads where the paper does.
std::vector<std::string> two_column_rows(std::size_t w, std::string_view left, std::string_view right) {
  const std::size_t l = left.size();
  const std::size_t r = right.size();
  std::vector<std::string> rows;
  // The extra 1 keeps at least one space between the texts. At width 30, texts of 12 and 6 columns
  // get 12 spaces between them.
  if (l + r + 1 <= w) {
    rows.push_back(std::string(left) + std::string(w - l - r, ' ') + std::string(right));
  } else if (r + 2 < w) {
    // With width 30 and a right text of 8, the first piece may take 21 columns, leaving a space
    // before the value, and later pieces 28, leaving room for their two-space indent. The
    // condition above keeps both limits positive.
    auto lines = wrap_left(left, w - r - 1, w - 2);
    rows.push_back(std::string(lines.front()) + std::string(w - lines.front().size() - r, ' ') + std::string(right));
    for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back("  " + std::string(lines[i]));
  } else {
    // The right text leaves too little room beside it, so the left goes whole on a row of its own
    // and the right below it. The test for `w > r` keeps the unsigned subtraction from wrapping
    // round.
    rows.emplace_back(left);
    rows.push_back(std::string(w > r ? w - r : 0, ' ') + std::string(right));
  }
  return rows;
}

}  // namespace

EscPosBuilder::EscPosBuilder(std::uint8_t width_flag)
    : buffer_(kInitialise.begin(), kInitialise.end()), width_(paper_line_width(width_flag)) {}

void EscPosBuilder::append_encoded(std::string_view encoded) {
  buffer_.insert(buffer_.end(), encoded.begin(), encoded.end());
}

void EscPosBuilder::spaces(std::size_t n) { buffer_.insert(buffer_.end(), n, ' '); }

EscPosBuilder& EscPosBuilder::bold(bool on) {
  buffer_.insert(buffer_.end(), {0x1B, 0x45, static_cast<std::uint8_t>(on ? 1 : 0)});
  return *this;
}

EscPosBuilder& EscPosBuilder::align(std::uint8_t n) {
  buffer_.insert(buffer_.end(), {0x1B, 0x61, n});
  return *this;
}

EscPosBuilder& EscPosBuilder::print_mode(std::uint8_t n) {
  buffer_.insert(buffer_.end(), {0x1B, 0x21, n});
  return *this;
}

EscPosBuilder& EscPosBuilder::text_line(std::string_view text) {
  append_encoded(encode_pc437(text));
  line_end();
  return *this;
}

EscPosBuilder& EscPosBuilder::separator_line(char c) {
  // The character is appended without encoding, so it must already be a byte of the printer's code
  // page; the callers' '-' and '=' are.
  buffer_.insert(buffer_.end(), width_, static_cast<std::uint8_t>(c));
  line_end();
  return *this;
}

EscPosBuilder& EscPosBuilder::two_column_line(std::string_view left_text, std::string_view right_text) {
  // Encoding comes before measuring because it can change the length: "₹5" becomes "Rs.5", four
  // columns. The rows own their text, so they do not depend on the encoded temporaries.
  for (const auto& row : two_column_rows(width_, encode_pc437(left_text), encode_pc437(right_text))) {
    append_encoded(row);
    line_end();
  }
  return *this;
}

EscPosBuilder& EscPosBuilder::three_column_line(std::string_view first_text, std::string_view second_text,
                                                std::string_view third_text) {
  const std::string first = encode_pc437(first_text);
  const std::string second = encode_pc437(second_text);
  const std::string third = encode_pc437(third_text);
  const std::size_t t = first.size() + second.size() + third.size();
  // The free columns are split between two gaps, the odd one going to the second: lengths 5, 4 and
  // 6 at width 30 leave 15, split 7 and 8. Texts longer than the line get single spaces and run
  // past its width.
  const std::size_t d = t > width_ ? 0 : width_ - t;
  append_encoded(first);
  spaces(t > width_ ? 1 : d / 2);
  append_encoded(second);
  spaces(t > width_ ? 1 : d - d / 2);
  append_encoded(third);
  line_end();
  return *this;
}

EscPosBuilder& EscPosBuilder::raw(std::span<const std::uint8_t> bytes) {
  // Skips the encoder, which would turn control bytes inside an image into spaces.
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return *this;
}

EscPosBuilder& EscPosBuilder::feed_lines(std::uint8_t n) {
  buffer_.insert(buffer_.end(), n, 0x0A);
  return *this;
}

EscPosBuilder& EscPosBuilder::cut_paper() {
  buffer_.insert(buffer_.end(), kCut.begin(), kCut.end());
  return *this;
}

std::string center_preview_text(std::size_t width, std::string_view raw) {
  const std::string text = printable_text(raw);
  const std::size_t l = text.size();
  if (l >= width) return text;
  // The field is measured in bytes but filled in characters, so text with
  // characters of several bytes stands right of the middle.
  const std::size_t field = l + (width - l) / 2;
  const std::size_t chars = char_count(text);
  return std::string(field > chars ? field - chars : 0, ' ') + text;
}

std::string pad_right(std::string_view text, std::size_t chars) {
  // Substitution comes first since it can lengthen the text, and the count is in characters: "é"
  // padded to 4 gets three spaces although it takes two bytes.
  std::string s = printable_text(text);
  const std::size_t have = char_count(s);
  if (have < chars) s.append(chars - have, ' ');
  return s;
}

std::string join_preview_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    // Callers may add unencoded text, as it is converted here. An entry may hold several rows
    // joined with LF, which the conversion keeps.
    out += printable_text(lines[i]);
  }
  return out;
}

std::string preview_two_column_line(std::size_t width, std::string_view left_text, std::string_view right_text) {
  std::string out;
  for (const auto& row : two_column_rows(width, encode_pc437(left_text), encode_pc437(right_text))) {
    if (!out.empty()) out += '\n';
    out += decode_pc437(row);
  }
  return out;
}

std::string order_type_label(std::string_view order_type) {
  if (order_type == "dine_in") return "Dine-In";
  if (order_type == "takeaway") return "Takeaway";
  if (order_type == "delivery") return "Delivery";
  return std::string(order_type);
}

std::string currency_symbol(std::string_view code) {
  if (code == "INR") return "Rs.";
  for (std::string_view dollar : {"USD", "CAD", "AUD", "SGD", "HKD"})
    if (code == dollar) return "$";
  return std::string(code);
}

std::string read_currency_symbol(db::Connection& conn) {
  auto settings = models::read_settings<models::CurrencySettings>(conn);
  // A failed read and a null currency both fall back to INR; an empty stored text is not null and
  // gives an empty symbol.
  return currency_symbol(settings ? settings->currency.value_or("INR") : std::string("INR"));
}

}  // namespace tavolyn::printing
