// The credit payment receipt.

#include "printing/receipt.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing {
namespace {

using testing::render;
using testing::ZoneFor;

TEST(ReceiptLayout, PaymentAgainstTheBalance) {
  ZoneFor zone("Asia/Kolkata");
  CreditPaymentReceiptData d{"Cafe Ruby", "Rs.", "Ravi", "98450", "05-Mar-2025 14:07", "upi", "U-1", 500, 2000, 1500};
  // 2025-03-05 09:00:00 UTC is 14:30 in Kolkata.
  const auto printed = std::chrono::system_clock::from_time_t(1741165200);
  EXPECT_EQ(render(build_credit_payment_receipt(d, 0, printed)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}PAYMENT RECEIPT\n"
            "{B1}------------------------------\n{B0}{A0}"
            "Customer                  Ravi\nPhone                    98450\nDate         05-Mar-2025 14:07\n"
            "{B1}------------------------------\n{B0}"
            "{B1}{M10}Amount Paid          Rs.500.00\n{M00}{B0}"
            "Method                     UPI\nReference                  U-1\n"
            "{B1}------------------------------\n{B0}"
            "Previous Balance    Rs.2000.00\nNew Balance         Rs.1500.00\n"
            "{B1}------------------------------\n{B0}"
            "{A1}Thank you for your payment!\n\nPrinted: 05-03-2025 14:30\n\n\n\n{CUT}");
  d.reference_number.reset();
  d.payment_method = "cash";
  d.new_balance = -20;
  const std::string t = render(build_credit_payment_receipt(d, 0, printed));
  EXPECT_EQ(t.find("Reference"), std::string::npos);
  EXPECT_NE(t.find("Method                    Cash\n"), std::string::npos);
  EXPECT_NE(t.find("New Balance          -Rs.20.00\n"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::printing
