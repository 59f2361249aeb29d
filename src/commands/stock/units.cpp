#include "commands/stock/units.hpp"

namespace tavolyn::stock {
namespace {

// A stock item or recipe line names its unit by id ("unit_kg") or, as the
// forms store it, by symbol ("kg"): either resolves to the unit's id, so
// that the conversions (kept by id) apply to both.
db::DbResult<std::string> unit_id_of(db::Connection& conn, std::string_view unit) {
  auto by_id = TRY(conn.query_optional<std::string>("SELECT id FROM units WHERE id = ?1", unit));
  if (by_id) return std::move(*by_id);
  auto by_symbol = TRY(conn.query_optional<std::string>("SELECT id FROM units WHERE symbol = ?1", unit));
  if (by_symbol) return std::move(*by_symbol);
  return std::string(unit);
}

std::string symbol_of(db::Connection& conn, std::string_view unit_id) {
  return conn.query_one<std::string>("SELECT symbol FROM units WHERE id = ?1", unit_id).value_or(std::string(unit_id));
}

}  // namespace

Result<double> convert_unit_quantity(db::Connection& conn, double quantity, std::string_view from_unit,
                                     std::string_view to_unit) {
  if (from_unit == to_unit) return quantity;
  auto from = unit_id_of(conn, from_unit);
  if (!from) return err(from.error().text());
  auto to = unit_id_of(conn, to_unit);
  if (!to) return err(to.error().text());
  if (*from == *to) return quantity;
  auto factor = conn.query_optional<double>(
      "SELECT factor FROM unit_conversions WHERE from_unit_id = ?1 AND to_unit_id = ?2", *from, *to);
  if (!factor) return err(factor.error().text());
  if (*factor) return quantity * **factor;
  // No screen adds conversions (the seeded ones are g and kg, ml and L, ml
  // and cl), so the text says what the owner can do instead.
  const std::string wanted = symbol_of(conn, *to);
  return err("No conversion from " + symbol_of(conn, *from) + " to " + wanted + ". Enter the quantity in " + wanted +
             ", or in a unit that converts to " + wanted + ".");
}

}  // namespace tavolyn::stock
