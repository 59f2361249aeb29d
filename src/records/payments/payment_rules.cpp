#include "records/payments/payment_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "records/money.hpp"
#include "tax/tax.hpp"

namespace tavolyn::payments {

std::optional<std::string> till_takings_fault(std::string_view till, double paid, double grand_total) {
  if (commands::to_paise(paid) <= commands::to_paise(grand_total)) return std::nullopt;
  const std::string whose =
      till.empty() ? "the payments naming no till come to " : "till " + std::string(till) + "'s come to ";
  return std::string(kTillsRule) + ": " + whose + commands::money_text(paid) + " on a bill of " +
         commands::money_text(grand_total);
}

std::optional<std::string> refunds_fault(double refunded, double paid_back, double amount) {
  if (commands::to_paise(refunded) > commands::to_paise(amount)) {
    return std::string(kRefundsRule) + ": " + commands::money_text(refunded) + " refunded of " +
           commands::money_text(amount);
  }
  if (commands::to_paise(paid_back) > commands::to_paise(amount)) {
    return std::string(kRefundsRule) + ": " + commands::money_text(paid_back) + " paid back of " +
           commands::money_text(amount);
  }
  return std::nullopt;
}

std::optional<std::string> refund_round_off_fault(double amount, double round_off) {
  const auto up = commands::to_paise(round_off);
  if (up <= commands::to_paise(kMaxRefundRoundUp) && commands::to_paise(amount) + up >= 0) return std::nullopt;
  return std::string(kRefundRoundOffRule) + ": round-off " + commands::money_text(round_off) + " on a refund of " +
         commands::money_text(amount);
}

namespace {

// Whole paise, for what is worked out of two amounts.
std::int64_t paise(double amount) { return commands::to_paise(amount); }

// What the refund pays back when nothing short of its payment cuts it.
std::int64_t rounded_as_paid(std::string_view regime, std::string_view method, double amount) {
  if (method != "cash") return paise(amount);
  return paise(amount) + paise(tax::bill_round_off(regime, commands::from_paise(paise(amount))));
}

std::int64_t paid_back_within(std::int64_t whole, double left) { return std::min(whole, std::max<std::int64_t>(paise(left), 0)); }

}  // namespace

double refund_paid_back(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(paid_back_within(rounded_as_paid(regime, method, amount), left));
}

double refund_round_off(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(paid_back_within(rounded_as_paid(regime, method, amount), left) - paise(amount));
}

void round_cash_once(std::string_view regime, std::vector<CashLine>& lines, CashShares shares) {
  const std::size_t n = lines.size();
  std::int64_t total = 0, money = 0;
  for (CashLine& line : lines) {
    line.round_off = 0;
    total += paise(line.amount);
    money += std::max<std::int64_t>(paise(line.money_left), 0);
  }
  if (n == 0) return;
  // What the whole refund's cash comes to once rounded, within the money its payments still hold.
  const std::int64_t owed = paid_back_within(rounded_as_paid(regime, "cash", commands::from_paise(total)),
                                             commands::from_paise(money)) -
                            total;
  if (owed != 0 && shares == CashShares::Movable && n > 1) {
    // The last line that can carry the paise of the others, cut to whole rupees, rounds as the total does.
    for (std::size_t c = n; c-- > 0;) {
      std::vector<std::int64_t> cut(n);
      std::int64_t others = 0;
      bool fits = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (i == c) continue;
        cut[i] = paise(lines[i].amount) - paise(lines[i].amount) % 100;
        fits = fits && cut[i] <= paise(lines[i].money_left);
        others += cut[i];
      }
      cut[c] = total - others;
      if (!fits || cut[c] > paise(lines[c].room)) continue;
      const std::int64_t own =
          paid_back_within(rounded_as_paid(regime, "cash", commands::from_paise(cut[c])), lines[c].money_left) -
          cut[c];
      if (own != owed) continue;
      for (std::size_t i = 0; i < n; ++i) lines[i].amount = commands::from_paise(cut[i]);
      lines[c].round_off = commands::from_paise(own);
      return;
    }
  }
  // Each line pays back its share as it is or rounded on its own (a share
  // beyond its money left only rounded, which cuts it to that money): the
  // choice whose round-offs come nearest the total's, on the fewest lines.
  // A refund of more payments than a bill ever has rounds each on its own.
  std::vector<std::int64_t> own(n);
  for (std::size_t i = 0; i < n; ++i) {
    own[i] = paise(refund_round_off(regime, "cash", lines[i].amount, lines[i].money_left));
  }
  constexpr std::size_t kMostWeighed = 16;
  std::uint32_t best = ~0u;
  if (n <= kMostWeighed) {
    std::uint32_t must = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (paise(lines[i].amount) > paise(lines[i].money_left)) must |= 1u << i;
    }
    std::int64_t best_miss = -1;
    for (std::uint32_t chosen = 0; chosen < (1u << n); ++chosen) {
      if ((chosen & must) != must) continue;
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (chosen & (1u << i)) sum += own[i];
      }
      const std::int64_t miss = sum > owed ? sum - owed : owed - sum;
      if (best_miss < 0 || miss < best_miss ||
          (miss == best_miss && std::popcount(chosen) < std::popcount(best))) {
        best = chosen;
        best_miss = miss;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= kMostWeighed || (best & (1u << i))) lines[i].round_off = commands::from_paise(own[i]);
  }
}

std::optional<std::string> refund_paid_back_fault(std::string_view regime, std::string_view method, double amount,
                                                  double round_off, RefundRoom room) {
  const std::int64_t paid = paise(amount) + paise(round_off);
  const std::int64_t whole = rounded_as_paid(regime, method, amount);
  const std::int64_t most = paid_back_within(whole, room.left);
  const std::int64_t least = std::min(most, paid_back_within(whole, room.left_before_voids));
  const std::int64_t left = std::max<std::int64_t>(paise(room.left), 0);
  // Its amount as it is: a payment's cancellation gives it back so, and so
  // did every refund of an earlier release.
  const bool as_it_is = paise(round_off) == 0;
  if ((paid >= least && paid <= most) || (as_it_is && paid <= left)) return std::nullopt;
  if (paid > left && (paid <= whole || as_it_is)) {
    return std::string(kRefundsRule) + ": " + commands::money_text(commands::from_paise(paid)) + " paid back of " +
           commands::money_text(commands::from_paise(left)) + " left";
  }
  return std::string(kRefundRoundOffRule) + ": round-off " + commands::money_text(round_off) + " on a refund of " +
         commands::money_text(amount) + " pays back " + commands::money_text(commands::from_paise(paid)) + ", not " +
         commands::money_text(commands::from_paise(paid > most ? most : least));
}

}  // namespace tavolyn::payments
