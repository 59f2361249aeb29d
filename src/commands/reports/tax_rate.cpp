/*
 * Reads the aggregator setting on each call and picks the matching SQL rate fragment.
 */
#include "commands/reports/tax_rate.hpp"

#include <cstdint>

#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reports {
namespace {

// An edit that changes either fragment's length stops the build until its count here is changed
// too.
static_assert(kStoredRate.size() == 11 && kAggregatorRate.size() == 102);

}  // namespace

bool aggregator_rule_on(db::Connection& conn) {
  auto setting = models::read_settings<models::AggregatorTaxSettings>(conn);
  return !setting || setting->skip_tax_for_aggregators.value_or(1) == 1;
}

std::string_view aggregator_tax_rate_sql(db::Connection& conn) {
  return aggregator_rule_on(conn) ? kAggregatorRate : kStoredRate;
}

}  // namespace tavolyn::reports
