#pragma once
// Tables that an order's end frees as a side effect (its KOT or last line
// cancelled, its payment completing it, the stale-order sweep): read before
// the write that frees them, announced after it, so that the other
// terminals and the handhelds show them free as they do any other free.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "sync/messages/sender.hpp"

namespace tavolyn::commands {

struct FreedTable {
  std::string id;
  std::string number;
};

// The tables whose running order is `order_id` (only the one numbered
// `table_number` when given), as they stand now. A failed read is none.
std::vector<FreedTable> tables_running_order(db::Connection& conn, std::string_view order_id,
                                             std::string_view table_number = {});

// "table_status_changed" occupied -> available for each, through `sender`
// (nothing when null).
void announce_tables_freed(sync::SyncSender* sender, const std::vector<FreedTable>& tables);

}  // namespace tavolyn::commands
