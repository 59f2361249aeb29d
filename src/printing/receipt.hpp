#pragma once
// The receipt of a payment a customer made against an outstanding credit
// balance: what was paid, how, and the balance before and after.
//
// Amounts print as the currency sign and two decimals; a negative one as
// "-" + sign + its absolute value. The layout cannot fail and does no I/O;
// the print time is given by the caller (its clock's now).

#include <cstdint>
#include <optional>
#include <string>

#include "common/time.hpp"
#include "printing/escpos.hpp"

namespace tavolyn::printing {

struct CreditPaymentReceiptData {
  std::string restaurant_name;
  std::string currency_sign;
  std::string customer_name;
  std::string customer_phone;
  std::string paid_at;  // already formatted for print
  std::string payment_method;  // "cash" when the payment named none
  std::optional<std::string> reference_number;
  double amount = 0;  // what was paid, never negative
  double previous_balance = 0;
  double new_balance = 0;
};

// `width_flag`: 0 for 58 mm, 1 for 80 mm; "Printed: " shows `printed_at`
// in local time as "%d-%m-%Y %H:%M".
Document build_credit_payment_receipt(const CreditPaymentReceiptData& data, std::uint8_t width_flag,
                                      SystemTime printed_at);

}  // namespace tavolyn::printing
