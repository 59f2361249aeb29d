#pragma once
// The installation's sync token on disk: the shared secret that terminals
// present to each other. It is kept in the data folder, encrypted under the
// data key, in a file only the owner can read, so that it survives restarts
// and whoever copies "pos.db" alone does not learn it. Never logged.
//
// TAVOLYN_SYNC_TOKEN, when set and not empty, stands in for the file (tests).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "keys/keys.hpp"

namespace tavolyn::setup {

inline constexpr const char* kSyncTokenFileName = "sync_token.enc";

// Replaces the file. Errors: "Encryption not initialized", "Encryption
// failed: " + cause, "Failed to write sync token file: " + cause.
Status store_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir, std::string_view token);

// TAVOLYN_SYNC_TOKEN when set and not empty.
std::optional<std::string> sync_token_override();

// The stored token; nothing when there is none or it cannot be read under
// this installation's data key.
std::optional<std::string> load_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir);

}  // namespace tavolyn::setup
