/*
 * Runs the SQL on the users table that the other user code builds on, one statement per method,
 * with ids, names and hashes bound as parameters rather than put into the text. A RowReader fills
 * a record from the named columns, so the aliases in a SELECT must match the column names given in
 * that record's json_record. Nothing here checks rights or opens a transaction; that is left to
 * the caller.
 */
#include "commands/users/user_store.hpp"

#include "models/row.hpp"

namespace tavolyn::users {
db::DbResult<User> read_user(db::Connection& conn, std::string_view user_id) {
  // The alias u is required, because kUserColumns names its columns as u.id, u.username and so on.
  return conn.query_row(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?1",
                        models::RowReader<User>{}, user_id);
}

db::DbResult<User> read_user_by_username(db::Connection& conn, std::string_view username) {
  return conn.query_row(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.username = ?1",
                        models::RowReader<User>{}, username);
}

db::DbResult<std::vector<OwnerAccount>> active_owner_accounts(db::Connection& conn) {
  // An account whose is_active is NULL is left out, since NULL = 1 is not true in SQL.
  return conn.query_map("SELECT id, username FROM users WHERE role = 'owner' AND is_active = 1",
                        models::RowReader<OwnerAccount>{});
}

db::DbResult<std::int64_t> count_users_with_username(db::Connection& conn, std::string_view username) {
  // Deactivated accounts count as well, so their usernames stay taken.
  return conn.query_one<std::int64_t>("SELECT COUNT(*) FROM users WHERE username = ?1", username);
}

db::DbResult<std::string> user_role_by_id(db::Connection& conn, std::string_view user_id) {
  return conn.query_one<std::string>("SELECT role FROM users WHERE id = ?1", user_id);
}

db::DbResult<std::string> username_by_id(db::Connection& conn, std::string_view user_id) {
  return conn.query_one<std::string>("SELECT username FROM users WHERE id = ?1", user_id);
}

db::DbResult<UserSummary> user_summary_by_id(db::Connection& conn, std::string_view user_id) {
  return conn.query_row("SELECT username, display_name, role, COALESCE(is_active, 0) AS is_active FROM users WHERE id = ?1",
                        models::RowReader<UserSummary>{}, user_id);
}

db::DbResult<std::string> user_password_hash(db::Connection& conn, std::string_view user_id) {
  return conn.query_one<std::string>("SELECT password_hash FROM users WHERE id = ?1", user_id);
}

db::DbResult<std::optional<std::string>> user_pin_hash(db::Connection& conn, std::string_view user_id) {
  // pin may be NULL, hence the optional inside the result: a missing row is an error, a NULL pin
  // is a value.
  return conn.query_one<std::optional<std::string>>("SELECT pin FROM users WHERE id = ?1", user_id);
}

db::DbResult<AccountState> account_state(db::Connection& conn, std::string_view user_id) {
  return conn.query_row(
      "SELECT id, username, display_name, role, COALESCE(is_active, 0) AS is_active FROM users WHERE id = ?1",
      models::RowReader<AccountState>{}, user_id);
}

db::DbResult<SignInAccount> sign_in_account(db::Connection& conn, std::string_view username) {
  // is_active is returned, not filtered on, so a caller can tell a deactivated user from an
  // unknown one.
  return conn.query_row(
      "SELECT id, username, display_name, role, COALESCE(is_active, 0) AS is_active, pin, password_hash "
      "FROM users WHERE username = ?1",
      models::RowReader<SignInAccount>{}, username);
}

db::DbResult<models::HandheldProfile> read_handheld_profile(db::Connection& conn, std::string_view user_id) {
  // Only whether each secret is set leaves the database; NULL and '' both read as not set.
  return conn.query_row(
      "SELECT id, username, display_name, role, email, phone, COALESCE(pin, '') != '' AS has_pin, "
      "COALESCE(password_hash, '') != '' AS has_password FROM users WHERE id = ?1",
      models::RowReader<models::HandheldProfile>{}, user_id);
}

db::DbResult<std::vector<DeviceSignInEntry>> handheld_sign_in_users(db::Connection& conn) {
  // The IS NOT NULL test makes has_pin 0 for a NULL pin; pin != '' alone would give NULL.
  return conn.query_map(
      "SELECT id, username, display_name, role, (pin IS NOT NULL AND pin != '') AS has_pin FROM users "
      "WHERE is_active = 1 AND role IN ('waiter', 'captain', 'manager', 'owner') ORDER BY display_name",
      models::RowReader<DeviceSignInEntry>{});
}

db::DbResult<std::vector<DeviceSignInEntry>> kitchen_display_sign_in_users(db::Connection& conn) {
  return conn.query_map(
      "SELECT id, username, display_name, role, (pin IS NOT NULL AND pin != '') AS has_pin FROM users "
      "WHERE is_active = 1 AND role IN ('kitchen', 'manager', 'owner') ORDER BY role, display_name",
      models::RowReader<DeviceSignInEntry>{});
}

db::DbResult<int> update_contact_fields(db::Connection& conn, std::string_view user_id, const ContactFields& fields) {
  // An absent field binds NULL and COALESCE keeps the old value; an empty string is not NULL and
  // overwrites it. With only phone given, display_name and email are written back unchanged.
  return conn.execute(
      "UPDATE users SET display_name = COALESCE(?1, display_name), email = COALESCE(?2, email), "
      "phone = COALESCE(?3, phone) WHERE id = ?4",
      fields.display_name, fields.email, fields.phone, user_id);
}

db::DbResult<std::string> stored_secret(db::Connection& conn, std::string_view user_id, Secret secret) {
  return conn.query_one<std::string>(secret == Secret::pin
                                         ? "SELECT COALESCE(pin, '') FROM users WHERE id = ?1"
                                         : "SELECT COALESCE(password_hash, '') FROM users WHERE id = ?1",
                                     user_id);
}

db::DbResult<int> replace_secret_if_unchanged(db::Connection& conn, std::string_view user_id, Secret secret,
                                              std::string_view hashed, std::string_view verified) {
  // Check and write are one statement, so no other write can slip in between. If H1 was verified
  // and a reset has stored H2 since, the WHERE matches no row. A NULL pin does not match either,
  // not even when verified is ''.
  return conn.execute(secret == Secret::pin
                          ? "UPDATE users SET pin = ?1 WHERE id = ?2 AND pin = ?3"
                          : "UPDATE users SET password_hash = ?1 WHERE id = ?2 AND password_hash = ?3",
                      hashed, user_id, verified);
}

}  // namespace tavolyn::users
