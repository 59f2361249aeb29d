/*
 * Plain data holders for what is sent back to the screens, each paired with a constexpr
 * `json_record` overload that the JSON layer picks by type. A snake_case member is tied to its
 * camelCase key only in that overload, so a new member stays out of the JSON until a field is
 * added there. LoginResult nests a User and so relies on User's own overload, while
 * UserWithPermissions is built from a User by moving its members across.
 */
#pragma once
// The records that the sign-in, session and user commands return, with their
// JSON forms: keys in the order below, an absent optional value written as null.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/record.hpp"

namespace tavolyn::auth {

// Neither the password hash nor the PIN hash has a place here: `has_pin` says only whether a PIN
// exists. Code that must check a secret has to read the hash elsewhere, and adding it to this type
// would put it within reach of the JSON form.
struct User {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool is_active = true;
  std::optional<std::string> last_login_at;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;
  bool must_change_password = false;
  bool has_pin = false;
  bool alert_sound_enabled = true;
};
constexpr auto json_record(std::type_identity<User>) {
  using namespace tavolyn::json;
  // `hasPin` comes near the end here but right after `isActive` in UserWithPermissions. The two
  // orders are independent, so neither list can be copied over the other without changing the
  // output.
  return record<User>("User", field("id", &User::id), field("username", &User::username),
                      field("displayName", &User::display_name), field("role", &User::role),
                      field("email", &User::email), field("phone", &User::phone),
                      field("isActive", &User::is_active), field("lastLoginAt", &User::last_login_at),
                      field("createdBy", &User::created_by), field("createdAt", &User::created_at),
                      field("updatedAt", &User::updated_at),
                      field("mustChangePassword", &User::must_change_password), field("hasPin", &User::has_pin),
                      field("alertSoundEnabled", &User::alert_sound_enabled));
}

// A user as the user screens list it, with the role's older dotted codes.
struct UserWithPermissions {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  bool is_active = true;
  bool has_pin = false;
  std::optional<std::string> last_login_at;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;
  bool must_change_password = false;
  bool alert_sound_enabled = true;
  std::vector<std::string> permissions;

  static UserWithPermissions from(User u, std::vector<std::string> permissions) {
    // The braces fill members by position, so this list must follow the declaration order above,
    // where `has_pin` precedes `last_login_at`, unlike in User. Swapping two neighbours of the
    // same type, such as `created_at` and `updated_at`, would still compile and silently exchange
    // their values.
    return {std::move(u.id),         std::move(u.username),      std::move(u.display_name),
            std::move(u.role),       std::move(u.email),         std::move(u.phone),
            u.is_active,             u.has_pin,                  std::move(u.last_login_at),
            std::move(u.created_by), std::move(u.created_at),    std::move(u.updated_at),
            u.must_change_password,  u.alert_sound_enabled,      std::move(permissions)};
  }
};
constexpr auto json_record(std::type_identity<UserWithPermissions>) {
  using namespace tavolyn::json;
  using U = UserWithPermissions;
  return record<U>("UserWithPermissions", field("id", &U::id), field("username", &U::username),
                   field("displayName", &U::display_name), field("role", &U::role), field("email", &U::email),
                   field("phone", &U::phone), field("isActive", &U::is_active), field("hasPin", &U::has_pin),
                   field("lastLoginAt", &U::last_login_at), field("createdBy", &U::created_by),
                   field("createdAt", &U::created_at), field("updatedAt", &U::updated_at),
                   field("mustChangePassword", &U::must_change_password),
                   field("alertSoundEnabled", &U::alert_sound_enabled), field("permissions", &U::permissions));
}

struct LoginResult {
  User user;
  // The session token in plain form. The sessions table keeps only its digest, so the token cannot
  // be read back from there later.
  std::string token;
  std::string expires_at;
  // The codes of the user's role at the moment of the answer; a later change of the role shows
  // only in a newly built result.
  std::vector<std::string> permissions;
};
constexpr auto json_record(std::type_identity<LoginResult>) {
  using namespace tavolyn::json;
  return record<LoginResult>("LoginResult", field("user", &LoginResult::user), field("token", &LoginResult::token),
                             field("expiresAt", &LoginResult::expires_at),
                             field("permissions", &LoginResult::permissions));
}

// One entry of the sign-in screen's user list.
struct LoginUser {
  // Contact data, account state and PIN state are left out on purpose of scope: this entry carries
  // just what identifies a user and the role.
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
};
constexpr auto json_record(std::type_identity<LoginUser>) {
  using namespace tavolyn::json;
  return record<LoginUser>("LoginUser", field("id", &LoginUser::id), field("username", &LoginUser::username),
                           field("displayName", &LoginUser::display_name), field("role", &LoginUser::role));
}

}  // namespace tavolyn::auth
