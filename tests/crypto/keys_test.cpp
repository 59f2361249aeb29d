/*
 * Checks how a KeyCustody chooses its data key, moves stored secrets from one key to another and
 * keeps the audit key. The fixture opens a fresh database in a folder of its own, plants
 * ciphertext in tables and files, runs init_encryption_key, then decrypts everything again under
 * the key it expects. MemoryStore takes the place of the system's credential store, and the
 * captured log shows which branch ran. AuditKeyTest reuses the fixture with the store refusing
 * calls, so the folder's fallback key is the data key until a test turns the store on. The audit
 * key is loaded, backed up or taken only after init_encryption_key has run.
 */
#include "keys/keys.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "common/log.hpp"
#include "testing/log_capture.hpp"
#include "common/paths.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::crypto {
namespace {

// An in-memory credential store. `keeps_entries` false models a store that
// accepts a password but loses it (a new handle finds nothing);
// `reachable` false, one that refuses every call.
class MemoryStore final : public CredentialStore {
 public:
  bool reachable = true;
  bool keeps_entries = true;
  std::map<std::string, std::string> entries;  // "service/account" -> password

  Result<std::unique_ptr<CredentialEntry>> open_entry(std::string_view service, std::string_view account) override {
    // The switch is read at each open, so a test can flip it between two starts. An entry opened
    // earlier keeps working, as its own methods do not look at `reachable`.
    if (!reachable) return err("credential store unreachable");
    return std::unique_ptr<CredentialEntry>(std::make_unique<Entry>(*this, std::string(service) + "/" + std::string(account)));
  }

 private:
  // A handle holds just a name and a reference to the store, never the password. Two handles of
  // the same name therefore see the same entry, and the store must outlive them all.
  class Entry final : public CredentialEntry {
   public:
    Entry(MemoryStore& store, std::string name) : store_(store), name_(std::move(name)) {}
    Status set_password(std::string_view password) override {
      // Overwrites an earlier password of that name. With `keeps_entries` false the call still
      // reports success, so a caller learns of the loss only by reading the password back.
      if (store_.keeps_entries) store_.entries[name_] = std::string(password);
      return {};
    }
    Result<std::string> get_password() override {
      auto it = store_.entries.find(name_);
      if (it == store_.entries.end()) return err("no entry");
      return it->second;
    }
    Status delete_credential() override {
      // erase gives the number of entries removed, so deleting a name that is absent, or deleting
      // it twice, is an error.
      if (store_.entries.erase(name_) == 0) return err("no entry");
      return {};
    }

   private:
    MemoryStore& store_;
    std::string name_;
  };
};

// The map key under which KeyCustody's entry appears in MemoryStore, in the "service/account" form
// that open_entry builds. Tests use it to plant an entry or read the stored one.
constexpr const char* kEntryName = "tavolyn-pos/encryption-key";

// Returns the bytes unaltered, so ciphertext files can be compared exactly. A file that cannot be
// opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// gtest builds a new fixture object for each test, so folder, database, store and log are not
// shared between tests. Within one test they persist, which is what lets a second KeyCustody play
// the part of a restart.
class KeyCustodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = testing::open_fresh_database();
    auto locked = t_->db->lock();
    ASSERT_TRUE(locked.ok());
    // Borrowed from the database that t_ owns, so it must not be used once t_ is gone.
    conn_ = &locked->connection();
    dir_ = t_->dir.path();
    // These columns come with a migration; add them when this build lacks them.
    for (const char* column : {"encryption_key_source", "cloud_api_key", "audit_key_seed", "audit_hmac_key_backup"}) {
      // SQLite refuses to prepare a SELECT that names an unknown column, which makes this a test
      // for the column. Adding a column that already exists would be an error, hence the check
      // first.
      if (!conn_->can_prepare(std::string("SELECT ") + column + " FROM settings")) {
        ASSERT_TRUE(conn_->execute_batch(std::string("ALTER TABLE settings ADD COLUMN ") + column + " TEXT").ok());
      }
    }
    // Started last, so nothing logged while the database was being prepared is captured. The text
    // then grows over the whole test, across every start made in it.
    log_ = std::make_unique<tavolyn::testing::LogCapture>("tavolyn_lib::crypto", std::nullopt);
  }
  void TearDown() override { log_.reset(); }

  // Gives nullopt for SQL NULL. A failed query gives nullopt too, but also marks the test as
  // failed. The column name is joined into the text because SQL parameters can stand for values
  // only, not for names.
  std::optional<std::string> setting(const char* column) {
    auto v = conn_->query_one<std::optional<std::string>>(std::string("SELECT ") + column + " FROM settings WHERE id = 1");
    EXPECT_TRUE(v.ok());
    return v.ok() ? *v : std::nullopt;
  }

  // Derives the key from the folder's secret file at each call. The first call in a folder without
  // that file creates it, so this can change the folder as well as read it.
  Key fallback() { return *fallback_data_key(dir_); }

  // Secrets stored the way features store them, under the fallback key.
  void store_secrets_under(const Key& key) {
    ASSERT_TRUE(conn_->execute("UPDATE settings SET cloud_api_key = ?1 WHERE id = 1", *encrypt_secret(key, "cloud-secret")).ok());
    // The rows include an empty string (a1's webhook_secret) and a NULL (a2's api_secret), which
    // hold nothing to decrypt and must survive a move as they are. The ids are fixed, so a test
    // that calls this twice has to delete the rows in between.
    ASSERT_TRUE(conn_->execute("INSERT INTO aggregator_configs (id, platform, api_key, api_secret, webhook_secret) "
                               "VALUES ('a1', 'swiggy', ?1, ?2, ''), ('a2', 'zomato', ?3, NULL, ?4)",
                               *encrypt_secret(key, "swiggy-key"), *encrypt_secret(key, "swiggy-secret"),
                               *encrypt_secret(key, "zomato-key"), *encrypt_secret(key, "zomato-hook")).ok());
  }

  // Every stored secret, decrypted under `key` ("!" where that fails).
  std::string secrets_under(const Key& key) {
    // Keeps four outcomes apart in the text: NULL, the empty string shown as '', a value that
    // decrypts, and "!" for one that does not. Without this a lost secret and an unreadable one
    // would look alike.
    auto show = [&](const std::optional<std::string>& v) -> std::string {
      if (!v) return "NULL";
      if (v->empty()) return "''";
      return decrypt_secret(key, *v).value_or("!");
    };
    std::string out = "cloud=" + show(setting("cloud_api_key"));
    // The order by id makes the result a fixed string that can be compared whole. Each row adds a
    // part with a leading space, such as " a2=zomato-key,NULL,zomato-hook".
    auto rows = conn_->query_map(
        "SELECT id, api_key, api_secret, webhook_secret FROM aggregator_configs ORDER BY id",
        [&](const db::Row& r) -> db::DbResult<std::string> {
          return " " + *r.get<std::string>(0) + "=" + show(*r.get<std::optional<std::string>>(1)) + "," +
                 show(*r.get<std::optional<std::string>>(2)) + "," + show(*r.get<std::optional<std::string>>(3));
        });
    for (const auto& r : *rows) out += r;
    return out;
  }

  std::string logged() { return log_->text(); }

  std::unique_ptr<testing::TestDatabase> t_;
  db::Connection* conn_ = nullptr;
  std::filesystem::path dir_;
  std::unique_ptr<tavolyn::testing::LogCapture> log_;
  MemoryStore store_;
};

