#include "records/payments/payment_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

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

// Whether cash under `regime` goes in whole rupees, as its bills are rounded.
bool in_whole_rupees(std::string_view regime, std::string_view method) {
  return method == "cash" && tax::bill_round_off(regime, 0.5) != 0;
}

// `whole` cut to what is left, and in whole rupees where the cash is.
std::int64_t cut_to(std::string_view regime, std::string_view method, std::int64_t whole, double left) {
  const std::int64_t cut = paid_back_within(whole, left);
  if (cut >= whole || !in_whole_rupees(regime, method)) return cut;
  return cut - cut % 100;
}

std::int64_t paid_back_paise(std::string_view regime, std::string_view method, double amount, double left) {
  return cut_to(regime, method, rounded_as_paid(regime, method, amount), left);
}

std::int64_t closing_paise(std::string_view regime, std::string_view method, double amount, double left) {
  if (method == "cash") return paid_back_paise(regime, method, amount, left);
  return std::clamp<std::int64_t>(paise(left), 0, paise(amount) + paise(kMaxRefundRoundUp));
}

}  // namespace

double refund_paid_back(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(paid_back_paise(regime, method, amount, left));
}

double refund_round_off(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(paid_back_paise(regime, method, amount, left) - paise(amount));
}

double closing_paid_back(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(closing_paise(regime, method, amount, left));
}

double closing_round_off(std::string_view regime, std::string_view method, double amount, double left) {
  return commands::from_paise(closing_paise(regime, method, amount, left) - paise(amount));
}

void round_cash_once(std::string_view regime, std::vector<CashLine>& lines, CashShares shares) {
  const std::size_t n = lines.size();
  std::int64_t total = 0, money = 0;
  for (CashLine& line : lines) {
    line.round_off = 0;
    line.carries = false;
    total += paise(line.amount);
    money += std::max<std::int64_t>(paise(line.money_left), 0);
  }
  if (n == 0) return;
  // What the whole refund's cash comes to once rounded, within the money its payments still hold.
  const std::int64_t owed =
      cut_to(regime, "cash", rounded_as_paid(regime, "cash", commands::from_paise(total)), commands::from_paise(money)) -
      total;
  // Where cash goes in whole rupees, so does every refund's: of the choices
  // below, only those whose lines come to whole rupees together.
  const bool whole_rupees = in_whole_rupees(regime, "cash");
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
      const std::int64_t own = paid_back_paise(regime, "cash", commands::from_paise(cut[c]), lines[c].money_left) - cut[c];
      if (own != owed) continue;
      for (std::size_t i = 0; i < n; ++i) lines[i].amount = commands::from_paise(cut[i]);
      lines[c].round_off = commands::from_paise(own);
      return;
    }
  }
  std::vector<std::int64_t> own(n);
  std::vector<std::size_t> cut_short;
  for (std::size_t i = 0; i < n; ++i) {
    own[i] = paise(refund_round_off(regime, "cash", lines[i].amount, lines[i].money_left));
    if (paise(lines[i].amount) > paise(lines[i].money_left)) cut_short.push_back(i);
  }
  // A share beyond its money left is cut to it, as it must be: to the whole
  // rupees within it, or, where that leaves what no other line can carry,
  // to the money itself. What is left of the total's rounding goes on one
  // other line that holds the money for it, where it is no more than a
  // rounding (refund_paid_back_fault): the refund's cash rounded once, its
  // round-off on one line.
  constexpr std::size_t kMostWeighed = 16;
  const std::size_t m = std::min(cut_short.size(), kMostWeighed);
  for (std::uint32_t to_money = 0; to_money < (1u << m); ++to_money) {
    std::vector<std::int64_t> cut(n, 0);
    std::int64_t forced = 0;
    bool cuts = true;
    for (std::size_t k = 0; k < cut_short.size(); ++k) {
      const std::size_t i = cut_short[k];
      const bool to_its_money = k < m && (to_money & (1u << k));
      // Cut to the money itself only where its rounding is beyond it.
      if (to_its_money && rounded_as_paid(regime, "cash", lines[i].amount) <= paise(lines[i].money_left)) cuts = false;
      cut[i] = to_its_money ? paise(lines[i].money_left) - paise(lines[i].amount) : own[i];
      forced += cut[i];
    }
    if (!cuts) continue;
    const std::int64_t rest = owed - forced;
    for (std::size_t c = n; c-- > 0;) {
      const std::int64_t carried = cut[c] + rest;
      const std::int64_t paid = paise(lines[c].amount) + carried;
      if (rest != 0 && (std::abs(carried) > paise(kMaxRefundRoundUp) || paid < 0 || paid > paise(lines[c].money_left))) {
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) lines[i].round_off = commands::from_paise(cut[i]);
      if (rest != 0) {
        lines[c].round_off = commands::from_paise(carried);
        lines[c].carries = true;
      }
      return;
    }
  }
  // Else each line pays back its share as it is or rounded on its own (a
  // share beyond its money left only rounded, which cuts it to that
  // money): the choice whose round-offs come nearest the total's, on the
  // fewest lines, among those that pay whole rupees in all where cash goes
  // so (rounding every line does). A refund of more payments than a bill
  // ever has rounds each on its own.
  std::uint32_t best = ~0u;
  if (n <= kMostWeighed) {
    std::uint32_t must = 0;
    for (const std::size_t i : cut_short) must |= 1u << i;
    std::int64_t best_miss = -1;
    for (std::uint32_t chosen = 0; chosen < (1u << n); ++chosen) {
      if ((chosen & must) != must) continue;
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (chosen & (1u << i)) sum += own[i];
      }
      if (whole_rupees && (total + sum) % 100 != 0) continue;
      const std::int64_t miss = sum > owed ? sum - owed : owed - sum;
      if (best_miss < 0 || miss < best_miss ||
          (miss == best_miss && std::popcount(chosen) < std::popcount(best))) {
        best = chosen;
        best_miss = miss;
      }
    }
  }
  // Nothing weighed (no choice pays whole rupees): every line rounds on its own.
  if (best == ~0u) best = (1u << std::min(n, kMostWeighed)) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= kMostWeighed || (best & (1u << i))) lines[i].round_off = commands::from_paise(own[i]);
  }
}

