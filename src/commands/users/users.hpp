#pragma once
// User accounts: the lists, creation and editing, deactivation, one's own
// profile, credentials, and the rule of who may manage whom.
//
// The acting user is always the session's user (the Actor); ids that the
// front end sends alongside (createdBy, updatedBy, deactivatedBy) are
// accepted and not relied upon. Writes run without a transaction: each
// statement commits as it runs, and a later failure (a failing audit entry
// included) is returned while the earlier writes stay. Changes are announced
// to the other terminals ("user_changed") after the change and its audit
// entry are stored, once the lock is released.
//
// Every operation runs on the caller's locked connection. A new password or
// PIN is hashed without the lock: creation and the credential commands come
// in three steps (commands/kit/run.hpp, run_staged).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/users/users_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/users/user.hpp"

namespace tavolyn::users {

using commands::Actor;
using commands::CreateUserInput;
using commands::UpdateProfileInput;
using commands::UpdateUserInput;
using commands::Services;
using models::User;
using models::UserWithPermissions;

inline constexpr std::array<std::string_view, 6> kValidRoles = {"owner",   "manager", "cashier",
                                                                "waiter",  "kitchen", "bar"};

// Whether a user of role `actor` may give role `target`, or act on a user of
// role `target`: an owner on everyone; a manager on cashier, waiter and
// kitchen; nobody else on anyone.
bool can_assign_role(std::string_view actor, std::string_view target);

Result<std::vector<UserWithPermissions>> get_users(db::Connection& conn, const Services& services, const Actor& actor,
                                                   bool active_only);
// "User not found".
Result<UserWithPermissions> get_user(db::Connection& conn, const Services& services, const Actor& actor,
                                     std::string_view id);

// create_user: the checks under the lock, the hashes without it, the insert
// under the lock again.
struct NewUser {
  commands::CreateUserInput input{};
  Result<std::string> password_hash = err("");
  std::optional<Result<std::string>> pin_hash{};
};
Result<NewUser> begin_create_user(db::Connection& conn, const Services& services, const Actor& actor,
                                  const commands::CreateUserInput& input);
void hash_new_user(NewUser& user);
Result<User> finish_create_user(db::Connection& conn, const Services& services, const Actor& actor, NewUser&& user);

Result<User> update_user(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id,
                         const commands::UpdateUserInput& input);
Result<bool> deactivate_user(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view id);
Result<User> update_own_profile(db::Connection& conn, const Services& services, const Actor& actor,
                                const commands::UpdateProfileInput& input);
// Present in the command table; refuse every call.
Status seed_test_users();
Status cleanup_test_users();

// The credential commands (set_user_pin, change_password,
// reset_user_password): who may act and the current password's hash under
// the lock; the check and the new hash without it; the write under the lock.
enum class Credential { Pin, OwnPassword, Password, ResetPassword };
struct CredentialChange {
  Credential kind = Credential::Pin;
  std::string user_id{};
  std::string secret{};                          // the new PIN or password
  std::optional<std::string> current_password{};  // changing one's own password
  std::optional<std::string> current_hash{};
  Status checked{};                               // the current password's check
  Result<std::string> new_hash = err("");
};
Result<CredentialChange> begin_credential_change(db::Connection& conn, const Actor& actor, Credential kind,
                                                 std::string_view user_id, std::string_view secret,
                                                 const std::optional<std::string>& current_password);
void hash_credential(CredentialChange& change);
Result<bool> finish_credential_change(db::Connection& conn, const Services& services, const Actor& actor,
                                      CredentialChange&& change);

}  // namespace tavolyn::users
