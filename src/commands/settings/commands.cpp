#include "commands/settings/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/settings/rows.hpp"
#include "commands/settings/settings_row.hpp"
#include "commands/settings/settings_update.hpp"

namespace tavolyn::settings {

using namespace commands;

Result<models::Settings> get_settings_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_settings);
}

Result<models::Settings> update_settings_command(CommandContext& ctx, UpdateSettingsArgs args) {
  return run_staged(
      ctx, SignedIn{args.token},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return begin_settings_update(conn, s, actor, args.input);
      },
      test_settings_backup_folder,
      [](db::Connection& conn, const Services& s, const Actor& actor, SettingsUpdate&& update) {
        return finish_settings_update(conn, s, actor, std::move(update));
      });
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::settings
