#include "commands/setup/setup_commands.hpp"

#include "commands/auth/commands.hpp"
#include "commands/auth/manager_pin.hpp"
#include "commands/auth/session.hpp"
#include "commands/settings/settings_row.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "crypto/keys.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";

}  // namespace

Status refresh_audit_key_backup(const crypto::KeyCustody& custody, const std::filesystem::path& folder,
                                db::Database& db) {
  auto key = custody.audit_key();
  if (!key) return {};
  auto conn = TRY(db.lock());
  TRY(custody.write_audit_key_file(folder / crypto::kAuditKeyFileName, *key));
  std::string seed = new_uuid_v4();
  auto wrap = TRY(crypto::audit_wrap_key(seed));
  auto wrapped = TRY(crypto::encrypt_secret(wrap, crypto::key_to_hex(*key)));
  if (auto r = conn->execute("UPDATE settings SET audit_key_seed = ?1, audit_hmac_key_backup = ?2 WHERE id = 1", seed,
                             wrapped);
      !r) {
    return err("Failed to save HMAC backup to DB: " + r.error().text());
  }
  return {};
}

Result<bool> has_manager_pin(db::Database& db, const auth::AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  TRY(auth::authorize_session(*conn, env, token, {}));
  auto pin = conn->query_one<std::optional<std::string>>("SELECT manager_pin FROM settings WHERE id = 1");
  if (!pin) return err(pin.error().text());
  return pin->has_value();
}

Result<std::string> get_default_login_mode(db::Database& db) {
  auto conn = TRY(db.lock());
  auto mode = conn->query_one<std::string>("SELECT COALESCE(default_login_mode, 'pin') FROM settings WHERE id = 1");
  if (!mode) return err("Failed to get login mode: " + mode.error().text());
  return std::move(*mode);
}

Result<json::Value> check_setup_status_command(CommandContext& ctx, commands::NoArgs) {
  auto status = TRY(check_setup_status(*ctx.db));
  return json::Value(json::Object{{"setupCompleted", status.setup_completed}});
}

Result<json::Value> complete_setup_wizard_command(CommandContext& ctx, commands::CompleteSetupWizardArgs args) {
  SetupHooks hooks;
  hooks.backup_audit_key = [](const std::filesystem::path& folder, db::Database& db) {
    return refresh_audit_key_backup(crypto::process_key_custody(), folder, db);
  };
  // No sync manager exists in this build; the terminal row just written is
  // what the next start-up loads.
  auto result = TRY(complete_setup_wizard(*ctx.db, args.input, hooks));
  return json::Value(
      json::Object{{"setupCompleted", result.setup_completed}, {"recoveryKey", std::move(result.recovery_key)}});
}

Result<json::Value> get_default_login_mode_command(CommandContext& ctx, commands::NoArgs) {
  return json::Value(TRY(get_default_login_mode(*ctx.db)));
}

Result<json::Value> has_manager_pin_command(CommandContext& ctx, commands::TokenArgs args) {
  return json::Value(TRY(has_manager_pin(*ctx.db, auth::command_env(ctx), args.token)));
}

Result<json::Value> verify_manager_pin_command(CommandContext& ctx, commands::TokenPinArgs args) {
  TRY(auth::verify_manager_pin(*ctx.db, auth::command_env(ctx), args.token, args.pin));
  return json::Value(true);
}

Result<models::Settings> get_settings_command(CommandContext& ctx, commands::TokenArgs args) {
  return settings::get_settings(*ctx.db, auth::command_env(ctx), args.token);
}

void restart_app_handler(commands::CommandRuntime& runtime, commands::Invocation&& invocation) {
  log::get(kLogTarget)->info("App restart requested (post-setup)");
  if (!runtime.context().app.restart()) {
    log::get(kLogTarget)->warn("This host cannot restart the application");
  }
  // The invocation goes away unanswered: the caller's connection ends with the restart.
  auto dropped = std::move(invocation);
  (void)dropped;
}

}  // namespace tavolyn::setup
