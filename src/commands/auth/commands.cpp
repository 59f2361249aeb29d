#include "commands/auth/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/auth/recovery_key.hpp"
#include "commands/auth/session.hpp"
#include "commands/auth/sign_in.hpp"
#include "crypto/keys.hpp"

namespace tavolyn::auth {

using namespace commands;

AuthEnv command_env(const CommandContext&) {
  AuthEnv env;
  env.audit_key = [] { return crypto::audit_hmac_key(); };
  return env;
}

Result<LoginResult> login_command(CommandContext& ctx, LoginArgs args) {
  return login(*ctx.db, command_env(ctx), {std::move(args.input.username), std::move(args.input.password)});
}

Result<LoginResult> pin_login_command(CommandContext& ctx, PinLoginArgs args) {
  return pin_login(*ctx.db, command_env(ctx), {std::move(args.input.username), std::move(args.input.pin)});
}

Result<std::vector<LoginUser>> get_active_users_for_login_command(CommandContext& ctx, NoArgs) {
  return get_active_users_for_login(*ctx.db);
}

Result<LoginResult> validate_session_command(CommandContext& ctx, TokenArgs args) {
  return validate_session(*ctx.db, command_env(ctx), args.token);
}

Result<LoginResult> refresh_session_command(CommandContext& ctx, TokenArgs args) {
  return refresh_session(*ctx.db, command_env(ctx), args.token);
}

Result<bool> logout_command(CommandContext& ctx, TokenArgs args) {
  return logout(*ctx.db, command_env(ctx), args.token);
}

Result<std::vector<std::string>> get_current_user_permissions_command(CommandContext& ctx, TokenArgs args) {
  return get_current_user_permissions(*ctx.db, command_env(ctx), args.token);
}

Result<std::vector<std::string>> get_user_permissions_command(CommandContext& ctx, GetUserPermissionsArgs args) {
  return get_user_permissions(*ctx.db, command_env(ctx), args.token, args.user_id);
}

Result<bool> verify_user_pin_command(CommandContext& ctx, TokenPinArgs args) {
  return verify_user_pin(*ctx.db, command_env(ctx), args.token, args.pin);
}

Result<bool> unlock_user_account_command(CommandContext& ctx, UnlockUserAccountArgs args) {
  return unlock_user_account(*ctx.db, command_env(ctx), args.token, args.user_id, args.manager_pin);
}

Result<std::string> recover_with_key_command(CommandContext& ctx, RecoverWithKeyArgs args) {
  return recover_with_key(*ctx.db, command_env(ctx), args.recovery_key, args.new_password);
}

Result<std::string> regenerate_recovery_key_command(CommandContext& ctx, RegenerateRecoveryKeyArgs args) {
  return regenerate_recovery_key(*ctx.db, command_env(ctx), args.token, args.manager_pin);
}

Status save_recovery_key_file_command(CommandContext&, SaveRecoveryKeyFileArgs args) {
  return save_recovery_key_file(args.file_path, args.recovery_key);
}

Result<bool> update_manager_pin_command(CommandContext& ctx, UpdateManagerPinArgs args) {
  return update_manager_pin(*ctx.db, command_env(ctx), args.token, args.current_pin, args.new_pin);
}

Result<bool> reset_manager_pin_command(CommandContext& ctx, ResetManagerPinArgs args) {
  return reset_manager_pin(*ctx.db, command_env(ctx), args.token, args.owner_password, args.new_pin);
}

}  // namespace tavolyn::auth
