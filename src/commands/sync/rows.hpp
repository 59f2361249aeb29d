#pragma once
// The rows of sync between terminals in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/sync/cloud_commands.hpp"
#include "commands/sync/commands.hpp"
#include "commands/sync/sync_args.hpp"

namespace tavolyn::sync_commands {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 36 Sync commands, terminal routes, LAN full-sync client and cloud sync
      command<TableLockArgs, &acquire_table_lock_command>("acquire_table_lock", 36, Mode::task),
      command<TokenArgs, &find_primary_server_command>("find_primary_server", 36, Mode::task),
      command<TokenArgs, &get_all_table_locks_command>("get_all_table_locks", 36, Mode::task),
      command<TokenArgs, &get_client_connection_state_command>("get_client_connection_state", 36, Mode::task),
      command<TokenArgs, &get_connected_client_count_command>("get_connected_client_count", 36, Mode::task),
      command<TokenArgs, &get_discovered_services_command>("get_discovered_services", 36, Mode::task),
      command<NoArgs, &get_service_status_command>("get_service_status", 36, Mode::task),
      command<TokenArgs, &get_sync_state_command>("get_sync_state", 36, Mode::task),
      command<TokenArgs, &get_sync_status_command>("get_sync_status", 36, Mode::task),
      command<TableLockArgs, &get_table_lock_command>("get_table_lock", 36, Mode::task),
      command<TokenArgs, &get_terminal_config_command>("get_terminal_config", 36, Mode::task),
      command<TokenArgs, &get_terminal_credentials_command>("get_terminal_credentials", 36, Mode::task,
                                                            needs("settings:edit_security")),
      command<TokenArgs, &get_shared_token_terminals_command>("get_shared_token_terminals", 36, Mode::task,
                                                              needs("settings:edit_security")),
      command<TokenArgs, &get_terminal_id_command>("get_terminal_id", 36, Mode::task),
      command<TokenArgs, &is_client_connected_command>("is_client_connected", 36, Mode::task),
      command<TokenArgs, &is_primary_command>("is_primary", 36, Mode::task),
      command<RejoinPrimaryArgs, &rejoin_primary_command>("rejoin_primary", 36, Mode::task,
                                                          needs("settings:edit_security")),
      command<TableLockArgs, &release_table_lock_command>("release_table_lock", 36, Mode::task),
      command<TokenArgs, &retire_shared_sync_token_command>("retire_shared_sync_token", 36, Mode::task,
                                                            needs("settings:edit_security")),
      command<RetireTerminalCredentialArgs, &retire_terminal_credential_command>(
          "retire_terminal_credential", 36, Mode::task, needs("settings:edit_security")),
      command<TableLockOrderArgs, &set_table_lock_order_command>("set_table_lock_order", 36, Mode::task),
      command<NoArgs, &start_post_setup_services_command>("start_post_setup_services", 36, Mode::task),
      command<TokenArgs, &start_sync_command>("start_sync", 36, Mode::task),
      command<TokenArgs, &stop_sync_command>("stop_sync", 36, Mode::task),
      // cloud sync
      command<TokenArgs, &get_cloud_sync_config_command>("get_cloud_sync_config", 36, Mode::task),
      command<LinkToCloudArgs, &link_to_cloud_command>("link_to_cloud", 36, Mode::task,
                                                       needs("settings:edit_security")),
      command<SaveCloudSyncConfigArgs, &save_cloud_sync_config_command>("save_cloud_sync_config", 36, Mode::task,
                                                                        needs("settings:edit_security")),
      command<TokenArgs, &test_cloud_connection_command>("test_cloud_connection", 36, Mode::task),
      command<TokenArgs, &trigger_cloud_backfill_command>("trigger_cloud_backfill", 36, Mode::task),
      command<TokenArgs, &trigger_cloud_sync_command>("trigger_cloud_sync", 36, Mode::task),
      command<UpdateTerminalConfigArgs, &update_terminal_config_command>("update_terminal_config", 36, Mode::task,
                                                                         needs("settings:edit_security")),
  };
}();

}  // namespace tavolyn::sync_commands
