#pragma once
// The rows of the tax breakdown tables (`order_tax_breakdown`,
// `credit_note_tax_breakdown`, `payment_refund_tax_breakdown`,
// `z_report_tax_breakdown`): one shape, declared once. Each table's rows
// differ only in the record that owns them; TaxBreakdown<Owner> takes the
// owner's column, key and record name from `Owner`.
//
// The six columns every such row shares also read on their own as a
// tax::TaxComponent (code, name, rate, taxable amount, tax amount, display
// order), the form the calculators work in.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "models/row.hpp"
#include "tax/tax.hpp"

namespace tavolyn::tax {

// Declared here rather than beside the type: the calculators know nothing of
// records. Found by argument-dependent lookup all the same.
constexpr auto json_record(std::type_identity<TaxComponent>) {
  using T = TaxComponent;
  using models::column;
  return json::record<T>("TaxComponent", column("component_code", &T::component_code),
                         column("component_name", &T::component_name), column("rate", &T::rate),
                         column("taxable_amount", &T::taxable_amount), column("tax_amount", &T::tax_amount),
                         column("display_order", &T::display_order));
}

}  // namespace tavolyn::tax
