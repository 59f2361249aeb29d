#pragma once
// The commands of sync between terminals as the command table calls them.
//
//   get_terminal_config, get_terminal_id, is_primary   any session
//   get_sync_state                                     any session
//   update_terminal_config, rejoin_primary             "settings:edit_security"
//
//   get_sync_status, get_connected_client_count,       any session
//   get_client_connection_state, is_client_connected
//   start_sync, stop_sync                              any session
//   get_discovered_services, find_primary_server       any session
//   start_post_setup_services, get_service_status      no session
//   get_all_table_locks, get_table_lock,               any session
//   acquire_table_lock, release_table_lock,
//   set_table_lock_order
//
// Each reads or changes what the sync manager holds; without a sync manager
// they fail with "Sync manager not initialized" (the discovery commands,
// which do not need it, answer empty instead). The session is checked
// first, with the database held for that alone; the manager slot is then
// held shared until the command ends, so the manager cannot be replaced
// under it.
// update_terminal_config checks the network first (what discovery found),
// then the session, writes terminal_config row 1 and hands the new identity
// to the sync manager; it starts and stops nothing.
// start_sync starts the bare transport (a new server or client each call,
// "Sync error: " + cause; a primary's server with what runs on it, tried
// until it starts); stop_sync stops both and sets "disconnected",
// and nothing else (heartbeat, discovery, handlers, catch-up and web server
// go on).
// rejoin_primary takes the installation's sync token again from the
// primary (its bootstrap route, with the manager PIN, under this terminal's
// own id, so that none is taken up for it) when the primary refuses the one
// this terminal holds: it keeps it as the join does and starts the link
// again with it. Nothing else of the bundle is imported. Errors: "This
// terminal is the primary: the others join it", "Primary address not
// configured", the join's ("Failed to connect to primary terminal: ",
// "Primary rejected request (...): " + the primary's message), "The primary
// holds no sync token", "Failed to keep the sync token: " + cause, "Sync
// error: " + cause.
// start_post_setup_services starts, once the set-up wizard is done, what
// this terminal's role runs: first, unless they run already, the till's
// tasks beside the link (Services::till_tasks: the platforms' sender, cloud
// sync, scheduled backups, the print relay); then on a primary the sync server, discovery and
// its announcement, the UDP responder, the heartbeat, the message handler
// and the local web server; elsewhere the sync client, its message handler
// and the catch-up after every connection. It answers null at once, also
// when sync runs already (any state but "disconnected"); its only error
// beyond the missing manager is "Failed to start sync: Sync error: " +
// cause. On a primary the web server starts whatever the sync server does,
// and a sync server that cannot start is tried again every 5 s (so is one
// that start_sync could not start; stop_sync ends the tries).
// get_service_status (no session: the set-up wizard reads it) lists what the
// network services are doing (sync/service_board.hpp). Log target
// "tavolyn_lib::commands::sync".

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/sync/sync_args.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "sync/discovery.hpp"
#include "sync/service_board.hpp"
#include "sync/messages/sync_state.hpp"
#include "sync/sync_client.hpp"
#include "sync/table_locks.hpp"
#include "sync/terminal_credentials.hpp"

