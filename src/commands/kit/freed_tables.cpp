/*
 * Sends one occupied-to-available broadcast for each table in the list, in list order; an empty
 * list sends nothing.
 */
#include "commands/kit/freed_tables.hpp"

#include <optional>

#include "sync/messages/broadcast.hpp"

namespace tavolyn::commands {

void announce_tables_freed(sync::SyncSender* sender, const std::vector<FreedTable>& tables) {
  for (const auto& table : tables) {
    sync::broadcast_table_status_changed(sender, table.id, table.number, "occupied", "available", std::nullopt);
  }
}

}  // namespace tavolyn::commands
