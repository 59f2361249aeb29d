/*
 * Checks amounts and quantities against fixed bounds and converts between decimal amounts and
 * whole paise. The two paise conversions are the base of the rounding here, and money_text words
 * the bounds in the refusals. One group of checks returns an error for a command to pass on, the
 * other an optional text for a caller that judges data already stored or received.
 */
#include "records/money.hpp"

#include <cmath>
#include <cstdio>

namespace tavolyn::commands {

Result<double> money_input(double amount, std::string_view what) {
  if (!std::isfinite(amount)) return err("Invalid amount: " + std::string(what) + " must be a finite number");
  if (amount > kMaxMoneyAmount) {
    return err("Invalid amount: " + std::string(what) + " must not be above " + money_text(kMaxMoneyAmount));
  }
  if (amount < -kMaxMoneyAmount) {
    return err("Invalid amount: " + std::string(what) + " must not be below " + money_text(-kMaxMoneyAmount));
  }
  // Rounds only after the bounds have passed, so the product fits the integer by a wide margin.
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
  // A stock of 9,999,999 moved by 2 is refused; the sum is judged, not its two parts.
  const double after = stock + delta;
  if (std::isfinite(after) && std::fabs(after) <= kMaxQuantity) return {};
  return err("Invalid quantity: stock would reach " + money_text(after) + ", beyond " + money_text(kMaxQuantity));
}

std::int64_t to_paise(double amount) { return std::llround(amount * 100.0); }

double from_paise(std::int64_t paise) { return static_cast<double>(paise) / 100.0; }

double whole_paise(double amount) {
  // 2^53 paise: beyond it a double no longer holds every paisa.
  constexpr double kLargestExact = 9'007'199'254'740'992.0 / 100.0;
  // Guards the conversion: llround has no defined result for a value outside its integer's range.
  if (!std::isfinite(amount) || std::abs(amount) > kLargestExact) return amount;
  return from_paise(to_paise(amount));
}

std::string money_text(double amount) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  return buf;
}

std::optional<std::string> cost_fault(std::string_view field, double amount) {
  if (!std::isfinite(amount)) return std::string(field) + " is not a finite number";
  if (std::fabs(amount) > kMaxMoneyAmount) {
    return std::string(field) + " is beyond " + money_text(kMaxMoneyAmount) + " either way";
  }
  return std::nullopt;
}

std::optional<std::string> money_fault(std::string_view field, double amount) {
  if (auto fault = cost_fault(field, amount)) return fault;
  const double paise = amount * 100.0;
  // 12.345 is 1234.5 paise, half a paisa from a whole one, and is refused.
  if (std::fabs(paise - std::nearbyint(paise)) > 1e-3) return std::string(field) + " is not whole paise";
  return std::nullopt;
}

}  // namespace tavolyn::commands
