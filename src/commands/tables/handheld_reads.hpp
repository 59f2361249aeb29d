#pragma once
// Reads of the floor that the handhelds' routes run beside the family's
// operations, named for what they read. Kept out of tables.hpp so that a new
// one rebuilds only its callers.
//
// Every function runs on the caller's connection (locked, or one of the read
// pool's). Rows read as models/row_lists.hpp says.

#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "models/floor/table.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::tables {

struct SectionSummary;

// Every table (of `section`, of `status`, when given) with its running
// order's number and total, and whether the order must be paid again: it is
// "partially_paid", or "active" with a payment taken back. By section, then
// number, as text.
models::ReadableRows<models::TableStatusView> list_tables_with_running_orders(
    db::Connection& conn, const std::optional<std::string>& section, const std::optional<std::string>& status);

// " AND t.section = ?N", then " AND t.status = ?N", for the filters given
// (their values appended to `binds`), then the floor's order: by section,
// then number.
std::string floor_filter_and_order(const std::optional<std::string>& section,
                                   const std::optional<std::string>& status, std::vector<db::Value>& binds);

// Each section with its tables' counts, as get_sections reads them.
models::ReadableRows<SectionSummary> list_section_summaries(db::Connection& conn);

}  // namespace tavolyn::tables
