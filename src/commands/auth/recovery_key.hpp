#pragma once
// The owner's recovery key: 24 characters of A-Z and 0-9, stored only as a
// bcrypt text in settings row 1. With it an owner sets a new password on the
// primary terminal without being signed in; each use replaces the key. Wrong
// keys are journaled per source (this terminal's window under "recovery_key",
// a network client under "recovery_key@" + its address) and five from one
// source within 15 minutes stop that source's tries for a while, so that a
// stranger's guesses never block the owner's own terminal. The bcrypt work (the key's check, the new
// password's and new key's hashes) runs without the database lock, so each
// command comes in three steps (commands/kit/run.hpp, run_staged).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/manager_pin.hpp"
#include "commands/auth/session.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::auth {

// Uniform over the 36 symbols, from the secure random source.
Result<std::string> generate_recovery_key();

// The text of the key file, every line ended by a line feed.
std::string recovery_key_file_text(std::string_view key);

// A new key and its hash, made without the lock.
struct NewRecoveryKey {
  std::string key{};
  std::string hash{};
};

// recover_with_key: sets `new_password` for every active owner, ends their
// sessions, lifts their locks and clears their failed sign-ins, and returns
// the new key; all or nothing. Without a stored key (before set-up) it
// answers at once.
struct KeyRecovery {
  std::string recovery_key{};
  std::string new_password{};
  std::string identifier{};                 // the journal's name of the source
  std::string stored{};                     // the stored key's hash
  std::optional<std::string> attempt_id{};  // the journaled attempt
  Status checked = err("");               // the key's check and the new password's rules
  std::string password_hash{};
  NewRecoveryKey next{};
};
// This terminal's own window, as a source of recovery attempts.
inline constexpr std::string_view kThisTerminal{};
Result<KeyRecovery> begin_key_recovery(db::Connection& conn, const Services& services, std::string_view source,
                                       std::string_view recovery_key, std::string_view new_password);
void check_key_recovery(KeyRecovery& recovery);
Result<std::string> finish_key_recovery(db::Connection& conn, const Services& services, KeyRecovery&& recovery);

// regenerate_recovery_key: needs "settings:edit_security" and the manager PIN.
struct KeyRegeneration {
  ManagerPinCheck pin{};
  Result<NewRecoveryKey> next = err("");
};
Result<KeyRegeneration> begin_key_regeneration(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view manager_pin);
void make_regenerated_key(KeyRegeneration& regeneration);
Result<std::string> finish_key_regeneration(db::Connection& conn, const Services& services, const Actor& actor,
                                            KeyRegeneration&& regeneration);

// Writes the key file readable and writable by its owner only.
Status save_recovery_key_file(const std::filesystem::path& file_path, std::string_view recovery_key);

}  // namespace tavolyn::auth
