#include "db/init.hpp"

#include "db/migrations.hpp"
#include "db/seed.hpp"

namespace tavolyn::embedded {
extern const std::string_view base_schema_sql;
extern const std::string_view daily_order_indexes_sql;
}  // namespace tavolyn::embedded

namespace tavolyn::db {

DbResult<Connection> open_connection(const std::filesystem::path& path) {
  auto conn = TRY(Connection::open(path));
  TRY(conn.set_busy_timeout(kBusyTimeoutMs));
  TRY(conn.execute_batch("PRAGMA journal_mode=WAL"));
  TRY(conn.execute_batch("PRAGMA foreign_keys = ON"));
  return conn;
}

DbResult<void> initialize_schema(Connection& conn, const std::filesystem::path& data_dir) {
  TRY(conn.execute_batch(embedded::base_schema_sql));
  TRY(run_migrations(conn));
  TRY(insert_default_rows(conn));
  TRY(seed_demo_data(conn));
  TRY(seed_demo_users(conn, data_dir));
  TRY(seed_rbac_and_migrate(conn));
  TRY(conn.execute_batch(embedded::daily_order_indexes_sql));
  return {};
}

DbResult<std::shared_ptr<Database>> init_database(const std::filesystem::path& path) {
  auto conn = TRY(open_connection(path));
  auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  TRY(initialize_schema(conn, dir));
  return std::make_shared<Database>(path, std::move(conn));
}

}  // namespace tavolyn::db
