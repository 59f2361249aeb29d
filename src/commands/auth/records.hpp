#pragma once
// The records that the sign-in, session and user commands return. Their JSON
// forms (key names and order) are written where the commands are registered.

#include <optional>
#include <string>
#include <vector>

namespace tavolyn::auth {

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

// A user as the user screens list it, with the role's older dotted codes.
struct UserWithPermissions {
  User user;
  std::vector<std::string> permissions;
};

struct LoginResult {
  User user;
  std::string token;
  std::string expires_at;
  std::vector<std::string> permissions;
};

// One entry of the sign-in screen's user list.
struct LoginUser {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
};

}  // namespace tavolyn::auth
