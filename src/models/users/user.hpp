#pragma once
// Users, roles and permissions: the rows that the full-sync bundle carries,
// the views that the user, role and sign-in commands return (never with a
// password or PIN hash), and the input of `create_user`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// What every form of a user shares.
struct UserProfile {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;  // a `roles` name
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool is_active = true;
  std::optional<std::string> last_login_at;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;
  bool must_change_password = false;
  bool alert_sound_enabled = true;
};

// A user as the user commands return it: whether a PIN is set, never the PIN.
struct User : UserProfile {
  bool has_pin = false;
};

// A user with the older dotted permission names of its role.
struct UserWithPermissions : User {
  std::vector<std::string> permissions;
};

// A whole `users` row with the stored bcrypt hashes, as the bundle carries it.
struct SyncUser : UserProfile {
  std::string password_hash;
  std::optional<std::string> pin;
  std::optional<std::string> role_id;
};

namespace detail::user_fields {
using P = UserProfile;
using namespace json;
inline constexpr auto id = field("id", &P::id).column("id");
inline constexpr auto username = field("username", &P::username).column("username");
inline constexpr auto display_name = field("displayName", &P::display_name).column("display_name");
inline constexpr auto role = field("role", &P::role).column("role");
inline constexpr auto email = field("email", &P::email).column("email");
inline constexpr auto phone = field("phone", &P::phone).column("phone");
inline constexpr auto is_active = field("isActive", &P::is_active).column("is_active");
inline constexpr auto last_login_at = field("lastLoginAt", &P::last_login_at).column("last_login_at");
inline constexpr auto created_by = field("createdBy", &P::created_by).column("created_by");
inline constexpr auto created_at = field("createdAt", &P::created_at).column("created_at");
inline constexpr auto updated_at = field("updatedAt", &P::updated_at).column("updated_at");
inline constexpr auto must_change_password =
    field("mustChangePassword", &P::must_change_password).column("must_change_password");
inline constexpr auto alert_sound_enabled =
    field("alertSoundEnabled", &P::alert_sound_enabled).column("alert_sound_enabled");
// Not a column of `users`: a query selects it as `pin IS NOT NULL AS has_pin`.
inline constexpr auto has_pin = field("hasPin", &User::has_pin).column("has_pin");
}  // namespace detail::user_fields

template <class = void>
constexpr auto json_record(std::type_identity<SyncUser>) {
  using namespace detail::user_fields;
  return json::record<SyncUser>("SyncUser", id, username, display_name, role,
      json::field("passwordHash", &SyncUser::password_hash).column("password_hash"),
      json::field("pin", &SyncUser::pin).column("pin"),
      email, phone, is_active, last_login_at, created_by, created_at, updated_at,
      must_change_password.defaults_to(false),
      json::field("roleId", &SyncUser::role_id).column("role_id"),
      alert_sound_enabled.defaults_to(true));
}

template <class = void>
constexpr auto json_record(std::type_identity<User>) {
  using namespace detail::user_fields;
  return json::record<User>("User", id, username, display_name, role, email, phone, is_active, last_login_at,
                            created_by, created_at, updated_at, must_change_password, has_pin, alert_sound_enabled);
}

// `hasPin` stands right after `isActive` here, unlike in `User`.
template <class = void>
constexpr auto json_record(std::type_identity<UserWithPermissions>) {
  using namespace detail::user_fields;
  return json::record<UserWithPermissions>("UserWithPermissions", id, username, display_name, role, email, phone,
                                           is_active, has_pin, last_login_at, created_by, created_at, updated_at,
                                           must_change_password, alert_sound_enabled,
                                           json::field("permissions", &UserWithPermissions::permissions));
}

// One grant of `role_permissions_v2`.
struct SyncRolePermission {
  std::string role_id;
  std::string permission_id;
  std::optional<std::string> created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncRolePermission>) {
  using namespace json;
  using T = SyncRolePermission;
  return record<T>("SyncRolePermission",
      field("roleId", &T::role_id).column("role_id"),
      field("permissionId", &T::permission_id).column("permission_id"),
      field("createdAt", &T::created_at).column("created_at"));
}

// An active user on the sign-in screen.
struct LoginUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
};

template <class = void>
constexpr auto json_record(std::type_identity<LoginUser>) {
  using namespace json;
  using T = LoginUser;
  return record<T>("LoginUser",
      field("id", &T::id).column("id"),
      field("username", &T::username).column("username"),
      field("displayName", &T::display_name).column("display_name"),
      field("role", &T::role).column("role"));
}

// The own profile that a waiter's handheld shows: whether a PIN or password
// is set, never the hashes.
struct HandheldProfile {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool has_pin = false;
  bool has_password = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<HandheldProfile>) {
  using namespace json;
  using T = HandheldProfile;
  return record<T>("CaptainProfile",
      field("id", &T::id).column("id"),
      field("username", &T::username).column("username"),
      field("displayName", &T::display_name).column("display_name"),
      field("role", &T::role).column("role"),
      field("email", &T::email).column("email"),
      field("phone", &T::phone).column("phone"),
      field("hasPin", &T::has_pin).column("has_pin"),
      field("hasPassword", &T::has_password).column("has_password"));
}

struct Role {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool is_system = false;  // the six system roles cannot be deleted or renamed
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<Role>) {
  using namespace json;
  using T = Role;
  return record<T>("Role",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("description", &T::description).column("description"),
      field("isSystem", &T::is_system).column("is_system"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// A `permissions` row without its creation time.
struct PermissionRow {
  std::string id;
  std::string code;  // area:action
  std::string category;
  std::string name;
  std::optional<std::string> description;
};

template <class = void>
constexpr auto json_record(std::type_identity<PermissionRow>) {
  using namespace json;
  using T = PermissionRow;
  return record<T>("Permission",
      field("id", &T::id).column("id"),
      field("code", &T::code).column("code"),
      field("category", &T::category).column("category"),
      field("name", &T::name).column("name"),
      field("description", &T::description).column("description"));
}

struct RoleWithPermissions {
  Role role;
  std::vector<PermissionRow> permissions;  // by category, then name
};

template <class = void>
constexpr auto json_record(std::type_identity<RoleWithPermissions>) {
  using namespace json;
  using T = RoleWithPermissions;
  return record<T>("RoleWithPermissions", field("role", &T::role), field("permissions", &T::permissions));
}

// The result of a sign-in or a session check.
struct LoginResult {
  User user;
  std::string token;       // 64 lower-case hexadecimal characters
  std::string expires_at;  // local "%Y-%m-%d %H:%M:%S"
  std::vector<std::string> permissions;  // area:action codes of the user's role
};

template <class = void>
constexpr auto json_record(std::type_identity<LoginResult>) {
  using namespace json;
  using T = LoginResult;
  return record<T>("LoginResult",
      field("user", &T::user),
      field("token", &T::token),
      field("expiresAt", &T::expires_at),
      field("permissions", &T::permissions));
}

// The argument `input` of `create_user`; the password and PIN arrive in
// clear and are stored only as hashes.
struct CreateUserInput {
  std::string username;
  std::string password;
  std::string display_name;
  std::string role;
  std::optional<std::string> pin;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreateUserInput>) {
  using namespace json;
  using T = CreateUserInput;
  return record<T>("CreateUserInput",
      field("username", &T::username),
      field("password", &T::password),
      field("displayName", &T::display_name),
      field("role", &T::role),
      field("pin", &T::pin),
      field("email", &T::email),
      field("phone", &T::phone));
}

}  // namespace tavolyn::models
