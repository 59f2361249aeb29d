#pragma once
// The rows of users in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/users/commands.hpp"
#include "commands/users/users_args.hpp"

namespace tavolyn::users {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 2 Users, roles and sign-in
      command<ChangePasswordArgs, &change_password_command>("change_password", 2, Mode::sync),
      command<NoArgs, &cleanup_test_users_command>("cleanup_test_users", 2, Mode::sync),
      command<CreateUserArgs, &create_user_command>("create_user", 2, Mode::sync, needs("user:create")),
      command<DeactivateUserArgs, &deactivate_user_command>("deactivate_user", 2, Mode::sync, needs("user:delete")),
      command<GetUserArgs, &get_user_command>("get_user", 2, Mode::sync),
      command<GetUsersArgs, &get_users_command>("get_users", 2, Mode::sync, needs("user:view")),
      command<ResetUserPasswordArgs, &reset_user_password_command>("reset_user_password", 2, Mode::sync, needs("user:reset_password")),
      command<SeedTestUsersArgs, &seed_test_users_command>("seed_test_users", 2, Mode::sync),
      command<SetUserPinArgs, &set_user_pin_command>("set_user_pin", 2, Mode::sync),
      command<UpdateOwnProfileArgs, &update_own_profile_command>("update_own_profile", 2, Mode::sync),
      command<UpdateUserArgs, &update_user_command>("update_user", 2, Mode::sync, needs("user:edit")),
  };
}();

}  // namespace tavolyn::users
