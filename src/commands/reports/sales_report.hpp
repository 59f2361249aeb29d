#pragma once
// The sales over a range of business dates: the sales report with its
// breakdowns, the comparison with three earlier periods, and one date's
// sales split by order type and by payment method.
//
// All run on the caller's locked connection as the signed-in Actor and only
// read. A sale is an order of status "completed" or "paid"; the figures are
// those stored on the orders (and the completed payments), unrounded.

#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/sales_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// The range (checked by the caller), narrowed to one order type when
// `order_type` is set and not empty. The counts and totals read 0 when their
// queries fail; a breakdown query that cannot be prepared fails the report
// with the database's text, and a breakdown row that cannot be read is left out.
Result<models::SalesReport> get_sales_report(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& start_date, const std::string& end_date,
                                             const std::optional<std::string>& order_type);

struct FigureDays;  // commands/reports/report_figures.hpp

// One period's sales; every figure of a failing query reads 0. Never fails.
// The days whose kept figures it found stale are added to `stale_days` when
// one is given (commands/reports/report_figures.hpp). `known`: the period's
// figure days when the caller has them already: its own, or those of a
// range that holds it whose stale figures were found; otherwise they are read.
models::PeriodSummary compute_period_summary(db::Connection& conn, const std::string& start_date,
                                             const std::string& end_date,
                                             std::vector<std::string>* stale_days = nullptr,
                                             const FigureDays* known = nullptr);

// Percentage change of `current` against `earlier`: 100 from nothing to
// something, 0 from nothing to nothing.
models::PeriodChange compare_periods(const models::PeriodSummary& current, const models::PeriodSummary& earlier);

// The range against the equally long period just before it and the same
// dates 7 and 30 days earlier. Never fails after the caller's checks.
Result<models::SalesComparison> get_sales_comparison(db::Connection& conn, const Services& services,
                                                     const Actor& actor, const std::string& start_date,
                                                     const std::string& end_date);

// The sales of one business date (not checked) per order type, the largest
// amount (gross before discounts) first. A row that cannot be read fails with
// "Failed to parse order type sales: " and the database's text.
Result<std::vector<models::OrderTypeSales>> get_sales_by_order_type(db::Connection& conn, const Services& services,
                                                                    const Actor& actor, const std::string& date);

// The completed payments of one date's sales per method, the largest sum
// first. A row that cannot be read fails with "Failed to parse payment
// method sales: " and the database's text.
Result<std::vector<models::PaymentMethodSales>> get_sales_by_payment_method(db::Connection& conn,
                                                                            const Services& services,
                                                                            const Actor& actor,
                                                                            const std::string& date);

}  // namespace tavolyn::reports
