#pragma once
// Single-value reads about a user or this terminal, shared by the sign-in and
// user commands. Each runs on the caller's (locked) connection. A single-row
// lookup fails when the statement cannot run, no row matches, or a column is
// NULL; each caller decides what that means.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::auth {

struct OwnerAccount {
  std::string id;
  std::string username;
};

struct UserSummary {
  std::string username;
  std::string display_name;
  std::string role;
  bool is_active = false;
};

db::DbResult<std::vector<OwnerAccount>> active_owner_accounts(db::Connection& conn);
db::DbResult<std::int64_t> count_users_with_username(db::Connection& conn, std::string_view username);
db::DbResult<std::string> user_role_by_id(db::Connection& conn, std::string_view user_id);
db::DbResult<std::string> this_terminal_id(db::Connection& conn);
db::DbResult<UserSummary> user_summary_by_id(db::Connection& conn, std::string_view user_id);
db::DbResult<bool> user_has_pin(db::Connection& conn, std::string_view user_id);
db::DbResult<std::string> user_password_hash(db::Connection& conn, std::string_view user_id);

}  // namespace tavolyn::auth
