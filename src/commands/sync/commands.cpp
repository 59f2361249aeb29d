#include "commands/sync/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/sync/rows.hpp"
#include "commands/sync/terminal_config.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::sync_commands {
namespace {

constexpr const char* kNoSyncManager = "Sync manager not initialized";

Status session_only(db::Connection&, const commands::Services&, const commands::Actor&) { return {}; }

// `read(manager)` under a hold of the sync manager slot.
template <class F>
auto with_sync_manager(const commands::Services& services, F&& read)
    -> Result<std::decay_t<decltype(read(std::declval<sync::SyncManager&>()))>> {
  using T = std::decay_t<decltype(read(std::declval<sync::SyncManager&>()))>;
  if (services.sync_slot == nullptr) return err(kNoSyncManager);
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) -> Result<T> {
    if (manager == nullptr) return err(kNoSyncManager);
    return read(*manager);
  });
}

template <class F>
auto read_after_session(CommandContext& ctx, std::string_view token, F&& read) {
  using R = decltype(with_sync_manager(ctx.services, read));
  if (auto session = commands::with_session(ctx, token, session_only); !session) return R(err(session.error()));
  return with_sync_manager(ctx.services, read);
}

}  // namespace

Result<sync::TerminalConfigRecord> get_terminal_config_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) {
    return sync::TerminalConfigRecord::from(m.get_sync_config());
  });
}

Result<std::string> get_terminal_id_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.current_terminal_id(); });
}

Result<bool> is_primary_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token,
                            [](sync::SyncManager& m) { return m.get_sync_config().role == db::TerminalRole::Primary; });
}

Result<sync::SyncState> get_sync_state_command(CommandContext& ctx, commands::TokenArgs args) {
  return read_after_session(ctx, args.token, [](sync::SyncManager& m) { return m.sync_state(); });
}

Status update_terminal_config_command(CommandContext& ctx, commands::UpdateTerminalConfigArgs args) {
  const db::TerminalConfig next = args.config.to_config();
  std::string current = TRY(with_sync_manager(ctx.services, [](sync::SyncManager& m) { return m.current_terminal_id(); }));
  if (ctx.services.discovery != nullptr) {
    TRY(check_network_for(current, next, ctx.services.discovery->discovered()));
  }
  TRY(commands::with_permission(ctx, args.token, commands::row_code<&update_terminal_config_command>(kRows),
                                persist_terminal_config, next));
  // The row is written; a manager gone meanwhile is reported all the same.
  TRY(with_sync_manager(ctx.services, [&](sync::SyncManager& m) {
    m.update_sync_config(next);
    return true;
  }));
  return {};
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::sync_commands
