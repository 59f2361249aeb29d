#pragma once
// The installation's sync token on disk: the shared secret that terminals
// present to each other. It is kept in the data folder, encrypted under the
// data key, in a file only the owner can read, so that it survives restarts
// and whoever copies "pos.db" alone does not learn it. Never logged.
//
// A copy, encrypted the same way, lies in the database (the one-row table
// `sync_token_backup`), so that a backup of "pos.db" carries it and a
// restore can bring it back. Like the database's other secrets it reads
// only under the data key that wrote it: a backup restored where another
// data key holds (another machine's credential store, say) brings no token
// back, and the restore keeps this terminal's own.
//
// TAVOLYN_SYNC_TOKEN, when set and not empty, stands in for the file (tests);
// it is never written anywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "keys/keys.hpp"

namespace tavolyn::setup {

using crypto::kSyncTokenFileName;

// Replaces the file. Errors: "Encryption not initialized", "Encryption
// failed: " + cause, "Failed to write sync token file: " + cause.
Status store_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir, std::string_view token);

// The file, then the database's copy. Errors: store_sync_token's, "Failed
// to keep the sync token in the database: " + cause.
Status keep_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir, db::Database& db,
                       std::string_view token);

// TAVOLYN_SYNC_TOKEN when set and not empty.
std::optional<std::string> sync_token_override();

// TAVOLYN_SYNC_TOKEN, else the file's token; nothing when there is none or
// it cannot be read under this installation's data key.
std::optional<std::string> load_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir);

// The file's token alone (no override).
std::optional<std::string> read_sync_token_file(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir);

// The database's copy.
struct SyncTokenCopy {
  bool present = false;              // the row is there
  std::optional<std::string> token;  // what it holds, when it reads under this data key
};
SyncTokenCopy read_sync_token_copy(const crypto::KeyCustody& keys, db::Connection& conn);

// Writes the copy unless it already holds `token`. Errors: "Encryption not
// initialized", "Encryption failed: " + cause, "Failed to keep the sync
// token in the database: " + cause.
Status copy_sync_token(const crypto::KeyCustody& keys, db::Connection& conn, std::string_view token);

// What a start finds: TAVOLYN_SYNC_TOKEN; else the file's token, whose copy
// in the database is then brought in line; else the copy, when it reads
// (the database was put in place by hand, or the file was lost), which is
// then written to the file again. Failures to write are logged, never
// returned: the token found is used all the same.
std::optional<std::string> load_installation_sync_token(const crypto::KeyCustody& keys,
                                                        const std::filesystem::path& data_dir, db::Database& db);

}  // namespace tavolyn::setup
