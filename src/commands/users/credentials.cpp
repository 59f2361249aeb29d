/*
 * Sets, changes and resets a user's PIN or password for callers that hold a database, an AuthEnv
 * and a token. Each public method checks the new secret first, then locks the connection and keeps
 * it until it returns, so session check, role check, hashing, UPDATE and audit entry run under one
 * lock. The two password methods also switch off the user's sessions. The announcement comes last,
 * so it goes out only after the change is written and audited.
 */
#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "commands/auth/session.hpp"
#include "commands/users/users.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "db/terminal.hpp"

namespace tavolyn::users {
namespace {

// Audit details for the two password methods; set_user_pin leaves sessions alone and so records
// none.
constexpr const char* kSessionsInvalidated = "{\"sessions_invalidated\": true}";

// Announces a credential change with the user's values as stored now; a user
// that cannot be read is announced with empty texts.
void announce_credentials(db::Connection& conn, const AuthEnv& env, std::string_view user_id,
                          const char* change_type, const std::string& now) {
  // A user that cannot be read also goes out as inactive, the default of UserSummary::is_active.
  auto u = auth::user_summary_by_id(conn, user_id).value_or(auth::UserSummary{});
  env.announce({std::string(user_id), u.username, u.display_name, u.role, change_type, u.is_active, now});
}

// Whether the session's user may act on the user `target_id`.
Result<bool> may_manage(db::Connection& conn, std::string_view actor_id, std::string_view target_id,
                        const char* actor_missing) {
  // Both roles are read from the users table at this moment, so a role changed since sign-in
  // counts. A manager may act on a waiter but not on another manager; an owner may act on anyone.
  auto actor_role = auth::user_role_by_id(conn, actor_id);
  if (!actor_role) return err(actor_missing);
  auto target_role = auth::user_role_by_id(conn, target_id);
  if (!target_role) return err("User not found");
  return can_assign_role(*actor_role, *target_role);
}

}  // namespace

Result<bool> set_user_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view user_id,
                          std::string_view pin) {
  TRY(crypto::validate_pin_strength(pin));
  auto conn = TRY(db.lock());
  auto actor = TRY(auth::authorize_session(*conn, env, token, {}));
  // The own PIN needs no role check. Without this test a waiter could not set it, because
  // can_assign_role gives false for waiter on waiter.
  if (user_id != actor.user_id) {
    if (!TRY(may_manage(*conn, actor.user_id, user_id, "User not found"))) {
      return err("You don't have permission to set this user's PIN");
    }
  }
  auto hash = TRY(crypto::hash_pin(pin));
  std::string now = env.now_text();
  auto written = conn->execute("UPDATE users SET pin = ?1, updated_at = ?2 WHERE id = ?3", hash, now, user_id);
  if (!written) return err("Failed to set PIN: " + written.error().text());
  TRY(auth::record_audit_entry(*conn,
                               {.user_id = actor.user_id,
                                .action = "pin_changed",
                                .entity_type = "user",
                                .entity_id = std::string(user_id),
                                .terminal_id = db::read_terminal_id(*conn)},
                               env));
  announce_credentials(*conn, env, user_id, "pin_changed", now);
  return true;
}

Result<bool> change_password(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view user_id,
                             const ChangePasswordInput& in) {
  TRY(crypto::validate_password_strength(in.new_password));
  auto conn = TRY(db.lock());
  auto actor = TRY(auth::authorize_session(*conn, env, token, {}));
  // For the own account the proof is the current password, not the role; for another user it is
  // the role, and current_password is ignored.
  if (user_id == actor.user_id) {
    if (!in.current_password) return err("Current password required when changing your own password");
    auto stored = auth::user_password_hash(*conn, user_id);
    if (!stored) return err("User not found");
    auto match = crypto::bcrypt_verify(*in.current_password, *stored);
    // A verification that fails to run and a wrong password give the same answer.
    if (!match || !*match) return err("Current password is incorrect");
  } else if (!TRY(may_manage(*conn, actor.user_id, user_id, "Changer not found"))) {
    return err("You don't have permission to change this user's password");
  }
  auto hash = TRY(crypto::hash_password(in.new_password));
  std::string now = env.now_text();
  // Clears must_change_password along with storing the hash; reset_user_password leaves that flag
  // as it stands.
  auto written = conn->execute(
      "UPDATE users SET password_hash = ?1, must_change_password = 0, updated_at = ?2 WHERE id = ?3", hash, now,
      user_id);
  if (!written) return err("Failed to change password: " + written.error().text());
  (void)conn->execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", user_id);
  TRY(auth::record_audit_entry(*conn,
                               {.user_id = actor.user_id,
                                .action = "password_changed",
                                .entity_type = "user",
                                .entity_id = std::string(user_id),
                                .details = kSessionsInvalidated,
                                .terminal_id = db::read_terminal_id(*conn)},
                               env));
  announce_credentials(*conn, env, user_id, "password_changed", now);
  return true;
}

Result<bool> reset_user_password(db::Database& db, const AuthEnv& env, std::string_view token,
                                 std::string_view user_id, std::string_view new_password) {
  TRY(crypto::validate_password_strength(new_password));
  auto conn = TRY(db.lock());
  auto actor = TRY(auth::require_permission(*conn, env, token, "user:reset_password"));
  // There is no branch for the own account here: a manager resetting their own password is
  // refused, as manager on manager is false, while an owner passes.
  if (!TRY(may_manage(*conn, actor.user_id, user_id, "Resetter not found"))) {
    return err("You don't have permission to reset this user's password");
  }
  auto hash = TRY(crypto::hash_password(new_password));
  std::string now = env.now_text();
  auto written =
      conn->execute("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3", hash, now, user_id);
  if (!written) return err("Failed to reset password: " + written.error().text());
  (void)conn->execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", user_id);
  TRY(auth::record_audit_entry(*conn,
                               {.user_id = actor.user_id,
                                .action = "password_reset",
                                .entity_type = "user",
                                .entity_id = std::string(user_id),
                                .details = kSessionsInvalidated,
                                .terminal_id = db::read_terminal_id(*conn)},
                               env));
  // Listeners get the same change type as for change_password; only the audit entry tells a reset
  // apart.
  announce_credentials(*conn, env, user_id, "password_changed", now);
  return true;
}

}  // namespace tavolyn::users
