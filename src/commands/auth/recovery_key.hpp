#pragma once
// The owner's recovery key: 24 characters of A-Z and 0-9, stored only as a
// bcrypt text in settings row 1. With it an owner sets a new password on the
// primary terminal without being signed in; each use replaces the key. Wrong
// keys are journaled under "recovery_key" and five within 15 minutes stop
// further tries for a while.

#include <filesystem>
#include <string>
#include <string_view>

#include "commands/auth/env.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::auth {

// Uniform over the 36 symbols, from the secure random source.
Result<std::string> generate_recovery_key();

// The text of the key file, every line ended by a line feed.
std::string recovery_key_file_text(std::string_view key);

// Sets `new_password` for every active owner, ends their sessions, clears
// their failed sign-ins and returns the new key; all or nothing.
Result<std::string> recover_with_key(db::Database& db, const AuthEnv& env, std::string_view recovery_key,
                                     std::string_view new_password);
// Needs "settings:edit_security" and the manager PIN.
Result<std::string> regenerate_recovery_key(db::Database& db, const AuthEnv& env, std::string_view token,
                                            std::string_view manager_pin);
// Writes the key file readable and writable by its owner only.
Status save_recovery_key_file(const std::filesystem::path& file_path, std::string_view recovery_key);

}  // namespace tavolyn::auth
