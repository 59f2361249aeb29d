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

}  // namespace tavolyn::sync
