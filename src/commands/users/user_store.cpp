#include "commands/users/user_store.hpp"

#include "models/row.hpp"

namespace tavolyn::users {
db::DbResult<User> read_user(db::Connection& conn, std::string_view user_id) {
  return conn.query_row(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?1",
                        models::RowReader<User>{}, user_id);
}

db::DbResult<User> read_user_by_username(db::Connection& conn, std::string_view username) {
  return conn.query_row(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.username = ?1",
                        models::RowReader<User>{}, username);
}

db::DbResult<std::vector<OwnerAccount>> active_owner_accounts(db::Connection& conn) {
  return conn.query_map("SELECT id, username FROM users WHERE role = 'owner' AND is_active = 1",
                        models::RowReader<OwnerAccount>{});
}

db::DbResult<std::int64_t> count_users_with_username(db::Connection& conn, std::string_view username) {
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
  return conn.query_one<std::optional<std::string>>("SELECT pin FROM users WHERE id = ?1", user_id);
}

}  // namespace tavolyn::users
