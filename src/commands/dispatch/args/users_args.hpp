/*
 * Declares what the user, role and sign-in commands accept, in two layers. The `...Input` records
 * are JSON objects, each described by a `json_record` overload that ties its keys to members. The
 * `...Args` structs are whole parameter lists, whose `kParams` tuple does the same for each
 * parameter and often includes one of those records as `input`. A name that callers send is thus
 * spelled only in a `field` or `param` entry, and a new member needs such an entry to be filled.
 */
#pragma once
// Argument records of the commands of Users, roles and sign-in, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/dispatch/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct AssignRoleInput {
  std::string user_id;
  std::string role_id;
};
// Found by argument-dependent lookup: `type_identity<AssignRoleInput>` brings in the namespace of
// the record, so the overload must stay in the same namespace as its struct. The argument carries
// no data and only selects the overload. The using-directive sits inside the function so that
// short names such as `field` and `record` do not spread to whoever includes the header.
constexpr auto json_record(std::type_identity<AssignRoleInput>) {
  using namespace tavolyn::json;
  return record<AssignRoleInput>("AssignRoleInput",
      field("userId", &AssignRoleInput::user_id),
      field("roleId", &AssignRoleInput::role_id));
}

struct ChangePasswordInput {
  // Optional, so that a request without the current password can be told apart from one that sends
  // an empty text.
  std::optional<std::string> current_password;
  std::string new_password;
};
constexpr auto json_record(std::type_identity<ChangePasswordInput>) {
  using namespace tavolyn::json;
  return record<ChangePasswordInput>("ChangePasswordInput",
      field("currentPassword", &ChangePasswordInput::current_password),
      field("newPassword", &ChangePasswordInput::new_password));
}

struct CreateRoleInput {
  std::string name;
  std::optional<std::string> description;
  // Not optional, unlike the same member in `UpdateRoleInput`: a new role has no earlier
  // permissions to keep, and an empty list simply names none.
  std::vector<std::string> permission_ids;
};
constexpr auto json_record(std::type_identity<CreateRoleInput>) {
  using namespace tavolyn::json;
  return record<CreateRoleInput>("CreateRoleInput",
      field("name", &CreateRoleInput::name),
      field("description", &CreateRoleInput::description),
      field("permissionIds", &CreateRoleInput::permission_ids));
}

struct CreateUserInput {
  std::string username;
  std::string password;
  std::string display_name;
  // A role given as text under the key `role`, whereas `AssignRoleInput` refers to a role by its
  // id.
  std::string role;
  // A PIN is text and not a number, because a number would lose leading zeros: "0042" would become
  // 42. Here it can be absent, so an account can be described without one.
  std::optional<std::string> pin;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};
constexpr auto json_record(std::type_identity<CreateUserInput>) {
  using namespace tavolyn::json;
  return record<CreateUserInput>("CreateUserInput",
      field("username", &CreateUserInput::username),
      field("password", &CreateUserInput::password),
      field("displayName", &CreateUserInput::display_name),
      field("role", &CreateUserInput::role),
      field("pin", &CreateUserInput::pin),
      field("email", &CreateUserInput::email),
      field("phone", &CreateUserInput::phone));
}

// Carries no session token, since signing in comes before there is one.
struct LoginInput {
  std::string username;
  std::string password;
};
constexpr auto json_record(std::type_identity<LoginInput>) {
  using namespace tavolyn::json;
  return record<LoginInput>("LoginInput",
      field("username", &LoginInput::username),
      field("password", &LoginInput::password));
}

// A record of its own beside `LoginInput`, so that a PIN arrives under its own key and cannot be
// taken for a password.
struct PinLoginInput {
  std::string username;
  std::string pin;
};
constexpr auto json_record(std::type_identity<PinLoginInput>) {
  using namespace tavolyn::json;
  return record<PinLoginInput>("PinLoginInput",
      field("username", &PinLoginInput::username),
      field("pin", &PinLoginInput::pin));
}

struct SetPinInput {
  std::string pin;
};
constexpr auto json_record(std::type_identity<SetPinInput>) {
  using namespace tavolyn::json;
  return record<SetPinInput>("SetPinInput",
      field("pin", &SetPinInput::pin));
}

// Has the same keys as `CreateUserInput`, but here `pin` is mandatory. A key renamed in one record
// has to be renamed in the other if the two are to stay alike.
struct TestUserInput {
  std::string username;
  std::string password;
  std::string display_name;
  std::string role;
  std::string pin;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};
constexpr auto json_record(std::type_identity<TestUserInput>) {
  using namespace tavolyn::json;
  return record<TestUserInput>("TestUserInput",
      field("username", &TestUserInput::username),
      field("password", &TestUserInput::password),
      field("displayName", &TestUserInput::display_name),
      field("role", &TestUserInput::role),
      field("pin", &TestUserInput::pin),
      field("email", &TestUserInput::email),
      field("phone", &TestUserInput::phone));
}

