#pragma once
// The command bodies of set-up and settings reading, as the command table
// binds them: each takes the managed state and its parameters and returns
// the JSON result or the error text.
//
//   check_setup_status, complete_setup_wizard, get_default_login_mode  no session
//   has_manager_pin, verify_manager_pin                                  any session
//   get_settings                                                         any session
//   restart_app                                                          no session; never replies

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "commands/auth/env.hpp"
#include "commands/dispatch/args/setup_args.hpp"
#include "commands/dispatch/args/users_args.hpp"
#include "commands/dispatch/context.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/dispatch/params.hpp"
#include "common/result.hpp"
#include "crypto/keys.hpp"
#include "json/value.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::setup {

using commands::CommandContext;

Result<json::Value> check_setup_status_command(CommandContext& ctx, commands::NoArgs);
Result<json::Value> complete_setup_wizard_command(CommandContext& ctx, commands::CompleteSetupWizardArgs args);
Result<json::Value> get_default_login_mode_command(CommandContext& ctx, commands::NoArgs);
Result<json::Value> has_manager_pin_command(CommandContext& ctx, commands::TokenArgs args);
// Answers true where the work (auth::verify_manager_pin) answers nothing:
// this handler's reply is the one the screens expect.
Result<json::Value> verify_manager_pin_command(CommandContext& ctx, commands::TokenPinArgs args);
// The record itself: the dispatcher writes it with its keys in declaration order.
Result<models::Settings> get_settings_command(CommandContext& ctx, commands::TokenArgs args);

// restart_app's handler: logs, asks the host to restart and sends no reply
// (the call ends with the process, or with the host's restart).
void restart_app_handler(commands::CommandRuntime& runtime, commands::Invocation&& invocation);

// After the wizard: when `custody` holds the audit key, takes the database
// lock and rewrites the key's file in `folder` and its backup in the settings
// row; with no key loaded it does nothing and leaves the lock alone.
// Errors: "poisoned lock: another task failed inside", the key file's,
// "Failed to save HMAC backup to DB: " + cause.
Status refresh_audit_key_backup(const crypto::KeyCustody& custody, const std::filesystem::path& folder,
                                db::Database& db);

// The operations behind has_manager_pin and get_default_login_mode.
Result<bool> has_manager_pin(db::Database& db, const auth::AuthEnv& env, std::string_view token);
Result<std::string> get_default_login_mode(db::Database& db);

}  // namespace tavolyn::setup
