/*
 * Guards and runs the cloud sync commands: each checks the session or a permission first, then
 * hands the work to the functions in sync::cloud. Both triggers share open_trigger, which gathers
 * the terminal id and configuration, and then push over a second connection to the same database
 * instead of the context's own. A plain trigger runs one cycle, while the backfill resets its
 * stored progress and repeats cycles until that progress reads as done. Failures travel back as
 * error results, or as a CloudSyncResult marked unsuccessful once pushing has begun.
 */
#include "commands/sync/cloud_commands.hpp"

#include <memory>

#include "commands/kit/run.hpp"
#include "commands/sync/rows.hpp"
#include "db/init.hpp"
#include "sync/cloud/cloud_cycle.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::sync_commands {
namespace {

using sync::cloud::CloudConfig;
using sync::cloud::CloudSyncResult;

Status signed_in(commands::CommandContext& ctx, std::string_view token) {
  TRY(commands::session_check(ctx, token));
  return {};
}

// The command's own address is the compile-time key into kRows, so the permission code comes from
// that command's row. A command must pass itself here, or it is checked against another command's
// permission.
template <auto Body>
Status permitted(commands::CommandContext& ctx, std::string_view token) {
  TRY(commands::permission_check(ctx, token, commands::row_code<Body>(kRows)));
  return {};
}

// A missing slot and a slot holding no manager give the same error. The manager is used only
// inside the callback, and the id leaves it as a string of its own.
Result<std::string> terminal_id(const commands::Services& services) {
  if (services.sync_slot == nullptr) return err("Sync manager not initialized");
  return services.sync_slot->with_manager([](sync::SyncManager* m) -> Result<std::string> {
    if (m == nullptr) return err("Sync manager not initialized");
    return m->current_terminal_id();
  });
}

// What both triggers need before their first push: the session, this
// terminal's id, the configuration.
struct Trigger {
  std::string terminal_id;
  CloudConfig config;
};

// An absent configuration is a successful load with an empty optional, so it is turned into an
// error here, before config is dereferenced.
Result<Trigger> open_trigger(commands::CommandContext& ctx, std::string_view token) {
  TRY(signed_in(ctx, token));
  std::string id = TRY(terminal_id(ctx.services));
  auto config = TRY(sync::cloud::load_cloud_config(*ctx.db, ctx.services.keys));
  if (!config) return err("Cloud sync not configured");
  return Trigger{std::move(id), std::move(*config)};
}

Result<std::shared_ptr<db::Database>> second_connection(commands::CommandContext& ctx) {
  auto opened = db::init_database(ctx.db->path());
  if (!opened) return err(opened.error().text());
  return *opened;
}

}  // namespace

Result<sync::cloud::CloudSyncStatus> get_cloud_sync_config_command(commands::CommandContext& ctx,
                                                                   commands::TokenArgs args) {
  TRY(signed_in(ctx, args.token));
  return sync::cloud::read_cloud_status(*ctx.db, ctx.services.keys);
}

Status save_cloud_sync_config_command(commands::CommandContext& ctx, commands::SaveCloudSyncConfigArgs args) {
  TRY(permitted<&save_cloud_sync_config_command>(ctx, args.token));
  if (args.url.empty()) return err("Cloud API URL is required");
  if (args.api_key.empty()) return err("API key is required");
  return sync::cloud::save_cloud_config(*ctx.db, ctx.services.keys, args.url, args.api_key);
}

Status test_cloud_connection_command(commands::CommandContext& ctx, commands::TokenArgs args) {
  TRY(signed_in(ctx, args.token));
  auto config = TRY(sync::cloud::load_cloud_config(*ctx.db, ctx.services.keys));
  if (!config) return err("Cloud sync not configured");
  commands::database_work_done();
  return sync::cloud::check_cloud_health(net::system_http_client(), *config);
}

Result<sync::cloud::CloudLinkResult> link_to_cloud_command(commands::CommandContext& ctx,
                                                           commands::LinkToCloudArgs args) {
  TRY(permitted<&link_to_cloud_command>(ctx, args.token));
  commands::database_work_done();
  return sync::cloud::link_terminal_to_cloud(*ctx.db, ctx.services.keys, net::system_http_client(),
                                             args.input.org_link_code, args.input.api_url);
}

Result<CloudSyncResult> trigger_cloud_sync_command(commands::CommandContext& ctx, commands::TokenArgs args) {
  Trigger trigger = TRY(open_trigger(ctx, args.token));
  auto second = TRY(second_connection(ctx));
  commands::database_work_done();
  return sync::cloud::cloud_sync_cycle(trigger.terminal_id, *second, trigger.config);
}

Result<CloudSyncResult> trigger_cloud_backfill_command(commands::CommandContext& ctx, commands::TokenArgs args) {
  Trigger trigger = TRY(open_trigger(ctx, args.token));
  // Comes after open_trigger, so a caller without a session or a terminal without a configuration
  // fails with the stored progress untouched.
  TRY(sync::cloud::reset_cloud_backfill(*ctx.db));
  auto second = TRY(second_connection(ctx));
  commands::database_work_done();
  struct Progress {
    bool done = false;
    std::optional<std::string> watermark;
  };
  // Reads both values in one run on the connection the cycles use.
  auto progress = [&]() -> Result<Progress> {
    return second->run([](db::LockedConnection& locked) -> Result<Progress> {
      return Progress{sync::cloud::read_cloud_full_sync_done(*locked),
                      sync::cloud::read_cloud_backfill_watermark(*locked)};
    });
  };
  std::uint64_t total = 0;
  std::optional<std::string> watermark;  // cleared by the reset above
  for (;;) {
    CloudSyncResult result = sync::cloud::cloud_sync_cycle(trigger.terminal_id, *second, trigger.config);
    // A failed cycle's result is returned as it stands, so orders counted from earlier cycles are
    // not in it.
    if (!result.success) return result;
    total += result.orders_synced;
    auto now = progress();
    if (!now) return CloudSyncResult::failure("DB lock error: " + now.error());
    // Tested before the watermark comparison, so a last cycle that leaves the watermark unmoved
    // still counts as complete. Cycles of 50, 50 and 20 orders, with done read after the third,
    // report 120.
    if (now->done) {
      return CloudSyncResult{true, "Historical backfill complete \u2014 synced " + std::to_string(total) + " orders",
                             total};
    }
    // Each accepted chunk moves the watermark on; one that stays put was
    // not stored, and the next cycle would push the same chunk again.
    if (now->watermark == watermark) return CloudSyncResult::failure("Backfill stopped: progress could not be saved");
    watermark = std::move(now->watermark);
  }
}

}  // namespace tavolyn::sync_commands
