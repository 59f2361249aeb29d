#include "printing/report/credit_report.hpp"

#include <cmath>

namespace tavolyn::printing::report {
namespace {

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string pad_to_chars(std::string text, std::size_t field) {
  const std::size_t chars = char_count(text);
  if (chars < field) text.insert(0, field - chars, ' ');
  return text;
}

std::string centred(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  return pad_to_chars(std::string(text), text.size() + (width - text.size()) / 2);
}

std::string spread(std::string_view left, std::string_view right, std::size_t width) {
  const std::size_t field = width > right.size() + 1 ? width - right.size() - 1 : 0;
  std::string out(left);
  const std::size_t chars = char_count(left);
  if (chars < field) out.append(field - chars, ' ');
  return out + " " + std::string(right);
}

std::string days_text(const CreditDebtorLine& d) {
  return d.days_since_last_payment ? count(*d.days_since_last_payment) + "d ago" : "-";
}

// What adds to a balance reads with its "+", as minus() marks what comes off;
// nothing added reads as nothing.
std::string plus(std::string_view symbol, double value) {
  return std::fabs(value) < 0.005 ? amount(symbol, 0) : "+" + amount(symbol, value);
}

std::string debtor_title(const CreditDebtorLine& d) { return d.customer_name + " (" + d.customer_phone + ")"; }

std::string period(const std::string& start, const std::string& end) {
  return printed_date(start) + " to " + printed_date(end);
}

}  // namespace

Document build_credit_report_print(const CreditReportPrintData& d, std::uint8_t width_code, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  auto b = new_escpos_builder(width_code);
  b.align(1).bold(true).text_line(d.header.restaurant_name).text_line("CREDIT REPORT").bold(false);
  b.text_line(period(d.start_date, d.end_date));
  bold_rule(b);
  b.two_column_line("Credit Sales", plus(s, d.total_credit_sales));
  b.two_column_line("Credit Payments", minus(s, d.total_credit_payments));
  b.two_column_line("Net Movement", amount(s, d.net_outstanding_movement));
  bold_rule(b);
  bold_row(b, "Total Outstanding", amount(s, d.current_total_outstanding));
  b.two_column_line("Credit Customers", count(d.total_credit_customers));
  bold_rule(b);
  if (!d.aging_buckets.empty()) {
    b.align(1);
    title(b, "AGING ANALYSIS");
    b.align(0);
    for (const auto& bucket : d.aging_buckets) {
      if (bucket.count > 0) {
        b.two_column_line(bucket.label + " (" + count(bucket.count) + ")", amount(s, bucket.total_amount));
      }
    }
    bold_rule(b);
  }
  if (!d.top_debtors.empty()) {
    b.align(1);
    title(b, "TOP DEBTORS");
    b.align(0);
    for (const auto& debtor : d.top_debtors) {
      b.text_line(debtor_title(debtor));
      b.two_column_line("  Owed: " + amount(s, debtor.credit_balance), days_text(debtor));
    }
    bold_rule(b);
  }
  return closing_block(std::move(b), printed_at, 0);
}

std::string build_credit_report_preview(const CreditReportPrintData& d, std::size_t width, SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  PreviewText p(width);
  const auto row = [&](std::string_view l, std::string_view r) { p.line(spread(l, r, width)); };
  p.line(centred(d.header.restaurant_name, width)).line(centred("CREDIT REPORT", width));
  p.line(centred(period(d.start_date, d.end_date), width));
  p.rule();
  row("Credit Sales", plus(s, d.total_credit_sales));
  row("Credit Payments", minus(s, d.total_credit_payments));
  row("Net Movement", amount(s, d.net_outstanding_movement));
  p.rule();
  row("Total Outstanding", amount(s, d.current_total_outstanding));
  row("Credit Customers", count(d.total_credit_customers));
  p.rule();
  if (!d.aging_buckets.empty()) {
    p.line(centred("AGING ANALYSIS", width));
    for (const auto& bucket : d.aging_buckets) {
      if (bucket.count > 0) row(bucket.label + " (" + count(bucket.count) + ")", amount(s, bucket.total_amount));
    }
    p.rule();
  }
  if (!d.top_debtors.empty()) {
    p.line(centred("TOP DEBTORS", width));
    for (const auto& debtor : d.top_debtors) {
      row(debtor_title(debtor), amount(s, debtor.credit_balance));
      row("  Limit: " + amount(s, debtor.credit_limit), days_text(debtor));
    }
    p.rule();
  }
  p.line(centred("Printed: " + print_time(printed_at), width));
  return p.text();
}

std::string credit_statement_description(const std::string& type, const std::optional<std::string>& order_number,
                                         const std::optional<std::string>& notes) {
  if (type == "charge") return order_number ? "Order " + *order_number : "Charge";
  if (type == "payment") return notes ? "Payment (" + *notes + ")" : "Payment";
  if (type == "reversal") return "Reversal";
  if (type == "adjustment") return notes ? *notes : "Adjustment";
  return type;
}

Document build_credit_statement_print(const CreditStatementPrintData& d, std::uint8_t width_code,
                                      SystemTime printed_at) {
  const auto& s = d.header.currency_symbol;
  auto b = new_escpos_builder(width_code);
  b.align(1).bold(true).text_line(d.header.restaurant_name).bold(false);
  b.text_line("ACCOUNT STATEMENT").align(0);
  b.text_line("Customer: " + d.customer_name + " (" + d.customer_phone + ")");
  b.text_line("Period: " + period(d.start_date, d.end_date));
  bold_rule(b);
  b.two_column_line("Opening Balance", amount(s, d.opening_balance));
  bold_rule(b);
  for (const auto& line : d.lines) {
    std::string right;
    if (line.charge_amount) {
      right = plus(s, *line.charge_amount);
    } else if (line.payment_amount) {
      right = minus(s, *line.payment_amount);
    }
    b.two_column_line(line.date_text + " " + line.description, right);
  }
  bold_rule(b);
  b.two_column_line("Total Charges", plus(s, d.total_charges));
  b.two_column_line("Total Payments", minus(s, d.total_payments));
  bold_rule(b);
  bold_row(b, "Closing Balance", amount(s, d.closing_balance));
  b.two_column_line("Credit Limit", amount(s, d.credit_limit));
  b.two_column_line(d.available_credit < 0 ? "Over Limit By" : "Available Credit",
                    amount(s, std::fabs(d.available_credit)));
  bold_rule(b);
  return closing_block(std::move(b), printed_at, 0);
}

}  // namespace tavolyn::printing::report
