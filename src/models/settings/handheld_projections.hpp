#pragma once
// The settings a handheld prices an order by, kept apart from
// projections.hpp so that the handheld's reads rebuild only what uses them.
// Read through models/settings/settings_reads.hpp.

#include <cstdint>
#include <string>

#include "models/row.hpp"

namespace tavolyn::models {

// The name and the charges. Every column is required: a NULL one, or a flag
// that is no 32-bit integer, fails the read; a flag is on only at exactly 1.
struct HandheldChargeSettings {
  std::string restaurant_name;
  std::int32_t tax_inclusive = 0;
  std::string service_charge_type;
  double service_charge_percent = 0;
  double service_charge_amount = 0;
  std::int32_t apply_service_charge_dine_in = 0;
  std::int32_t apply_service_charge_takeaway = 0;
  std::int32_t apply_service_charge_delivery = 0;
  double packaging_charge = 0;
  std::int32_t apply_packaging_charge_dine_in = 0;
  std::int32_t apply_packaging_charge_takeaway = 0;
  std::int32_t apply_packaging_charge_delivery = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HandheldChargeSettings>) {
  using P = HandheldChargeSettings;
  return json::record<P>(
      "HandheldChargeSettings", column("restaurant_name", &P::restaurant_name),
      column("tax_inclusive", &P::tax_inclusive), column("service_charge_type", &P::service_charge_type),
      column("service_charge_percent", &P::service_charge_percent),
      column("service_charge_amount", &P::service_charge_amount),
      column("apply_service_charge_dine_in", &P::apply_service_charge_dine_in),
      column("apply_service_charge_takeaway", &P::apply_service_charge_takeaway),
      column("apply_service_charge_delivery", &P::apply_service_charge_delivery),
      column("packaging_charge", &P::packaging_charge),
      column("apply_packaging_charge_dine_in", &P::apply_packaging_charge_dine_in),
      column("apply_packaging_charge_takeaway", &P::apply_packaging_charge_takeaway),
      column("apply_packaging_charge_delivery", &P::apply_packaging_charge_delivery));
}

}  // namespace tavolyn::models
