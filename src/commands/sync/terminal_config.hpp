#pragma once
// This terminal's identity as the front end reads and changes it: the copy
// the sync manager holds, and the row of terminal_config that the next
// start-up loads.

#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "db/terminal.hpp"
#include "sync/discovery.hpp"

namespace tavolyn::sync_commands {

// Refuses `next` when another terminal on the network announces its id
// ("Terminal ID '<id>' is already in use by another terminal on the
// network") or, for a new primary, announces itself primary ("Another
// primary terminal '<id>' already exists on the network. Demote it first or
// use a different role."). A terminal announcing `current_id` is this one.
// The first discovered terminal that conflicts decides.
Status check_network_for(const std::string& current_id, const db::TerminalConfig& next,
                         const std::vector<sync::DiscoveredTerminal>& discovered);

// Writes row 1 (its updated_at from the database clock); a missing row is
// left missing. Error: "Failed to persist terminal config: " + cause.
Status persist_terminal_config(db::Connection& conn, const commands::Services& services,
                               const commands::Actor& actor, const db::TerminalConfig& config);

}  // namespace tavolyn::sync_commands
