/*
 * Holds the rules for who may change which user, and the writes that follow. The methods get a
 * connection and an Actor from their caller; roles are read from the users table, and
 * can_assign_role decides. A change runs as checks, UPDATE or INSERT, audit entry, then
 * announcement, so nothing is announced that failed to be written or audited. Creating a user and
 * changing a secret are split into begin, hash and finish: NewUser and CredentialChange carry the
 * data between them, the hash steps use no connection, and errors met there wait in the record
 * until finish reports them.
 */
#include "commands/users/users.hpp"

#include <algorithm>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/users/user_store.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::users {
namespace {

bool is_valid_role(std::string_view role) {
  return std::find(kValidRoles.begin(), kValidRoles.end(), role) != kValidRoles.end();
}

std::string invalid_role_message(std::string_view role) {
  std::string list;
  // The first role gets only an opening quote, later ones a comma before it, so owner and manager
  // give "owner", "manager".
  for (auto r : kValidRoles) list += (list.empty() ? "\"" : ", \"") + std::string(r) + "\"";
  return "Invalid role: " + std::string(role) + ". Valid roles: [" + list + "]";
}

// A user as the user screens list it, with the role's older dotted codes.
Result<UserWithPermissions> with_permissions(db::Connection& conn, User user) {
  // Read before the move below, after which user.role can no longer be relied on.
  auto codes = TRY(commands::legacy_role_permissions(conn, user.role));
  UserWithPermissions out;
  static_cast<User&>(out) = std::move(user);
  out.permissions = std::move(codes);
  return out;
}

// One assignment of an UPDATE built from the keys that were given; the column
// names are fixed here, the values are bound.
struct Assignment {
  // Goes into the SQL text as it is, so it must be a literal from this code.
  const char* column;
  db::Value value;
};

// Builds and runs one UPDATE for the given assignments. display_name and email give "UPDATE users
// SET display_name = ?1, email = ?2, updated_at = ?3 WHERE id = ?4". The set must not be empty:
// the text would then read "SET , updated_at", which is not valid SQL. An id that matches no row
// is not reported as a failure.
Status run_update(db::Connection& conn, std::vector<Assignment> set, std::string_view now, std::string_view id,
                  const char* failure) {
  std::string sql = "UPDATE users SET ";
  int n = 0;
  for (const auto& a : set) {
    if (n > 0) sql += ", ";
    ++n;
    sql += std::string(a.column) + " = ?" + std::to_string(n);
  }
  sql += ", updated_at = ?" + std::to_string(n + 1) + " WHERE id = ?" + std::to_string(n + 2);
  // The lambda gathers the errors of prepare, bind and step in one place, where the caller's
  // prefix is put before the text.
  auto run = [&]() -> db::DbResult<void> {
    auto stmt = TRY(conn.prepare(sql));
    int i = 0;
    for (const auto& a : set) TRY(stmt.bind(++i, a.value));
    TRY(stmt.bind(++i, now));
    TRY(stmt.bind(++i, id));
    TRY(stmt.step());
    return {};
  };
  if (auto r = run(); !r) return err(failure + r.error().text());
  return {};
}

db::Value text_value(const std::string& s) { return db::Value(s); }

// Sends two messages: the user's new values, and a notice that records of users changed. The User
// passed in must already hold the stored state, updated_at included.
void announce(const Services& services, const User& u, const char* change_type) {
  sync::broadcast_user_changed(services.sync(), u.id, u.username, u.display_name, u.role, change_type, u.is_active,
                               u.updated_at);
  sync::announce_records_detached(services.sync(), {"users"});
}

// Announces a change with the user's values as stored now; a user that
// cannot be read is announced with empty texts.
void announce_stored(db::Connection& conn, const Services& services, std::string_view user_id,
                     const char* change_type, const std::string& now) {
  auto u = user_summary_by_id(conn, user_id).value_or(UserSummary{});
  sync::broadcast_user_changed(services.sync(), user_id, u.username, u.display_name, u.role, change_type, u.is_active,
                               now);
  sync::announce_records_detached(services.sync(), {"users"});
}

// Whether the actor may act on the user `target_id`.
Result<bool> may_manage(db::Connection& conn, std::string_view actor_id, std::string_view target_id,
                        const char* actor_missing) {
  auto actor_role = user_role_by_id(conn, actor_id);
  // actor_missing lets each caller name the acting side in its own words, such as "Changer not
  // found"; a missing target has one text for all callers.
  if (!actor_role) return err(actor_missing);
  auto target_role = user_role_by_id(conn, target_id);
  if (!target_role) return err("User not found");
  return can_assign_role(*actor_role, *target_role);
}

Status audit_user_change(db::Connection& conn, const Services& services, const Actor& actor, const char* action,
                         std::string_view user_id, std::optional<std::string> details = std::nullopt) {
  return audit::record_audit_entry(conn, services,
                                   {.user_id = actor.user_id,
                                    .action = action,
                                    .entity_type = "user",
                                    .entity_id = std::string(user_id),
                                    .details = std::move(details),
                                    .terminal_id = db::read_terminal_id(conn)});
}

}  // namespace

