/*
 * Copies a terminal's stored configuration into the record that carries it in JSON, and back
 * again. The two directions mirror each other, so a field added to only one of them is lost on a
 * round trip.
 */
#include "sync/messages/sync_state.hpp"

namespace tavolyn::sync {

TerminalConfigRecord TerminalConfigRecord::from(const db::TerminalConfig& config) {
  TerminalConfigRecord r;
  r.terminal_id = config.terminal_id;
  r.terminal_name = config.terminal_name;
  r.role = config.role;
  r.primary_address = config.primary_address;
  r.backup_address = config.backup_address;
  r.websocket_port = config.websocket_port;
  r.rest_port = config.rest_port;
  if (config.created_at) r.created_at = UtcTime::from(*config.created_at);
  if (config.updated_at) r.updated_at = UtcTime::from(*config.updated_at);
  return r;
}

db::TerminalConfig TerminalConfigRecord::to_config() const {
  db::TerminalConfig c;
  c.terminal_id = terminal_id;
  c.terminal_name = terminal_name;
  c.role = role;
  c.primary_address = primary_address;
  c.backup_address = backup_address;
  c.websocket_port = websocket_port;
  c.rest_port = rest_port;
  // The cast truncates toward zero to SystemTime's resolution, so finer fractions do not survive;
  // an absent time leaves the configuration's own default.
  if (created_at) c.created_at = std::chrono::time_point_cast<SystemTime::duration>(created_at->instant);
  if (updated_at) c.updated_at = std::chrono::time_point_cast<SystemTime::duration>(updated_at->instant);
  return c;
}

}  // namespace tavolyn::sync