// What secrets_under gives when everything from store_secrets_under reads correctly: the settings
// value first, then for each row api_key, api_secret and webhook_secret in that order.
constexpr const char* kAllSecrets = "cloud=cloud-secret a1=swiggy-key,swiggy-secret,'' a2=zomato-key,NULL,zomato-hook";

// Until init_encryption_key has run there is no data key, so both calls give the same error, and
// the refused write leaves no file behind.
TEST_F(KeyCustodyTest, NotInitializedBeforeStart) {
  KeyCustody keys(store_);
  EXPECT_EQ(keys.current_data_key().error(), "Encryption not initialized");
  EXPECT_EQ(keys.write_audit_key_file(dir_ / kAuditKeyFileName, Key{}).error(), "Encryption not initialized");
  EXPECT_FALSE(std::filesystem::exists(dir_ / kAuditKeyFileName));
}

// The key depends on a secret file kept in the folder: the same file gives the same key, while
// another folder or a newly drawn file gives another.
TEST_F(KeyCustodyTest, FallbackKeyIsStableButSecretPerFolder) {
  testing::TempDir a, b;
  auto first = fallback_data_key(a.path());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*fallback_data_key(a.path()), *first);
  EXPECT_NE(*fallback_data_key(b.path()), *first);
  struct stat st {};
  ASSERT_EQ(::stat((a / kFallbackSecretFileName).c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // A second installation at the same path draws its own secret.
  std::filesystem::remove(a / kFallbackSecretFileName);
  EXPECT_NE(*fallback_data_key(a.path()), *first);
  // A folder that does not exist gives an error, since there is nowhere to keep a secret.
  EXPECT_FALSE(fallback_data_key("/nonexistent-folder/x").ok());
  EXPECT_NE(*legacy_audit_wrap_key("seed-1"), *legacy_audit_wrap_key("seed-2"));
}

// The key is the folder's secret's alone: a relative path, a link, a move
// or a copy of the whole folder elsewhere all give it.
TEST_F(KeyCustodyTest, FallbackKeyIsTheSameByEveryPathToTheFolder) {
  namespace fs = std::filesystem;
  // Taken first so that the secret file exists before the folder is linked and copied. A copy made
  // without it would draw a secret of its own and give another key.
  const Key key = fallback();
  testing::TempDir other;
  fs::create_directory_symlink(dir_, other / "link");
  const fs::path here = fs::current_path();
  fs::current_path(dir_.parent_path());
  const auto relative = fallback_data_key(dir_.filename());
  const auto dotted = fallback_data_key(fs::path(".") / dir_.filename() / "");
  // The working folder belongs to the whole process. It is put back before the first ASSERT,
  // because a failing ASSERT returns from the test at once and would leave later tests in the
  // wrong folder.
  fs::current_path(here);
  ASSERT_TRUE(relative.ok() && dotted.ok());
  EXPECT_EQ(*relative, key);
  EXPECT_EQ(*dotted, key);
  EXPECT_EQ(*fallback_data_key(other / "link"), key);
  EXPECT_EQ(*fallback_data_key(dir_.string() + "/"), key);
  fs::copy(dir_, other / "moved", fs::copy_options::recursive);
  EXPECT_EQ(*fallback_data_key(other / "moved"), key);
  // The former derivation gave each spelling a key of its own.
  EXPECT_NE(*path_spelt_fallback_key(dir_, dir_.string()), *path_spelt_fallback_key(dir_, dir_.string() + "/"));
  // Even the plain absolute spelling gives a key different from today's folder key, so secrets
  // stored under the former derivation always need a move.
  EXPECT_NE(*path_spelt_fallback_key(dir_, dir_.string()), key);
  // Unlike fallback_data_key, this derivation does not create a missing secret; it reports an
  // error.
  EXPECT_FALSE(path_spelt_fallback_key(other.path(), other.path().string()).ok());  // no secret there
}

TEST_F(KeyCustodyTest, StoreThatCannotKeepTheKeyLeavesTheFallback) {
  // With false, open_entry itself fails. With true, opening and set_password both succeed and the
  // password is simply not there afterwards, so the custody must not rely on the result of the
  // write.
  for (bool reachable : {false, true}) {
    store_.reachable = reachable;
    store_.keeps_entries = false;
    store_secrets_under(fallback());
    KeyCustody keys(store_);
    keys.init_encryption_key(*conn_, dir_);
    EXPECT_EQ(*keys.current_data_key(), fallback());
    // The source stays NULL: a value of "keychain" here would make the next start look for a key
    // that was never kept.
    EXPECT_EQ(setting("encryption_key_source"), std::nullopt);
    EXPECT_EQ(secrets_under(fallback()), kAllSecrets);
    EXPECT_TRUE(store_.entries.empty());
    EXPECT_NE(logged().find("OS keychain unavailable or unreliable. Using fallback encryption."), std::string::npos);
    // Clears the way for the next pass, which inserts a1 and a2 again.
    ASSERT_TRUE(conn_->execute_batch("DELETE FROM aggregator_configs").ok());
  }
}

// The full move: settings, aggregator rows, both key-bound files and the token's database copy all
// start under the fallback key and must all read under the key now in the store.
TEST_F(KeyCustodyTest, MigratesSecretsAndKeyFileToTheKeychain) {
  store_secrets_under(fallback());
  std::string audit_hex(64, 'c');
  ASSERT_TRUE(write_private_file(dir_ / kAuditKeyFileName, *encrypt_secret(fallback(), audit_hex)).ok());
  // The sync token, in its file and in the database's copy: after the move a
  // restart still presents it, and a backup still carries it.
  const std::string sync_token(64, 'e');
  ASSERT_TRUE(write_private_file(dir_ / kSyncTokenFileName, *encrypt_secret(fallback(), sync_token)).ok());
  ASSERT_TRUE(conn_->execute("INSERT INTO sync_token_backup (id, encrypted_token) VALUES (1, ?1)",
                             *encrypt_secret(fallback(), sync_token)).ok());

  KeyCustody keys(store_);
  keys.init_encryption_key(*conn_, dir_);
  ASSERT_EQ(store_.entries.count(kEntryName), 1u);
  auto stored = *parse_hmac_key_hex(store_.entries[kEntryName]);
  EXPECT_EQ(*keys.current_data_key(), stored);
  // The store receives a new key rather than the fallback key itself, so every stored value has to
  // be encrypted again and not merely left in place.
  EXPECT_NE(stored, fallback());
  EXPECT_EQ(setting("encryption_key_source"), "keychain");
  EXPECT_EQ(secrets_under(stored), kAllSecrets);
  EXPECT_EQ(decrypt_secret(stored, read_file(dir_ / kAuditKeyFileName)).value_or("!"), audit_hex);
  EXPECT_EQ(decrypt_secret(stored, read_file(dir_ / kSyncTokenFileName)).value_or("!"), sync_token);
  auto copy = conn_->query_one<std::string>("SELECT encrypted_token FROM sync_token_backup WHERE id = 1");
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(decrypt_secret(stored, *copy).value_or("!"), sync_token);
  EXPECT_NE(logged().find("Encryption key migration complete"), std::string::npos);

  // The next start finds the key in the store and uses it unchanged.
  KeyCustody restarted(store_);
  restarted.init_encryption_key(*conn_, dir_);
  EXPECT_EQ(*restarted.current_data_key(), stored);
  EXPECT_EQ(secrets_under(stored), kAllSecrets);

  // The text covers the migration and the restart together. Keys are searched for in hex, the form
  // in which they are stored.
  std::string log_text = logged();
  for (const std::string& secret : {std::string("cloud-secret"), std::string("swiggy-key"), key_to_hex(stored),
                                    key_to_hex(fallback()), audit_hex, sync_token}) {
    EXPECT_EQ(log_text.find(secret), std::string::npos) << "logged: " << secret;
  }
}

TEST_F(KeyCustodyTest, FailedMigrationChangesNothing) {
  store_secrets_under(fallback());
  // The last row cannot be decrypted, so the first row has already been
  // rewritten when the migration fails.
  Key other;
  // Differs from the fallback key, so the value planted as a3 cannot be decrypted during the move.
  other.fill(9);
  ASSERT_TRUE(conn_->execute("INSERT INTO aggregator_configs (id, platform, api_key) VALUES ('a3', 'urbanpiper', ?1)",
                             *encrypt_secret(other, "foreign")).ok());
  // The ciphertext is kept so the file can later be compared byte for byte. Decrypting it would
  // not show whether it had been written again.
  std::string audit_file = *encrypt_secret(fallback(), std::string(64, 'd'));
  ASSERT_TRUE(write_private_file(dir_ / kAuditKeyFileName, audit_file).ok());
  std::string token_file = *encrypt_secret(fallback(), std::string(64, 'e'));
  ASSERT_TRUE(write_private_file(dir_ / kSyncTokenFileName, token_file).ok());

  KeyCustody keys(store_);
  keys.init_encryption_key(*conn_, dir_);
  EXPECT_EQ(*keys.current_data_key(), fallback());
  // No entry may remain in the store after a failure: the secrets are still under the fallback
  // key, and a key left there would open none of them.
  EXPECT_TRUE(store_.entries.empty());
  EXPECT_EQ(setting("encryption_key_source"), std::nullopt);
  // a1 and a2 read under the fallback key again, so the rewritten rows were rolled back. a3 shows
  // "!" because its key is foreign, and NULL for the two columns the insert did not name.
  EXPECT_EQ(secrets_under(fallback()), std::string(kAllSecrets) + " a3=!,NULL,NULL");
  EXPECT_EQ(read_file(dir_ / kAuditKeyFileName), audit_file);
  EXPECT_EQ(read_file(dir_ / kSyncTokenFileName), token_file);
  EXPECT_NE(logged().find("Encryption key migration failed: Decryption failed: "), std::string::npos);
  // A transaction left open would hold up or swallow later work on this connection.
  EXPECT_FALSE(conn_->in_transaction());
}

// A token file under a key that is gone was lost already (the next start
// takes the copy or draws anew): it does not keep the other secrets back.
TEST_F(KeyCustodyTest, ASyncTokenFileThatNoLongerReadsDoesNotStopTheMove) {
  store_secrets_under(fallback());
  Key gone;
  gone.fill(7);
  const std::string stale = *encrypt_secret(gone, std::string(64, 'e'));
  ASSERT_TRUE(write_private_file(dir_ / kSyncTokenFileName, stale).ok());
  KeyCustody keys(store_);
  keys.init_encryption_key(*conn_, dir_);
  EXPECT_EQ(setting("encryption_key_source"), "keychain");
  EXPECT_EQ(secrets_under(*keys.current_data_key()), kAllSecrets);
  // The unreadable file is left byte for byte as it was, neither deleted nor replaced.
  EXPECT_EQ(read_file(dir_ / kSyncTokenFileName), stale);
}

// The settings say the key is in the keychain, but the store refuses, so nothing can decrypt what
// was stored. The start goes on with the fallback key, resets the source and empties the secrets,
// so that no value remains that can never be read.
TEST_F(KeyCustodyTest, LostKeychainEntryClearsTheSecretsItHeld) {
  Key lost;
  lost.fill(4);
  store_secrets_under(lost);
  ASSERT_TRUE(conn_->execute_batch("UPDATE settings SET encryption_key_source = 'keychain'").ok());
  store_.reachable = false;

  KeyCustody keys(store_);
  keys.init_encryption_key(*conn_, dir_);
  EXPECT_EQ(*keys.current_data_key(), fallback());
  EXPECT_EQ(setting("encryption_key_source"), std::nullopt);
  // a1's webhook_secret was an empty string and is now NULL as well, so the clearing covers the
  // columns whole, not just the values that held ciphertext.
  EXPECT_EQ(secrets_under(fallback()), "cloud=NULL a1=NULL,NULL,NULL a2=NULL,NULL,NULL");
  EXPECT_NE(logged().find("Resetting encryption_key_source"), std::string::npos);
}

// Only an entry of full length counts as a key: 64 hex characters load, while 62 give nullopt
// rather than a shortened key. load_keychain_key works without init_encryption_key.
TEST_F(KeyCustodyTest, InvalidKeychainEntryCountsAsMissing) {
  store_.entries[kEntryName] = std::string(62, 'a');
  EXPECT_EQ(KeyCustody(store_).load_keychain_key(), std::nullopt);
  store_.entries[kEntryName] = std::string(64, 'a');
  EXPECT_TRUE(KeyCustody(store_).load_keychain_key().has_value());
}

// Has the store refuse calls so that the data key is the one fallback() gives, which lets tests
// decrypt files and rows without asking the custody.
class AuditKeyTest : public KeyCustodyTest {
 protected:
  void SetUp() override {
    KeyCustodyTest::SetUp();
    store_.reachable = false;
  }
  // Plays a program start: a new KeyCustody with nothing in memory, over the same folder, database
  // and store. The data key is set on return, but the audit key is not; the test must still load
  // it or back it up.
  std::unique_ptr<KeyCustody> start() {
    auto keys = std::make_unique<KeyCustody>(store_);
    keys->init_encryption_key(*conn_, dir_);
    return keys;
  }
  std::filesystem::path key_file() const { return dir_ / kAuditKeyFileName; }
};

TEST_F(AuditKeyTest, CreatedOnceThenLoadedFromItsOwnerOnlyFile) {
  auto keys = start();
  // With no file and no backup to read, load gives false and creates nothing. It is
  // backup_audit_hmac_key that then makes the key, writes the file and fills the settings row.
  EXPECT_FALSE(keys->load_audit_hmac_key(dir_, *conn_));
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  auto key = keys->audit_key();
  ASSERT_TRUE(key.has_value());

  struct stat st {};
  ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto text = read_file(key_file());
  // The file is the ciphertext alone, so its whole content can be passed to decrypt_secret without
  // trimming.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(decrypt_secret(*keys->current_data_key(), text).value_or("!"), key_to_hex(*key));
  auto seed = setting("audit_key_seed");
  ASSERT_TRUE(seed.has_value());
  EXPECT_EQ(seed->size(), 36u);
  AuditKeyBackup backup{*seed, *setting("audit_hmac_key_backup")};
  EXPECT_FALSE(is_legacy_audit_key_backup(backup));
  EXPECT_EQ(unwrap_audit_key_backup(*keys->current_data_key(), backup).value_or(Key{}), *key);

  // A second backup call keeps the key that is set.
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  EXPECT_EQ(keys->audit_key(), key);
  // An unchanged seed shows that the second call did not wrap the key afresh either.
  EXPECT_EQ(setting("audit_key_seed"), seed);

  auto restarted = start();
  EXPECT_TRUE(restarted->load_audit_hmac_key(dir_, *conn_));
  EXPECT_EQ(restarted->audit_key(), key);
  EXPECT_EQ(logged().find(key_to_hex(*key)), std::string::npos);
}

TEST_F(AuditKeyTest, RestoredFromTheSettingsBackupWhenTheFileIsUnusable) {
  auto keys = start();
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  auto key = *keys->audit_key();
  // The first item is only a placeholder, as the first pass removes the file instead. The others
  // are a key text of 62 characters instead of 64, text that is no ciphertext, and the right key
  // text encrypted under a key that is not the data key.
  auto unusable_files = {std::string(), *encrypt_secret(fallback(), std::string(62, 'a')), std::string("garbage"),
                         *encrypt_secret(Key{}, key_to_hex(key))};
  int round = 0;
  for (const auto& content : unusable_files) {
    // The increment comes after the comparison, so the first pass takes this branch and its
    // failure message says round 1.
    if (round++ == 0) {
      std::filesystem::remove(key_file());
    } else {
      ASSERT_TRUE(write_private_file(key_file(), content).ok());
    }
    auto restarted = start();
    EXPECT_TRUE(restarted->load_audit_hmac_key(dir_, *conn_)) << "round " << round;
    EXPECT_EQ(restarted->audit_key(), key);
    // The file is written again under the data key.
    EXPECT_EQ(decrypt_secret(fallback(), read_file(key_file())).value_or("!"), key_to_hex(key));
  }
}

// Whoever holds "pos.db" alone (a copy, a backup handed over) can neither
// unwrap the audit key's backup nor derive the key as the old form allowed.
TEST_F(AuditKeyTest, BackupDoesNotGiveTheKeyFromTheDatabaseAlone) {
  auto keys = start();
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  const Key key = *keys->audit_key();
  // In WAL mode recent commits may still sit in a separate log file. The checkpoint moves them
  // into "pos.db", so the copy of that one file really contains the seed and the backup.
  ASSERT_TRUE(conn_->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)").ok());

  testing::TempDir elsewhere;
  std::filesystem::copy_file(dir_ / "pos.db", elsewhere / "pos.db");
  auto copy = db::Connection::open(elsewhere / "pos.db");
  ASSERT_TRUE(copy.ok());
  auto seed = copy->query_one<std::string>("SELECT audit_key_seed FROM settings WHERE id = 1");
  auto wrapped = copy->query_one<std::string>("SELECT audit_hmac_key_backup FROM settings WHERE id = 1");
  ASSERT_TRUE(seed.ok() && wrapped.ok());
  EXPECT_EQ(wrapped->find(key_to_hex(key)), std::string::npos);
  std::string_view encrypted = *wrapped;
  // Drops the text up to the first ':' so that the old wrap key is tried on the bare remainder as
  // well as on the whole value. Without a ':' find gives npos, adding 1 wraps it to 0, and nothing
  // is dropped.
  encrypted.remove_prefix(encrypted.find(':') + 1);
  EXPECT_FALSE(decrypt_secret(*legacy_audit_wrap_key(*seed), encrypted).ok());
  EXPECT_FALSE(decrypt_secret(*legacy_audit_wrap_key(*seed), *wrapped).ok());

  // A program started on the copy has its own data key: no audit key.
  KeyCustody thief(store_);
  // Only the database was copied, not the folder's secret file, so this start draws a new secret
  // and gets a different fallback key.
  thief.init_encryption_key(*copy, elsewhere.path());
  EXPECT_FALSE(thief.load_audit_hmac_key(elsewhere.path(), *copy));
  EXPECT_FALSE(thief.audit_key().has_value());
}

// A backup of the old form is read once: the key comes back, and the row then
// holds a backup of the new form that the seed alone no longer opens.
TEST_F(AuditKeyTest, OldBackupIsReadOnceAndRewrapped) {
  Key old_key;
  old_key.fill(7);
  const std::string seed = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  // The old form is the key's hex text encrypted under a key derived from the seed. Since the seed
  // sits in the same row, that row is enough to open it.
  const std::string old_backup = *encrypt_secret(*legacy_audit_wrap_key(seed), key_to_hex(old_key));
  auto plant_old_backup = [&] {
    ASSERT_TRUE(conn_->execute("UPDATE settings SET audit_key_seed = ?1, audit_hmac_key_backup = ?2 WHERE id = 1", seed,
                               old_backup).ok());
  };
  // Reads the row again and checks that both columns were replaced while the audit key inside
  // stayed the same. A new seed matters as much as the new wrapping.
  auto expect_new_form = [&] {
    AuditKeyBackup now{*setting("audit_key_seed"), *setting("audit_hmac_key_backup")};
    EXPECT_FALSE(is_legacy_audit_key_backup(now));
    EXPECT_NE(now.seed, seed);
    EXPECT_EQ(unwrap_audit_key_backup(fallback(), now).value_or(Key{}), old_key);
    EXPECT_FALSE(unwrap_audit_key_backup(Key{}, now).ok());
  };

  // Restored from it when there is no key file.
  plant_old_backup();
  // No key file exists yet, so the planted row is the only source; loading from it also writes the
  // file under the data key.
  auto keys = start();
  ASSERT_TRUE(keys->load_audit_hmac_key(dir_, *conn_));
  EXPECT_EQ(keys->audit_key(), old_key);
  EXPECT_EQ(decrypt_secret(fallback(), read_file(key_file())).value_or("!"), key_to_hex(old_key));
  expect_new_form();
  EXPECT_NE(logged().find("Audit key backup rewrapped under the data key"), std::string::npos);

  // Replaced also when the key file gives the key.
  plant_old_backup();
  // The file written by the first start is still there and supplies the key, yet the old row must
  // not be left standing.
  auto with_file = start();
  ASSERT_TRUE(with_file->load_audit_hmac_key(dir_, *conn_));
  expect_new_form();

  // The new backup alone restores the same key.
  std::filesystem::remove(key_file());
  auto restored = start();
  ASSERT_TRUE(restored->load_audit_hmac_key(dir_, *conn_));
  EXPECT_EQ(restored->audit_key(), old_key);
  EXPECT_EQ(logged().find(key_to_hex(old_key)), std::string::npos);
}

// The primary's key handed to a terminal of another folder (another data
// key): taken there, kept under that terminal's own data key, and what a
// terminal cannot open or already has changes nothing.
TEST_F(AuditKeyTest, AKeyHandedOverIsTakenAndKeptUnderTheTakersOwnDataKey) {
  auto primary = start();
  ASSERT_TRUE(primary->backup_audit_hmac_key(dir_, *conn_).ok());
  const Key key = *primary->audit_key();
  auto offer = portable_audit_key_backup(key);
  ASSERT_TRUE(offer.ok()) << offer.error();
  // An offer has the old, seed-wrapped form on purpose: it opens without the primary's data key,
  // which the taker does not have. It therefore discloses the key to whoever reads it, unlike the
  // row kept in settings.
  EXPECT_TRUE(is_legacy_audit_key_backup(*offer));
  EXPECT_NE(portable_audit_key_backup(key)->seed, offer->seed);  // a fresh wrap each time

  // A second database in a second folder, hence a second fallback secret and another data key,
  // though both custodies share store_.
  auto joiner_db = testing::open_fresh_database();
  auto locked = joiner_db->db->lock();
  ASSERT_TRUE(locked.ok());
  db::Connection& joiner_conn = locked->connection();
  const std::filesystem::path joiner_dir = joiner_db->dir.path();
  KeyCustody joiner(store_);
  joiner.init_encryption_key(joiner_conn, joiner_dir);

  // The primary's own backup is under the primary's data key: refused, nothing kept.
  const AuditKeyBackup primary_row{*setting("audit_key_seed"), *setting("audit_hmac_key_backup")};
  auto refused = joiner.take_audit_key(joiner_dir, joiner_conn, primary_row);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The audit key offered is wrapped under another terminal's data key");
  EXPECT_FALSE(joiner.audit_key().has_value());
  EXPECT_FALSE(std::filesystem::exists(joiner_dir / kAuditKeyFileName));

  auto taken = joiner.take_audit_key(joiner_dir, joiner_conn, *offer);
  ASSERT_TRUE(taken.ok()) << taken.error();
  // True means that the key was taken. An offer made when a key is already held is no error
  // either, but gives false, as checked further down.
  EXPECT_TRUE(*taken);
  EXPECT_EQ(joiner.audit_key(), key);
  const Key joiner_data = *joiner.current_data_key();
  // Without this difference the checks below could not tell a key wrapped again for the joiner
  // from one copied over as it was.
  EXPECT_NE(joiner_data, *primary->current_data_key());
  EXPECT_EQ(decrypt_secret(joiner_data, read_file(joiner_dir / kAuditKeyFileName)).value_or("!"), key_to_hex(key));
  auto kept = joiner_conn.query_one<std::string>("SELECT audit_hmac_key_backup FROM settings WHERE id = 1");
  auto kept_seed = joiner_conn.query_one<std::string>("SELECT audit_key_seed FROM settings WHERE id = 1");
  ASSERT_TRUE(kept.ok() && kept_seed.ok());
  const AuditKeyBackup row{*kept_seed, *kept};
  EXPECT_FALSE(is_legacy_audit_key_backup(row));
  EXPECT_EQ(unwrap_audit_key_backup(joiner_data, row).value_or(Key{}), key);

  // Held already: another offer changes nothing.
  Key other;
  other.fill(3);
  auto again = joiner.take_audit_key(joiner_dir, joiner_conn, *portable_audit_key_backup(other));
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(joiner.audit_key(), key);

  // The joiner's next start finds it in its own row once its file is gone.
  std::filesystem::remove(joiner_dir / kAuditKeyFileName);
  KeyCustody restarted(store_);
  restarted.init_encryption_key(joiner_conn, joiner_dir);
  EXPECT_TRUE(restarted.load_audit_hmac_key(joiner_dir, joiner_conn));
  EXPECT_EQ(restarted.audit_key(), key);
  EXPECT_EQ(logged().find(key_to_hex(key)), std::string::npos);
}

// Moving the data key into the credential store moves the backup with it.
TEST_F(AuditKeyTest, BackupFollowsTheDataKeyIntoTheKeychain) {
  auto keys = start();
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  const Key key = *keys->audit_key();

  // Turning the store on makes the next start migrate from the fallback key to a new one in the
  // store.
  store_.reachable = true;
  auto migrated = start();
  ASSERT_EQ(setting("encryption_key_source"), "keychain");
  // Removes the other source, so the load below can succeed only through the settings row.
  std::filesystem::remove(key_file());
  ASSERT_TRUE(migrated->load_audit_hmac_key(dir_, *conn_));
  EXPECT_EQ(migrated->audit_key(), key);
  AuditKeyBackup now{*setting("audit_key_seed"), *setting("audit_hmac_key_backup")};
  EXPECT_EQ(unwrap_audit_key_backup(*migrated->current_data_key(), now).value_or(Key{}), key);
  // The row was truly wrapped again: the former data key no longer opens it.
  EXPECT_FALSE(unwrap_audit_key_backup(fallback(), now).ok());
}

// A folder that a former version opened by one spelling of its path holds
// its secrets under that spelling's key: they are read under it once and
// encrypted again under the folder's key, and every later start, by any
// path, reads them. Where no spelling finds them, nothing is rewritten.
TEST_F(AuditKeyTest, SecretsOfAnOlderSpellingAreReadOnceAndWrappedAgain) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fallback_data_key(dir_).ok());  // the folder's secret, which every derivation takes
  Key audit;
  audit.fill(5);
  const std::string token(64, 'f');
  // Puts every kind of stored secret under one older key: settings, aggregator rows, audit key
  // file and its backup row, token file and its database copy. A failing ASSERT leaves only the
  // lambda, which has to return void for that.
  const auto plant_under = [&](const Key& older) {
    store_secrets_under(older);
    ASSERT_TRUE(write_private_file(key_file(), *encrypt_secret(older, key_to_hex(audit))).ok());
    auto backup = *wrap_audit_key_backup(older, audit);
    ASSERT_TRUE(conn_->execute("UPDATE settings SET audit_key_seed = ?1, audit_hmac_key_backup = ?2 WHERE id = 1",
                               backup.seed, backup.wrapped).ok());
    ASSERT_TRUE(write_private_file(dir_ / kSyncTokenFileName, *encrypt_secret(older, token)).ok());
    // Replaces the row of the previous pass, as the table's id is 1 each time.
    ASSERT_TRUE(conn_->execute("INSERT OR REPLACE INTO sync_token_backup (id, encrypted_token) VALUES (1, ?1)",
                               *encrypt_secret(older, token)).ok());
  };
  const auto clear = [&] { ASSERT_TRUE(conn_->execute_batch("DELETE FROM aggregator_configs").ok()); };
  testing::TempDir other;
  fs::create_directory_symlink(dir_, other / "link");
  const fs::path here = fs::current_path();

  struct Case {
    const char* name;
    fs::path opened_by;   // the path this start is given
    std::string spelt;    // how the former version was given it
    fs::path working;     // the working folder of the start
  };
  // For a folder /tmp/d, the second case plants secrets under the key spelt "d" and starts in /tmp
  // with the path "d". The last two differ in how the folder was spelt then and how it is opened
  // now, so the start has to try spellings other than the one it is given.
  const Case cases[] = {
      {"as given, with a trailing separator", dir_.string() + "/", dir_.string() + "/", here},
      {"relative to the working folder", dir_.filename(), dir_.filename().string(), dir_.parent_path()},
      {"through a link", other / "link", (other / "link").string(), here},
      {"absolute, then opened relative", dir_.filename(), dir_.string(), dir_.parent_path()},
      {"relative, then opened absolute", dir_, dir_.filename().string(), dir_.parent_path()},
  };
  const auto occurrences = [](const std::string& text, std::string_view what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // The log keeps growing through the loop, so the expected count of move messages goes up by one
  // with each pass.
  int moves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::current_path(c.working);
    // The first argument is where the secret file is read; the second is only text that goes into
    // the derivation and need not be the path in use.
    plant_under(*path_spelt_fallback_key(dir_, c.spelt));
    auto keys = std::make_unique<KeyCustody>(store_);
    keys->init_encryption_key(*conn_, c.opened_by);
    // Put back before the ASSERTs, and the data key must by then no longer depend on the working
    // folder.
    fs::current_path(here);
    ASSERT_EQ(*keys->current_data_key(), fallback());
    EXPECT_EQ(secrets_under(fallback()), kAllSecrets);
    EXPECT_EQ(decrypt_secret(fallback(), read_file(key_file())).value_or("!"), key_to_hex(audit));
    EXPECT_EQ(decrypt_secret(fallback(), read_file(dir_ / kSyncTokenFileName)).value_or("!"), token);
    auto copy = conn_->query_one<std::string>("SELECT encrypted_token FROM sync_token_backup WHERE id = 1");
    EXPECT_EQ(decrypt_secret(fallback(), copy.value_or("")).value_or("!"), token);
    AuditKeyBackup backup{*setting("audit_key_seed"), *setting("audit_hmac_key_backup")};
    EXPECT_EQ(unwrap_audit_key_backup(fallback(), backup).value_or(Key{}), audit);
    ASSERT_TRUE(keys->load_audit_hmac_key(dir_, *conn_));
    EXPECT_EQ(keys->audit_key(), audit);
    EXPECT_EQ(occurrences(logged(), "Stored secrets moved off the folder's former path key"), ++moves);

    // Once moved, a start by another path reads them as they are.
    const std::string files = read_file(key_file()) + read_file(dir_ / kSyncTokenFileName);
    // Picks a path other than the one just used: the real folder after the link case, the link
    // after the others.
    const fs::path another = c.opened_by == other / "link" ? dir_ : other / "link";
    auto again = std::make_unique<KeyCustody>(store_);
    again->init_encryption_key(*conn_, another);
    ASSERT_TRUE(again->load_audit_hmac_key(another, *conn_));
    EXPECT_EQ(again->audit_key(), audit);
    // Identical bytes show that the second start rewrote neither file. The exact message count in
    // the next pass also shows that it logged no further move.
    EXPECT_EQ(read_file(key_file()) + read_file(dir_ / kSyncTokenFileName), files);
    clear();
  }
  // A spelling no start can work out (the folder was elsewhere): the
  // secrets stay as they are, for a start by that path to move.
  const Key far = *path_spelt_fallback_key(dir_, "/srv/old-place/data");
  // The loop cleared the aggregator rows at its end, so the fixed ids can be inserted once more.
  plant_under(far);
  const std::string before = read_file(key_file());
  auto keys = start();
  EXPECT_NE(logged().find("The stored secrets read under none of this folder's keys"), std::string::npos);
  EXPECT_EQ(read_file(key_file()), before);
  // Still readable under the old key: a start that recognises nothing must not clear or encrypt
  // again what it cannot read.
  EXPECT_EQ(secrets_under(far), kAllSecrets);
  EXPECT_EQ(logged().find(key_to_hex(audit)), std::string::npos);
  EXPECT_EQ(logged().find(token), std::string::npos);
}

