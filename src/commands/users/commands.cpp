#include "commands/users/commands.hpp"

#include "commands/auth/commands.hpp"

namespace tavolyn::users {

using namespace commands;
using auth::command_env;

Result<std::vector<UserWithPermissions>> get_users_command(CommandContext& ctx, GetUsersArgs args) {
  return get_users(*ctx.db, command_env(ctx), args.token, args.active_only.value_or(false));
}

Result<UserWithPermissions> get_user_command(CommandContext& ctx, GetUserArgs args) {
  return get_user(*ctx.db, command_env(ctx), args.token, args.id);
}

Result<User> create_user_command(CommandContext& ctx, CreateUserArgs args) {
  auto& in = args.input;
  return create_user(*ctx.db, command_env(ctx), args.token,
                     {std::move(in.username), std::move(in.password), std::move(in.display_name), std::move(in.role),
                      std::move(in.pin), std::move(in.email), std::move(in.phone)});
}

Result<User> update_user_command(CommandContext& ctx, UpdateUserArgs args) {
  auto& in = args.input;
  return update_user(*ctx.db, command_env(ctx), args.token, args.id,
                     {std::move(in.display_name), std::move(in.role), std::move(in.email), std::move(in.phone),
                      in.is_active});
}

Result<bool> deactivate_user_command(CommandContext& ctx, DeactivateUserArgs args) {
  return deactivate_user(*ctx.db, command_env(ctx), args.token, args.id);
}

Result<User> update_own_profile_command(CommandContext& ctx, UpdateOwnProfileArgs args) {
  auto& in = args.input;
  return update_own_profile(*ctx.db, command_env(ctx), args.token,
                            {std::move(in.display_name), std::move(in.email), std::move(in.phone),
                             in.alert_sound_enabled});
}

Status seed_test_users_command(CommandContext&, SeedTestUsersArgs) { return seed_test_users(); }

Status cleanup_test_users_command(CommandContext&, NoArgs) { return cleanup_test_users(); }

Result<bool> set_user_pin_command(CommandContext& ctx, SetUserPinArgs args) {
  return set_user_pin(*ctx.db, command_env(ctx), args.token, args.user_id, args.input.pin);
}

Result<bool> change_password_command(CommandContext& ctx, ChangePasswordArgs args) {
  return change_password(*ctx.db, command_env(ctx), args.token, args.user_id,
                         {std::move(args.input.new_password), std::move(args.input.current_password)});
}

Result<bool> reset_user_password_command(CommandContext& ctx, ResetUserPasswordArgs args) {
  return reset_user_password(*ctx.db, command_env(ctx), args.token, args.user_id, args.new_password);
}

}  // namespace tavolyn::users