// Has no role and no active flag, so a profile update cannot carry either; those belong to
// `UpdateUserInput`.
struct UpdateProfileInput {
  std::optional<std::string> display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // Has three states: absent, true and false. Testing the optional itself only tells whether a
  // value was given, so a given false also passes `if (alert_sound_enabled)`; read the value with
  // `*` or `value_or`.
  std::optional<bool> alert_sound_enabled;
};
constexpr auto json_record(std::type_identity<UpdateProfileInput>) {
  using namespace tavolyn::json;
  return record<UpdateProfileInput>("UpdateProfileInput",
      field("displayName", &UpdateProfileInput::display_name),
      field("email", &UpdateProfileInput::email),
      field("phone", &UpdateProfileInput::phone),
      field("alertSoundEnabled", &UpdateProfileInput::alert_sound_enabled));
}

struct UpdateRoleInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  // An absent list and an empty list are different values: the first says nothing about
  // permissions, the second names none. Code that reads it must test for presence before looking
  // at the size.
  std::optional<std::vector<std::string>> permission_ids;
};
constexpr auto json_record(std::type_identity<UpdateRoleInput>) {
  using namespace tavolyn::json;
  return record<UpdateRoleInput>("UpdateRoleInput",
      field("name", &UpdateRoleInput::name),
      field("description", &UpdateRoleInput::description),
      field("permissionIds", &UpdateRoleInput::permission_ids));
}

// Neither the username nor the password is a member, so this record cannot change them. Password
// changes have parameters of their own in `ChangePasswordArgs` and `ResetUserPasswordArgs`.
struct UpdateUserInput {
  std::optional<std::string> display_name;
  std::optional<std::string> role;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  // As with the sound setting, a given false still makes the optional itself true, so test for
  // presence and value separately.
  std::optional<bool> is_active;
};
constexpr auto json_record(std::type_identity<UpdateUserInput>) {
  using namespace tavolyn::json;
  return record<UpdateUserInput>("UpdateUserInput",
      field("displayName", &UpdateUserInput::display_name),
      field("role", &UpdateUserInput::role),
      field("email", &UpdateUserInput::email),
      field("phone", &UpdateUserInput::phone),
      field("isActive", &UpdateUserInput::is_active));
}

// Parameters, in the order in which they are read.

// Commands whose only parameter is the session token.
struct TokenArgs {
  std::string token;
  static constexpr auto kParams = std::tuple{param("token", &TokenArgs::token)};
};

// The user and the role are both inside `input`, not parameters beside it, unlike commands that
// take `userId` directly.
struct AssignRoleToUserArgs {
  std::string token;
  AssignRoleInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &AssignRoleToUserArgs::token), param("input", &AssignRoleToUserArgs::input)};
};

// `userId` is the account whose password changes, while `changedBy` is a separate parameter; the
// two may differ, so do not merge them.
struct ChangePasswordArgs {
  std::string token;
  std::string user_id;
  ChangePasswordInput input;
  std::string changed_by;
  static constexpr auto kParams =
      std::tuple{param("token", &ChangePasswordArgs::token), param("userId", &ChangePasswordArgs::user_id),
                 param("input", &ChangePasswordArgs::input), param("changedBy", &ChangePasswordArgs::changed_by)};
};

// Names no user: the session token is the only thing here that leads to one.
// `GetUserPermissionsArgs` does take a user id.
struct CheckPermissionArgs {
  std::string token;
  std::string permission;
  static constexpr auto kParams =
      std::tuple{param("token", &CheckPermissionArgs::token), param("permission", &CheckPermissionArgs::permission)};
};

struct CreateRoleArgs {
  std::string token;
  CreateRoleInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &CreateRoleArgs::token), param("input", &CreateRoleArgs::input)};
};

struct CreateUserArgs {
  std::string token;
  CreateUserInput input;
  std::string created_by;
  static constexpr auto kParams =
      std::tuple{param("token", &CreateUserArgs::token), param("input", &CreateUserArgs::input),
                 param("createdBy", &CreateUserArgs::created_by)};
};

struct DeactivateUserArgs {
  std::string token;
  // Sent as `id`, not `userId`. The structs for reading, updating and deactivating a user share
  // this spelling, while those for passwords, PINs and unlocking use `userId`; callers depend on
  // the exact name.
  std::string id;
  std::string deactivated_by;
  static constexpr auto kParams =
      std::tuple{param("token", &DeactivateUserArgs::token), param("id", &DeactivateUserArgs::id),
                 param("deactivatedBy", &DeactivateUserArgs::deactivated_by)};
};

struct GetUserArgs {
  std::string token;
  std::string id;
  static constexpr auto kParams = std::tuple{param("token", &GetUserArgs::token), param("id", &GetUserArgs::id)};
};

struct GetUsersArgs {
  std::string token;
  // Can be absent, so the command has to choose what a missing filter means; absent and false are
  // distinct here.
  std::optional<bool> active_only;
  static constexpr auto kParams =
      std::tuple{param("token", &GetUsersArgs::token), param("activeOnly", &GetUsersArgs::active_only)};
};

struct GetUserPermissionsArgs {
  std::string token;
  std::string user_id;
  static constexpr auto kParams = std::tuple{param("token", &GetUserPermissionsArgs::token),
                                             param("userId", &GetUserPermissionsArgs::user_id)};
};

