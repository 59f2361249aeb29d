#pragma once
// The set-up commands as the command table calls them.
//
//   check_setup_status, complete_setup_wizard, get_default_login_mode  no session
//   join_existing_setup, scan_for_primary                                no session
//   has_manager_pin                                                      any session
//   issue_join_code                                                      settings:edit_security
//   restart_app                                                          no session; never replies

#include <filesystem>
#include <span>
#include <string>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/invocation.hpp"
#include "commands/setup/join.hpp"
#include "commands/setup/setup_args.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "common/result.hpp"
#include "keys/keys.hpp"

namespace tavolyn::setup {

using commands::CommandContext;

Result<SetupStatus> check_setup_status_command(CommandContext& ctx, commands::NoArgs);
// Once the set-up is done (whatever the hooks then answer), the till's tasks
// start as a start-up starts them (Services::till_tasks).
Result<SetupWizardResult> complete_setup_wizard_command(CommandContext& ctx, commands::CompleteSetupWizardArgs args);
// Asks the primary named in the input (port 3001, or TAVOLYN_WEB_PORT where
// tests move the primary's web server); on success the sync manager takes
// the new identity and the sync token, which is also kept in the data folder,
// and the till's tasks start as after the wizard.
Result<JoinSetupResult> join_existing_setup_command(CommandContext& ctx, commands::JoinExistingSetupArgs args);
Result<std::string> get_default_login_mode_command(CommandContext& ctx, commands::NoArgs);
Result<bool> has_manager_pin_command(CommandContext& ctx, commands::TokenArgs args);

// A one-time join code (commands/kit/join_codes.hpp): issued on the primary,
// typed on a terminal that joins while wrong PINs from the network hold the
// joining terminals' shared limit back. A new code voids the earlier one.
struct JoinCode {
  std::string code;        // "ABCD-EFGH-JKMN"
  std::string expires_at;  // local time, RFC 3339
};
template <class = void>
constexpr auto json_record(std::type_identity<JoinCode>) {
  using namespace json;
  return record<JoinCode>("JoinCode", field("code", &JoinCode::code), field("expiresAt", &JoinCode::expires_at));
}
Result<JoinCode> issue_join_code_command(CommandContext& ctx, commands::TokenArgs args);

// Logs, asks the host to restart and sends no reply (the call ends with the
// process, or with the host's restart).
Result<commands::NoReply> restart_app_command(CommandContext& ctx, commands::NoArgs);

// After the wizard: when `custody` holds the audit key, takes the database
// lock and rewrites the key's file in `folder` and its backup in the settings
// row; with no key loaded it does nothing and leaves the lock alone.
// Errors: "poisoned lock: another task failed inside", the key file's,
// "Failed to save HMAC backup to DB: " + cause.
Status refresh_audit_key_backup(const crypto::KeyCustody& custody, const std::filesystem::path& folder,
                                db::Database& db);

// The rows of set-up (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::setup
