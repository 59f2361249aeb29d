#pragma once
// The set-up of a new restaurant on this terminal, and the set-up flag.
//
// complete_setup_wizard records the restaurant profile and the manager PIN,
// replaces every user by one owner, clears sessions and the audit log, makes
// this terminal the primary "T1" (unless a terminal row exists), optionally
// empties the sample menu and tables, stores the hash of a new owner recovery
// key and sets `setup_completed`: all in one transaction, so a failure at any
// step leaves the database as it was. It runs once; afterwards it is refused.
//
// Neither command takes a session: nobody can sign in before set-up. Log
// target "tavolyn_lib::commands::settings".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/kit/context.hpp"
#include "commands/setup/setup_args.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "db/terminal.hpp"
#include "json/record.hpp"

namespace tavolyn::setup {

using commands::Services;
using commands::SetupWizardInput;

struct SetupStatus {
  bool setup_completed = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<SetupStatus>) {
  using namespace json;
  return record<SetupStatus>("SetupStatus", field("setupCompleted", &SetupStatus::setup_completed));
}

struct SetupWizardResult {
  bool setup_completed = true;
  std::string recovery_key;  // the clear key: shown once, never logged or stored
};
template <class = void>
constexpr auto json_record(std::type_identity<SetupWizardResult>) {
  using namespace json;
  return record<SetupWizardResult>("SetupWizardResult",
                                   field("setupCompleted", &SetupWizardResult::setup_completed),
                                   field("recoveryKey", &SetupWizardResult::recovery_key));
}

// What the wizard does after its transaction, outside the database lock:
// refresh the audit key's backup (only when the audit key is loaded) and hand
// the new terminal identity and the installation's new sync token to the sync
// manager (when there is one).
struct SetupHooks {
  // Takes the database lock itself, and only when it has a key to back up, so
  // that a lock poisoned meanwhile cannot fail a set-up with nothing to back
  // up. Its error fails the command (the set-up stays committed).
  std::function<Status(const std::filesystem::path& data_dir, db::Database&)> backup_audit_key;
  std::function<void(const db::TerminalConfig&, const std::string& sync_token)> update_sync_config;
};

// `setup_completed` of row 1 is 1; a failed read answers false.
bool read_setup_completed(db::Connection& conn);

Result<SetupStatus> check_setup_status(db::Connection& conn, const Services& services);

// The wizard in its three steps (commands/kit/run.hpp, run_staged): the
// checks under the lock, the four bcrypt hashes without it, the transaction
// under the lock again (which checks once more that no other set-up ran
// meanwhile).
struct SetupPlan {
  SetupWizardInput input{};
  std::string restaurant_name{};
  std::string username{};
  std::string display_name{};
  Status hashed = err("");
  std::string password_hash{}, pin_hash{}, manager_pin_hash{}, recovery_key_hash{};
  std::string recovery_key{};
};
struct SetupDone {
  SetupWizardResult result{};
  db::TerminalConfig config{};
};
Result<SetupPlan> begin_setup_wizard(db::Connection& conn, const Services& services, const SetupWizardInput& input);
void hash_setup_credentials(SetupPlan& plan);
Result<SetupDone> finish_setup_wizard(db::Connection& conn, const Services& services, SetupPlan&& plan);

// The whole command: the three steps, then the hooks. In between it draws the
// installation's sync token (32 random bytes as hex) and keeps it in the
// data folder under the data key (when the services have both; a failure to
// keep it is logged), so that the terminals know each other after a restart;
// the sync manager gets TAVOLYN_SYNC_TOKEN instead where that is set.
Result<SetupWizardResult> complete_setup_wizard(commands::CommandContext& ctx, const SetupWizardInput& input,
                                                const SetupHooks& hooks);

}  // namespace tavolyn::setup