// Decides both which role an actor may give and which users they may manage. An owner may do
// either for any role, owner included. A manager is limited to cashier, waiter and kitchen, so
// manager on manager, captain or owner is false. Any other acting role gets false, even for its
// own role, which is why the own PIN and password paths do not ask it.
bool can_assign_role(std::string_view actor, std::string_view target) {
  if (actor == "owner") return true;
  if (actor == "manager") return target == "cashier" || target == "waiter" || target == "kitchen";
  return false;
}

Result<std::vector<UserWithPermissions>> get_users(db::Connection& conn, const Services&, const Actor&,
                                                   bool active_only) {
  // With active_only the text gains "WHERE u.is_active = 1 ", whose trailing space keeps it apart
  // from ORDER BY. Without it deactivated users are listed too.
  auto users = TRY(conn.query_map(std::string("SELECT ") + kListedUserColumns + " FROM users u " +
                                      (active_only ? "WHERE u.is_active = 1 " : "") + "ORDER BY u.display_name",
                                  models::RowReader<User>{}));
  std::vector<UserWithPermissions> out;
  // Looks up the permissions user by user; one failed lookup fails the whole list.
  for (auto& u : users) out.push_back(TRY(with_permissions(conn, std::move(u))));
  return out;
}

Result<UserWithPermissions> get_user(db::Connection& conn, const Services&, const Actor&, std::string_view id) {
  auto user = conn.query_row(std::string("SELECT ") + kListedUserColumns + " FROM users u WHERE u.id = ?1",
                             models::RowReader<User>{}, id);
  if (!user) return err("User not found");
  return with_permissions(conn, std::move(user).value());
}

// Makes the checks that need no hashing, so a refused request costs no hash.
Result<NewUser> begin_create_user(db::Connection& conn, const Services&, const Actor& actor,
                                  const commands::CreateUserInput& in) {
  if (!is_valid_role(in.role)) return err(invalid_role_message(in.role));
  if (in.username.size() < 3) return err("Username must be at least 3 characters");
  TRY(crypto::validate_password_strength(in.password));
  if (in.pin) TRY(crypto::validate_pin_strength(*in.pin));
  if (count_users_with_username(conn, in.username).value_or(0) > 0) return err("Username already exists");
  auto actor_role = user_role_by_id(conn, actor.user_id);
  if (!actor_role) return err("Creator not found");
  if (!can_assign_role(*actor_role, in.role)) {
    return err("User with role '" + *actor_role + "' cannot create user with role '" + in.role + "'");
  }
  return NewUser{.input = in};
}

// Returns nothing: a failed hash is kept in the record and comes out at the TRY in
// finish_create_user. Without a PIN, pin_hash stays unset.
void hash_new_user(NewUser& user) {
  user.password_hash = crypto::hash_password(user.input.password);
  if (user.input.pin) user.pin_hash = crypto::hash_pin(*user.input.pin);
}

Result<User> finish_create_user(db::Connection& conn, const Services& services, const Actor& actor,
                                NewUser&& user) {
  // Stays usable to the end, because only the two hashes are moved out of user.
  const auto& in = user.input;
  // Taken meanwhile by a call that ran while this one was hashing.
  if (count_users_with_username(conn, in.username).value_or(0) > 0) return err("Username already exists");
  auto password_hash = TRY(std::move(user.password_hash));
  // Stays empty when no PIN was given, so the pin column is stored as NULL rather than ''.
  std::optional<std::string> pin_hash;
  if (user.pin_hash) pin_hash = TRY(std::move(*user.pin_hash));

  std::string id = new_uuid_v4();
  std::string now = services.now_stamp();
  // ?10 is bound once and used twice, so created_at and updated_at start out equal. is_active is
  // the literal 1.
  auto inserted = conn.execute(
      "INSERT INTO users (id, username, display_name, role, password_hash, pin, email, phone, is_active, created_by, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10, ?10)",
      id, in.username, in.display_name, in.role, password_hash, pin_hash, in.email, in.phone, actor.user_id, now);
  if (!inserted) return err("Failed to create user: " + inserted.error().text());
  TRY(audit_user_change(conn, services, actor, "user_created", id,
                        audit::Details().text("username", in.username).text("role", in.role).str()));

  // The record is put together from what was inserted, not read back; fields not set here keep the
  // defaults of User.
  User created;
  created.id = id;
  created.username = in.username;
  created.display_name = in.display_name;
  created.role = in.role;
  created.email = in.email;
  created.phone = in.phone;
  created.is_active = true;
  created.created_by = actor.user_id;
  created.created_at = now;
  created.updated_at = now;
  created.has_pin = in.pin.has_value();
  announce(services, created, "created");
  return created;
}

