#include "commands/setup/commands.hpp"

#include "commands/kit/join_codes.hpp"
#include "commands/kit/run.hpp"
#include "commands/setup/rows.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "common/log.hpp"
#include "common/web_port.hpp"
#include "db/replace.hpp"
#include "keys/keys.hpp"
#include "sync/manager_slot.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

#include <cstdlib>

namespace tavolyn::setup {

using commands::Services;

namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";

}  // namespace

Status refresh_audit_key_backup(const crypto::KeyCustody& custody, const std::filesystem::path& folder,
                                db::Database& db) {
  auto key = custody.audit_key();
  if (!key) return {};
  auto conn = TRY(db.lock());
  TRY(custody.write_audit_key_file(folder / crypto::kAuditKeyFileName, *key));
  return custody.store_audit_key_backup(*conn, *key);
}

namespace {

// The new identity and token for the running sync manager; false when the
// host keeps none (the next start-up loads both).
bool hand_to_sync_manager(const Services& services, const db::TerminalConfig& config,
                          const std::optional<std::string>& token) {
  if (services.sync_slot == nullptr) return false;
  return services.sync_slot->with_manager([&](sync::SyncManager* manager) {
    if (manager == nullptr) return false;
    manager->update_sync_config(config);
    if (token) manager->set_sync_auth_token(*token);
    return true;
  });
}

// Nothing when the set-up did not complete (the tasks look for themselves).
void start_till_tasks(const Services& services) {
  if (services.till_tasks != nullptr) services.till_tasks->start_after_setup();
}

Result<bool> has_manager_pin(db::Connection& conn, const Services&, const commands::Actor&) {
  return TRY(models::read_settings<models::ManagerPinSettings>(conn)).manager_pin.has_value();
}

Result<JoinCode> issue_join_code(db::Connection&, const Services& services, const commands::Actor& actor) {
  auto issued = TRY(commands::program_join_codes().issue(services.now()));
  log::get(kLogTarget)->info("Join code issued by {}, valid until {}", actor.username,
                             format_local_rfc3339(issued.expires_at));
  return JoinCode{std::move(issued.code), format_local_rfc3339(issued.expires_at)};
}

Result<std::string> get_default_login_mode(db::Connection& conn, const Services&) {
  auto login = models::read_settings<models::LoginSettings>(conn);
  if (!login) return err("Failed to get login mode: " + login.error().text());
  return login->default_login_mode.value_or("pin");
}

// The set-up is done another way than by a restore: a backup the browser
// staged for one is not kept.
void forget_staged_backup(const CommandContext& ctx) {
  std::error_code ignored;
  std::filesystem::remove(db::restore_upload_path(ctx.db->path()), ignored);
}

}  // namespace

Result<SetupStatus> check_setup_status_command(CommandContext& ctx, commands::NoArgs) {
  return commands::with_connection(ctx, check_setup_status);
}

Result<SetupWizardResult> complete_setup_wizard_command(CommandContext& ctx, commands::CompleteSetupWizardArgs args) {
  SetupHooks hooks;
  if (crypto::KeyCustody* keys = ctx.services.keys) {
    hooks.backup_audit_key = [keys](const std::filesystem::path& folder, db::Database& db) -> Status {
      // The wizard made this terminal the primary, which keeps the
      // installation's audit key: a new installation gets it now, so that
      // every entry from the first sign-in on is signed.
      if (keys->audit_key()) return refresh_audit_key_backup(*keys, folder, db);
      auto conn = TRY(db.lock());
      return keys->backup_audit_hmac_key(folder, *conn);
    };
  }
  const Services services = ctx.services;
  hooks.update_sync_config = [services](const db::TerminalConfig& config, const std::string& token) {
    hand_to_sync_manager(services, config, token);
  };
  auto done = complete_setup_wizard(ctx, args.input, hooks);
  if (done) forget_staged_backup(ctx);
  // A restaurant's first day is served as every later one: the platforms
  // hear the till and the backups run from now on, not from a restart.
  start_till_tasks(ctx.services);
  return done;
}

Result<JoinSetupResult> join_existing_setup_command(CommandContext& ctx, commands::JoinExistingSetupArgs args) {
  JoinHooks hooks;
  const Services services = ctx.services;
  hooks.hand_to_sync = [services, database = ctx.db](const db::TerminalConfig& config,
                                                     const std::optional<std::string>& token) {
    auto logger = log::get(kLogTarget);
    if (token && services.keys != nullptr && services.data_dir != nullptr) {
      if (auto st = keep_sync_token(*services.keys, *services.data_dir, *database, *token); !st) {
        logger->warn("Failed to keep the sync auth token: {}", st.error());
      }
    }
    if (hand_to_sync_manager(services, config, token) && token) {
      logger->info("Stored sync auth token from bootstrap response");
    }
  };
  auto joined = join_existing_setup(ctx, args.input, hooks);
  if (joined) forget_staged_backup(ctx);
  start_till_tasks(ctx.services);
  return joined;
}

Result<std::string> get_default_login_mode_command(CommandContext& ctx, commands::NoArgs) {
  return commands::with_connection(ctx, get_default_login_mode);
}

Result<bool> has_manager_pin_command(CommandContext& ctx, commands::TokenArgs args) {
  return commands::with_session(ctx, args.token, has_manager_pin);
}

Result<JoinCode> issue_join_code_command(CommandContext& ctx, commands::TokenArgs args) {
  return commands::with_permission(ctx, args.token, commands::row_code<&issue_join_code_command>(kRows),
                                   issue_join_code);
}

Result<commands::NoReply> restart_app_command(CommandContext& ctx, commands::NoArgs) {
  log::get(kLogTarget)->info("App restart requested (post-setup)");
  if (!ctx.app.restart()) log::get(kLogTarget)->warn("This host cannot restart the application");
  return commands::NoReply{};
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::setup
