#pragma once
// How a filer checks the return's HSN table by supply against the tables it
// summarises, rate by rate and to the paisa: the registered buyers' part
// against b2b less the notes of cdnr, the others' against b2cs (which stands
// net of their notes). A rate that carries no tax for a walk-in is no row of
// b2cs, so only rates above 0 are set against it.

#include <array>
#include <cmath>
#include <map>

#include "models/reports/tax_report.hpp"

namespace tavolyn::testing {

// Per rate: taxable value, CGST and SGST, in paise.
using RatePaise = std::map<double, std::array<long long, 3>>;

struct HsnAgainstTables {
  RatePaise registered_hsn, registered_tables, other_hsn, other_tables;
};

inline HsnAgainstTables hsn_against_tables(const models::Gstr1Report& r) {
  HsnAgainstTables out;
  const auto add = [](RatePaise& to, double rate, double taxable, double cgst, double sgst, int sign) {
    auto& sums = to[rate];
    sums[0] += sign * std::llround(taxable * 100);
    sums[1] += sign * std::llround(cgst * 100);
    sums[2] += sign * std::llround(sgst * 100);
  };
  for (const auto& b : r.b2b) add(out.registered_tables, b.tax_rate, b.taxable_value, b.cgst, b.sgst, 1);
  for (const auto& n : r.credit_notes) {
    if (n.note_type != "B2B") continue;
    for (const auto& i : n.items) add(out.registered_tables, i.tax_rate, i.taxable_value, i.cgst, i.sgst, -1);
  }
  for (const auto& b : r.b2cs) add(out.other_tables, b.tax_rate, b.taxable_value, b.cgst, b.sgst, 1);
  for (const auto& h : r.hsn_b2b) add(out.registered_hsn, h.tax_rate, h.taxable_value, h.cgst, h.sgst, 1);
  for (const auto& h : r.hsn_b2c) {
    if (h.tax_rate > 0) add(out.other_hsn, h.tax_rate, h.taxable_value, h.cgst, h.sgst, 1);
  }
  return out;
}

}  // namespace tavolyn::testing