std::optional<std::string> refund_paid_back_fault(std::string_view regime, std::string_view method, double amount,
                                                  double round_off, RefundRoom room) {
  const std::int64_t paid = paise(amount) + paise(round_off);
  const std::int64_t whole = rounded_as_paid(regime, method, amount);
  const std::int64_t most = cut_to(regime, method, whole, room.left);
  const std::int64_t least = std::min(most, cut_to(regime, method, whole, room.left_before_voids));
  // As earlier builds cut a cash refund: to what is left itself.
  const std::int64_t most_as_left = paid_back_within(whole, room.left);
  const std::int64_t least_as_left = std::min(most_as_left, paid_back_within(whole, room.left_before_voids));
  const std::int64_t left = std::max<std::int64_t>(paise(room.left), 0);
  // Its amount as it is: a payment's cancellation gives it back so, and so
  // did every refund of an earlier release.
  const bool as_it_is = paise(round_off) == 0;
  // The refund of all the value its payment has left gives back its money left.
  const bool closes = room.value_left >= 0 && paise(amount) == paise(room.value_left) &&
                      paid == closing_paise(regime, method, amount, room.left);
  // The line of a refund's cash that carries its rounding: no more than a
  // rounding either way, within what is left, bringing its note's cash to
  // whole rupees.
  const bool carries = in_whole_rupees(regime, method) && room.note_cash_others >= 0 &&
                       std::abs(paise(round_off)) <= paise(kMaxRefundRoundUp) && paid >= 0 && paid <= left &&
                       (paise(room.note_cash_others) + paid) % 100 == 0;
  if ((paid >= least && paid <= most) || (paid >= least_as_left && paid <= most_as_left) ||
      (as_it_is && paid <= left) || closes || carries) {
    return std::nullopt;
  }
  if (paid > left && (paid <= whole || as_it_is)) {
    return std::string(kRefundsRule) + ": " + commands::money_text(commands::from_paise(paid)) + " paid back of " +
           commands::money_text(commands::from_paise(left)) + " left";
  }
  return std::string(kRefundRoundOffRule) + ": round-off " + commands::money_text(round_off) + " on a refund of " +
         commands::money_text(amount) + " pays back " + commands::money_text(commands::from_paise(paid)) + ", not " +
         commands::money_text(commands::from_paise(paid > most ? most : least));
}

}  // namespace tavolyn::payments
