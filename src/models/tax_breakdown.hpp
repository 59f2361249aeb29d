#pragma once
// The rows of the tax breakdown tables (`order_tax_breakdown`,
// `credit_note_tax_breakdown`, `payment_refund_tax_breakdown`,
// `z_report_tax_breakdown`): one shape, declared once. The tables differ only
// in the record that owns their rows, so TaxBreakdown<Owner> takes its first
// two members (`id` and the owner's id), the owner's key and column and the
// record's name from `Owner`:
//
//   struct OrderTaxOwner {
//     std::string id;
//     std::string order_id;
//     static constexpr std::string_view record_name = "OrderTaxBreakdown";
//     static constexpr std::string_view owner_key = "orderId";
//     static constexpr std::string_view owner_column = "order_id";
//     static constexpr auto owner = &OrderTaxOwner::order_id;
//   };
//   using OrderTaxBreakdown = TaxBreakdown<OrderTaxOwner>;
//
// A row still reads as a plain aggregate in field order:
// OrderTaxBreakdown{"t1", "o1", "CGST", "Central GST", 2.5, 240, 6, 1}.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.hpp"

namespace tavolyn::models {

template <class Owner>
struct TaxBreakdown : Owner {
  std::string component_code;
  std::string component_name;
  double rate = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
  std::int32_t display_order = 0;
};

template <class Owner>
constexpr auto json_record(std::type_identity<TaxBreakdown<Owner>>) {
  using T = TaxBreakdown<Owner>;
  using json::field;
  // The owner's members, seen as members of the row.
  constexpr std::string T::*id = &Owner::id;
  constexpr std::string T::*owner = Owner::owner;
  return json::record<T>(Owner::record_name, field("id", id).column("id"),
                         field(Owner::owner_key, owner).column(Owner::owner_column),
                         field("componentCode", &T::component_code).column("component_code"),
                         field("componentName", &T::component_name).column("component_name"),
                         field("rate", &T::rate).column("rate"),
                         field("taxableAmount", &T::taxable_amount).column("taxable_amount"),
                         field("taxAmount", &T::tax_amount).column("tax_amount"),
                         field("displayOrder", &T::display_order).column("display_order"));
}

}  // namespace tavolyn::models
