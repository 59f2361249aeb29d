#include "db/migrations.hpp"

namespace tavolyn::db {

DbResult<void> run_migrations(Connection&) { return {}; }

DbResult<void> seed_rbac_and_migrate(Connection&) { return {}; }

}  // namespace tavolyn::db