TEST_F(AuditKeyTest, WithoutFileAndSeedANewKeyIsMade) {
  auto keys = start();
  ASSERT_TRUE(keys->backup_audit_hmac_key(dir_, *conn_).ok());
  auto old_key = *keys->audit_key();
  std::filesystem::remove(key_file());
  // The wrapped backup stays in the row, but without its seed it cannot be used, so load finds no
  // key and leaves it to the backup call to make a new one.
  ASSERT_TRUE(conn_->execute_batch("UPDATE settings SET audit_key_seed = NULL").ok());

  auto restarted = start();
  EXPECT_FALSE(restarted->load_audit_hmac_key(dir_, *conn_));
  EXPECT_FALSE(restarted->audit_key().has_value());
  ASSERT_TRUE(restarted->backup_audit_hmac_key(dir_, *conn_).ok());
  EXPECT_NE(*restarted->audit_key(), old_key);
  EXPECT_TRUE(setting("audit_key_seed").has_value());
}

TEST_F(AuditKeyTest, BackupThatCannotBeSavedLeavesTheKeyUnsetButOnFile) {
  auto keys = start();
  // RAISE(ABORT) makes each update of audit_key_seed fail with the given message, which then
  // appears at the end of the error checked below.
  ASSERT_TRUE(conn_->execute_batch("CREATE TRIGGER refuse BEFORE UPDATE OF audit_key_seed ON settings "
                                   "BEGIN SELECT RAISE(ABORT, 'read-only settings'); END").ok());
  auto r = keys->backup_audit_hmac_key(dir_, *conn_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to save HMAC backup to DB: read-only settings");
  EXPECT_FALSE(keys->audit_key().has_value());

  // The key file was written before the settings row, so the key is not lost when the row fails:
  // the next start loads it from the file.
  auto restarted = start();
  EXPECT_TRUE(restarted->load_audit_hmac_key(dir_, *conn_));
  EXPECT_TRUE(restarted->audit_key().has_value());
}

// The data key was set up in the real folder, so only the write of the key file fails. The seed is
// still NULL afterwards, which shows that the database is not touched until the file is in place.
TEST_F(AuditKeyTest, KeyFileThatCannotBeWrittenStopsTheBackup) {
  auto keys = start();
  auto r = keys->backup_audit_hmac_key(dir_ / "missing-folder", *conn_);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("Failed to write HMAC key file: ")) << r.error();
  EXPECT_FALSE(keys->audit_key().has_value());
  EXPECT_EQ(setting("audit_key_seed"), std::nullopt);
}

TEST(OsCredentialStore, FailsAtOnceWithoutASessionBus) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavolyn-test-bus", 1);
  auto store = make_os_credential_store();
  auto entry = store->open_entry("tavolyn-test", "never-stored");
  // Opening an entry succeeds without a reachable bus; the failure shows only when the entry is
  // used, so callers must check those results too.
  ASSERT_TRUE(entry.ok());
  EXPECT_FALSE((*entry)->set_password("x").ok());
  EXPECT_FALSE((*entry)->get_password().ok());
  EXPECT_FALSE((*entry)->delete_credential().ok());
  // The environment is shared by the whole process. A variable that was not set before is removed
  // again, since an empty value is not the same as none.
  if (saved != nullptr) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_value.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace tavolyn::crypto
