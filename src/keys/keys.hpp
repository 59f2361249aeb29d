#pragma once
// Custody of the two process-wide keys.
//
// The data key (32 bytes) encrypts the secrets stored in the database. It lives
// in the operating system's credential store once the stored secrets have been
// moved under it (settings `encryption_key_source` = 'keychain'); until then,
// or when no credential store keeps the entry, it is the fallback key derived
// from the secret kept in the application data folder.
//
// The audit key (32 bytes) signs the audit chain. It is kept in
// "audit_hmac.key.enc" in the data folder, encrypted under the data key, and
// backed up in the settings row (`audit_key_seed`, `audit_hmac_key_backup`)
// wrapped under a key derived from the data key and the seed, so that the
// file can be restored but whoever holds only "pos.db" cannot derive the key
// (and so cannot forge a chain that verifies). Backups of the old form,
// wrapped under a key derived from the seed alone, are read once and
// replaced by the new form.
//
// Backup grammar (the column `audit_hmac_key_backup`):
//   backup     = new-form / old-form
//   new-form   = "dk1:" encrypted   ; under HKDF(data key, seed)
//   old-form   = encrypted          ; under HKDF(seed)
//   encrypted  = the encrypted text of secrets.hpp of the key's 64 hex digits
//
// Each key is set once: the first setter wins and a set key is never replaced,
// so reads need no lock. Log lines use the target "tavolyn_lib::crypto" and
// never contain a key or a secret.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/credential_store.hpp"
#include "crypto/secrets.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::crypto {

// The credential-store entry of the data key. These names, like the
// derivation constants in keys.cpp, must never change: installations find
// their key, and restore their audit key, through them.
inline constexpr std::string_view kCredentialService = "tavolyn-pos";
inline constexpr std::string_view kCredentialAccount = "encryption-key";

inline constexpr const char* kAuditKeyFileName = "audit_hmac.key.enc";
// The installation's sync token under the data key: this file in the data
// folder and the one row of `sync_token_backup` (commands/setup/sync_token_file.hpp).
// The move to the credential store carries both along with the other secrets.
inline constexpr const char* kSyncTokenFileName = "sync_token.enc";
inline constexpr const char* kEncryptionNotInitialized = "Encryption not initialized";

// A key that is set at most once. Thread safe.
class KeyCell {
 public:
  // False (and nothing changes) when a key is already set.
  bool set(const Key& key);
  std::optional<Key> get() const;

 private:
  std::mutex set_mutex_;
  std::atomic<bool> is_set_{false};
  Key key_{};  // written once under set_mutex_ before is_set_ turns true
};

// The fallback data key: HKDF-SHA256 of a random secret kept in
// kFallbackSecretFileName in the data folder (created owner-only on first
// use), and of nothing else: the same folder gives the same key while that
// file exists, whichever path it is opened by, and wherever it is moved or
// restored with the file.
inline constexpr const char* kFallbackSecretFileName = "data.key";
Result<Key> fallback_data_key(const std::filesystem::path& data_dir);

// The fallback key as installations derived it before, from the folder's
// path spelt as it was given at the start (as UTF-8, with U+FFFD for what
// cannot be represented) and the same secret; the folder's secret must
// exist. Only read, to move what it encrypted under the key above.
Result<Key> path_spelt_fallback_key(const std::filesystem::path& data_dir, std::string_view spelling);

// The spellings of the folder's path under which a start could have derived
// that older key, the one given first: as given, absolute, without "." and
// "..", through its links, relative to the working folder, each with and
// without a trailing separator. A folder opened before by another path (or
// moved since) is found only when that path is among them.
std::vector<std::string> older_path_spellings(const std::filesystem::path& data_dir);

// The audit key's backup as settings row 1 keeps it.
struct AuditKeyBackup {
  std::string seed;     // `audit_key_seed`: a version-4 UUID, new for every backup
  std::string wrapped;  // `audit_hmac_key_backup`
};

// The key that wrapped backups of the old form, derived from the seed alone.
Result<Key> legacy_audit_wrap_key(std::string_view seed);

// True for a backup of the old form, which the settings row alone unwraps.
bool is_legacy_audit_key_backup(const AuditKeyBackup& backup);

// A new backup of `audit_key` under `data_key` (a new seed). Errors:
// "Encryption failed: " + cause.
Result<AuditKeyBackup> wrap_audit_key_backup(const Key& data_key, const Key& audit_key);