// Writes only the fields that were given. A role change is checked twice: against the new role and
// against the role the user has now. A manager turning a waiter into a cashier passes both;
// turning a manager into a waiter passes the first and fails the second.
Result<User> update_user(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id,
                         const commands::UpdateUserInput& in) {
  if (in.role || in.is_active) {
    std::optional<std::string> actor_role;
    if (in.role) {
      if (!is_valid_role(*in.role)) return err(invalid_role_message(*in.role));
      auto r = user_role_by_id(conn, actor.user_id);
      if (!r) return err("Updater not found");
      actor_role = *r;
      if (!can_assign_role(*actor_role, *in.role)) {
        return err("User with role '" + *actor_role + "' cannot assign role '" + *in.role + "'");
      }
    }
    // A role or active-flag change is a change of who manages whom: the
    // actor must be allowed to manage the user as the user stands now, as
    // deactivation requires, and may not switch off their own account.
    if (!actor_role) {
      auto r = user_role_by_id(conn, actor.user_id);
      if (!r) return err("Updater not found");
      actor_role = *r;
    }
    // True only for an explicit false; an absent is_active does not equal false.
    if (in.is_active == false && id == actor.user_id) return err("Cannot deactivate your own account");
    auto target_role = user_role_by_id(conn, id);
    if (target_role && !can_assign_role(*actor_role, *target_role)) {
      return err("You don't have permission to change this user's role or status");
    }
  }

  std::vector<Assignment> set;
  if (in.display_name) set.push_back({"display_name", text_value(*in.display_name)});
  if (in.role) set.push_back({"role", text_value(*in.role)});
  if (in.email) set.push_back({"email", text_value(*in.email)});
  if (in.phone) set.push_back({"phone", text_value(*in.phone)});
  if (in.is_active) set.push_back({"is_active", db::Value(std::int64_t{*in.is_active ? 1 : 0})});
  // run_update cannot build valid SQL from an empty set.
  if (set.empty()) return err("No fields to update");
  TRY(run_update(conn, std::move(set), services.now_stamp(), id, "Failed to update user: "));

  TRY(audit_user_change(conn, services, actor, "user_updated", id));
  // Read back so that the caller and the announcement get the stored row, including fields this
  // call did not touch.
  auto user = TRY(read_user(conn, id));
  announce(services, user, "updated");
  return user;
}

