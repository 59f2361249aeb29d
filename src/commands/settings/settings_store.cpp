#include "commands/settings/settings_store.hpp"

#include <cstdint>

namespace tavolyn::settings {

db::DbResult<void> write_aggregator_switch(db::Connection& conn, bool on) {
  TRY(conn.execute("UPDATE settings SET aggregator_enabled = ?1 WHERE id = 1", std::int64_t(on ? 1 : 0)));
  return {};
}

}  // namespace tavolyn::settings
