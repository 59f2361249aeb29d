/*
 * Sessions are rows found by the digest of their token; the token itself exists only with its
 * holder and in the results returned here. `create_session` writes the row, and validating and
 * refreshing share one lookup that accepts only active, unexpired rows. Both then read the user
 * and the role's codes again, so a changed role takes effect at the next call without a new
 * sign-in. `logout` switches the row off but keeps it.
 */
#include "commands/auth/session.hpp"

#include "commands/audit/audit_chain.hpp"
#include "commands/auth/rows.hpp"
#include "commands/users/user_store.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::auth {
namespace {

// The user of a live session, and the session's expiry.
struct LiveSession {
  std::string user_id;
  std::string expires_at;
};
constexpr auto json_record(std::type_identity<LiveSession>) {
  using namespace json;
  return record<LiveSession>("LiveSession", field("userId", &LiveSession::user_id).column("user_id"),
                             field("expiresAt", &LiveSession::expires_at).column("expires_at"));
}

// An unknown token, an ended session and one whose expiry equals `now` all give no row. Times are
// compared as text, so `now` must come in the format in which `expires_at` was stored. The caller
// passes it in, so that the check and the update that follows use the same moment.
db::DbResult<LiveSession> find_live_session(db::Connection& conn, std::string_view token, const std::string& now) {
  return conn.query_row(
      "SELECT user_id, expires_at FROM user_sessions WHERE token_digest = ?1 AND is_active = 1 AND expires_at > ?2",
      models::RowReader<LiveSession>{}, commands::session_token_digest(token), now);
}

}  // namespace

// Neither the user nor the account's state is checked here; the caller must have done so. The
// returned value is the only chance to get the plain token.
Result<NewSession> create_session(db::Connection& conn, const Services& services, std::string_view user_id,
                                  std::string_view role, const std::optional<std::string>& terminal_id) {
  std::string id = new_uuid_v4();
  auto token = random_hex_token(32);
  if (!token) return err("Failed to create session: " + token.error());
  auto now = services.now();
  std::string created = format_local(now);
  std::string expires = format_local(now + kSessionLifetime);
  auto role_stamp = conn.query_one<std::string>("SELECT updated_at FROM roles WHERE name = ?1", role);
  // The session remembers when its role was last updated. If that time cannot be read, the
  // session's own creation time takes its place, so the column still gets a value.
  std::string role_permissions_at = role_stamp ? *role_stamp : created;
  auto inserted = conn.execute(
      "INSERT INTO user_sessions (id, user_id, terminal_id, token_digest, expires_at, created_at, last_activity_at, "
      "is_active, role_permissions_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, 1, ?7)",
      id, user_id, terminal_id, commands::session_token_digest(*token), expires, created, role_permissions_at);
  if (!inserted) return err("Failed to create session: " + inserted.error().text());
  return NewSession{std::move(token).value(), expires, created};
}

// Records activity but leaves the expiry alone, and returns the stored one; only `refresh_session`
// extends a session. A session whose user cannot be read is answered like an invalid token.
Result<LoginResult> validate_session(db::Connection& conn, const Services& services, std::string_view token) {
  std::string now = services.now_text();
  auto session = find_live_session(conn, token, now);
  if (!session) return err(commands::kInvalidSession);
  auto user = users::read_user(conn, session->user_id);
  if (!user) return err(commands::kInvalidSession);
  if (!user->is_active) return err("User account is deactivated");
  TRY(conn.execute("UPDATE user_sessions SET last_activity_at = ?1 WHERE token_digest = ?2", now,
                   commands::session_token_digest(token)));
  auto codes = TRY(commands::role_permission_codes(conn, user->role));
  return LoginResult{std::move(user).value(), std::string(token), std::move(session->expires_at), std::move(codes)};
}

Result<LoginResult> refresh_session(db::Connection& conn, const Services& services, std::string_view token) {
  auto now = services.now();
  std::string now_text = format_local(now);
  // The new expiry counts from now, not from the old expiry, so two refreshes in a row do not add
  // up to two lifetimes.
  std::string expires = format_local(now + kSessionLifetime);
  // An expired session cannot be revived: the lookup must still find it live before the update
  // moves its expiry.
  auto session = find_live_session(conn, token, now_text);
  if (!session) return err(commands::kInvalidSession);
  TRY(conn.execute("UPDATE user_sessions SET expires_at = ?1, last_activity_at = ?2 WHERE token_digest = ?3", expires,
                   now_text, commands::session_token_digest(token)));
  auto user = TRY(users::read_user(conn, session->user_id));
  if (!user.is_active) return err("User account is deactivated");
  auto codes = TRY(commands::role_permission_codes(conn, user.role));
  return LoginResult{std::move(user), std::string(token), expires, std::move(codes)};
}

Result<bool> logout(db::Connection& conn, const Services& services, std::string_view token) {
  const std::string digest = commands::session_token_digest(token);
  // The user must be read before the update, since this query matches active rows only and would
  // find nothing afterwards.
  auto who =
      conn.query_one<std::string>("SELECT user_id FROM user_sessions WHERE token_digest = ?1 AND is_active = 1", digest);
  int changed = TRY(conn.execute("UPDATE user_sessions SET is_active = 0 WHERE token_digest = ?1", digest));
  // The update does not ask whether the session was active or expired, so false means that no row
  // has this token. A second logout with the same token returns true again but writes no audit
  // entry, because `who` is then empty.
  if (changed == 0) return false;
  if (who) {
    if (auto username = users::username_by_id(conn, *who)) {
      TRY(audit::record_audit_entry(conn, services,
                                    {.user_id = *who,
                                     .username = *username,
                                     .action = "logout",
                                     .entity_type = "user",
                                     .entity_id = *who,
                                     .terminal_id = db::read_terminal_id(conn)}));
    }
  }
  return true;
}

Result<std::vector<std::string>> get_user_permissions(db::Connection& conn, const Services&, const Actor& actor,
                                                      std::string_view user_id) {
  constexpr std::string_view view = commands::in_body_code<&get_user_permissions_command>(kRows, "user:view");
  // Users may read their own codes without the permission. The check precedes the lookup, so a
  // caller without it gets the same refusal whether or not the other user exists.
  if (actor.user_id != user_id && !actor.holds(view)) {
    return err(commands::permission_denied_text(view));
  }
  auto role = users::user_role_by_id(conn, user_id);
  if (!role) return err("User not found");
  return commands::role_permission_codes(conn, *role);
}

}  // namespace tavolyn::auth
