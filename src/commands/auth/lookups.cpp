/*
 * Small reads on the users and terminal_config tables, each a single statement with its values
 * bound as parameters. Column positions in the row readers follow the order of the SELECT list, so
 * the two must change together.
 */
#include "commands/auth/lookups.hpp"

namespace tavolyn::auth {

db::DbResult<std::vector<OwnerAccount>> active_owner_accounts(db::Connection& conn) {
  return conn.query_map("SELECT id, username FROM users WHERE role = 'owner' AND is_active = 1",
                        [](const db::Row& r) -> db::DbResult<OwnerAccount> {
                          // Braces evaluate from left to right, so column 0 fills id and column 1
                          // username.
                          return OwnerAccount{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
                        });
}

db::DbResult<std::int64_t> count_users_with_username(db::Connection& conn, std::string_view username) {
  // Has no is_active filter, so a name held by a deactivated user still counts. An unknown name
  // gives 0, not an error.
  return conn.query_one<std::int64_t>("SELECT COUNT(*) FROM users WHERE username = ?1", username);
}

db::DbResult<std::string> user_role_by_id(db::Connection& conn, std::string_view user_id) {
  return conn.query_one<std::string>("SELECT role FROM users WHERE id = ?1", user_id);
}

db::DbResult<std::string> this_terminal_id(db::Connection& conn) {
  return conn.query_one<std::string>("SELECT terminal_id FROM terminal_config WHERE id = 1");
}

db::DbResult<UserSummary> user_summary_by_id(db::Connection& conn, std::string_view user_id) {
  return conn.query_row(
      "SELECT username, display_name, role, is_active FROM users WHERE id = ?1",
      [](const db::Row& r) -> db::DbResult<UserSummary> {
        // is_active is stored as an integer; anything but 0 reads as true.
        return UserSummary{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                           TRY(r.get<std::int64_t>(3)) != 0};
      },
      user_id);
}

db::DbResult<bool> user_has_pin(db::Connection& conn, std::string_view user_id) {
  // For a NULL pin the first test is 0, and 0 AND NULL is 0 in SQL, so the result is a plain false
  // and not a NULL that would fail the read.
  auto v = TRY(conn.query_one<std::int64_t>("SELECT pin IS NOT NULL AND pin != '' FROM users WHERE id = ?1", user_id));
  return v != 0;
}

db::DbResult<std::string> user_password_hash(db::Connection& conn, std::string_view user_id) {
  return conn.query_one<std::string>("SELECT password_hash FROM users WHERE id = ?1", user_id);
}

}  // namespace tavolyn::auth
