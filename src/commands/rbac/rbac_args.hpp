/*
 * Declares what the role commands receive, in two kinds of record. The Input records describe JSON
 * objects through a json_record overload, and the Args records list the parameters of a command in
 * kParams, with an Input record as one of them where there is more to send. In both, the outside
 * name, such as roleId, is paired with a member pointer, such as role_id, so renaming a member
 * leaves the outside form unchanged.
 */
#pragma once
// Argument records of the role commands and the parameters of those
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

namespace tavolyn::commands {

struct AssignRoleInput {
  std::string user_id{};
  std::string role_id{};
};
// The std::type_identity argument carries only the type and selects the overload.
// Argument-dependent lookup finds it through AssignRoleInput, so it must stay in the same
// namespace as the record.
template <class = void>
constexpr auto json_record(std::type_identity<AssignRoleInput>) {
  using namespace tavolyn::json;
  return record<AssignRoleInput>("AssignRoleInput",
      field("userId", &AssignRoleInput::user_id),
      field("roleId", &AssignRoleInput::role_id));
}

struct CreateRoleInput {
  std::string name{};
  std::optional<std::string> description{};
  // May be empty: create_role then makes a role without permissions.
  std::vector<std::string> permission_ids{};
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateRoleInput>) {
  using namespace tavolyn::json;
  return record<CreateRoleInput>("CreateRoleInput",
      field("name", &CreateRoleInput::name),
      field("description", &CreateRoleInput::description),
      field("permissionIds", &CreateRoleInput::permission_ids));
}

// A member without a value means that update_role leaves that part alone. For permission_ids,
// absent and empty differ: absent keeps the present permissions, while an empty list removes them
// all.
struct UpdateRoleInput {
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::vector<std::string>> permission_ids{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateRoleInput>) {
  using namespace tavolyn::json;
  return record<UpdateRoleInput>("UpdateRoleInput",
      field("name", &UpdateRoleInput::name),
      field("description", &UpdateRoleInput::description),
      field("permissionIds", &UpdateRoleInput::permission_ids));
}

struct AssignRoleToUserArgs {
  std::string token;
  AssignRoleInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &AssignRoleToUserArgs::token), param("input", &AssignRoleToUserArgs::input)};
};

struct CheckPermissionArgs {
  std::string token;
  // A permission code in the form that Actor::holds takes, such as "purchase_order:manage", not
  // the id of a permission row.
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

// Shared by get_role_command and delete_role_command.
struct RoleIdArgs {
  std::string token;
  std::string role_id;
  static constexpr auto kParams = std::tuple{param("token", &RoleIdArgs::token), param("roleId", &RoleIdArgs::role_id)};
};

struct UpdateRoleArgs {
  std::string token;
  std::string role_id;
  UpdateRoleInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateRoleArgs::token),
                                             param("roleId", &UpdateRoleArgs::role_id),
                                             param("input", &UpdateRoleArgs::input)};
};

}  // namespace tavolyn::commands