// A backup of `audit_key` that the settings row alone unwraps (the old
// form, under a key derived from a new seed), for a terminal that holds
// another data key: what the primary hands a terminal of its installation.
// It is never kept as it is; the taker wraps the key under its own data key
// at once. Errors: "Encryption failed: " + cause.
Result<AuditKeyBackup> portable_audit_key_backup(const Key& audit_key);

// The audit key from a backup of either form. Errors: decrypt_secret's,
// parse_hmac_key_hex's.
Result<Key> unwrap_audit_key_backup(const Key& data_key, const AuditKeyBackup& backup);

class KeyCustody {
 public:
  // `store` must outlive this object.
  explicit KeyCustody(CredentialStore& store) : store_(store) {}
  KeyCustody(const KeyCustody&) = delete;
  KeyCustody& operator=(const KeyCustody&) = delete;

  // The data key, or "Encryption not initialized" before init_encryption_key.
  Result<Key> current_data_key() const;
  // The audit key once loaded, restored or created.
  std::optional<Key> audit_key() const { return audit_key_.get(); }

  // Sets the data key; always ends with it set (unless it already was, when
  // nothing happens). Moves the stored secrets from the fallback key to a new
  // key in the credential store when the store keeps entries; that move is
  // all-or-nothing: on any failure every stored value stays under the fallback key.
  //
  // Without the credential store, secrets that do not read under the
  // fallback key but under the older key of one of the folder's spellings
  // are encrypted again under the fallback key first, all or nothing (a
  // folder that a former version opened: its audit key, sync token and
  // credentials are read under the path they were derived with, once).
  void init_encryption_key(db::Connection& conn, const std::filesystem::path& data_dir);

  // The data key held in the credential store, or nothing when the entry is
  // missing, unreadable or not 64 hexadecimal digits.
  std::optional<Key> load_keychain_key();

  // Replaces `file` (owner-only) with the audit key encrypted under the data key.
  // Errors: "Encryption not initialized", "Failed to write HMAC key file: " + cause.
  Status write_audit_key_file(const std::filesystem::path& file, const Key& audit_key) const;

  // Sets the audit key from its file or, failing that, from the settings
  // backup (then rewriting the file); a backup of the old form is replaced
  // by one of the new form either way. True when the audit key is set on return.
  bool load_audit_hmac_key(const std::filesystem::path& data_dir, db::Connection& conn);

  // When no audit key is set: creates one, writes its file and its settings
  // backup, and sets it. Errors: write_audit_key_file's, "Encryption failed: ",
  // "Failed to save HMAC backup to DB: " + cause (the key then stays unset for
  // this run; its file already holds it).
  Status backup_audit_hmac_key(const std::filesystem::path& data_dir, db::Connection& conn);

  // When no audit key is set: the installation's key from `offered` (a
  // portable backup, as the primary hands it), written to its file and to
  // the settings row under this terminal's data key, and then set. False
  // (and nothing changes) when a key is set already. Errors: "The audit key
  // offered is wrapped under another terminal's data key",
  // unwrap_audit_key_backup's, write_audit_key_file's and
  // store_audit_key_backup's; after one, the key stays unset.
  Result<bool> take_audit_key(const std::filesystem::path& data_dir, db::Connection& conn,
                              const AuditKeyBackup& offered);

  // Writes a new backup of `audit_key`, under the data key, into settings
  // row 1. Errors: "Encryption not initialized", "Encryption failed: " +
  // cause, "Failed to save HMAC backup to DB: " + cause.
  Status store_audit_key_backup(db::Connection& conn, const Key& audit_key) const;

 private:
  Status migrate_to_keychain(db::Connection& conn, const std::filesystem::path& data_dir, const Key& fallback,
                             const Key& fresh);
  void move_secrets_of_older_spelling(db::Connection& conn, const std::filesystem::path& data_dir,
                                      const Key& fallback);
  void delete_keychain_entry();

  CredentialStore& store_;
  KeyCell data_key_;
  KeyCell audit_key_;
};

// Whether a secret the database keeps cannot be read on this machine: it
// does not open under the data key `keys` holds (sealed under another, as a
// backup made on another machine and restored here brings), or `keys` holds
// no data key at all.
// Without a custody (a caller that opens no secret) nothing is judged:
// false. What the screens that keep a key say, so that the owner enters it
// again.
bool secret_unreadable_here(const KeyCustody* keys, std::string_view stored);

// The program's custody, backed by the operating system's credential store.
KeyCustody& process_key_custody();

// Shorthands for the program's custody.
Result<Key> current_data_key();
std::optional<Key> audit_hmac_key();

}  // namespace tavolyn::crypto
