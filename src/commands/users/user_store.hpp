#pragma once
// The SQL of user accounts that the sign-in, session and user commands and
// the devices' routes share: the one select list of the User record, the
// projections the devices read, single-value reads, and the writes a waiter
// makes to the own account from a handheld. Each runs on the caller's
// connection, held locked for a write. A single-row read fails with "Query returned
// no rows" when no row matches, or the database's text; each caller decides
// what that means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/row.hpp"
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
template <class = void>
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
template <class = void>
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

// A user as a device's session check sees it. `is_active` is 0 when NULL.
struct AccountState {
  models::LoginUser info;
  std::int64_t is_active = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AccountState>) {
  using namespace json;
  using T = AccountState;
  return record<T>("AccountState", models::same_row("info", &T::info),
                   field("isActive", &T::is_active).column("is_active"));
}

// A user as a device's sign-in checks it, with the hashes to check against.
struct SignInAccount {
  models::LoginUser info;
  std::int64_t is_active = 0;
  std::optional<std::string> pin;
  std::string password_hash;
};
template <class = void>
constexpr auto json_record(std::type_identity<SignInAccount>) {
  using namespace json;
  using T = SignInAccount;
  return record<T>("SignInAccount", models::same_row("info", &T::info),
                   field("isActive", &T::is_active).column("is_active"), field("pin", &T::pin).column("pin"),
                   field("passwordHash", &T::password_hash).column("password_hash"));
}

db::DbResult<AccountState> account_state(db::Connection& conn, std::string_view user_id);
db::DbResult<SignInAccount> sign_in_account(db::Connection& conn, std::string_view username);
db::DbResult<models::HandheldProfile> read_handheld_profile(db::Connection& conn, std::string_view user_id);

// An active user on a device's sign-in screen, and whether a PIN is set.
struct DeviceSignInEntry {
  models::LoginUser info;
  bool has_pin = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<DeviceSignInEntry>) {
  using namespace json;
  using T = DeviceSignInEntry;
  return record<T>("DeviceSignInEntry", models::same_row("info", &T::info),
                   field("hasPin", &T::has_pin).column("has_pin"));
}
// The active owners, captains, managers and waiters, by display name.
db::DbResult<std::vector<DeviceSignInEntry>> handheld_sign_in_users(db::Connection& conn);
// The active owners, kitchen staff and managers, by role then display name.
db::DbResult<std::vector<DeviceSignInEntry>> kitchen_display_sign_in_users(db::Connection& conn);

// ---- the own account, from a handheld

// The columns a waiter corrects from a handheld; an absent one stays as it is.
struct ContactFields {
  std::optional<std::string> display_name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
};
// Writes only the named columns (not `updated_at`); how many rows changed.
db::DbResult<int> update_contact_fields(db::Connection& conn, std::string_view user_id, const ContactFields& fields);

enum class Secret { pin, password };
// The stored hash; empty when none is set.
db::DbResult<std::string> stored_secret(db::Connection& conn, std::string_view user_id, Secret secret);
// Stores `hashed` only while the stored hash is still `verified`, so that a
// change made meanwhile (a manager's reset, the same waiter elsewhere) is not
// undone; 0 when it was.
db::DbResult<int> replace_secret_if_unchanged(db::Connection& conn, std::string_view user_id, Secret secret,
                                              std::string_view hashed, std::string_view verified);

}  // namespace tavolyn::users
