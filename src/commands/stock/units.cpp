#include "commands/stock/units.hpp"

namespace tavolyn::stock {
namespace {

std::string symbol_of(db::Connection& conn, std::string_view unit) {
  return conn.query_one<std::string>("SELECT symbol FROM units WHERE id = ?1", unit).value_or(std::string(unit));
}

}  // namespace

Result<double> convert_unit_quantity(db::Connection& conn, double quantity, std::string_view from_unit,
                                     std::string_view to_unit) {
  if (from_unit == to_unit) return quantity;
  auto factor = conn.query_optional<double>(
      "SELECT factor FROM unit_conversions WHERE from_unit_id = ?1 AND to_unit_id = ?2", from_unit, to_unit);
  if (!factor) return err(factor.error().text());
  if (*factor) return quantity * **factor;
  return err("No conversion from " + symbol_of(conn, from_unit) + " to " + symbol_of(conn, to_unit) +
             ". Add a unit conversion in Settings > Inventory.");
}

}  // namespace tavolyn::stock
