#include "commands/sync/terminal_config.hpp"

namespace tavolyn::sync_commands {

Status check_network_for(const std::string& current_id, const db::TerminalConfig& next,
                         const std::vector<sync::DiscoveredTerminal>& discovered) {
  for (const auto& other : discovered) {
    if (other.terminal_id == current_id) continue;  // this terminal's own announcement
    if (other.terminal_id == next.terminal_id) {
      return err("Terminal ID '" + next.terminal_id + "' is already in use by another terminal on the network");
    }
    const std::string* role = other.property("role");
    if (next.role == db::TerminalRole::Primary && role != nullptr && *role == "primary") {
      return err("Another primary terminal '" + other.terminal_id +
                 "' already exists on the network. Demote it first or use a different role.");
    }
  }
  return {};
}

Status persist_terminal_config(db::Connection& conn, const commands::Services&, const commands::Actor&,
                               const db::TerminalConfig& config) {
  // Row 1 is written whether or not it exists yet: an update of nothing would leave the
  // role the terminal now plays only in memory, and the next start would forget it.
  auto written = conn.execute(
      "INSERT INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, backup_address, "
      "websocket_port, rest_port, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now')) "
      "ON CONFLICT(id) DO UPDATE SET terminal_id = excluded.terminal_id, terminal_name = excluded.terminal_name, "
      "role = excluded.role, primary_address = excluded.primary_address, backup_address = excluded.backup_address, "
      "websocket_port = excluded.websocket_port, rest_port = excluded.rest_port, updated_at = excluded.updated_at",
      config.terminal_id, config.terminal_name, std::string(db::terminal_role_text(config.role)),
      config.primary_address, config.backup_address, static_cast<std::int64_t>(config.websocket_port),
      static_cast<std::int64_t>(config.rest_port));
  if (!written) return err("Failed to persist terminal config: " + written.error().text());
  return {};
}

}  // namespace tavolyn::sync_commands
