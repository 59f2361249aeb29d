#include "commands/kit/freed_tables.hpp"

#include <optional>

#include "sync/messages/broadcast.hpp"

namespace tavolyn::commands {

std::vector<FreedTable> tables_running_order(db::Connection& conn, std::string_view order_id,
                                             std::string_view table_number) {
  auto rows = conn.query_map(
      "SELECT id, table_number FROM tables WHERE current_order_id = ?1 AND (COALESCE(?2, '') = '' OR table_number = ?2) "
      "ORDER BY table_number",
      [](const db::Row& r) -> db::DbResult<FreedTable> {
        auto id = TRY(r.get<std::string>(0));
        auto number = TRY(r.get<std::string>(1));
        return FreedTable{std::move(id), std::move(number)};
      },
      order_id, table_number);
  return rows ? std::move(rows).value() : std::vector<FreedTable>{};
}

void announce_tables_freed(sync::SyncSender* sender, const std::vector<FreedTable>& tables) {
  for (const auto& table : tables) {
    sync::broadcast_table_status_changed(sender, table.id, table.number, "occupied", "available", std::nullopt);
  }
}

}  // namespace tavolyn::commands
