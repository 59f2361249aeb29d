#pragma once
// Starting and stopping this terminal's print relay from the front end.
// Both need a session holding "settings:edit_printer"; the relay itself
// changes only after the database lock is released (the start waits for an
// old listener to close). Reading the status needs nothing.
//
// Start refusals, in order: "Database error: <cause>", "No bill printer
// configured. Configure a USB bill printer first." (none, or empty), "Bill
// printer must be USB for relay mode. Network printers cannot be relayed.",
// "Invalid print relay port: <n>", then the relay's own ("Failed to bind to
// 0.0.0.0:<port>: <cause>", after which no relay runs).

#include <cstdint>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/relay.hpp"

namespace tavolyn::print_commands {

using commands::Actor;
using commands::Services;

struct RelayStart {
  std::uint16_t port = printing::kDefaultRelayPort;
  std::string printer;
  Status started;  // filled once the relay was asked
};

// Under the lock: the bill printer and the port the relay would use.
Result<RelayStart> plan_print_relay_start(db::Connection& conn, const Services& services, const Actor& actor);

// No lock held: stops the relay kept and starts the planned one.
void start_print_relay(const Services& services, RelayStart& start);
void stop_print_relay(const Services& services);

// The kept relay's state, or the fixed status of an empty slot.
printing::PrintRelayStatus print_relay_status(const Services& services);

}  // namespace tavolyn::print_commands
