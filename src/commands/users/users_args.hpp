/*
 * Carries what the front end sends with a user command from JSON into typed structs. Each argument
 * struct lists its command's parameters in kParams, pairing the front end's camelCase name with a
 * member pointer; a parameter that is itself an object has a type whose json_record lists its
 * fields the same way. The structs have no checks of their own, so lengths, roles and permissions
 * are left to the code that receives them.
 */
#pragma once
// Argument records of the user commands and the parameters of those
// commands that take them. Each record is declared once; its object and array
// forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/users/user.hpp"

namespace tavolyn::commands {

struct ChangePasswordInput {
  std::optional<std::string> current_password{};
  std::string new_password{};
};
// The std::type_identity tag stands for the record type without needing a value of it, and lets
// argument-dependent lookup find this overload in the record's own namespace. A member added to
// the struct needs a field() here as well, or it keeps its default whatever the JSON holds.
template <class = void>
constexpr auto json_record(std::type_identity<ChangePasswordInput>) {
  using namespace tavolyn::json;
  return record<ChangePasswordInput>("ChangePasswordInput",
      field("currentPassword", &ChangePasswordInput::current_password),
      field("newPassword", &ChangePasswordInput::new_password));
}

// The argument `input` of `create_user` is the record of the user models.
using models::CreateUserInput;

struct SetPinInput {
  std::string pin{};
};
template <class = void>
constexpr auto json_record(std::type_identity<SetPinInput>) {
  using namespace tavolyn::json;
  return record<SetPinInput>("SetPinInput",
      field("pin", &SetPinInput::pin));
}

struct TestUserInput {
  std::string username{};
  std::string password{};
  std::string display_name{};
  std::string role{};
  std::string pin{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
};
template <class = void>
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

// Carries no role and no active flag, so a profile edit has no way to bring them in; those travel
// in UpdateUserInput.
struct UpdateProfileInput {
  std::optional<std::string> display_name{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
  std::optional<bool> alert_sound_enabled{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateProfileInput>) {
  using namespace tavolyn::json;
  return record<UpdateProfileInput>("UpdateProfileInput",
      field("displayName", &UpdateProfileInput::display_name),
      field("email", &UpdateProfileInput::email),
      field("phone", &UpdateProfileInput::phone),
      field("alertSoundEnabled", &UpdateProfileInput::alert_sound_enabled));
}

// A field left unset stays distinct from one given as an empty string or as false, so is_active
// has three states: not given, true and false.
struct UpdateUserInput {
  std::optional<std::string> display_name{};
  std::optional<std::string> role{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
  std::optional<bool> is_active{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateUserInput>) {
  using namespace tavolyn::json;
  return record<UpdateUserInput>("UpdateUserInput",
      field("displayName", &UpdateUserInput::display_name),
      field("role", &UpdateUserInput::role),
      field("email", &UpdateUserInput::email),
      field("phone", &UpdateUserInput::phone),
      field("isActive", &UpdateUserInput::is_active));
}

struct ChangePasswordArgs {
  std::string token;
  std::string user_id;
  ChangePasswordInput input;
  std::string changed_by;
  // Has to stand after the members: the initializer of a static member sees only what is declared
  // before it in the class. Being static, it adds nothing to the size of an argument object.
  static constexpr auto kParams =
      std::tuple{param("token", &ChangePasswordArgs::token), param("userId", &ChangePasswordArgs::user_id),
                 param("input", &ChangePasswordArgs::input), param("changedBy", &ChangePasswordArgs::changed_by)};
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
  // Three states, while get_users takes a plain bool: what an absent value means has to be settled
  // before that call.
  std::optional<bool> active_only;
  static constexpr auto kParams =
      std::tuple{param("token", &GetUsersArgs::token), param("activeOnly", &GetUsersArgs::active_only)};
};

// Has no field for the current password, unlike ChangePasswordArgs with its input record: a reset
// does not ask for it.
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

// The one argument struct here without a token. seed_test_users takes no parameters and refuses
// the call, so the list has nowhere to go.
struct SeedTestUsersArgs {
  std::vector<TestUserInput> users;
  static constexpr auto kParams = std::tuple{param("users", &SeedTestUsersArgs::users)};
};

struct SetUserPinArgs {
  std::string token;
  std::string user_id;
  SetPinInput input;
  static constexpr auto kParams = std::tuple{param("token", &SetUserPinArgs::token),
                                             param("userId", &SetUserPinArgs::user_id),
                                             param("input", &SetUserPinArgs::input)};
};

// Holds no user id: update_own_profile takes the account from the session's user, so a call cannot
// name another one.
struct UpdateOwnProfileArgs {
  std::string token;
  UpdateProfileInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateOwnProfileArgs::token), param("input", &UpdateOwnProfileArgs::input)};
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

}  // namespace tavolyn::commands
