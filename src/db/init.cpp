#include "db/init.hpp"

#include "common/log.hpp"
#include "db/migrations.hpp"
#include "db/seed.hpp"
#include "db/statistics.hpp"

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

namespace {

bool has_no_schema(Connection& conn) {
  auto objects = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM sqlite_master");
  return objects.ok() && *objects == 0;
}

// Steps 5-10 and the per-day indexes. `pending` holds the sample accounts'
// hashes when the caller started them early.
DbResult<void> run_opening_steps(Connection& conn, const std::filesystem::path& data_dir, FileAge age,
                                 PendingDemoUsers* pending) {
  TRY(conn.execute_batch(embedded::base_schema_sql));
  TRY(run_migrations(conn, age));
  TRY(insert_default_rows(conn));
  const bool seeded_data = TRY(seed_demo_data(conn));
  const bool seeded_users = TRY(pending != nullptr ? seed_demo_users(conn, *pending) : seed_demo_users(conn, data_dir));
  TRY(seed_placeholder_menu_item(conn));
  if (seeded_data || seeded_users) {
    // The first pass back-filled these before the sample rows existed.
    TRY(backfill_bar_items(conn));
    TRY(backfill_opening_stock_creator(conn));
  }
  TRY(seed_rbac_and_migrate(conn, age));
  TRY(conn.execute_batch(embedded::daily_order_indexes_sql));
  // A new file's tables are empty. An existing one may never have had
  // statistics, or a migration may have rebuilt a table and dropped its
  // figures; nothing else writes yet. Plans stay right without them, only
  // slower, so a failure here does not stop the opening.
  if (age == FileAge::existing) {
    if (auto gathered = gather_needed_statistics(conn); !gathered) {
      log::get("tavolyn_lib::db")->warn("Failed to gather the planner's statistics: {}", gathered.error().text());
    }
  }
  return {};
}

}  // namespace

DbResult<void> build_program_schema(Connection& conn) {
  // As for a file just made: what the steps add is not logged.
  TRY(conn.execute_batch(embedded::base_schema_sql));
  TRY(run_migrations(conn, FileAge::created));
  // Some steps of the second pass read the settings row and the counters.
  TRY(insert_default_rows(conn));
  TRY(seed_rbac_and_migrate(conn, FileAge::created));
  return conn.execute_batch(embedded::daily_order_indexes_sql);
}

DbResult<void> initialize_schema(Connection& conn, const std::filesystem::path& data_dir) {
  if (!has_no_schema(conn)) return run_opening_steps(conn, data_dir, FileAge::existing, nullptr);

  // A new file is built in one transaction: one commit instead of one per
  // statement, and a failure leaves an empty file that the next opening
  // builds again. The sample accounts' hashes are computed meanwhile.
  auto pending = PendingDemoUsers::start(data_dir);
  auto tx = TRY(conn.immediate_transaction());
  // Another connection may have built it while this one waited for the lock.
  const FileAge age = has_no_schema(conn) ? FileAge::created : FileAge::existing;
  TRY(run_opening_steps(conn, data_dir, age, &pending));
  return tx.commit();
}

DbResult<std::shared_ptr<Database>> init_database(const std::filesystem::path& path) {
  // Until the Database stands in the file's group: a replacement meanwhile
  // would leave its connection on the old file.
  const FileHold held = hold_file(path);
  auto conn = TRY(open_connection(path));
  auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  TRY(initialize_schema(conn, dir));
  return std::make_shared<Database>(path, std::move(conn));
}

}  // namespace tavolyn::db
