#pragma once
// A terminal "T1" at 22:00 on 2025-03-05 (India time, a zone with a
// half-hour offset), its owner and a waiter signed in, and small writers of
// the rows a Z report reads: orders, payments, refunds, credit notes, cash
// entries and shifts, each of a terminal and business date of the test's
// choosing.

#include <optional>
#include <string>

#include "auth_fixture.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::testing {

class DayEndTest : public AuthTest {
 protected:
  static constexpr const char* kDay = "2025-03-05";

  void SetUp() override;

  struct Order {
    std::string id;
    std::string status = "completed";
    std::string type = "dine_in";
    std::string terminal = "T1";
    std::optional<std::string> business_date = std::string(kDay);
    double subtotal = 0, service = 0, packaging = 0, discount = 0, offer = 0, tax = 0, cgst = 0, sgst = 0, vat = 0,
           round_off = 0, food = 0, liquor = 0, loyalty = 0, grand_total = 0;
    std::string created_at = "2025-03-05T10:00:00.000+05:30";
  };
  void order(const Order& o);
  // A completed payment unless `status` says otherwise.
  void payment(const std::string& id, const std::string& order_id, const std::string& method, double amount,
               const std::string& created_at = "2025-03-05T10:30:00.000+05:30", std::optional<double> received = {},
               std::optional<double> change = {}, const std::string& status = "completed");
  void refund(const std::string& id, const std::string& payment_id, const std::string& order_id, double amount,
              const std::string& method = "cash", const std::string& status = "completed");
  void credit_note(const std::string& id, const std::string& order_id, double total,
                   std::optional<std::string> invoice_date, const std::string& terminal = "T1",
                   const std::string& business_date = kDay);
  void cash_entry(const std::string& type, double amount, const std::string& terminal = "T1",
                  const std::string& business_date = kDay);
  // A shift of the business day `business_date`, by default its start's calendar date.
  void shift(const std::string& id, const std::string& user_name, const std::string& start,
             std::optional<std::string> end, double opening, std::optional<double> variance = {},
             const std::string& terminal = "T1", std::optional<std::string> business_date = std::nullopt);

  // The stored report of this terminal's date, read as the commands read it.
  std::optional<models::ZReport> stored(const std::string& date = kDay);
  std::string text(const std::string& sql);

  std::string owner_;
  std::string waiter_;
  int counter_ = 0;
};

}  // namespace tavolyn::testing