// Keeps the row and only sets is_active to 0, so the username stays taken.
Result<bool> deactivate_user(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view id) {
  // Needed even for owners, whom can_assign_role would let act on their own role.
  if (id == actor.user_id) return err("Cannot deactivate your own account");
  auto actor_role = user_role_by_id(conn, actor.user_id);
  if (!actor_role) return err("Deactivator not found");
  auto target_role = user_role_by_id(conn, id);
  if (!target_role) return err("User not found");
  if (!can_assign_role(*actor_role, *target_role)) return err("You don't have permission to deactivate this user");

  std::string now = services.now_stamp();
  auto updated = conn.execute("UPDATE users SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id);
  if (!updated) return err("Failed to deactivate user: " + updated.error().text());
  (void)conn.execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", id);
  TRY(audit_user_change(conn, services, actor, "user_deactivated", id));
  auto names = user_summary_by_id(conn, id).value_or(UserSummary{});
  sync::broadcast_user_changed(services.sync(), id, names.username, names.display_name, names.role, "deactivated",
                               false, now);
  sync::announce_records_detached(services.sync(), {"users"});
  return true;
}

// The row is chosen by the actor's own id, and neither role nor is_active can be set here, which
// is why no role check is needed.
Result<User> update_own_profile(db::Connection& conn, const Services& services, const Actor& actor,
                                const commands::UpdateProfileInput& in) {
  std::vector<Assignment> set;
  if (in.display_name) set.push_back({"display_name", text_value(*in.display_name)});
  if (in.email) set.push_back({"email", text_value(*in.email)});
  if (in.phone) set.push_back({"phone", text_value(*in.phone)});
  // Tests for presence, not value: a given false is a change too and is stored as 0.
  if (in.alert_sound_enabled) {
    set.push_back({"alert_sound_enabled", db::Value(std::int64_t{*in.alert_sound_enabled ? 1 : 0})});
  }
  if (set.empty()) return err("No fields to update");
  TRY(run_update(conn, std::move(set), services.now_stamp(), actor.user_id, "Failed to update profile: "));
  TRY(audit_user_change(conn, services, actor, "profile_updated", actor.user_id));
  auto user = TRY(read_user(conn, actor.user_id));
  announce(services, user, "updated");
  return user;
}

Status seed_test_users() { return err("seed_test_users is only available in development builds"); }
Status cleanup_test_users() { return err("cleanup_test_users is only available in development builds"); }

// Decides whether the change is allowed and gathers what hashing needs, so that hash_credential
// can run without a connection. No hash is computed or verified here.
Result<CredentialChange> begin_credential_change(db::Connection& conn, const Actor& actor, Credential kind,
                                                 std::string_view user_id, std::string_view secret,
                                                 const std::optional<std::string>& current_password) {
  CredentialChange change{.kind = kind, .user_id = std::string(user_id), .secret = std::string(secret)};
  switch (kind) {
    case Credential::Pin:
      // The id test comes first, so may_manage does not run for the own PIN, which it would refuse
      // to a waiter.
      if (user_id != actor.user_id && !TRY(may_manage(conn, actor.user_id, user_id, "User not found"))) {
        return err("You don't have permission to set this user's PIN");
      }
      break;
    case Credential::OwnPassword:
    case Credential::Password:
      // Ownership is settled by comparing the ids, not by the kind passed in: Password for the own
      // id becomes OwnPassword, and OwnPassword for another id becomes Password.
      if (user_id == actor.user_id) {
        if (!current_password) return err("Current password required when changing your own password");
        auto stored = user_password_hash(conn, user_id);
        if (!stored) return err("User not found");
        change.kind = Credential::OwnPassword;
        change.current_password = current_password;
        // current_hash is set only on this path; its presence tells hash_credential to verify the
        // current password first.
        change.current_hash = std::move(stored).value();
      } else if (!TRY(may_manage(conn, actor.user_id, user_id, "Changer not found"))) {
        return err("You don't have permission to change this user's password");
      } else {
        change.kind = Credential::Password;
      }
      break;
    case Credential::ResetPassword:
      if (!TRY(may_manage(conn, actor.user_id, user_id, "Resetter not found"))) {
        return err("You don't have permission to reset this user's password");
      }
      break;
  }
  return change;
}

// Leaves its outcome in the record: a mismatch in checked, the new hash or its error in new_hash.
void hash_credential(CredentialChange& change) {
  if (change.current_hash) {
    // current_password can be dereferenced because begin_credential_change refuses an own-account
    // change without one before it sets current_hash.
    auto match = crypto::bcrypt_verify(*change.current_password, *change.current_hash);
    if (!match || !*match) {
      change.checked = err("Current password is incorrect");
      return;
    }
  }
  change.new_hash = change.kind == Credential::Pin ? crypto::hash_pin(change.secret)
                                                   : crypto::hash_password(change.secret);
}

Result<bool> finish_credential_change(db::Connection& conn, const Services& services, const Actor& actor,
                                      CredentialChange&& change) {
  // Must come before new_hash is read: after a mismatch hash_credential returns without computing
  // one, and checked holds the reason.
  TRY(change.checked);
  auto hash = TRY(std::move(change.new_hash));
  std::string now = services.now_stamp();
  const auto& id = change.user_id;
  // A PIN change ends in this branch; it leaves sessions and must_change_password alone.
  if (change.kind == Credential::Pin) {
    auto written = conn.execute("UPDATE users SET pin = ?1, updated_at = ?2 WHERE id = ?3", hash, now, id);
    if (!written) return err("Failed to set PIN: " + written.error().text());
    TRY(audit_user_change(conn, services, actor, "pin_changed", id));
    announce_stored(conn, services, id, "pin_changed", now);
    return true;
  }

  // Selects the SQL, the error prefix and the audit action; OwnPassword and Password share the
  // other side.
  bool reset = change.kind == Credential::ResetPassword;
  // Only a change clears must_change_password; a reset leaves the flag as stored.
  auto written =
      reset ? conn.execute("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3", hash, now, id)
            : conn.execute(
                  "UPDATE users SET password_hash = ?1, must_change_password = 0, updated_at = ?2 WHERE id = ?3",
                  hash, now, id);
  if (!written) {
    return err((reset ? "Failed to reset password: " : "Failed to change password: ") + written.error().text());
  }
  (void)conn.execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", id);
  TRY(audit_user_change(conn, services, actor, reset ? "password_reset" : "password_changed", id,
                        audit::Details().flag("sessions_invalidated", true).str()));
  // A reset is announced as password_changed too; only the audit entry keeps the two apart.
  announce_stored(conn, services, id, "password_changed", now);
  return true;
}

}  // namespace tavolyn::users
