#pragma once
// Tables that an order's end frees as a side effect (its KOT or last line
// cancelled, its payment completing it, the stale-order sweep): read before
// the write that frees them, announced after it, so that the other
// terminals and the handhelds show them free as they do any other free.
// The tables themselves, and their reading, are the table state's
// (records/table_state.hpp).

#include <vector>

#include "records/table_state.hpp"
#include "sync/messages/sender.hpp"

namespace tavolyn::commands {

// "table_status_changed" occupied -> available for each, through `sender`
// (nothing when null).
void announce_tables_freed(sync::SyncSender* sender, const std::vector<FreedTable>& tables);

}  // namespace tavolyn::commands
