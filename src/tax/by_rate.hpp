#pragma once
// GST of one invoice, or one credit note, by rate: what a bill prints line by
// line, what a return files row by row, and what a note takes off each row.
//
// A bill's tax is rounded once for the whole bill, so the taxes of its rates,
// each rounded alone, may be a paisa or two away from it. Each rate's tax is
// therefore its own rounded, and the paise the rounding left over go to the
// rate whose exact tax is the largest (of equals, the first): the rates add up
// to the bill to the paisa, and a bill of one rate is that rate's alone.
// CGST is half of each rate's tax rounded, with the same rate taking what the
// halves leave from the whole CGST; SGST is the rest of each rate's tax.
//
// A bill's service and packaging charges are taxed at its lines' average
// rate (tax::TaxCalculator), which is the same as sharing them over its
// rates by their taxable value and taxing each share at its rate: so they
// are shared here.
//
// Rounding is the caller's, to 2 decimals: a return's figures round as its
// SQL does (db::sql_round_2), a bill as its calculator did (tax::round2).
// Pure functions; any thread.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace tavolyn::tax {

// One rate of an invoice or a note.
struct RateTax {
  double rate = 0;     // the GST rate, a percentage (5.0 means 5 %)
  double taxable = 0;  // the value its tax came on, charges' share included
  double tax = 0;      // CGST + SGST
  double cgst = 0;
  double sgst = 0;

  double exact() const { return taxable * rate / 100.0; }
};

// The whole tax of `groups` as it is rounded once: their exact taxes summed
// in the groups' order (by rate, ascending), then rounded.
template <class Round>
double whole_tax(std::span<const RateTax> groups, Round round) {
  double exact = 0;
  for (const RateTax& g : groups) exact += g.exact();
  return round(exact);
}

// Each group's tax, CGST and SGST (rule above), adding up to `total` and
// `cgst`; `groups` by rate, ascending, with their taxable values.
template <class Round>
void split_by_rate(std::span<RateTax> groups, double total, double cgst, Round round) {
  if (groups.empty()) return;
  std::size_t largest = 0;
  double rounded = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i].tax = round(groups[i].exact());
    rounded += groups[i].tax;
    if (groups[i].exact() > groups[largest].exact()) largest = i;
  }
  groups[largest].tax = groups[largest].tax + (total - rounded);
  double halves = 0;
  for (RateTax& g : groups) {
    g.cgst = round(g.tax / 2.0);
    halves += g.cgst;
  }
  groups[largest].cgst = groups[largest].cgst + (cgst - halves);
  for (RateTax& g : groups) g.sgst = round(g.tax - g.cgst);
}

// The kept share of an order's lines: what the bill's and the offers'
// discounts leave of its subtotal (every line loses the same part of its
// value), 1 when there is no subtotal.
constexpr double kept_share(double subtotal, double bill_discount, double offer_discount) {
  return subtotal > 0 ? std::max(0.0, 1 - (bill_discount + 0 + offer_discount) / subtotal) : 1;
}

// An invoice's lines before tax at their GST rates, grouped by rate (in rate
// order), each group's value times `share`, and `charges` shared over the
// groups by that value: the taxable value of each rate. The charges go over
// every rate, as a bill's tax takes them, or over the rates above 0 alone
// where there are any, as a return's B2C supplies take them.
struct RatedValue {
  double rate = 0;
  double value = 0;
};
enum class ChargesOver { every_rate, taxed_rates };
inline std::vector<RateTax> taxable_by_rate(std::span<const RatedValue> lines, double share, double charges,
                                            ChargesOver over = ChargesOver::every_rate) {
  std::vector<RateTax> groups;
  for (const RatedValue& line : lines) {
    auto at = std::find_if(groups.begin(), groups.end(), [&](const RateTax& g) { return g.rate == line.rate; });
    if (at == groups.end()) {
      groups.push_back({line.rate, line.value * share});
    } else {
      at->taxable += line.value * share;
    }
  }
  std::sort(groups.begin(), groups.end(), [](const RateTax& a, const RateTax& b) { return a.rate < b.rate; });
  const bool taxed_only = over == ChargesOver::taxed_rates &&
                          std::any_of(groups.begin(), groups.end(), [](const RateTax& g) { return g.rate > 0; });
  const auto shares = [&](const RateTax& g) { return !taxed_only || g.rate > 0; };
  double whole = 0;
  for (const RateTax& g : groups) {
    if (shares(g)) whole += g.taxable;
  }
  if (whole > 0) {
    for (RateTax& g : groups) {
      if (shares(g)) g.taxable += g.taxable / whole * charges;
    }
  }
  return groups;
}

}  // namespace tavolyn::tax
