#include "commands/recipes/inventory_periods.hpp"

namespace tavolyn::recipes {

Status ensure_period_open(db::Connection& conn, std::string_view business_date) {
  auto frozen = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM inventory_periods WHERE ?1 BETWEEN period_start AND period_end", business_date);
  if (frozen && *frozen > 0) return err(kClosedPeriodText);
  return {};
}

}  // namespace tavolyn::recipes
