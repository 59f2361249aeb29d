/*
 * Bounds amounts and quantities and converts money to and from whole hundredths. An accepted
 * amount comes back rounded to two decimals, while a quantity is only checked and keeps its
 * decimals.
 */
#include "commands/kit/money.hpp"

#include <cmath>
#include <cstdio>

namespace tavolyn::commands {

Result<double> money_input(double amount, std::string_view what) {
  // Tested first because NaN compares false with both limits and would pass them.
  if (!std::isfinite(amount)) return err("Invalid amount: " + std::string(what) + " must be a finite number");
  if (amount > kMaxMoneyAmount) {
    return err("Invalid amount: " + std::string(what) + " must not be above " + money_text(kMaxMoneyAmount));
  }
  if (amount < -kMaxMoneyAmount) {
    return err("Invalid amount: " + std::string(what) + " must not be below " + money_text(-kMaxMoneyAmount));
  }
  // The round trip drops finer decimals: 12.346 becomes 1235, then 12.35.
  return from_paise(to_paise(amount));
}

Status check_quantity(double quantity, std::string_view what) {
  if (!std::isfinite(quantity)) return err("Invalid quantity: " + std::string(what) + " must be a finite number");
  if (quantity > kMaxQuantity) {
    return err("Invalid quantity: " + std::string(what) + " must not be above " + money_text(kMaxQuantity));
  }
  if (quantity < -kMaxQuantity) {
    return err("Invalid quantity: " + std::string(what) + " must not be below " + money_text(-kMaxQuantity));
  }
  return {};
}

Status check_stock_reach(double stock, double delta) {
  // Two finite operands can still overflow to infinity, so the sum is tested too.
  const double after = stock + delta;
  if (std::isfinite(after) && std::fabs(after) <= kMaxQuantity) return {};
  return err("Invalid quantity: stock would reach " + money_text(after) + ", beyond " + money_text(kMaxQuantity));
}

// Halves round away from zero. llround has no defined result beyond 64 bits, so money_input checks
// the limits before calling this.
std::int64_t to_paise(double amount) { return std::llround(amount * 100.0); }

double from_paise(std::int64_t paise) { return static_cast<double>(paise) / 100.0; }

std::string money_text(double amount) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  return buf;
}

}  // namespace tavolyn::commands
