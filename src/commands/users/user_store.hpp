#pragma once
// The SQL of user accounts that the sign-in, session and user commands share:
// the one select list of the User record and single-value reads. Each runs on
// the caller's locked connection. A single-row read fails with "Query returned
// no rows" when no row matches, or the database's text; each caller decides
// what that means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/users/user.hpp"

namespace tavolyn::users {

using models::User;

// The User record's columns of `users u`, ready for "SELECT " + kUserColumns +
// " FROM users u ...". A flag left NULL reads as its column default; `has_pin`
// is whether a non-empty PIN is stored. The user screens' list and detail
// (kListedUserColumns) have always counted an empty PIN as set.
#define TAVOLYN_USER_COLUMNS                                                                                \
  "u.id, u.username, u.display_name, u.role, u.email, u.phone, COALESCE(u.is_active, 0) AS is_active, "    \
  "u.last_login_at, u.created_by, u.created_at, u.updated_at, "                                             \
  "COALESCE(u.must_change_password, 0) AS must_change_password, "                                            \
  "COALESCE(u.alert_sound_enabled, 1) AS alert_sound_enabled, "
inline constexpr const char* kUserColumns = TAVOLYN_USER_COLUMNS "(u.pin IS NOT NULL AND u.pin != '') AS has_pin";
inline constexpr const char* kListedUserColumns = TAVOLYN_USER_COLUMNS "(u.pin IS NOT NULL) AS has_pin";
#undef TAVOLYN_USER_COLUMNS

db::DbResult<User> read_user(db::Connection& conn, std::string_view user_id);
db::DbResult<User> read_user_by_username(db::Connection& conn, std::string_view username);

struct OwnerAccount {
  std::string id;
  std::string username;
};
constexpr auto json_record(std::type_identity<OwnerAccount>) {
  using namespace json;
  return record<OwnerAccount>("OwnerAccount", field("id", &OwnerAccount::id).column("id"),
                              field("username", &OwnerAccount::username).column("username"));
}

// What a change announcement says of a user.
struct UserSummary {
  std::string username;
  std::string display_name;
  std::string role;
  bool is_active = false;
};
constexpr auto json_record(std::type_identity<UserSummary>) {
  using namespace json;
  using T = UserSummary;
  return record<T>("UserSummary", field("username", &T::username).column("username"),
                   field("displayName", &T::display_name).column("display_name"),
                   field("role", &T::role).column("role"), field("isActive", &T::is_active).column("is_active"));
}

db::DbResult<std::vector<OwnerAccount>> active_owner_accounts(db::Connection& conn);
db::DbResult<std::int64_t> count_users_with_username(db::Connection& conn, std::string_view username);
db::DbResult<std::string> user_role_by_id(db::Connection& conn, std::string_view user_id);
db::DbResult<std::string> username_by_id(db::Connection& conn, std::string_view user_id);
db::DbResult<UserSummary> user_summary_by_id(db::Connection& conn, std::string_view user_id);
db::DbResult<std::string> user_password_hash(db::Connection& conn, std::string_view user_id);
// The stored PIN hash; none when no PIN is set.
db::DbResult<std::optional<std::string>> user_pin_hash(db::Connection& conn, std::string_view user_id);

}  // namespace tavolyn::users
