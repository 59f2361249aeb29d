#pragma once
// What sold over a range of business dates: the item sales report (best
// sellers in a chosen order, slow movers, categories) and the item
// profitability report (food cost from today's recipes and stock costs).
//
// Both run on the caller's locked connection as the signed-in Actor and only
// read. A counted line is a line of an order of status "completed" or "paid".

#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/item_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// The totals (every counted line) read 0 when their queries fail; a list
// query that cannot be prepared fails with the database's text, and an
// unreadable row is left out. `sortBy` "revenue", "name" or "average_price"
// (else quantity), ascending only for exactly "asc".
Result<models::ItemSalesReport> get_item_sales_report(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const commands::ItemSalesReportArgs& args);

// `sortBy` "quantity", "food_cost", "margin" or "margin_percent" (else
// revenue); a margin sort runs after the costs are known, an item without a
// recipe counting lowest, and only then cuts to the limit.
Result<models::ItemProfitabilityReport> get_item_profitability(db::Connection& conn, const Services& services,
                                                               const Actor& actor,
                                                               const commands::ItemProfitabilityArgs& args);

}  // namespace tavolyn::reports
