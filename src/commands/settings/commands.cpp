#include "commands/settings/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/settings/settings_row.hpp"

namespace tavolyn::settings {

using namespace commands;

Result<models::Settings> get_settings_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_settings);
}

}  // namespace tavolyn::settings
