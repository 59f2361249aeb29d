#include "keys/keys.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::crypto {
namespace {

// Derivation constants. They are part of every installation's stored data:
// the fallback key decrypts the secrets of installations without a credential
// store, and the wrap key restores the audit key from a settings row that
// other terminals share. They must never change.
constexpr std::string_view kFallbackSalt = "tavolyn-fallback-key-2";     // 22 characters
constexpr std::string_view kFallbackPrefix = "tavolyn-secret:";          // 15 characters
constexpr std::string_view kFallbackInfo = "data-key-aes256";            // 15 characters
// The fallback key's former derivation, which mixed in the folder's path as
// it was spelt: still read, to move the secrets it encrypted.
constexpr std::string_view kPathSpeltSalt = "tavolyn-fallback-key-1";    // 22 characters
constexpr std::string_view kPathSpeltPrefix = "tavolyn-dir:";            // 12 characters
constexpr std::string_view kWrapSalt = "tavolyn-audit-wrap-salt-v1.0";   // 28 characters
constexpr std::string_view kWrapInfo = "audit-hmac-key-wrap";            // 19 characters
// The backup's wrap key of the new form: the data key is its input, the seed
// part of its info, so every backup has a key of its own.
constexpr std::string_view kBackupSalt = "tavolyn-audit-backup-under-data-key";
constexpr std::string_view kBackupInfo = "audit-hmac-key-backup:";
constexpr std::string_view kBackupPrefix = "dk1:";

std::shared_ptr<spdlog::logger> logger() { return log::get("tavolyn_lib::crypto"); }

// Key material in a string is wiped when the string goes away.
struct WipedString {
  std::string text;
  ~WipedString() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

// ---- KeyCell ----

bool KeyCell::set(const Key& key) {
  std::lock_guard lock(set_mutex_);
  if (is_set_.load(std::memory_order_relaxed)) return false;
  key_ = key;
  is_set_.store(true, std::memory_order_release);
  return true;
}

std::optional<Key> KeyCell::get() const {
  if (!is_set_.load(std::memory_order_acquire)) return std::nullopt;
  return key_;
}

// ---- derivations ----

namespace {

enum class MissingSecret : std::uint8_t { create, refuse };

// The folder's secret, in hex; created owner-only when missing and asked to.
Result<WipedString> fallback_secret(const std::filesystem::path& data_dir, MissingSecret missing) {
  auto secret_path = data_dir / kFallbackSecretFileName;
  WipedString secret;
  std::error_code ec;
  if (std::filesystem::exists(secret_path, ec)) {
    auto text = read_whole_file(secret_path);
    if (!text) return err("Failed to read " + secret_path.string() + ": " + text.error());
    secret.text = std::move(*text);
    if (secret.text.size() != 64 || secret.text.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return err("Invalid key file " + secret_path.string());
    }
  } else if (missing == MissingSecret::refuse) {
    return err("No key file " + secret_path.string());
  } else {
    auto fresh = random_key();
    if (!fresh) return err(fresh.error());
    secret.text = key_to_hex(*fresh);
    TRY(write_private_file(secret_path, secret.text));
  }
  return secret;
}

}  // namespace

Result<Key> fallback_data_key(const std::filesystem::path& data_dir) {
  // A random secret kept beside the database, readable by the owner only,
  // makes the key this installation's own. The path the folder was opened
  // by is no part of it: a relative path, a link or a move would otherwise
  // give another key, under which the folder's own secrets no longer read.
  auto secret = TRY(fallback_secret(data_dir, MissingSecret::create));
  WipedString material{std::string(kFallbackPrefix) + secret.text};
  return hkdf_sha256(kFallbackSalt, material.text, kFallbackInfo);
}

Result<Key> path_spelt_fallback_key(const std::filesystem::path& data_dir, std::string_view spelling) {
  auto secret = TRY(fallback_secret(data_dir, MissingSecret::refuse));
  WipedString material{std::string(kPathSpeltPrefix) + utf8_lossy(spelling) + secret.text};
  return hkdf_sha256(kPathSpeltSalt, material.text, kFallbackInfo);
}

std::vector<std::string> older_path_spellings(const std::filesystem::path& data_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  const auto add = [&out](const fs::path& path) {
    std::string text = path.string();
    if (text.empty()) return;
    std::string bare = text;
    while (bare.size() > 1 && bare.back() == fs::path::preferred_separator) bare.pop_back();
    for (std::string spelling : {text, bare, bare + fs::path::preferred_separator}) {
      if (std::find(out.begin(), out.end(), spelling) == out.end()) out.push_back(std::move(spelling));
    }
  };
  add(data_dir);
  std::error_code ec;
  const fs::path absolute = fs::absolute(data_dir, ec);
  if (!ec) {
    add(absolute);
    add(absolute.lexically_normal());
  }
  add(data_dir.lexically_normal());
  const fs::path canonical = fs::canonical(data_dir, ec);
  if (!ec) {
    add(canonical);
    const fs::path here = fs::current_path(ec);
    if (!ec) {
      const fs::path relative = canonical.lexically_relative(here);
      if (!relative.empty()) {
        add(relative);
        if (*relative.begin() != "..") add(fs::path(".") / relative);
      }
    }
  }
  return out;
}

Result<Key> legacy_audit_wrap_key(std::string_view seed) { return hkdf_sha256(kWrapSalt, seed, kWrapInfo); }

namespace {

Result<Key> backup_wrap_key(const Key& data_key, std::string_view seed) {
  std::string_view material(reinterpret_cast<const char*>(data_key.data()), data_key.size());
  return hkdf_sha256(kBackupSalt, material, std::string(kBackupInfo) + std::string(seed));
}

// What the settings row holds for key custody; none when it cannot be read
// (no row 1 yet, or a database that fails), which every caller treats as
// nothing stored.
std::optional<models::KeyCustodySettings> key_settings(db::Connection& conn) {
  auto read = models::find_settings<models::KeyCustodySettings>(conn);
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::optional<std::string> stored_cloud_key(db::Connection& conn) {
  auto settings = key_settings(conn);
  if (!settings || !settings->cloud_api_key || settings->cloud_api_key->empty()) return std::nullopt;
  return std::move(settings->cloud_api_key);
}

std::optional<AuditKeyBackup> read_audit_key_backup(db::Connection& conn) {
  auto settings = key_settings(conn);
  if (!settings || !settings->audit_key_seed || !settings->audit_hmac_key_backup) return std::nullopt;
  return AuditKeyBackup{std::move(*settings->audit_key_seed), std::move(*settings->audit_hmac_key_backup)};
}

db::DbResult<int> write_audit_key_backup(db::Connection& conn, const AuditKeyBackup& backup) {
  return conn.execute("UPDATE settings SET audit_key_seed = ?1, audit_hmac_key_backup = ?2 WHERE id = 1", backup.seed,
                      backup.wrapped);
}

}  // namespace

bool is_legacy_audit_key_backup(const AuditKeyBackup& backup) {
  return !std::string_view(backup.wrapped).starts_with(kBackupPrefix);
}

Result<AuditKeyBackup> wrap_audit_key_backup(const Key& data_key, const Key& audit_key) {
  AuditKeyBackup backup{new_uuid_v4(), {}};
  auto wrap = TRY(backup_wrap_key(data_key, backup.seed));
  WipedString hex{key_to_hex(audit_key)};
  backup.wrapped = std::string(kBackupPrefix) + TRY(encrypt_secret(wrap, hex.text));
  OPENSSL_cleanse(wrap.data(), wrap.size());
  return backup;
}

Result<AuditKeyBackup> portable_audit_key_backup(const Key& audit_key) {
  AuditKeyBackup backup{new_uuid_v4(), {}};
  auto wrap = TRY(legacy_audit_wrap_key(backup.seed));
  WipedString hex{key_to_hex(audit_key)};
  auto encrypted = encrypt_secret(wrap, hex.text);
  OPENSSL_cleanse(wrap.data(), wrap.size());
  if (!encrypted) return err(encrypted.error());
  backup.wrapped = std::move(*encrypted);
  return backup;
}

Result<Key> unwrap_audit_key_backup(const Key& data_key, const AuditKeyBackup& backup) {
  std::string_view wrapped = backup.wrapped;
  const bool legacy = is_legacy_audit_key_backup(backup);
  if (!legacy) wrapped.remove_prefix(kBackupPrefix.size());
  auto wrap = TRY(legacy ? legacy_audit_wrap_key(backup.seed) : backup_wrap_key(data_key, backup.seed));
  auto hex = decrypt_secret(wrap, wrapped);
  OPENSSL_cleanse(wrap.data(), wrap.size());
  if (!hex) return err(hex.error());
  WipedString text{std::move(*hex)};
  return parse_hmac_key_hex(text.text);
}

// ---- KeyCustody ----

Result<Key> KeyCustody::current_data_key() const {
  auto key = data_key_.get();
  if (!key) return err(kEncryptionNotInitialized);
  return *key;
}

std::optional<Key> KeyCustody::load_keychain_key() {
  auto entry = store_.open_entry(kCredentialService, kCredentialAccount);
  if (!entry) return std::nullopt;
  auto password = (*entry)->get_password();
  if (!password) return std::nullopt;
  WipedString hex{std::move(*password)};
  auto key = parse_hmac_key_hex(hex.text);
  if (!key) return std::nullopt;
  return *key;
}

void KeyCustody::delete_keychain_entry() {
  if (auto entry = store_.open_entry(kCredentialService, kCredentialAccount)) (void)(*entry)->delete_credential();
}

void KeyCustody::init_encryption_key(db::Connection& conn, const std::filesystem::path& data_dir) {
  if (data_key_.get()) return;
  auto fallback = fallback_data_key(data_dir);
  if (!fallback) {
    // Without its key file nothing can be encrypted or read back; features
    // then fail with "Encryption not initialized" instead of losing secrets.
    logger()->error("Failed to derive the fallback encryption key: {}", fallback.error());
    return;
  }
  const auto settings = key_settings(conn);
  const bool in_keychain = settings && settings->encryption_key_source == "keychain";
  if (!in_keychain) move_secrets_of_older_spelling(conn, data_dir, *fallback);

  if (in_keychain) {
    if (auto key = load_keychain_key()) {
      data_key_.set(*key);
      return;
    }
    logger()->warn(
        "OS keychain unavailable but data was migrated to keychain key. Resetting encryption_key_source. Cloud API "
        "key and aggregator credentials will need to be re-entered (Settings > Cloud Sync).");
    (void)conn.execute("UPDATE settings SET encryption_key_source = NULL, cloud_api_key = NULL WHERE id = 1");
    (void)conn.execute("UPDATE aggregator_configs SET api_key = NULL, api_secret = NULL, webhook_secret = NULL");
    data_key_.set(*fallback);
    return;
  }

  auto fresh = random_key();
  bool stored = false;
  if (fresh) {
    WipedString hex{key_to_hex(*fresh)};
    auto entry = store_.open_entry(kCredentialService, kCredentialAccount);
    stored = entry && (*entry)->set_password(hex.text).ok();
    auto read_back = stored ? load_keychain_key() : std::nullopt;
    stored = read_back && *read_back == *fresh;
  }
  if (!stored) {
    logger()->warn("OS keychain unavailable or unreliable. Using fallback encryption.");
    delete_keychain_entry();
    data_key_.set(*fallback);
    return;
  }

  logger()->info("Migrating encryption key to OS keychain");
  if (auto moved = migrate_to_keychain(conn, data_dir, *fallback, *fresh); !moved) {
    logger()->warn("Encryption key migration failed: {}. Using fallback.", moved.error());
    delete_keychain_entry();
    data_key_.set(*fallback);
    return;
  }
  data_key_.set(*fresh);
  logger()->info("Encryption key migration complete");
}

namespace {

// A platform's stored credentials, each encrypted under the data key.
struct AggregatorSecrets {
  std::string id;
  std::optional<std::string> api_key, api_secret, webhook_secret;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorSecrets>) {
  using R = AggregatorSecrets;
  return json::record<R>("AggregatorSecrets", models::column("id", &R::id), models::column("api_key", &R::api_key),
                         models::column("api_secret", &R::api_secret),
                         models::column("webhook_secret", &R::webhook_secret));
}

// Every stored secret encrypted again from `fallback` to `fresh`, all or
// nothing: the database values are rewritten inside one savepoint and the
// key files are written before it is released, so that a failure at any
// point leaves every value readable under `fallback`. `finish`, when given,
// runs last inside the savepoint.
Status move_secrets(db::Connection& conn, const std::filesystem::path& data_dir, const Key& fallback,
                    const Key& fresh, std::string_view finish) {
  auto savepoint = conn.savepoint("encryption_key_migration");
  if (!savepoint) return err("Failed to begin the key migration: " + savepoint.error().text());

  if (auto cloud = stored_cloud_key(conn)) {
    auto moved = TRY(reencrypt_secret(fallback, fresh, *cloud));
    if (auto r = conn.execute("UPDATE settings SET cloud_api_key = ?1 WHERE id = 1", moved); !r) {
      return err("Failed to update cloud_api_key: " + r.error().text());
    }
  }

  auto rows = conn.query_map("SELECT id, api_key, api_secret, webhook_secret FROM aggregator_configs",
                             models::RowReader<AggregatorSecrets>{});
  if (!rows) return err("Failed to read aggregator_configs: " + rows.error().text());
  for (auto& row : *rows) {
    for (auto* value : {&row.api_key, &row.api_secret, &row.webhook_secret}) {
      if (value->has_value() && !(*value)->empty()) *value = TRY(reencrypt_secret(fallback, fresh, **value));
    }
    auto r = conn.execute(
        "UPDATE aggregator_configs SET api_key = ?1, api_secret = ?2, webhook_secret = ?3 WHERE id = ?4",
        row.api_key, row.api_secret, row.webhook_secret, row.id);
    if (!r) return err("Failed to update aggregator_configs: " + r.error().text());
  }

  // A backup of the new form follows the data key; one that does not unwrap
  // was already useless and stays as it is, and one of the old form is
  // replaced when the audit key is loaded.
  if (auto backup = read_audit_key_backup(conn); backup && !is_legacy_audit_key_backup(*backup)) {
    if (auto audit = unwrap_audit_key_backup(fallback, *backup)) {
      auto moved = TRY(wrap_audit_key_backup(fresh, *audit));
      OPENSSL_cleanse(audit->data(), audit->size());
      if (auto r = write_audit_key_backup(conn, moved); !r) {
        return err("Failed to update audit key backup: " + r.error().text());
      }
    }
  }

  // The sync token's copy; one that does not read under the fallback key was
  // already useless and stays as it is (the start-up writes it anew).
  auto token_copy = conn.query_optional<std::string>("SELECT encrypted_token FROM sync_token_backup WHERE id = 1");
  if (token_copy.ok() && token_copy->has_value()) {
    if (auto moved = reencrypt_secret(fallback, fresh, **token_copy)) {
      if (auto r = conn.execute("UPDATE sync_token_backup SET encrypted_token = ?1 WHERE id = 1", *moved); !r) {
        return err("Failed to update the sync token's copy: " + r.error().text());
      }
    }
  }

  if (!finish.empty()) {
    if (auto r = conn.execute(finish); !r) return err("Failed to mark migration done: " + r.error().text());
  }

  // The files last, each put back the way it was should the database not
  // take the move: it would still say fallback.
  struct MovedFile {
    std::filesystem::path path;
    std::string before;
  };
  std::vector<MovedFile> moved_files;
  auto put_back = [&moved_files] {
    for (const auto& f : moved_files) (void)write_private_file(f.path, f.before);
  };
  struct FileToMove {
    const char* name;
    const char* what;
    bool must_read;  // a sync token file that no longer reads was lost before: it stays as it is
  };
  for (auto file : {FileToMove{kAuditKeyFileName, "HMAC key file", true},
                    FileToMove{kSyncTokenFileName, "sync token file", false}}) {
    auto path = data_dir / file.name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    auto text = read_whole_file(path);
    if (!text) {
      put_back();
      return err(std::string("Failed to read ") + file.what + ": " + text.error());
    }
    if (text->empty()) continue;
    auto moved = reencrypt_secret(fallback, fresh, *text);
    if (!moved && !file.must_read) continue;
    if (!moved) {
      put_back();
      return err(moved.error());
    }
    if (auto w = write_private_file(path, *moved); !w) {
      put_back();
      return err(std::string("Failed to write ") + file.what + ": " + w.error());
    }
    moved_files.push_back({std::move(path), std::move(*text)});
  }

  if (auto r = savepoint->commit(); !r) {
    put_back();
    return err("Failed to mark migration done: " + r.error().text());
  }
  return {};
}

}  // namespace

Status KeyCustody::migrate_to_keychain(db::Connection& conn, const std::filesystem::path& data_dir,
                                       const Key& fallback, const Key& fresh) {
  return move_secrets(conn, data_dir, fallback, fresh,
                      "UPDATE settings SET encryption_key_source = 'keychain' WHERE id = 1");
}

namespace {

// Whether the folder's stored secrets read under a key, judged by the first
// one found (the audit key's file, which every terminal with an audit key
// has, then the sync token's file and copy, the audit key's backup, the
// cloud key, a platform's credentials); nullopt when none is stored.
std::optional<bool> secrets_read_under(db::Connection& conn, const std::filesystem::path& data_dir, const Key& key) {
  for (const char* name : {kAuditKeyFileName, kSyncTokenFileName}) {
    std::error_code ec;
    const auto path = data_dir / name;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    auto text = read_whole_file(path);
    if (!text || text->empty()) continue;
    return decrypt_secret(key, *text).ok();
  }
  auto token_copy = conn.query_optional<std::string>("SELECT encrypted_token FROM sync_token_backup WHERE id = 1");
  if (token_copy.ok() && token_copy->has_value() && !(*token_copy)->empty()) {
    return decrypt_secret(key, **token_copy).ok();
  }
  if (auto backup = read_audit_key_backup(conn); backup && !is_legacy_audit_key_backup(*backup)) {
    return unwrap_audit_key_backup(key, *backup).ok();
  }
  if (auto cloud = stored_cloud_key(conn)) return decrypt_secret(key, *cloud).ok();
  auto platform = conn.query_optional<std::string>(
      "SELECT COALESCE(NULLIF(api_key, ''), NULLIF(api_secret, ''), webhook_secret) FROM aggregator_configs WHERE "
      "COALESCE(NULLIF(api_key, ''), NULLIF(api_secret, ''), NULLIF(webhook_secret, '')) IS NOT NULL LIMIT 1");
  if (platform.ok() && platform->has_value()) return decrypt_secret(key, **platform).ok();
  return std::nullopt;
}

}  // namespace

void KeyCustody::move_secrets_of_older_spelling(db::Connection& conn, const std::filesystem::path& data_dir,
                                                const Key& fallback) {
  const auto reads = secrets_read_under(conn, data_dir, fallback);
  if (!reads || *reads) return;
  for (const std::string& spelling : older_path_spellings(data_dir)) {
    auto older = path_spelt_fallback_key(data_dir, spelling);
    if (!older) return;
    if (secrets_read_under(conn, data_dir, *older) != true) {
      OPENSSL_cleanse(older->data(), older->size());
      continue;
    }
    auto moved = move_secrets(conn, data_dir, *older, fallback, {});
    OPENSSL_cleanse(older->data(), older->size());
    if (!moved) {
      logger()->warn("Failed to move the stored secrets off the folder's former path key: {}", moved.error());
    } else {
      logger()->info("Stored secrets moved off the folder's former path key");
    }
    return;
  }
  logger()->warn("The stored secrets read under none of this folder's keys");
}

Status KeyCustody::write_audit_key_file(const std::filesystem::path& file, const Key& audit_key) const {
  auto data_key = TRY(current_data_key());
  WipedString hex{key_to_hex(audit_key)};
  auto encrypted = TRY(encrypt_secret(data_key, hex.text));
  if (auto w = write_private_file(file, encrypted); !w) return err("Failed to write HMAC key file: " + w.error());
  return {};
}

bool KeyCustody::load_audit_hmac_key(const std::filesystem::path& data_dir, db::Connection& conn) {
  if (audit_key_.get()) return true;
  auto key_file = data_dir / kAuditKeyFileName;
  auto data_key = current_data_key();
  auto backup = read_audit_key_backup(conn);

  // The failures below are not reported: the caller only learns whether a key is set.
  auto key = [&]() -> Result<Key> {
    if (!data_key) return err(data_key.error());
    auto text = TRY(read_whole_file(key_file));
    auto plain = TRY(decrypt_secret(*data_key, text));
    WipedString hex{std::move(plain)};
    return parse_hmac_key_hex(hex.text);
  }();
  if (!key) {
    if (!backup) return false;
    // A backup of the new form needs the data key; one of the old form does not.
    key = unwrap_audit_key_backup(data_key.value_or(Key{}), *backup);
    if (!key) return false;
    (void)write_audit_key_file(key_file, *key);
  }
  audit_key_.set(*key);

  if (backup && is_legacy_audit_key_backup(*backup)) {
    if (auto r = store_audit_key_backup(conn, *key); r) {
      logger()->info("Audit key backup rewrapped under the data key");
    } else {
      logger()->warn("Failed to rewrap the audit key backup: {}", r.error());
    }
  }
  OPENSSL_cleanse(key->data(), key->size());
  return true;
}

Result<bool> KeyCustody::take_audit_key(const std::filesystem::path& data_dir, db::Connection& conn,
                                        const AuditKeyBackup& offered) {
  if (audit_key_.get()) return false;
  if (!is_legacy_audit_key_backup(offered)) return err("The audit key offered is wrapped under another terminal's data key");
  auto key = TRY(unwrap_audit_key_backup(Key{}, offered));
  // Kept under this terminal's own data key before it is used, so that the
  // next start reads it back from the file or the row.
  if (auto written = write_audit_key_file(data_dir / kAuditKeyFileName, key); !written) {
    OPENSSL_cleanse(key.data(), key.size());
    return err(written.error());
  }
  if (auto stored = store_audit_key_backup(conn, key); !stored) {
    OPENSSL_cleanse(key.data(), key.size());
    return err(stored.error());
  }
  const bool taken = audit_key_.set(key);
  OPENSSL_cleanse(key.data(), key.size());
  return taken;
}

Status KeyCustody::store_audit_key_backup(db::Connection& conn, const Key& audit_key) const {
  auto data_key = TRY(current_data_key());
  auto backup = TRY(wrap_audit_key_backup(data_key, audit_key));
  OPENSSL_cleanse(data_key.data(), data_key.size());
  if (auto r = write_audit_key_backup(conn, backup); !r) return err("Failed to save HMAC backup to DB: " + r.error().text());
  return {};
}

Status KeyCustody::backup_audit_hmac_key(const std::filesystem::path& data_dir, db::Connection& conn) {
  if (audit_key_.get()) return {};
  auto key = TRY(random_key());
  TRY(write_audit_key_file(data_dir / kAuditKeyFileName, key));
  TRY(store_audit_key_backup(conn, key));
  audit_key_.set(key);
  OPENSSL_cleanse(key.data(), key.size());
  return {};
}

// ---- the program's custody ----

bool secret_unreadable_here(const KeyCustody* keys, std::string_view stored) {
  if (keys == nullptr) return false;
  auto key = keys->current_data_key();
  if (!key) return true;
  auto plain = decrypt_secret(*key, stored);
  if (!plain) return true;
  OPENSSL_cleanse(plain->data(), plain->size());
  return false;
}

KeyCustody& process_key_custody() {
  static auto* store = make_os_credential_store().release();
  static KeyCustody custody(*store);
  return custody;
}

Result<Key> current_data_key() { return process_key_custody().current_data_key(); }
std::optional<Key> audit_hmac_key() { return process_key_custody().audit_key(); }

}  // namespace tavolyn::crypto
