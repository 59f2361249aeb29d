/*
 * Binds each sign-in, session, PIN and recovery key command to the helper that does its work.
 * Commands that test a secret go through run_staged in three steps: a begin step reads what is
 * needed from the database, a check step does the slow hashing and receives no connection, and a
 * finish step writes the result. One state object travels through the steps and carries refusals
 * along with it. Shorter commands need a single call with a connection or a session.
 */
#include "commands/auth/commands.hpp"

#include "commands/auth/manager_pin.hpp"
#include "commands/auth/recovery_key.hpp"
#include "commands/auth/rows.hpp"
#include "commands/auth/session.hpp"
#include "commands/auth/sign_in.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::auth {

using namespace commands;

namespace {

// Shared by password and PIN sign-in, which differ only in the kind passed on. begin_sign_in is
// told the kind but not the secret; the typed secret goes to check_sign_in_secret alone.
Result<LoginResult> sign_in(CommandContext& ctx, std::string_view username, std::string_view secret, Secret kind) {
  return run_staged(
      ctx, Anyone{}, [&](db::Connection& conn, const Services& s) { return begin_sign_in(conn, s, username, kind); },
      [&](SignInAttempt& attempt) { check_sign_in_secret(attempt, secret); },
      [](db::Connection& conn, const Services& s, SignInAttempt&& attempt) {
        // The attempt is moved because the last step uses it up; nothing reads it afterwards.
        return finish_sign_in(conn, s, std::move(attempt));
      });
}

}  // namespace

Result<LoginResult> login_command(CommandContext& ctx, LoginArgs args) {
  return sign_in(ctx, args.input.username, args.input.password, Secret::Password);
}

Result<LoginResult> pin_login_command(CommandContext& ctx, PinLoginArgs args) {
  return sign_in(ctx, args.input.username, args.input.pin, Secret::Pin);
}

Result<std::vector<LoginUser>> get_active_users_for_login_command(CommandContext& ctx, NoArgs) {
  return with_connection(ctx, get_active_users_for_login);
}

Result<LoginResult> validate_session_command(CommandContext& ctx, TokenArgs args) {
  return with_connection(ctx, validate_session, args.token);
}

Result<LoginResult> refresh_session_command(CommandContext& ctx, TokenArgs args) {
  return with_connection(ctx, refresh_session, args.token);
}

Result<bool> logout_command(CommandContext& ctx, TokenArgs args) { return with_connection(ctx, logout, args.token); }

Result<std::vector<std::string>> get_current_user_permissions_command(CommandContext& ctx, TokenArgs args) {
  // A failed session check returns its error here. The permission codes are then taken from the
  // Actor it produced, so they are those of the token's own user.
  const Actor actor = TRY(session_check(ctx, args.token));
  return actor.codes();
}

Result<std::vector<std::string>> get_user_permissions_command(CommandContext& ctx, GetUserPermissionsArgs args) {
  return with_session(ctx, args.token, get_user_permissions, args.user_id);
}

Result<bool> verify_user_pin_command(CommandContext& ctx, TokenPinArgs args) {
  // Runs as Anyone because begin_pin_unlock looks up the session from the token itself, and needs
  // the user it finds there for the lockout rules.
  return run_staged(
      ctx, Anyone{},
      [&](db::Connection& conn, const Services& s) { return begin_pin_unlock(conn, s, args.token, args.pin); },
      check_pin_unlock,
      [](db::Connection& conn, const Services& s, PinUnlock&& unlock) {
        return finish_pin_unlock(conn, s, std::move(unlock));
      });
}

Result<bool> unlock_user_account_command(CommandContext& ctx, UnlockUserAccountArgs args) {
  // The required permission is looked up in kRows by this function's own address, so the table
  // stays the one place where it is set. The permission belongs to the caller; the manager PIN is
  // a further proof on top of it.
  return run_staged(
      ctx, Permitted{args.token, row_code<&unlock_user_account_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        // Only loads the stored hash and the attempt counter; the typed PIN is compared in the
        // next step.
        return ManagerPinCheck::read(conn, s, args.manager_pin, kManagerPinNotConfigured);
      },
      [](ManagerPinCheck& check) { check.verify(); },
      [&](db::Connection& conn, const Services& s, const Actor& actor, ManagerPinCheck&& check) -> Result<bool> {
        // Must come before the unlock: verify() returns nothing, so a wrong PIN shows up only in
        // outcome().
        TRY(check.outcome());
        return unlock_user_account(conn, s, actor, args.user_id);
      });
}

