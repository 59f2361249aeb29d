#include "printing/report/layout.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace tavolyn::printing::report {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::uint8_t print_width_code(const std::optional<std::string>& paper_width) {
  return paper_width && *paper_width == kNarrowPaper ? 0 : 1;
}

std::size_t preview_width(const std::optional<std::string>& paper_width) {
  return paper_width && *paper_width == kNarrowPaper ? 32 : 48;
}

std::string amount(std::string_view symbol, double value) {
  // fmt rounds the exact binary value, so only true ties go to the even
  // hundredth; the sign comes from the value, not from its rounding
  // (-0.004 reads -Rs.0.00, -0.0 reads Rs.0.00).
  std::string out = value < 0 ? "-" : "";
  out += symbol;
  out += fmt::format("{:.2f}", std::fabs(value));
  return out;
}

std::string minus(std::string_view symbol, double value) {
  // Nothing taken off reads as nothing, not as a deduction of nothing.
  if (std::fabs(value) < 0.005) return amount(symbol, 0);
  return "-" + amount(symbol, value);
}

std::string count(std::int64_t value) { return std::to_string(value); }

std::string plain_number(double value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  char buf[400];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
  std::string out(buf, end);
  return out == "-0" ? "0" : out;
}

std::string fixed_number(double value, int decimals) {
  std::string out = fmt::format("{:.{}f}", value, decimals);
  // A value that rounds to zero is written without a sign.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string business_day_line(std::string_view date) { return "Business Day: " + printed_date(date); }

std::string printed_date(std::string_view text) {
  const auto digits = [&](std::size_t from, std::size_t n) {
    if (text.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  if (!digits(0, 4) || text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(5, 2) || !digits(8, 2)) {
    return std::string(text);
  }
  std::string out = std::string(text.substr(8, 2)) + "-" + std::string(text.substr(5, 2)) + "-" +
                    std::string(text.substr(0, 4));
  if (text.size() >= 16 && (text[10] == ' ' || text[10] == 'T') && digits(11, 2) && text[13] == ':' && digits(14, 2)) {
    out += " " + std::string(text.substr(11, 5));
  }
  return out;
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return count(n) + " " + std::string(n == 1 ? one : many);
}

std::string print_time(SystemTime at) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M", &tm);
  return buf;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == n) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::string center_text(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return std::string((width - text.size()) / 2, ' ') + std::string(text);
}

std::string pad_two_columns_text(std::string_view left, std::string_view right, std::size_t width) {
  const std::size_t used = left.size() + right.size();
  std::string out(left);
  if (used < width) out.append(width - used, ' ');
  out += right;
  return out;
}

EscPosBuilder& bold_rule(EscPosBuilder& b) { return b.bold(true).separator_line('-').bold(false); }

EscPosBuilder& title(EscPosBuilder& b, std::string_view text) { return b.bold(true).text_line(text).bold(false); }

EscPosBuilder& highlighted_row(EscPosBuilder& b, std::string_view label, std::string_view value) {
  return b.bold(true).print_mode(0x10).two_column_line(label, value).print_mode(0x00).bold(false);
}

EscPosBuilder& bold_row(EscPosBuilder& b, std::string_view label, std::string_view value) {
  return b.bold(true).two_column_line(label, value).bold(false);
}

EscPosBuilder& header_block(EscPosBuilder& b, std::string_view restaurant_name, std::string_view report_title) {
  return b.align(1).bold(true).text_line(restaurant_name).bold(false).text_line(report_title);
}

Document closing_block(EscPosBuilder&& b, SystemTime printed_at, std::uint8_t feeds) {
  b.align(1).text_line("Printed: " + print_time(printed_at)).feed_lines(feeds).cut_paper();
  return std::move(b).finish();
}

PreviewText& PreviewText::line(std::string_view text) {
  text_ += text;
  text_ += '\n';
  return *this;
}

std::string PreviewText::finish(SystemTime printed_at) && {
  centered("Printed: " + print_time(printed_at));
  return std::move(text_);
}

}  // namespace tavolyn::printing::report
