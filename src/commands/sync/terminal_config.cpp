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
  auto written = conn.execute(
      "UPDATE terminal_config SET terminal_id = ?1, terminal_name = ?2, role = ?3, primary_address = ?4, "
      "backup_address = ?5, websocket_port = ?6, rest_port = ?7, updated_at = datetime('now') WHERE id = 1",
      config.terminal_id, config.terminal_name, std::string(db::terminal_role_text(config.role)),
      config.primary_address, config.backup_address, static_cast<std::int64_t>(config.websocket_port),
      static_cast<std::int64_t>(config.rest_port));
  if (!written) return err("Failed to persist terminal config: " + written.error().text());
  return {};
}

}  // namespace tavolyn::sync_commands
