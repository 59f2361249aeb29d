#pragma once
// The effective tax rate of an order line in the tax reports' SQL. While
// `skip_tax_for_aggregators` is on, a delivery platform's order that is not
// dine-in was billed without tax, so its lines report at rate 0.
//
// Each rated query is written out once per fragment (RATED_QUERY below), so
// that every SQL text is a constant and the setting only picks between two.

#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::reports {

// The line's stored rate; queries name the line `oi` and its order `o`.
#define TAVOLYN_STORED_RATE "oi.tax_rate"
#define TAVOLYN_AGGREGATOR_RATE \
  "CASE WHEN COALESCE(o.source, 'pos') != 'pos' AND o.order_type != 'dine_in' THEN 0 ELSE oi.tax_rate END"

inline constexpr std::string_view kStoredRate = TAVOLYN_STORED_RATE;
inline constexpr std::string_view kAggregatorRate = TAVOLYN_AGGREGATOR_RATE;

// Whether the aggregator rule is on: the setting is exactly 1 (NULL counts
// as 1), or it cannot be read at all (no row, no column, not an integer).
bool aggregator_rule_on(db::Connection& conn);

// The fragment in force. Never fails.
std::string_view aggregator_tax_rate_sql(db::Connection& conn);

// One query text in its two forms, the rate fragment spliced in at RATE.
struct RatedQuery {
  std::string_view stored;
  std::string_view aggregator;
  std::string_view pick(bool rule_on) const { return rule_on ? aggregator : stored; }
};

}  // namespace tavolyn::reports
