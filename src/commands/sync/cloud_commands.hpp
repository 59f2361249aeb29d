#pragma once
// The commands of the cloud link, as the command table calls them.
//
//   get_cloud_sync_config                      any session   CloudSyncStatus
//   save_cloud_sync_config, link_to_cloud      "settings:edit_security"
//   test_cloud_connection                      any session   null or the reason
//   trigger_cloud_sync, trigger_cloud_backfill any session   CloudSyncResult
//
// The session is checked with the database held for that alone; every later
// step takes the lock through sync/cloud/cloud_state.hpp for one statement,
// so no request to the cloud service runs under it. The pushes run on a
// second connection to the same file, opened for the call. A push that
// fails is no error of the command: its result says success false.
// trigger_cloud_backfill starts the history over and pushes chunk after
// chunk until the mode is daily, a push fails, or a push is accepted but the
// progress cannot be read or stored (it would otherwise push the same chunk
// for ever): then "DB lock error: " + cause or "Backfill stopped: progress
// could not be saved", success false.

#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/sync/sync_args.hpp"
#include "common/result.hpp"
#include "sync/cloud/cloud_http.hpp"
#include "sync/cloud/cloud_state.hpp"

namespace tavolyn::sync_commands {

Result<sync::cloud::CloudSyncStatus> get_cloud_sync_config_command(commands::CommandContext& ctx,
                                                                   commands::TokenArgs args);
Status save_cloud_sync_config_command(commands::CommandContext& ctx, commands::SaveCloudSyncConfigArgs args);
Status test_cloud_connection_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<sync::cloud::CloudLinkResult> link_to_cloud_command(commands::CommandContext& ctx,
                                                           commands::LinkToCloudArgs args);
Result<sync::cloud::CloudSyncResult> trigger_cloud_sync_command(commands::CommandContext& ctx,
                                                                commands::TokenArgs args);
Result<sync::cloud::CloudSyncResult> trigger_cloud_backfill_command(commands::CommandContext& ctx,
                                                                    commands::TokenArgs args);

}  // namespace tavolyn::sync_commands
