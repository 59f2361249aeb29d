#include "printing/receipt.hpp"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace tavolyn::printing {
namespace {

constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr std::uint8_t kNormal = 0x00;
constexpr std::uint8_t kDoubleHeight = 0x10;

std::string money(std::string_view sign, double v) {
  std::string text = std::string(sign) + fmt::format("{:.2f}", std::abs(v));
  return v < 0 ? "-" + text : text;
}

std::string method_label(std::string_view method) {
  if (method == "cash") return "Cash";
  if (method == "card") return "Card";
  if (method == "upi") return "UPI";
  return std::string(method);
}

std::string local_minutes(SystemTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M", &tm);
  return buf;
}

void bold_rule(EscPosBuilder& b) { b.bold(true).separator_line('-').bold(false); }

}  // namespace

Document build_credit_payment_receipt(const CreditPaymentReceiptData& d, std::uint8_t width_flag,
                                      SystemTime printed_at) {
  EscPosBuilder b(width_flag);
  b.align(kCentre).bold(true).text_line(d.restaurant_name).bold(false);
  b.text_line("PAYMENT RECEIPT");
  bold_rule(b);
  b.align(kLeft);
  b.two_column_line("Customer", d.customer_name);
  b.two_column_line("Phone", d.customer_phone);
  b.two_column_line("Date", d.paid_at);
  bold_rule(b);
  b.bold(true).print_mode(kDoubleHeight).two_column_line("Amount Paid", money(d.currency_sign, d.amount));
  b.print_mode(kNormal).bold(false);
  b.two_column_line("Method", method_label(d.payment_method));
  if (d.reference_number) b.two_column_line("Reference", *d.reference_number);
  bold_rule(b);
  b.two_column_line("Previous Balance", money(d.currency_sign, d.previous_balance));
  b.two_column_line("New Balance", money(d.currency_sign, d.new_balance));
  bold_rule(b);
  b.align(kCentre).text_line("Thank you for your payment!").text_line("");
  b.text_line("Printed: " + local_minutes(printed_at));
  b.cut_paper();
  return std::move(b).finish();
}

}  // namespace tavolyn::printing
