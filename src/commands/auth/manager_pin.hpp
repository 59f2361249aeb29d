#pragma once
// The installation's manager PIN (bcrypt text in settings row 1), the unlock
// of a manager-locked account and the screen-lock PIN check.
//
// The manager PIN check counts no attempts. The screen-lock check goes
// through the sign-in throttle, lockout and attempt journal, and answers its
// refusals no faster than a real PIN check.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/env.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::auth {

// "Manager PIN is required", "Failed to retrieve settings: " + cause,
// "Manager PIN not configured. Please set a manager PIN in settings.",
// "Invalid manager PIN", "PIN verification failed". Runs on the caller's
// connection and lock.
Status require_manager_pin(db::Connection& conn, std::string_view pin);
// The settings screen's twin: its not-configured text is "Manager PIN not configured".
Status check_manager_pin_for_settings(db::Connection& conn, std::string_view pin);

Result<bool> unlock_user_account(db::Database& db, const AuthEnv& env, std::string_view token,
                                 std::string_view user_id, std::string_view manager_pin);
Result<bool> verify_user_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view pin);

// Manager PIN commands.
Status verify_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view pin);
Result<bool> update_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token,
                                const std::optional<std::string>& current_pin, std::string_view new_pin);
Result<bool> reset_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token,
                               std::string_view owner_password, std::string_view new_pin);

// Local time as RFC 3339 with the local offset ("2025-03-14T09:15:00+05:30").
std::string format_local_rfc3339(SystemTime t);

}  // namespace tavolyn::auth
