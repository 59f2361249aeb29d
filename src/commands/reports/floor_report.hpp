#pragma once
// When and where the restaurant sells: one date's sales by hour, a range's
// hourly distribution and weekday-by-hour heat map, the table report, and the
// discount report.
//
// All run on the caller's locked connection as the signed-in Actor and only
// read. A sale is an order of status "completed" or "paid". An order's
// `created_at` holds the local time of creation with its offset; hours and
// weekdays are those of the instant in this terminal's local time, as the
// dashboard and the Z report count them, so a 19:05 dinner is in hour 19.

#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/floor_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Only the hours that have sales, as written in the stored text. The date is
// not checked. A row that cannot be read (an order without a creation time)
// fails with "Failed to parse hourly sales: " and the database's text.
Result<std::vector<models::HourlySalesRow>> get_hourly_sales(db::Connection& conn, const Services& services,
                                                             const Actor& actor, const std::string& date);

// All 24 hours; the peak is the earliest hour of the largest amount (hour 0
// when nothing sold). Unreadable rows are left out.
Result<models::HourlyDistribution> get_hourly_distribution(db::Connection& conn, const Services& services,
                                                           const Actor& actor, const std::string& start_date,
                                                           const std::string& end_date);

// The cells that hold a sale, Monday 0 to Sunday 6, then by hour.
Result<models::SalesHeatmap> get_sales_heatmap(db::Connection& conn, const Services& services, const Actor& actor,
                                               const std::string& start_date, const std::string& end_date);

// Every table (only `section`'s when one is given, the empty text included),
// every section, the five busiest dine-in hours and each section's hours.
Result<models::TableReport> get_table_report(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& start_date, const std::string& end_date,
                                             const std::optional<std::string>& section);

// Manual reasons and offers in one list, types with an "offer" row, the ten
// largest discounts, the share of gross sales and the days. The totals read 0
// when their queries fail; a list query that cannot be prepared fails.
Result<models::DiscountReport> get_discount_report(db::Connection& conn, const Services& services,
                                                   const Actor& actor, const std::string& start_date,
                                                   const std::string& end_date);

}  // namespace tavolyn::reports
