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
constexpr auto json_record(std::type_identity<AssignRoleInput>) {
  using namespace tavolyn::json;
  return record<AssignRoleInput>("AssignRoleInput",
      field("userId", &AssignRoleInput::user_id),
      field("roleId", &AssignRoleInput::role_id));
}

struct ChangePasswordInput {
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
  std::string role;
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

struct UpdateProfileInput {
  std::optional<std::string> display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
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
  std::optional<std::vector<std::string>> permission_ids;
};
constexpr auto json_record(std::type_identity<UpdateRoleInput>) {
  using namespace tavolyn::json;
  return record<UpdateRoleInput>("UpdateRoleInput",
      field("name", &UpdateRoleInput::name),
      field("description", &UpdateRoleInput::description),
      field("permissionIds", &UpdateRoleInput::permission_ids));
}

struct UpdateUserInput {
  std::optional<std::string> display_name;
  std::optional<std::string> role;
  std::optional<std::string> email;
  std::optional<std::string> phone;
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

struct AssignRoleToUserArgs {
  AssignRoleInput input;
  static constexpr auto kParams = std::tuple{param("input", &AssignRoleToUserArgs::input)};
};

struct ChangePasswordArgs {
  ChangePasswordInput input;
  static constexpr auto kParams = std::tuple{param("input", &ChangePasswordArgs::input)};
};

struct CreateRoleArgs {
  CreateRoleInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateRoleArgs::input)};
};

struct CreateUserArgs {
  CreateUserInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateUserArgs::input)};
};

struct LoginArgs {
  LoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &LoginArgs::input)};
};

struct PinLoginArgs {
  PinLoginInput input;
  static constexpr auto kParams = std::tuple{param("input", &PinLoginArgs::input)};
};

struct SeedTestUsersArgs {
  std::vector<TestUserInput> users;
  static constexpr auto kParams = std::tuple{param("users", &SeedTestUsersArgs::users)};
};

struct SetUserPinArgs {
  SetPinInput input;
  static constexpr auto kParams = std::tuple{param("input", &SetUserPinArgs::input)};
};

struct UpdateOwnProfileArgs {
  UpdateProfileInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateOwnProfileArgs::input)};
};

struct UpdateRoleArgs {
  UpdateRoleInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateRoleArgs::input)};
};

struct UpdateUserArgs {
  UpdateUserInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateUserArgs::input)};
};

}  // namespace tavolyn::commands
