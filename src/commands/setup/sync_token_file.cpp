/*
 * Keeps one token in two encrypted places, a file in the data folder and row 1 of
 * sync_token_backup, and decides which one counts at a start. Writers encrypt under the current
 * data key, the file first and then the database. Readers answer a failure with an empty optional;
 * only SyncTokenCopy also tells a missing token from an unreadable one. A file that reads wins
 * over the copy, and the environment override bypasses both.
 */
#include "commands/setup/sync_token_file.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "crypto/secrets.hpp"

namespace tavolyn::setup {
namespace {

auto logger() { return log::get("tavolyn_lib::commands::settings"); }

// No data key, a failed decryption and an empty plaintext all give nullopt, so the readers built
// on this never hand out an empty token.
std::optional<std::string> decrypt_token(const crypto::KeyCustody& keys, std::string_view encrypted) {
  auto data_key = keys.current_data_key();
  if (!data_key) return std::nullopt;
  auto token = crypto::decrypt_secret(*data_key, encrypted);
  if (!token || token->empty()) return std::nullopt;
  return std::move(*token);
}

}  // namespace

Status store_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir,
                        std::string_view token) {
  auto data_key = TRY(keys.current_data_key());
  auto encrypted = TRY(crypto::encrypt_secret(data_key, token));
  if (auto w = write_private_file(data_dir / kSyncTokenFileName, encrypted); !w) {
    return err("Failed to write sync token file: " + w.error());
  }
  return {};
}

Status keep_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir, db::Database& db,
                       std::string_view token) {
  // The file is replaced before the lock is taken: if that fails, the database stays untouched; if
  // the lock or the copy fails, the new file remains and load_installation_sync_token can bring
  // the copy in line later.
  TRY(store_sync_token(keys, data_dir, token));
  auto conn = db.lock();
  if (!conn) return err("Failed to keep the sync token in the database: " + conn.error());
  return copy_sync_token(keys, **conn, token);
}

std::optional<std::string> sync_token_override() {
  if (const char* env = std::getenv("TAVOLYN_SYNC_TOKEN"); env != nullptr && *env != '\0') return std::string(env);
  return std::nullopt;
}

std::optional<std::string> read_sync_token_file(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kSyncTokenFileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return decrypt_token(keys, text.str());
}

std::optional<std::string> load_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir) {
  if (auto forced = sync_token_override()) return forced;
  return read_sync_token_file(keys, data_dir);
}

SyncTokenCopy read_sync_token_copy(const crypto::KeyCustody& keys, db::Connection& conn) {
  // A database without the table (one that no opening has migrated) holds no copy.
  auto stored = conn.query_optional<std::string>("SELECT encrypted_token FROM sync_token_backup WHERE id = 1");
  // A failed query and a missing row both give present = false; present = true with no token means
  // the row is there but does not decrypt.
  if (!stored || !stored->has_value()) return {};
  return SyncTokenCopy{true, decrypt_token(keys, **stored)};
}

Status copy_sync_token(const crypto::KeyCustody& keys, db::Connection& conn, std::string_view token) {
  // Compares decrypted tokens. A missing or unreadable copy is an empty optional, which equals no
  // token, so it falls through to the upsert and is overwritten.
  if (read_sync_token_copy(keys, conn).token == token) return {};
  auto data_key = TRY(keys.current_data_key());
  auto encrypted = TRY(crypto::encrypt_secret(data_key, token));
  auto w = conn.execute(
      "INSERT INTO sync_token_backup (id, encrypted_token) VALUES (1, ?1) "
      "ON CONFLICT(id) DO UPDATE SET encrypted_token = excluded.encrypted_token",
      encrypted);
  if (!w) return err("Failed to keep the sync token in the database: " + w.error().text());
  return {};
}

std::optional<std::string> load_installation_sync_token(const crypto::KeyCustody& keys,
                                                        const std::filesystem::path& data_dir, db::Database& db) {
  if (auto forced = sync_token_override()) return forced;
  // The lock is held to the end, across the file work too, because both copy functions need the
  // connection. Without it the file alone decides.
  auto conn = db.lock();
  if (!conn) {
    logger()->warn("Failed to read the sync token's copy in the database: {}", conn.error());
    return read_sync_token_file(keys, data_dir);
  }
  if (auto token = read_sync_token_file(keys, data_dir)) {
    if (auto copied = copy_sync_token(keys, **conn, *token); !copied) logger()->warn("{}", copied.error());
    return token;
  }
  // Reached only when the file gave no token.
  auto copy = read_sync_token_copy(keys, **conn);
  if (!copy.token) return std::nullopt;
  if (auto stored = store_sync_token(keys, data_dir, *copy.token); !stored) {
    logger()->warn("Failed to write the sync token file again from the database's copy: {}", stored.error());
  } else {
    logger()->info("Sync token file written again from the database's copy");
  }
  return copy.token;
}

}  // namespace tavolyn::setup
