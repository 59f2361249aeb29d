#pragma once
// Customer credit on paper: the credit report of a range of business dates
// (with its preview) and one customer's account statement (paper only).
//
// The credit report's preview lays out its own lines: a centred line pads the
// text to a field of its byte length plus half the room left, counted in
// characters; a two-column line pads the left text to W - length(right) - 1
// characters and always puts one space before the right text, so a long left
// text pushes the line past W.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct CreditAgingLine {
  std::string label;
  std::int32_t count = 0;  // only buckets above 0 are printed
  double total_amount = 0;
};

struct CreditDebtorLine {
  std::string customer_name;
  std::string customer_phone;
  std::optional<std::int32_t> days_since_last_payment;
  double credit_balance = 0;
  double credit_limit = 0;
};

struct CreditReportPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  double total_credit_sales = 0;
  double total_credit_payments = 0;
  double net_outstanding_movement = 0;
  double current_total_outstanding = 0;
  std::int32_t total_credit_customers = 0;
  std::vector<CreditAgingLine> aging_buckets;
  std::vector<CreditDebtorLine> top_debtors;
};

Document build_credit_report_print(const CreditReportPrintData& data, std::uint8_t width_code, SystemTime printed_at);
std::string build_credit_report_preview(const CreditReportPrintData& data, std::size_t width, SystemTime printed_at);

struct CreditStatementPrintLine {
  std::optional<double> charge_amount;
  std::optional<double> payment_amount;
  std::string date_text;    // already written for print
  std::string description;  // see credit_statement_description
};

struct CreditStatementPrintData {
  ReportHeader header;
  std::string customer_name;
  std::string customer_phone;
  std::string start_date;
  std::string end_date;
  std::vector<CreditStatementPrintLine> lines;
  double opening_balance = 0;
  double closing_balance = 0;
  double total_charges = 0;
  double total_payments = 0;
  double credit_limit = 0;
  double available_credit = 0;  // below 0 when the limit is exceeded
};

// "Order <number>" or "Charge"; "Payment" and " (<notes>)"; "Reversal"; the
// notes or "Adjustment"; any other type as it is (compared exactly).
std::string credit_statement_description(const std::string& transaction_type,
                                         const std::optional<std::string>& order_number,
                                         const std::optional<std::string>& notes);

Document build_credit_statement_print(const CreditStatementPrintData& data, std::uint8_t width_code,
                                      SystemTime printed_at);

}  // namespace tavolyn::printing::report
