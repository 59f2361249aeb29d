#include "commands/aggregator/aggregator_store.hpp"

#include <utility>

#include "common/random.hpp"
#include "models/row.hpp"

namespace tavolyn::aggregator {
namespace {

// The flags are compared with 1 in the query so that a NULL still fails the row.
constexpr std::string_view kConfigColumns =
    "SELECT id, platform, (enabled = 1) AS enabled, restaurant_id, (auto_accept = 1) AS auto_accept, "
    "auto_accept_delay_seconds, outlet_status, created_at, updated_at FROM aggregator_configs";

std::string config_query(std::string_view tail) { return std::string(kConfigColumns) + std::string(tail); }

}  // namespace

db::DbResult<std::vector<models::AggregatorConfig>> list_configs(db::Connection& conn) {
  return conn.query_map(config_query(" ORDER BY platform"), models::RowReader<models::AggregatorConfig>{});
}

db::DbResult<models::AggregatorConfig> read_config(db::Connection& conn, std::string_view platform) {
  auto rows = TRY(conn.query_map(config_query(" WHERE platform = ?1 LIMIT 1"),
                                 models::RowReader<models::AggregatorConfig>{}, platform));
  if (rows.empty()) return err(db::DbError::no_rows());
  return std::move(rows.front());
}

bool config_exists(db::Connection& conn, std::string_view platform) {
  auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM aggregator_configs WHERE platform = ?1", platform);
  return found && found->has_value();
}

db::DbResult<void> insert_config(db::Connection& conn, std::string_view platform, const std::string& now) {
  TRY(conn.execute(
      "INSERT INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, outlet_status, "
      "created_at, updated_at) VALUES (?1, ?2, 0, 0, 30, 'open', ?3, ?3)",
      new_uuid_v4(), platform, now));
  return {};
}

db::DbResult<void> update_config(db::Connection& conn, std::string_view platform, const std::string& now,
                                 const ConfigChange& change) {
  // Only fixed column names enter the statement; every value is bound.
  std::string sql = "UPDATE aggregator_configs SET updated_at = ?1";
  std::vector<db::Value> values{now};
  auto assign = [&](const char* column, db::Value value) {
    values.push_back(std::move(value));
    sql += std::string(", ") + column + " = ?" + std::to_string(values.size());
  };
  auto flag = [](bool on) { return db::Value(std::int64_t(on ? 1 : 0)); };
  if (change.sealed_api_key) assign("api_key", *change.sealed_api_key);
  if (change.sealed_api_secret) assign("api_secret", *change.sealed_api_secret);
  if (change.sealed_webhook_secret) assign("webhook_secret", *change.sealed_webhook_secret);
  if (change.restaurant_id) assign("restaurant_id", *change.restaurant_id);
  if (change.enabled) assign("enabled", flag(*change.enabled));
  if (change.auto_accept) assign("auto_accept", flag(*change.auto_accept));
  if (change.auto_accept_delay_seconds) assign("auto_accept_delay_seconds", std::int64_t(*change.auto_accept_delay_seconds));
  if (change.outlet_status) assign("outlet_status", *change.outlet_status);
  values.emplace_back(std::string(platform));
  sql += " WHERE platform = ?" + std::to_string(values.size());

  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(int(i + 1), values[i]));
  while (TRY(stmt.step())) {
  }
  return {};
}

db::DbResult<bool> any_config_enabled(db::Connection& conn) {
  return TRY(conn.query_one<std::int64_t>("SELECT EXISTS (SELECT 1 FROM aggregator_configs WHERE enabled = 1)")) == 1;
}

}  // namespace tavolyn::aggregator
