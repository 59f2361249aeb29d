#include "commands/kit/freed_tables.hpp"

#include <optional>

#include "models/floor/projections.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::commands {

std::vector<FreedTable> tables_running_order(db::Connection& conn, std::string_view order_id,
                                             std::string_view table_number) {
  auto rows = conn.query_map(
      "SELECT id, table_number FROM tables WHERE current_order_id = ?1 AND (COALESCE(?2, '') = '' OR table_number = ?2) "
      "ORDER BY table_number",
      models::RowReader<models::TableNumber>{}, order_id, table_number);
  std::vector<FreedTable> out;
  if (!rows) return out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back({std::move(row.id), std::move(row.table_number)});
  return out;
}

void announce_tables_freed(sync::SyncSender* sender, const std::vector<FreedTable>& tables) {
  for (const auto& table : tables) {
    sync::broadcast_table_status_changed(sender, table.id, table.number, "occupied", "available", std::nullopt);
  }
}

}  // namespace tavolyn::commands
