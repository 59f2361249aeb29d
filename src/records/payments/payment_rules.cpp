#include "records/payments/payment_rules.hpp"

#include "records/money.hpp"

namespace tavolyn::payments {

std::optional<std::string> till_takings_fault(std::string_view till, double paid, double grand_total) {
  if (commands::to_paise(paid) <= commands::to_paise(grand_total)) return std::nullopt;
  const std::string whose =
      till.empty() ? "the payments naming no till come to " : "till " + std::string(till) + "'s come to ";
  return std::string(kTillsRule) + ": " + whose + commands::money_text(paid) + " on a bill of " +
         commands::money_text(grand_total);
}

std::optional<std::string> refunds_fault(double refunded, double amount) {
  if (commands::to_paise(refunded) <= commands::to_paise(amount)) return std::nullopt;
  return std::string(kRefundsRule) + ": " + commands::money_text(refunded) + " refunded of " +
         commands::money_text(amount);
}

std::optional<std::string> refund_round_off_fault(double amount, double round_off) {
  const auto up = commands::to_paise(round_off);
  if (up <= commands::to_paise(kMaxRefundRoundUp) && commands::to_paise(amount) + up >= 0) return std::nullopt;
  return std::string(kRefundRoundOffRule) + ": round-off " + commands::money_text(round_off) + " on a refund of " +
         commands::money_text(amount);
}

}  // namespace tavolyn::payments