namespace tavolyn::sync_commands {

using commands::CommandContext;

Result<sync::TerminalConfigRecord> get_terminal_config_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::string> get_terminal_id_command(CommandContext& ctx, commands::TokenArgs args);
Result<bool> is_primary_command(CommandContext& ctx, commands::TokenArgs args);
Status update_terminal_config_command(CommandContext& ctx, commands::UpdateTerminalConfigArgs args);
// The status record, its queued messages counted in the offline queue now.
Result<sync::SyncState> get_sync_state_command(CommandContext& ctx, commands::TokenArgs args);

Result<sync::ConnectionState> get_sync_status_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::uint64_t> get_connected_client_count_command(CommandContext& ctx, commands::TokenArgs args);
// Null when this terminal holds no sync client.
Result<std::optional<sync::ClientConnectionState>> get_client_connection_state_command(CommandContext& ctx,
                                                                                       commands::TokenArgs args);
Result<bool> is_client_connected_command(CommandContext& ctx, commands::TokenArgs args);
Status start_sync_command(CommandContext& ctx, commands::TokenArgs args);
Status stop_sync_command(CommandContext& ctx, commands::TokenArgs args);
Status start_post_setup_services_command(CommandContext& ctx, commands::NoArgs args);
Result<std::vector<sync::ServiceStatus>> get_service_status_command(CommandContext& ctx, commands::NoArgs args);
Status rejoin_primary_command(CommandContext& ctx, commands::RejoinPrimaryArgs args);

// The terminals' own credentials on the primary (sync/terminal_credentials.hpp).
// The list: each terminal's latest, live or retired, by id.
Result<std::vector<sync::TerminalCredential>> get_terminal_credentials_command(CommandContext& ctx,
                                                                               commands::TokenArgs args);
// Retires the terminal's live credentials (or, for a terminal that never
// had one, closes the installation's shared token to it), audited as
// "terminal_credential_retired", and ends its live link: it can act again
// only once it joins again. Returns how many were retired. Errors: "This
// feature is only available on the Primary terminal", "Terminal ID is
// required", "A terminal never retires its own credential",
// "Failed to retire the terminal's credential: " + cause.
Result<std::int64_t> retire_terminal_credential_command(CommandContext& ctx,
                                                        commands::RetireTerminalCredentialArgs args);

// On the primary: the terminals that still sync with the installation's
// shared token (sync/terminal_credentials.hpp shared_token_terminals), by
// id; none once the token opens nothing.
Result<std::vector<std::string>> get_shared_token_terminals_command(CommandContext& ctx, commands::TokenArgs args);
// Retires the installation's shared token: every terminal it still acts as
// stops syncing with it (audited as "shared_sync_token_retired") and its
// live link ends; each syncs again once it joins again with the manager
// PIN. The terminals it acted as. Errors: "This feature is only available
// on the Primary terminal", "Failed to retire the terminal's credential: " + cause.
Result<std::vector<std::string>> retire_shared_sync_token_command(CommandContext& ctx, commands::TokenArgs args);

// A sync service that this terminal's discovery found, as the front end reads it.
struct DiscoveredService {
  std::string terminal_id;
  std::string fullname;
  std::vector<std::string> addresses;
  std::uint16_t port = 0;
  std::map<std::string, std::string> properties;
  static DiscoveredService from(const sync::DiscoveredTerminal& found);
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscoveredService>) {
  using namespace tavolyn::json;
  using D = DiscoveredService;
  return record<D>("DiscoveredTerminal", field("terminalId", &D::terminal_id), field("fullname", &D::fullname),
                   field("addresses", &D::addresses), field("port", &D::port),
                   field("properties", &D::properties));
}
Result<std::vector<DiscoveredService>> get_discovered_services_command(CommandContext& ctx, commands::TokenArgs args);
// "address:port" of a found primary, or null.
Result<std::optional<std::string>> find_primary_server_command(CommandContext& ctx, commands::TokenArgs args);

// Every lock, a waiter's with the waiter's name.
Result<std::vector<commands::TableLockView>> get_all_table_locks_command(CommandContext& ctx,
                                                                        commands::TokenArgs args);
// Null when the table has no lock.
Result<std::optional<sync::TableLock>> get_table_lock_command(CommandContext& ctx, commands::TableLockArgs args);
Result<sync::TableLockResult> acquire_table_lock_command(CommandContext& ctx, commands::TableLockArgs args);
// True when a lock was removed.
Result<bool> release_table_lock_command(CommandContext& ctx, commands::TableLockArgs args);
// True when the table had a lock, which now carries the order.
Result<bool> set_table_lock_order_command(CommandContext& ctx, commands::TableLockOrderArgs args);

// The rows of sync between terminals (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::sync_commands
