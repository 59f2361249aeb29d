#pragma once
// User accounts: the lists, creation and editing, deactivation, one's own
// profile, and the rule of who may manage whom.
//
// The acting user is always the user of the session that `token` names; ids
// that the front end sends alongside (createdBy, updatedBy, deactivatedBy)
// are accepted and not relied upon. Writes run without a transaction: each
// statement commits as it runs, and a later failure (a failing audit entry
// included) is returned while the earlier writes stay. Changes are announced
// to the other terminals after the change and its audit entry are stored.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/env.hpp"
#include "commands/auth/records.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::users {

using auth::AuthEnv;
using auth::User;
using auth::UserWithPermissions;

inline constexpr std::array<std::string_view, 6> kValidRoles = {"owner",   "manager", "cashier",
                                                                "waiter",  "kitchen", "bar"};

// Whether a user of role `actor` may give role `target`, or act on a user of
// role `target`: an owner on everyone; a manager on cashier, waiter and
// kitchen; nobody else on anyone.
bool can_assign_role(std::string_view actor, std::string_view target);

struct CreateUserInput {
  std::string username;
  std::string password;
  std::string display_name;
  std::string role;
  std::optional<std::string> pin;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};

struct UpdateUserInput {
  std::optional<std::string> display_name = std::nullopt;
  std::optional<std::string> role = std::nullopt;
  std::optional<std::string> email = std::nullopt;
  std::optional<std::string> phone = std::nullopt;
  std::optional<bool> is_active = std::nullopt;
};

struct UpdateProfileInput {
  std::optional<std::string> display_name = std::nullopt;
  std::optional<std::string> email = std::nullopt;
  std::optional<std::string> phone = std::nullopt;
  std::optional<bool> alert_sound_enabled = std::nullopt;
};

Result<std::vector<UserWithPermissions>> get_users(db::Database& db, const AuthEnv& env, std::string_view token,
                                                   bool active_only);
Result<UserWithPermissions> get_user(db::Database& db, const AuthEnv& env, std::string_view token,
                                     std::string_view id);

Result<User> create_user(db::Database& db, const AuthEnv& env, std::string_view token, const CreateUserInput& input);
Result<User> update_user(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view id,
                         const UpdateUserInput& input);
Result<bool> deactivate_user(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view id);
Result<User> update_own_profile(db::Database& db, const AuthEnv& env, std::string_view token,
                                const UpdateProfileInput& input);
// Present in the command table; refuse every call.
Status seed_test_users();
Status cleanup_test_users();

// Credentials. The rule for the new secret comes first, then the session.
struct ChangePasswordInput {
  std::string new_password;
  std::optional<std::string> current_password;
};
Result<bool> set_user_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view user_id,
                          std::string_view pin);
Result<bool> change_password(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view user_id,
                             const ChangePasswordInput& input);
Result<bool> reset_user_password(db::Database& db, const AuthEnv& env, std::string_view token,
                                 std::string_view user_id, std::string_view new_password);

}  // namespace tavolyn::users
