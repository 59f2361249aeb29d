#pragma once
// Converting a quantity between units of measure (ids or symbols of `units`), as
// recipes and stock deduction bring a recipe line into its stock item's unit.
// Runs on the caller's connection, under the caller's lock.

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::stock {

// The quantity in `to_unit`. Each unit text is first resolved to a unit id
// (an id as given, else the unit whose symbol is exactly that text), so "g"
// and "unit_g" name the same unit. Unchanged for the same unit, else times
// the factor of the one `unit_conversions` row for exactly (from, to); pairs
// are never inverted or chained. Without such a row: "No conversion from
// <from symbol> to <to symbol>. Enter the quantity in <to symbol>, or in a
// unit that converts to <to symbol>." (a text that names no unit stands in
// for its symbol); another database failure gives its text.
Result<double> convert_unit_quantity(db::Connection& conn, double quantity, std::string_view from_unit,
                                     std::string_view to_unit);

}  // namespace tavolyn::stock
