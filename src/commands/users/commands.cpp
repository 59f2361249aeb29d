/*
 * Turns the user commands into calls of with_session, with_permission or run_staged, which get the
 * token and the method of users.hpp that does the work; the two test-user commands call theirs
 * directly. Commands that store a secret go through run_staged: a begin step on the connection, a
 * hash step that takes no connection, and a finish step on the connection again. Permission codes
 * are read from kRows rather than repeated here, so a command and its row cannot disagree.
 */
#include "commands/users/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/users/rows.hpp"
#include "commands/users/users.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::users {

using namespace commands;

namespace {

// The three steps of a credential change; the new secret's rule comes first.
Result<bool> change_credential(CommandContext& ctx, Access auto who, Credential kind, std::string_view user_id,
                               std::string_view secret, const std::optional<std::string>& current_password = {}) {
  // The references held by the first lambda matter only until it has run: begin_credential_change
  // copies user_id and secret into the CredentialChange, which carries them through hashing to the
  // finish.
  return run_staged(
      ctx, who,
      [&](db::Connection& conn, const Services&, const Actor& actor) {
        return begin_credential_change(conn, actor, kind, user_id, secret, current_password);
      },
      hash_credential,
      [](db::Connection& conn, const Services& s, const Actor& actor, CredentialChange&& change) {
        return finish_credential_change(conn, s, actor, std::move(change));
      });
}

}  // namespace

Result<std::vector<UserWithPermissions>> get_users_command(CommandContext& ctx, GetUsersArgs args) {
  // A missing active_only counts as false, so deactivated users are listed too.
  return with_permission(ctx, args.token, row_code<&get_users_command>(kRows), get_users,
                         args.active_only.value_or(false));
}

Result<UserWithPermissions> get_user_command(CommandContext& ctx, GetUserArgs args) {
  return with_session(ctx, args.token, get_user, args.id);
}

Result<User> create_user_command(CommandContext& ctx, CreateUserArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&create_user_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return begin_create_user(conn, s, actor, args.input);
      },
      hash_new_user,
      [](db::Connection& conn, const Services& s, const Actor& actor, NewUser&& user) {
        return finish_create_user(conn, s, actor, std::move(user));
      });
}

Result<User> update_user_command(CommandContext& ctx, UpdateUserArgs args) {
  return with_permission(ctx, args.token, row_code<&update_user_command>(kRows), update_user, args.id, args.input);
}

Result<bool> deactivate_user_command(CommandContext& ctx, DeactivateUserArgs args) {
  return with_permission(ctx, args.token, row_code<&deactivate_user_command>(kRows), deactivate_user, args.id);
}

Result<User> update_own_profile_command(CommandContext& ctx, UpdateOwnProfileArgs args) {
  return with_session(ctx, args.token, update_own_profile, args.input);
}

Status seed_test_users_command(CommandContext&, SeedTestUsersArgs) { return seed_test_users(); }

Status cleanup_test_users_command(CommandContext&, NoArgs) { return cleanup_test_users(); }

Result<bool> set_user_pin_command(CommandContext& ctx, SetUserPinArgs args) {
  // A weak PIN returns here, before the token is looked at.
  TRY(crypto::validate_pin_strength(args.input.pin));
  // SignedIn carries no permission code; whether the caller may touch this user is decided by role
  // in begin_credential_change.
  return change_credential(ctx, SignedIn{args.token}, Credential::Pin, args.user_id, args.input.pin);
}

Result<bool> change_password_command(CommandContext& ctx, ChangePasswordArgs args) {
  TRY(crypto::validate_password_strength(args.input.new_password));
  // Password is only the starting kind: when user_id is the caller's own, begin_credential_change
  // turns it into OwnPassword and demands current_password.
  return change_credential(ctx, SignedIn{args.token}, Credential::Password, args.user_id, args.input.new_password,
                           args.input.current_password);
}

Result<bool> reset_user_password_command(CommandContext& ctx, ResetUserPasswordArgs args) {
  TRY(crypto::validate_password_strength(args.new_password));
  return change_credential(ctx, Permitted{args.token, row_code<&reset_user_password_command>(kRows)},
                           Credential::ResetPassword, args.user_id, args.new_password);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::users