Result<bool> verify_manager_pin_command(CommandContext& ctx, TokenPinArgs args) {
  // Any signed-in user may ask, since knowing the PIN is what is being tested.
  return run_staged(
      ctx, SignedIn{args.token},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        return ManagerPinCheck::read(conn, s, args.pin, kManagerPinNotConfigured);
      },
      [](ManagerPinCheck& check) { check.verify(); },
      [](db::Connection&, const Services&, const Actor&, ManagerPinCheck&& check) -> Result<bool> {
        // Passes on the reason for a refusal, so false is never the answer: the result is true or
        // an error.
        TRY(check.outcome());
        return true;
      });
}

Result<bool> update_manager_pin_command(CommandContext& ctx, UpdateManagerPinArgs args) {
  // Tested before any session or database work, so a new PIN of 3 characters is refused without
  // spending an attempt on the current one.
  TRY(check_new_manager_pin(args.new_pin));
  return run_staged(
      ctx, Permitted{args.token, row_code<&update_manager_pin_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        // Update and reset differ only in this first step. Here the change carries a check of the
        // current PIN, if one is stored; in the reset it carries the owner's password hash. The
        // check and finish steps handle both.
        return begin_manager_pin_update(conn, s, actor, args.current_pin, args.new_pin);
      },
      check_manager_pin_change,
      [](db::Connection& conn, const Services& s, const Actor&, ManagerPinChange&& change) {
        return finish_manager_pin_change(conn, s, std::move(change));
      });
}

Result<bool> reset_manager_pin_command(CommandContext& ctx, ResetManagerPinArgs args) {
  TRY(check_new_manager_pin(args.new_pin));
  return run_staged(
      ctx, Permitted{args.token, row_code<&reset_manager_pin_command>(kRows)},
      [&](db::Connection& conn, const Services&, const Actor& actor) {
        // The permission from the row is not enough here: this step also requires the stored role
        // to be owner.
        return begin_manager_pin_reset(conn, actor, args.owner_password, args.new_pin);
      },
      check_manager_pin_change,
      [](db::Connection& conn, const Services& s, const Actor&, ManagerPinChange&& change) {
        return finish_manager_pin_change(conn, s, std::move(change));
      });
}

Result<std::string> recover_with_key_command(CommandContext& ctx, RecoverWithKeyArgs args) {
  // Open to callers without a session, because recovery is for those who cannot sign in.
  return run_staged(
      ctx, Anyone{},
      [&](db::Connection& conn, const Services& s) {
        return begin_key_recovery(conn, s, kThisTerminal, args.recovery_key, args.new_password);
      },
      check_key_recovery,
      [](db::Connection& conn, const Services& s, KeyRecovery&& recovery) {
        return finish_key_recovery(conn, s, std::move(recovery));
      });
}

Result<std::string> regenerate_recovery_key_command(CommandContext& ctx, RegenerateRecoveryKeyArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&regenerate_recovery_key_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        return begin_key_regeneration(conn, s, actor, args.manager_pin);
      },
      make_regenerated_key,
      [](db::Connection& conn, const Services& s, const Actor& actor, KeyRegeneration&& regeneration) {
        // The actor is handed on a second time because finishing also needs to know who asked for
        // the new key.
        return finish_key_regeneration(conn, s, actor, std::move(regeneration));
      });
}

Status save_recovery_key_file_command(CommandContext& ctx, SaveRecoveryKeyFileArgs args) {
  return save_recovery_key_file(ctx.services, args.file_path, args.recovery_key);
}

// The span views kRows itself and copies nothing; the table has static storage, so the view stays
// valid for the whole run.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::auth