// The one parameter is called `input`, so the username and password arrive nested in an object and
// not at the top level.
struct LoginArgs {
  LoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &LoginArgs::input)};
};

struct PinLoginArgs {
  PinLoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &PinLoginArgs::input)};
};

// Has no token either: a recovery key takes the place of a session. Both values are top-level
// parameters, not wrapped in an `input` object.
struct RecoverWithKeyArgs {
  std::string recovery_key;
  std::string new_password;
  static constexpr auto kParams = std::tuple{param("recoveryKey", &RecoverWithKeyArgs::recovery_key),
                                             param("newPassword", &RecoverWithKeyArgs::new_password)};
};

struct RegenerateRecoveryKeyArgs {
  std::string token;
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &RegenerateRecoveryKeyArgs::token),
                                             param("managerPin", &RegenerateRecoveryKeyArgs::manager_pin)};
};

// Asks for the owner's password instead of the current PIN, which suits a PIN that has been
// forgotten. `UpdateManagerPinArgs` is the variant that can carry the current PIN.
struct ResetManagerPinArgs {
  std::string token;
  std::string owner_password;
  std::string new_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &ResetManagerPinArgs::token),
                 param("ownerPassword", &ResetManagerPinArgs::owner_password),
                 param("newPin", &ResetManagerPinArgs::new_pin)};
};

// Has no field for the current password, which is what separates it from `ChangePasswordArgs`.
struct ResetUserPasswordArgs {
  std::string token;
  std::string user_id;
  std::string new_password;
  std::string reset_by;
  static constexpr auto kParams =
      std::tuple{param("token", &ResetUserPasswordArgs::token), param("userId", &ResetUserPasswordArgs::user_id),
                 param("newPassword", &ResetUserPasswordArgs::new_password),
                 param("resetBy", &ResetUserPasswordArgs::reset_by)};
};

struct RoleIdArgs {
  std::string token;
  std::string role_id;
  static constexpr auto kParams = std::tuple{param("token", &RoleIdArgs::token), param("roleId", &RoleIdArgs::role_id)};
};

struct SaveRecoveryKeyFileArgs {
  std::string file_path;
  std::string recovery_key;
  static constexpr auto kParams = std::tuple{param("filePath", &SaveRecoveryKeyFileArgs::file_path),
                                             param("recoveryKey", &SaveRecoveryKeyFileArgs::recovery_key)};
};

// The records arrive as one array under `users`, and an empty array is a valid value of this type.
struct SeedTestUsersArgs {
  std::vector<TestUserInput> users;
  static constexpr auto kParams = std::tuple{param("users", &SeedTestUsersArgs::users)};
};

// The PIN is nested in `input`, so callers send an object with a `pin` key, not a bare text as in
// `TokenPinArgs`.
struct SetUserPinArgs {
  std::string token;
  std::string user_id;
  SetPinInput input;
  static constexpr auto kParams = std::tuple{param("token", &SetUserPinArgs::token),
                                             param("userId", &SetUserPinArgs::user_id),
                                             param("input", &SetUserPinArgs::input)};
};

// `userId` is the locked account; the PIN is the manager's and not that user's.
struct UnlockUserAccountArgs {
  std::string token;
  std::string user_id;
  std::string manager_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &UnlockUserAccountArgs::token), param("userId", &UnlockUserAccountArgs::user_id),
                 param("managerPin", &UnlockUserAccountArgs::manager_pin)};
};

struct UpdateManagerPinArgs {
  std::string token;
  // Optional, so that a first PIN can be sent when there is no current one to give.
  std::optional<std::string> current_pin;
  std::string new_pin;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateManagerPinArgs::token),
                 param("currentPin", &UpdateManagerPinArgs::current_pin),
                 param("newPin", &UpdateManagerPinArgs::new_pin)};
};

// Has no user id, so the account to change can only come from the session token. Adding an id here
// would turn it into an update of other users.
struct UpdateOwnProfileArgs {
  std::string token;
  UpdateProfileInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateOwnProfileArgs::token), param("input", &UpdateOwnProfileArgs::input)};
};

// The role id stays outside `input`, so the record holds only the values to change, and the role
// being changed is never one of them.
struct UpdateRoleArgs {
  std::string token;
  std::string role_id;
  UpdateRoleInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateRoleArgs::token),
                                             param("roleId", &UpdateRoleArgs::role_id),
                                             param("input", &UpdateRoleArgs::input)};
};

struct UpdateUserArgs {
  std::string token;
  std::string id;
  UpdateUserInput input;
  std::string updated_by;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateUserArgs::token), param("id", &UpdateUserArgs::id),
                 param("input", &UpdateUserArgs::input), param("updatedBy", &UpdateUserArgs::updated_by)};
};

// The session token and a PIN typed on the screen (screen lock, manager PIN).
struct TokenPinArgs {
  std::string token;
  std::string pin;
  static constexpr auto kParams = std::tuple{param("token", &TokenPinArgs::token), param("pin", &TokenPinArgs::pin)};
};

}  // namespace tavolyn::commands
