/*
 * Checks the wording a credit statement prints: first the description picked from an entry's type,
 * order number and notes, then whole lines with their dates and amounts. Both tests build entries
 * through one helper that fixes the id and date, and then change single fields where a case needs
 * it. The line test sets the process time zone to India and puts the former one back at the end,
 * because printed dates are local times.
 */
#include "commands/credit/statement_lines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tavolyn::credit {
namespace {

using models::CreditStatementEntry;

CreditStatementEntry entry(std::string type, std::optional<std::string> order, std::optional<std::string> notes) {
  CreditStatementEntry e;
  e.id = "t";
  e.date = "2025-03-14T19:05:07.250+05:30";
  e.transaction_type = std::move(type);
  e.order_number = std::move(order);
  e.notes = std::move(notes);
  return e;
}

// An empty order number or note counts as given: "" yields "Order " or "Payment ()", while nullopt
// yields the bare "Charge" or "Payment". Types match by exact case, so "Charge" with an order
// number prints its own type text.
TEST(CreditStatementLines, DescriptionByType) {
  struct Case {
    CreditStatementEntry e;
    const char* description;
  } cases[] = {
      {entry("charge", "T1-0042", "ignored"), "Order T1-0042"},
      {entry("charge", "", std::nullopt), "Order "},
      {entry("charge", std::nullopt, "ignored"), "Charge"},
      {entry("payment", "ignored", "by UPI"), "Payment (by UPI)"},
      {entry("payment", std::nullopt, ""), "Payment ()"},
      {entry("payment", std::nullopt, std::nullopt), "Payment"},
      {entry("reversal", "T1-0042", "note"), "Reversal"},
      {entry("adjustment", "ignored", "Goodwill"), "Goodwill"},
      {entry("adjustment", std::nullopt, ""), ""},
      {entry("adjustment", std::nullopt, std::nullopt), "Adjustment"},
      {entry("void", std::nullopt, "[void_of:x]"), "void"},
      {entry("Charge", "T1-0042", std::nullopt), "Charge"},
      {entry("", std::nullopt, std::nullopt), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statement_line_description(c.e), c.description) << c.e.transaction_type;
}

TEST(CreditStatementLines, OneLinePerEntryInOrderWithPrintedDatesAndAmountsAsGiven) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned; old itself is later
  // tested for null alone.
  std::string kept = old ? old : "";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();

  EXPECT_TRUE(credit_statement_lines({}).empty());

  std::vector<CreditStatementEntry> entries{entry("charge", "N1", std::nullopt), entry("payment", std::nullopt, "cash"),
                                            entry("void", std::nullopt, std::nullopt)};
  entries[0].charge_amount = 100.125;
  entries[1].payment_amount = 40.5;
  // 13:35:07 UTC plus 5:30 is 19:05, the same printed minute as the first entry, whose date
  // carries its offset.
  entries[1].date = "2025-03-14 13:35:07";  // stored UTC
  // A date that cannot be read is printed as it stands.
  entries[2].date = "yesterday";
  auto lines = credit_statement_lines(entries);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].date_text, "14-Mar-2025 19:05");
  EXPECT_EQ(lines[0].description, "Order N1");
  EXPECT_EQ(lines[0].charge_amount, 100.125);
  EXPECT_EQ(lines[0].payment_amount, std::nullopt);
  EXPECT_EQ(lines[1].date_text, "14-Mar-2025 19:05");
  EXPECT_EQ(lines[1].payment_amount, 40.5);
  EXPECT_EQ(lines[1].charge_amount, std::nullopt);
  EXPECT_EQ(lines[2].date_text, "yesterday");
  EXPECT_FALSE(lines[2].charge_amount || lines[2].payment_amount);

  if (old) ::setenv("TZ", kept.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tavolyn::credit
