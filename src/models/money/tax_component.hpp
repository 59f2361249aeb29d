#pragma once
// A row of any tax breakdown table read as the calculators' tax::TaxComponent
// (code, name, rate, taxable amount, tax amount, display order), for the
// queries that work out figures rather than copy rows; the rows themselves
// are models::TaxBreakdown (models/tax_breakdown.hpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "models/row.hpp"
#include "tax/tax.hpp"

namespace tavolyn::tax {

// Declared here rather than beside the type: the calculators know nothing of
// records. Found by argument-dependent lookup all the same.
template <class = void>
constexpr auto json_record(std::type_identity<TaxComponent>) {
  using T = TaxComponent;
  using models::column;
  return json::record<T>("TaxComponent", column("component_code", &T::component_code),
                         column("component_name", &T::component_name), column("rate", &T::rate),
                         column("taxable_amount", &T::taxable_amount), column("tax_amount", &T::tax_amount),
                         column("display_order", &T::display_order));
}

}  // namespace tavolyn::tax
