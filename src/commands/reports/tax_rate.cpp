#include "commands/reports/tax_rate.hpp"

#include <cstdint>

#include "models/row.hpp"

namespace tavolyn::reports {
namespace {

struct AggregatorSetting {
  std::int32_t skip = 1;
};
constexpr auto json_record(std::type_identity<AggregatorSetting>) {
  return json::record<AggregatorSetting>("AggregatorSetting", models::column("skip", &AggregatorSetting::skip));
}

static_assert(kStoredRate.size() == 11 && kAggregatorRate.size() == 102);

}  // namespace

bool aggregator_rule_on(db::Connection& conn) {
  auto setting = conn.query_row("SELECT COALESCE(skip_tax_for_aggregators, 1) AS skip FROM settings WHERE id = 1",
                                models::RowReader<AggregatorSetting>{});
  return !setting || setting->skip == 1;
}

std::string_view aggregator_tax_rate_sql(db::Connection& conn) {
  return aggregator_rule_on(conn) ? kAggregatorRate : kStoredRate;
}

}  // namespace tavolyn::reports
