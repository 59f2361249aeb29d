#include "commands/backups/restore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "auth_fixture.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "crypto/credentials.hpp"
#include "crypto/secrets.hpp"
#include "keys/keys.hpp"
#include "db/audit_origins.hpp"
#include "db/replace.hpp"
#include "models/row.hpp"
#include "sync/entry_seal.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/sync_log.hpp"
#include "sync_manager_testing.hpp"
#include "testing/oldest_layout.hpp"

namespace tavolyn::backups {
namespace {

namespace fs = std::filesystem;
using testing::kOwnerId;

constexpr const char* kPin = "135790";  // six digits

// A credential store that keeps nothing: the data key is the folder's own.
class NoKeychain final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store");
  }
};

class RestoreTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    folder_ = test_db_->dir.path() / "backups";
    exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(kPin) + "', restaurant_uid = 'r-1' WHERE id = 1");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
         "'primary')");
    // A till that has sold: only its own restaurant's backups restore here.
    exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-own', 'T1-000', 'takeaway', 'completed')");
    owner_ = session_for(kOwnerId);
  }
  void configure_folder() { exec("UPDATE settings SET backup_folder_path = '" + folder_.string() + "' WHERE id = 1"); }
  Result<std::string> restore(std::string name, std::string pin = kPin, std::string token = "") {
    return restore_database_backup_command(ctx_, {token.empty() ? owner_ : token, std::move(pin), std::move(name)});
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return *c.query_one<std::string>(sql); });
  }
  // The folder's own data key (no credential store), handed to the commands.
  crypto::KeyCustody& folder_keys() {
    data_dir_ = db().path().parent_path();
    keys_ = std::make_unique<crypto::KeyCustody>(store_);
    with_conn([&](db::Connection& c) { keys_->init_encryption_key(c, data_dir_); });
    ctx_.services.keys = keys_.get();
    ctx_.services.data_dir = &data_dir_;
    return *keys_;
  }
  std::size_t files() {
    std::size_t n = 0;
    if (fs::exists(folder_)) for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++n;
    return n;
  }
  fs::path folder_;
  std::string owner_;
  fs::path data_dir_;
  NoKeychain store_;
  std::unique_ptr<crypto::KeyCustody> keys_;
};

TEST_F(RestoreTest, RefusesInOrderAndWritesNothing) {
  EXPECT_EQ(restore("x.db", kPin, "nope").error(), "Invalid or expired session");
  EXPECT_EQ(restore("x.db", "").error(), "Manager PIN is required");
  EXPECT_EQ(restore("x.db", "1111").error(), "Invalid manager PIN");
  EXPECT_EQ(restore("x.db").error(), "No backup folder configured");
  configure_folder();
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "sub" / "x.db") << "x";
  for (const char* name : {"../pos.db", "..\\pos.db", "sub/x.db", "..", ".", "C:x.db", "missing.db"}) {
    EXPECT_EQ(restore(name).error(), std::string("Backup file not found: ") + name);
  }

  // Only regular files that lie in the folder itself: not a link named like a
  // backup (here to the live database's own kind of file elsewhere), nor a folder.
  auto elsewhere = create_backup_file(db(), (test_db_->dir.path() / "elsewhere").string(), kManualSuffix, now_);
  ASSERT_TRUE(elsewhere.ok()) << elsewhere.error();
  fs::create_symlink(elsewhere->path, folder_ / "innocent.db");
  fs::create_directory_symlink(folder_ / "sub", folder_ / "linked_folder.db");
  fs::create_directories(folder_ / "a_folder.db");
  for (const char* name : {"innocent.db", "linked_folder.db", "a_folder.db"}) {
    EXPECT_EQ(restore(name).error(), std::string("Backup file is not a regular file in the backup folder: ") + name);
  }
  fs::path restore_copy = db().path();
  restore_copy.replace_extension("db.restore_tmp");
  EXPECT_FALSE(fs::exists(restore_copy));

  // An SQLite file that is not a till's database.
  {
    auto other = db::Connection::open(folder_ / "pos_backup_other.db");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other->execute_batch("CREATE TABLE notes (x)").ok());
  }
  EXPECT_EQ(restore("pos_backup_other.db").error(),
            "Backup file is missing the orders table — not a valid POS database");

  // Another restaurant's backup: refused before the safety copy.
  auto theirs = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(theirs.ok()) << theirs.error();
  {
    auto c = db::Connection::open(theirs->path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute("UPDATE settings SET restaurant_uid = 'r-2' WHERE id = 1").ok());
  }
  const std::size_t before = files();
  EXPECT_EQ(restore(theirs->filename).error(), "This backup belongs to a different restaurant (UID: r-2). Restore blocked.");
  EXPECT_EQ(files(), before);
  EXPECT_FALSE(fs::exists(restore_copy));  // the copy that was checked is gone again
  EXPECT_EQ(text("SELECT restaurant_uid FROM settings"), "r-1");
}

TEST_F(RestoreTest, RestoresTheDataAndKeepsThisTerminalsIdentity) {
  configure_folder();
  exec("UPDATE settings SET restaurant_name = 'Before' WHERE id = 1");
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();

  // Taken on another terminal of the same restaurant: its identity differs.
  {
    auto c = db::Connection::open(backup->path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute("UPDATE terminal_config SET terminal_id = 'T9', role = 'client' WHERE id = 1").ok());
    ASSERT_TRUE(c->execute("UPDATE settings SET cloud_api_url = 'https://other', backup_retention_count = 3, "
                           "last_backup_error = 'old' WHERE id = 1")
                    .ok());
  }
  exec("UPDATE settings SET restaurant_name = 'After', cloud_api_url = 'https://mine', backup_retention_count = 9 "
       "WHERE id = 1");
  {
    auto queue = db::Connection::open(db().path().parent_path() / "queue.db");
    ASSERT_TRUE(queue.ok());
    ASSERT_TRUE(queue->execute_batch("CREATE TABLE offline_queue (id TEXT); INSERT INTO offline_queue VALUES ('m1')").ok());
  }

  advance(std::chrono::seconds(1));
  auto safety = restore(backup->filename);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(*safety, backup_file_name(now_, kPreRestoreSuffix));

  // The data is the backup's; the identity and installation settings are this terminal's.
  EXPECT_EQ(text("SELECT restaurant_name FROM settings WHERE id = 1"), "Before");
  EXPECT_EQ(text("SELECT terminal_id || '/' || role FROM terminal_config WHERE id = 1"), "T1/primary");
  EXPECT_EQ(text("SELECT cloud_api_url || '/' || backup_retention_count || '/' || restaurant_uid || '/' || "
                 "backup_folder_path FROM settings WHERE id = 1"),
            "https://mine/9/r-1/" + folder_.string());
  EXPECT_EQ(text("SELECT last_backup_error FROM settings WHERE id = 1"), "old");

  // The safety copy is the database as it was just before.
  EXPECT_TRUE(verify_backup_integrity(folder_ / *safety).ok());
  auto before = db::Connection::open(folder_ / *safety, db::OpenMode::ReadOnly);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(*before->query_one<std::string>("SELECT restaurant_name FROM settings WHERE id = 1"), "After");

  fs::path tmp = db().path();
  EXPECT_FALSE(fs::exists(db::restore_marker_path(db().path())));
  EXPECT_FALSE(fs::exists(tmp.replace_extension("db.restore_tmp")));
  auto queue = db::Connection::open(db().path().parent_path() / "queue.db");
  EXPECT_EQ(*queue->query_one<std::int64_t>("SELECT COUNT(*) FROM offline_queue"), 0);
}

// The other terminals hold this one's changes up to its head: a restored
// older file numbers on from there (a number they hold would be dropped by
// them as seen), and says which of its own changes it lacks.
TEST_F(RestoreTest, TheRestoredFileNumbersOnPastEveryChangeTheOthersHoldAndNotesWhatItLacks) {
  configure_folder();
  exec("INSERT INTO change_log (origin, seq, message, logged_at) VALUES ('T1', 1, '{}', 1), ('T1', 2, '{}', 1);"
       "INSERT INTO change_heads (origin, seq) VALUES ('T1', 2), ('T2', 4);"
       "INSERT INTO change_cursors (origin, seq) VALUES ('T2', 4);"
       "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
  auto draw = [&] {
    auto drawn =
        with_conn([&](db::Connection& c) { return orders::next_order_number(c, std::chrono::system_clock::now()); });
    return drawn ? *drawn : "error: " + drawn.error();
  };
  EXPECT_EQ(draw(), "T1-001");
  exec("INSERT OR REPLACE INTO counters (id, prefix, current_value, reset_daily) VALUES ('credit_note_number', 'CN', 3, 0)");
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  exec("INSERT INTO change_log (origin, seq, message, logged_at) VALUES ('T1', 3, '{}', 1), ('T1', 4, '{}', 1), "
       "('T1', 5, '{}', 1); UPDATE change_heads SET seq = 5 WHERE origin = 'T1';"
       "UPDATE change_heads SET seq = 9 WHERE origin = 'T2'; UPDATE change_cursors SET seq = 9 WHERE origin = 'T2';"
       "UPDATE counters SET current_value = 5 WHERE id = 'credit_note_number'");
  // Orders the file is about to lose: the other terminals hold them, or
  // their bills went out with the guests.
  EXPECT_EQ(draw(), "T1-002");
  EXPECT_EQ(draw(), "T1-003");
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(restore(backup->filename).ok());
  EXPECT_EQ(text("SELECT group_concat(origin || '=' || seq, ' ') FROM (SELECT * FROM change_heads ORDER BY origin)"),
            "T1=5 T2=4");
  // Another terminal's changes since the backup are its to send again.
  EXPECT_EQ(text("SELECT group_concat(origin || '=' || seq, ' ') FROM change_cursors"), "T2=4");
  EXPECT_EQ(text("SELECT origin || ' after ' || after_seq || ' to ' || upto_seq FROM change_gaps"), "T1 after 2 to 5");
  // It numbers at once, past every number it drew before the restore,
  // whether or not the others are back yet.
  EXPECT_EQ(draw(), "T1-004");
  EXPECT_EQ(text("SELECT CAST(current_value AS TEXT) FROM counters WHERE id = 'credit_note_number'"), "5");
}

// A backup taken by an older release keeps its log in the table's former
// form, which the restore puts aside with its numbering: what the file lost
// starts after its last entry there, not at the log's beginning.
TEST_F(RestoreTest, ABackupOfAnOlderReleasesLogLacksOnlyWhatCameAfterItsLastEntry) {
  configure_folder();
  exec("INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen) VALUES ('T2', 'Bar', '2026-01-01')");
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  {
    auto c = db::Connection::open(backup->path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute_batch(
                     "DROP TABLE change_log; CREATE TABLE change_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, "
                     "message TEXT NOT NULL, logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
                     "INSERT INTO change_log (origin, seq, message, logged_at) VALUES ('T1', 1, '{}', 1), "
                     "('T1', 2, '{}', 1), ('T1', 3, '{}', 1)")
                    .ok());
  }
  exec("INSERT INTO change_log (origin, seq, message, logged_at) VALUES ('T1', 6, '{}', 1)");
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(restore(backup->filename).ok());
  EXPECT_EQ(text("SELECT origin || ' after ' || after_seq || ' to ' || upto_seq FROM change_gaps"), "T1 after 3 to 6");
  EXPECT_EQ(text("SELECT CAST(seq AS TEXT) FROM change_heads WHERE origin = 'T1'"), "6");
}

// A terminal that never had another beside it lost its changes for good:
// nobody holds them, and it numbers on at once.
TEST_F(RestoreTest, ATerminalAloneNumbersOnAtOnceAfterARestore) {
  configure_folder();
  exec("INSERT INTO change_log (origin, seq, message, logged_at) VALUES ('T1', 1, '{}', 1);"
       "INSERT INTO change_heads (origin, seq) VALUES ('T1', 1)");
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  exec("UPDATE change_heads SET seq = 7 WHERE origin = 'T1'");
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(restore(backup->filename).ok());
  EXPECT_EQ(text("SELECT CAST(seq AS TEXT) FROM change_heads WHERE origin = 'T1'"), "7");
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM change_gaps"), "0");
  auto drawn = with_conn([&](db::Connection& c) { return orders::next_order_number(c, std::chrono::system_clock::now()); });
  EXPECT_TRUE(drawn.ok()) << (drawn ? "" : drawn.error());
}

// With sync running, the live queue is the one emptied, wherever its file lies, and
// what its writer was still holding goes with it.
TEST_F(RestoreTest, EmptiesTheRunningQueueEvenWhileItsWriterStores) {
  configure_folder();
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  testing::RunningSyncManager sync("T1", ctx_.services);
  std::vector<sync::SyncMessage> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(sync::new_sync_message("T1", sync::OrderStatusChangedEvent{"o-" + std::to_string(i), "active",
                                                                              "completed", std::nullopt}));
  }
  sync.queue().enqueue_sync_messages(std::move(held));  // handed over, not necessarily stored yet

  advance(std::chrono::seconds(1));
  auto safety = restore(backup->filename);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(sync.queue().count(), 0u);
}

// A backup of an older layout is brought up to this one by the restore itself, not
// at the next start: its missing indexes are there at once.
TEST_F(RestoreTest, AnOlderBackupGetsTheNewerIndexesAsItIsRestored) {
  configure_folder();
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  {
    auto c = db::Connection::open(backup->path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute_batch("DROP INDEX idx_orders_order_number_daily; DROP INDEX idx_orders_token_number_daily").ok());
  }
  advance(std::chrono::seconds(1));
  auto safety = restore(backup->filename);
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                 "IN ('idx_orders_order_number_daily', 'idx_orders_token_number_daily') ORDER BY name)"),
            "idx_orders_order_number_daily,idx_orders_token_number_daily");
}

// The sync token a backup carries is this terminal's again after the
// restore when it reads under this data key; a backup taken before backups
// carried one leaves this terminal its own, and the restored file then holds
// a copy of it for the backups to come.
TEST_F(RestoreTest, TheBackupsSyncTokenComesBackAndAnOlderBackupKeepsTheCurrentOne) {
  configure_folder();
  crypto::KeyCustody& keys = folder_keys();
  const fs::path& data_dir = data_dir_;
  const std::string backed_up(64, 'b'), current(64, 'c');
  struct Case {
    const char* name;
    bool carries_token;
    const std::string& held_after;
  };
  for (const Case& k : {Case{"carries it", true, backed_up}, Case{"taken before backups carried it", false, current}}) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(setup::keep_sync_token(keys, data_dir, db(), backed_up).ok());
    auto backup = create_backup_file(db(), folder_.string(), k.carries_token ? "_with" : "_without", now_);
    ASSERT_TRUE(backup.ok()) << backup.error();
    if (!k.carries_token) {
      auto c = db::Connection::open(backup->path);
      ASSERT_TRUE(c.ok());
      ASSERT_TRUE(c->execute_batch("DROP TABLE sync_token_backup").ok());
    }
    ASSERT_TRUE(setup::keep_sync_token(keys, data_dir, db(), current).ok());  // drawn anew since
    advance(std::chrono::seconds(1));
    auto safety = restore(backup->filename);
    ASSERT_TRUE(safety.ok()) << safety.error();
    EXPECT_EQ(setup::read_sync_token_file(keys, data_dir), k.held_after);
    with_conn([&](db::Connection& c) { EXPECT_EQ(setup::read_sync_token_copy(keys, c).token, k.held_after); });
  }
}

// The changes the file is about to lose were sealed with the key this
// terminal seals with now: the restored file keeps that key, whichever its
// backup kept, so that the next start still knows them as they come back.
TEST_F(RestoreTest, TheRestoredFileKeepsTheSealKeyThisTerminalSealsWithNow) {
  configure_folder();
  crypto::KeyCustody& keys = folder_keys();
  auto data_key = keys.current_data_key();
  ASSERT_TRUE(data_key.ok()) << data_key.error();
  crypto::Key backed_up{}, now{};
  backed_up.fill(1);
  now.fill(2);
  with_conn([&](db::Connection& c) { ASSERT_TRUE(sync::store_seal_key(c, *data_key, backed_up).ok()); });
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  sync::SyncManagerSlot slot;
  auto log = std::make_shared<sync::SyncLog>(test_db_->db);
  log->set_seal_key(now);
  slot.set_change_log(log, [](db::Database&) -> Status { return {}; });
  ctx_.services.sync_slot = &slot;
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(restore(backup->filename).ok());
  with_conn([&](db::Connection& c) {
    auto kept = sync::read_seal_key(c, *data_key);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(*kept, std::optional<crypto::Key>(now));
  });
  ctx_.services.sync_slot = nullptr;
}

// What is read to be carried over is read before the safety copy: a
// refusal there leaves the folder as it was.
TEST_F(RestoreTest, ARefusalOfTheIdentityReadWritesNoSafetyCopy) {
  configure_folder();
  auto backup = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
  ASSERT_TRUE(backup.ok()) << backup.error();
  exec("DELETE FROM terminal_config");
  const std::size_t before = files();
  advance(std::chrono::seconds(1));
  EXPECT_EQ(restore(backup->filename).error(), "Failed to read terminal_config: Query returned no rows");
  EXPECT_EQ(files(), before);
}

TEST_F(RestoreTest, SnapshotsReadTheIdentityByItsRules) {
  exec("UPDATE settings SET backup_interval_hours = NULL, backup_retention_count = NULL, backup_enabled = 2, "
       "cloud_full_sync_done = NULL WHERE id = 1");
  with_conn([&](db::Connection& c) {
    auto identity = read_settings_identity(c);
    ASSERT_TRUE(identity.ok()) << identity.error();
    // Written back into a settings row that held other values.
    ASSERT_TRUE(c.execute("UPDATE settings SET backup_interval_hours = 1, backup_retention_count = 1, "
                          "backup_enabled = 1, cloud_full_sync_done = 1 WHERE id = 1")
                    .ok());
    ASSERT_TRUE(restore_settings_identity(c, *identity).ok());
  });
  EXPECT_EQ(text("SELECT backup_interval_hours || '/' || backup_retention_count || '/' || backup_enabled || '/' || "
                 "cloud_full_sync_done FROM settings WHERE id = 1"),
            "4/7/0/0");

  struct Case {
    const char* change;
    const char* error;
  } refusals[] = {
      {"UPDATE terminal_config SET rest_port = 'x'",
       "Failed to read terminal_config: Invalid column type Text at index: 6, name: rest_port"},
      {"DELETE FROM terminal_config", "Failed to read terminal_config: Query returned no rows"},
  };
  for (const auto& r : refusals) {
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
         "'primary')");
    exec(r.change);
    auto error = with_conn([&](db::Connection& c) {
      auto saved = snapshot_terminal_config(c);
      return saved ? std::string("<read>") : saved.error();
    });
    EXPECT_EQ(error, r.error) << r.change;
  }
}

// A till whose disk died comes back on a new machine from its backup. The
// old till (this fixture's first database) sold an order; the new machine
// is a fresh data folder of its own, before or after its set-up.
class NewMachineRestoreTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    folder_ = test_db_->dir.path() / "usb-stick";
    exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(kPin) + "', restaurant_uid = 'r-old', "
         "restaurant_name = 'Old Kitchen', setup_completed = 1, backup_enabled = 1, backup_folder_path = '/mnt/old' "
         "WHERE id = 1");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Old Till', "
         "'primary')");
    exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-sold', 'T1-001', 'takeaway', 'completed')");
    // The old till's audit entries, signed under its own key.
    for (const char* action : {"login", "order_refund", "logout"}) {
      auto written = with_conn([&](db::Connection& c) {
        return audit::record_audit_entry(c, services(), {.user_id = kOwnerId, .username = "owner", .action = action});
      });
      ASSERT_TRUE(written.ok()) << written.error();
      advance(std::chrono::seconds(1));
    }
    auto made = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
    ASSERT_TRUE(made.ok()) << made.error();
    backup_ = *made;
    old_ = std::move(test_db_);
    new_machine();
  }
  // A machine as its first start makes it: a database of its own, its data
  // key from its own folder (no credential store), and the program's key
  // custody behind the commands, as the host hands it them.
  void new_machine() {
    ctx_.services.keys = nullptr;
    ctx_.services.audit_keys = &audit_keys_;
    test_db_ = testing::open_fresh_database();
    with_conn([](db::Connection& c) { testing::ensure_auth_schema(c); });
    ctx_.db = test_db_->db;
    data_dir_ = db().path().parent_path();
    keys_ = std::make_unique<crypto::KeyCustody>(store_);
    with_conn([&](db::Connection& c) { keys_->init_encryption_key(c, data_dir_); });
    custody_keys_ = std::make_unique<commands::CustodyAuditKeys>(*keys_);
    ctx_.services.keys = keys_.get();
    ctx_.services.data_dir = &data_dir_;
    ctx_.services.audit_keys = custody_keys_.get();
    advance(std::chrono::seconds(1));
  }
  audit::AuditIntegrityReport walk() {
    return with_conn([&](db::Connection& c) {
      auto r = audit::verify_audit_chain(c, ctx_.services.audit_key());
      EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
      return r.ok() ? *r : audit::AuditIntegrityReport{};
    });
  }
  // A sign-in on the restored till, say: one more entry of its chain.
  void sign_in_entry() {
    auto written = with_conn([&](db::Connection& c) {
      return audit::record_audit_entry(c, ctx_.services, {.user_id = kOwnerId, .username = "owner", .action = "login"});
    });
    ASSERT_TRUE(written.ok()) << written.error();
  }
  // What Settings → Backup needs on the new machine: a manager PIN of its own, the folder, a session.
  void signed_in_with_folder(const std::string& pin) {
    exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(pin) + "', backup_folder_path = '" +
         folder_.string() + "' WHERE id = 1");
    owner_ = session_for(kOwnerId);
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::string>(sql);
      return v ? *v : "error: " + v.error().text();
    });
  }
  static std::string text_of_file(const std::string& file, const std::string& sql) {
    auto c = db::Connection::open(file, db::OpenMode::ReadOnly);
    if (!c) return "error: " + c.error().text();
    auto v = c->query_one<std::string>("SELECT CAST((" + sql + ") AS TEXT)");
    return v ? *v : "error: " + v.error().text();
  }
  static std::string text_of(testing::TestDatabase& database, const std::string& sql) {
    auto c = database.db->lock();
    if (!c) return "error: " + c.error();
    auto v = (**c).query_one<std::string>(sql);
    return v ? *v : "error: " + v.error().text();
  }
  // This machine is the till: its key in its key file and its settings, a
  // sale of its own, its entries signed.
  void this_machine_is_the_till() {
    with_conn([&](db::Connection& c) { ASSERT_TRUE(keys_->backup_audit_hmac_key(data_dir_, c).ok()); });
    exec("UPDATE settings SET restaurant_uid = 'r-here', restaurant_name = 'Here', setup_completed = 1 WHERE id = 1");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', "
         "'primary')");
    exec("INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-here', 'T1-001', 'takeaway', "
         "'completed')");
    signed_in_with_folder(kPin);
    for (const char* action : {"login", "order_refund", "logout"}) {
      auto written = with_conn([&](db::Connection& c) {
        return audit::record_audit_entry(c, ctx_.services,
                                         {.user_id = kOwnerId, .username = "owner", .action = action});
      });
      ASSERT_TRUE(written.ok()) << written.error();
      advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(walk().is_valid);
  }
  BackupInfo backup_of_this_till() {
    auto made = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
    EXPECT_TRUE(made.ok()) << made.error();
    advance(std::chrono::seconds(1));
    return made.ok() ? *made : BackupInfo{};
  }
  // A copy of `from` in the backup folder, changed by `change`, restored
  // through Settings on this machine.
  Result<std::string> restore_a_copy(const BackupInfo& from, const std::function<void(db::Connection&)>& change) {
    const fs::path copy = folder_ / ("pos_backup_copy_" + std::to_string(++copies_) + ".db");
    fs::copy_file(from.path, copy);
    {
      auto conn = db::Connection::open(copy);
      if (!conn) return err(conn.error().text());
      change(*conn);
    }
    signed_in_with_folder(kPin);
    return restore_database_backup_command(ctx_, {owner_, kPin, copy.filename().string()});
  }
  std::string held() {
    return text("SELECT (SELECT group_concat(order_number) FROM orders) || ' ' || restaurant_uid || ' ' || "
                "restaurant_name || ' ' || setup_completed || ' ' || (SELECT terminal_id || '/' || terminal_name || "
                "'/' || role FROM terminal_config WHERE id = 1) FROM settings WHERE id = 1");
  }
  Result<std::string> at_setup(std::string pin, std::optional<std::string> path = std::nullopt) {
    return restore_backup_at_setup_command(ctx_, {std::move(pin), std::move(path)});
  }
  Result<std::uint64_t> upload(std::uint64_t offset, const std::string& bytes) {
    auto encoded = crypto::encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return stage_backup_upload_command(ctx_, {offset, encoded});
  }
  std::string backup_bytes() {
    std::ifstream in(backup_.path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::unique_ptr<testing::TestDatabase> old_;
  fs::path folder_;
  BackupInfo backup_;
  std::string owner_;
  fs::path data_dir_;
  NoKeychain store_;
  std::unique_ptr<crypto::KeyCustody> keys_;
  std::unique_ptr<commands::CustodyAuditKeys> custody_keys_;
  int copies_ = 0;
};

TEST_F(NewMachineRestoreTest, BeforeItsSetUpItTakesTheBackupWholeThroughSettingsRestore) {
  signed_in_with_folder("2468");
  auto safety = restore_database_backup_command(ctx_, {owner_, "2468", backup_.filename});
  ASSERT_TRUE(safety.ok()) << safety.error();
  // The machine is the old till now: its order, restaurant, set-up, terminal and backup settings.
  EXPECT_EQ(held(), "T1-001 r-old Old Kitchen 1 T1/Old Till/primary");
  EXPECT_EQ(text("SELECT backup_folder_path FROM settings"), "/mnt/old");
  EXPECT_TRUE(fs::exists(folder_ / *safety));
}

TEST_F(NewMachineRestoreTest, AfterItsSetUpWithNothingSoldItTakesTheRestaurantAndKeepsItsTerminal) {
  exec("UPDATE settings SET restaurant_uid = 'r-new', restaurant_name = 'Set Up Anew', setup_completed = 1 "
       "WHERE id = 1");
  exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'New Till', 'primary')");
  signed_in_with_folder("2468");
  auto safety = restore_database_backup_command(ctx_, {owner_, "2468", backup_.filename});
  ASSERT_TRUE(safety.ok()) << safety.error();
  EXPECT_EQ(held(), "T1-001 r-old Old Kitchen 1 T1/New Till/primary");
  // The installation's own settings stay this machine's, as in any restore.
  EXPECT_EQ(text("SELECT backup_folder_path FROM settings"), folder_.string());
}

// One sale of its own, of whatever kind, and the machine is a restaurant's
// till: another restaurant's backup is refused, with nothing written.
TEST_F(NewMachineRestoreTest, ASaleOfItsOwnKeepsTheRefusalOfAnotherRestaurant) {
  struct Case {
    const char* sale;
  } cases[] = {
      {"INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-new', 'T1-900', 'takeaway', 'active')"},
      {"INSERT INTO shifts (id, user_id, user_name, start_at) VALUES ('s-1', 'user_default_owner', 'Owner', "
       "'2025-03-14 09:00:00')"},
      {"INSERT INTO z_reports (id, report_date) VALUES ('z-1', '2025-03-13')"},
  };
  exec("UPDATE settings SET restaurant_uid = 'r-new' WHERE id = 1");
  exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'New Till', 'primary')");
  signed_in_with_folder("2468");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sale);
    exec("DELETE FROM orders; DELETE FROM shifts; DELETE FROM z_reports");
    exec(c.sale);
    const auto entries = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
    EXPECT_EQ(restore_database_backup_command(ctx_, {owner_, "2468", backup_.filename}).error(),
              "This backup belongs to a different restaurant (UID: r-old). Restore blocked.");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), entries);
    EXPECT_EQ(text("SELECT restaurant_uid FROM settings"), "r-new");
    // Nor does the wizard's door open onto it.
    EXPECT_EQ(at_setup(kPin, backup_.path).error(),
              "This terminal has sales of its own: restore a backup from Settings → Backup");
  }
}

// The wizard's restore: the browser uploads the file in parts, the PIN is
// the one the backup holds, and the till starts as the backup's.
TEST_F(NewMachineRestoreTest, TheWizardRestoresAnUploadWithTheBackupsManagerPin) {
  const std::string bytes = backup_bytes();
  const std::size_t half = bytes.size() / 2;
  ASSERT_EQ(*upload(0, bytes.substr(0, half)), half);
  EXPECT_EQ(upload(half + 1, bytes.substr(half)).error(),
            "The upload of the backup was interrupted: choose the file again");
  ASSERT_EQ(*upload(half, bytes.substr(half)), bytes.size());

  // This machine has no manager PIN at all; the backup's is the one asked.
  // A refused attempt keeps the upload: a large file is not sent again.
  EXPECT_EQ(at_setup("1111").error(), "Invalid manager PIN");
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM orders"), "0");
  EXPECT_EQ(at_setup("").error(), "Manager PIN is required");
  auto restored = at_setup(kPin);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(*restored, "Old Kitchen");
  EXPECT_EQ(held(), "T1-001 r-old Old Kitchen 1 T1/Old Till/primary");
  fs::path staged = db().path();
  EXPECT_FALSE(fs::exists(staged.replace_extension("db.restore_upload")));
  EXPECT_FALSE(fs::exists(staged.replace_extension("db.restore_tmp")));

  // The set-up is done: neither door is open any more.
  EXPECT_EQ(upload(0, bytes).error(), "Setup wizard has already been completed");
  EXPECT_EQ(at_setup(kPin, backup_.path).error(), "Setup wizard has already been completed");
}

TEST_F(NewMachineRestoreTest, TheWizardRestoresAFileOfAnyFolderAndSaysWhyItRefusesOne) {
  fs::create_directories(folder_ / "elsewhere");
  std::ofstream(folder_ / "elsewhere" / "notes.db") << "not a database at all, just words";
  {
    auto other = db::Connection::open(folder_ / "elsewhere" / "other.db");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other->execute_batch("CREATE TABLE notes (x)").ok());
  }
  struct Case {
    std::string path;
    std::string refusal;  // its beginning
  } cases[] = {
      {(folder_ / "elsewhere" / "missing.db").string(), "Backup file not found: missing.db"},
      {(folder_ / "elsewhere" / "notes.db").string(), "Failed to read backup file schema: file is not a database"},
      {(folder_ / "elsewhere" / "other.db").string(),
       "Backup file is missing the orders table — not a valid POS database"},
  };
  for (const auto& c : cases) {
    auto refused = at_setup(kPin, c.path);
    ASSERT_FALSE(refused.ok()) << c.path;
    EXPECT_EQ(refused.error().substr(0, c.refusal.size()), c.refusal) << refused.error();
  }
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM orders"), "0");

  fs::rename(backup_.path, folder_ / "elsewhere" / "friday.db");
  auto restored = at_setup(kPin, (folder_ / "elsewhere" / "friday.db").string());
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(held(), "T1-001 r-old Old Kitchen 1 T1/Old Till/primary");
  EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "friday.db"));  // the chosen file is read, never moved
}

// A till of an earlier release backed up the oldest layout the migrations
// take: nothing in it is another's, and it is restored and brought to this
// layout as an opening would, its rows kept.
TEST_F(NewMachineRestoreTest, ABackupOfTheOldestLayoutIsRestoredAndBroughtForward) {
  const fs::path file = folder_ / "pos_backup_2024-03-02_230000.db";
  {
    auto c = db::Connection::open(file);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute_batch(testing::oldest_layout("order_number TEXT NOT NULL UNIQUE")).ok());
  }
  signed_in_with_folder("2468");
  auto restored = restore_database_backup_command(ctx_, {owner_, "2468", file.filename().string()});
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(text("SELECT group_concat(order_number || ' ' || business_date, ', ') FROM (SELECT * FROM orders ORDER "
                 "BY id)"),
            "B001 2024-03-01, B002 2024-03-01, B003 2024-03-02");
  EXPECT_EQ(text("SELECT restaurant_name || ' ' || (SELECT terminal_id FROM terminal_config) FROM settings"),
            "Spice Route T7");
  EXPECT_EQ(text("SELECT action FROM audit_logs"), "database_restored");
  EXPECT_TRUE(walk().is_valid);
}

// The previous release placed a pour on its UTC date; its file's triggers
// of the pour totals are its own, and the restore makes them this release's.
TEST_F(NewMachineRestoreTest, TheTriggersThePreviousReleaseMadeOtherwiseAreRestoredAndMadeAnew) {
  const std::string current = text_of(
      *old_, "SELECT group_concat(sql, ' | ') FROM (SELECT sql FROM sqlite_master WHERE name LIKE "
             "'trg_bottle_pours_day_total_%' ORDER BY name)");
  {
    auto c = db::Connection::open(backup_.path);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->execute_batch(
                     "DROP TRIGGER trg_bottle_pours_day_total_insert; DROP TRIGGER trg_bottle_pours_day_total_delete;"
                     "CREATE TRIGGER trg_bottle_pours_day_total_insert AFTER INSERT ON bottle_pours WHEN NEW.pour_type "
                     "= 'sale' AND date(NEW.created_at) IS NOT NULL BEGIN INSERT INTO bar_pour_day_totals "
                     "(stock_item_id, day, quantity_ml) SELECT ob.stock_item_id, date(NEW.created_at), "
                     "NEW.quantity_ml FROM open_bottles ob WHERE ob.id = NEW.open_bottle_id ON CONFLICT "
                     "(stock_item_id, day) DO UPDATE SET quantity_ml = quantity_ml + excluded.quantity_ml; END;"
                     "CREATE TRIGGER trg_bottle_pours_day_total_delete AFTER DELETE ON bottle_pours WHEN OLD.pour_type "
                     "= 'sale' AND date(OLD.created_at) IS NOT NULL BEGIN UPDATE bar_pour_day_totals SET quantity_ml "
                     "= quantity_ml - OLD.quantity_ml WHERE day = date(OLD.created_at) AND stock_item_id = (SELECT "
                     "stock_item_id FROM open_bottles WHERE id = OLD.open_bottle_id); END")
                    .ok());
  }
  auto restored = at_setup(kPin, backup_.path);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(text("SELECT group_concat(sql, ' | ') FROM (SELECT sql FROM sqlite_master WHERE name LIKE "
                 "'trg_bottle_pours_day_total_%' ORDER BY name)"),
            current);
}

// The restored till keeps the backup folder of the till it came from, which
// that till still fills (a shared stick, a network folder): each prunes only
// the backups it made itself.
TEST_F(NewMachineRestoreTest, TwoTillsPruningIntoOneFolderEachDeleteOnlyTheirOwn) {
  std::vector<std::string> old_tills = {backup_.filename};
  for (int i = 0; i < 2; ++i) {
    advance(std::chrono::seconds(60));
    auto made = create_backup_file(*old_->db, folder_.string(), kScheduledSuffix, now_);
    ASSERT_TRUE(made.ok()) << made.error();
    old_tills.push_back(made->filename);
  }
  ASSERT_TRUE(at_setup(kPin, backup_.path).ok());
  exec("UPDATE settings SET backup_folder_path = '" + folder_.string() + "', backup_retention_count = 2 WHERE id = 1");
  owner_ = session_for(kOwnerId);
  std::vector<std::string> mine;
  for (int i = 0; i < 3; ++i) {
    advance(std::chrono::seconds(60));
    auto made = create_database_backup_command(ctx_, {owner_, std::nullopt});
    ASSERT_TRUE(made.ok()) << made.error();
    mine.push_back(made->filename);
  }
  for (const auto& name : old_tills) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_FALSE(fs::exists(folder_ / mine[0]));
  EXPECT_TRUE(fs::exists(folder_ / mine[1]));
  EXPECT_TRUE(fs::exists(folder_ / mine[2]));

  // And the old till, pruning with a retention of 1, leaves the new one's.
  {
    auto c = old_->db->lock();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE((**c).execute("UPDATE settings SET backup_retention_count = 1 WHERE id = 1").ok());
  }
  ASSERT_TRUE(prune_old_backups(*old_->db, folder_.string()).ok());
  EXPECT_TRUE(fs::exists(folder_ / old_tills.back()));
  EXPECT_FALSE(fs::exists(folder_ / old_tills.front()));
  EXPECT_TRUE(fs::exists(folder_ / mine[1]));
  EXPECT_TRUE(fs::exists(folder_ / mine[2]));
}

// A refused attempt keeps the staged upload for the next one; leaving the
// restore, or another upload, lets it go.
TEST_F(NewMachineRestoreTest, TheStagedUploadStaysUntilItIsRestoredReplacedOrLeft) {
  const std::string bytes = backup_bytes();
  const fs::path staged = db::restore_upload_path(db().path());
  ASSERT_EQ(*upload(0, bytes), bytes.size());
  EXPECT_EQ(at_setup("1111").error(), "Invalid manager PIN");
  EXPECT_TRUE(fs::exists(staged));
  // Back in the wizard.
  ASSERT_TRUE(discard_backup_upload_command(ctx_, {}).ok());
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_EQ(at_setup(kPin).error(), "No backup file was uploaded");
  // Another file chosen: its upload starts the staging afresh, and a file
  // that is not a till's is kept as staged as well, until the next upload.
  const std::string words = "not a database at all, just words";
  ASSERT_EQ(*upload(0, words), words.size());
  EXPECT_EQ(at_setup(kPin).error(), "Failed to read backup file schema: file is not a database");
  EXPECT_EQ(fs::file_size(staged), words.size());
  ASSERT_EQ(*upload(0, bytes), bytes.size());
  auto restored = at_setup(kPin);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_FALSE(fs::exists(staged));
}

// On a new machine the restored till signs with a key of its own from the
// restore on, at once and in this process, through either door; the old
// till's entries, which no key here can check, read as that till's: the
// restore's entry, the first under the new key, vouches for them as they
// came in. The next start's repairs sign nothing anew.
TEST_F(NewMachineRestoreTest, TheRestoredTillSignsAtOnceAndReadsTheOldTillsEntriesAsSignedBeforeTheRestore) {
  struct Door {
    const char* name;
    std::function<Result<std::string>()> restore;
  };
  const Door doors[] = {
      {"the set-up wizard", [&] { return at_setup(kPin, backup_.path); }},
      {"Settings, Backup",
       [&] {
         signed_in_with_folder("2468");
         return restore_database_backup_command(ctx_, {owner_, "2468", backup_.filename});
       }},
  };
  const std::string last_old = text_of(*old_, "SELECT id || ' ' || entry_hash FROM audit_logs ORDER BY rowid DESC LIMIT 1");
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    if (&door != &doors[0]) new_machine();
    auto restored = door.restore();
    ASSERT_TRUE(restored.ok()) << restored.error();
    ASSERT_TRUE(keys_->audit_key().has_value());

    auto report = walk();
    EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
    EXPECT_EQ(report.verified_entries, 1);
    EXPECT_EQ(report.earlier_key_entries, 3);
    const std::string at = text("SELECT substr(created_at, 1, 16) FROM audit_logs WHERE action = 'database_restored'");
    EXPECT_EQ(report.earlier_key_note, "3 entries signed on the till before the restore of " + at + ": their links hold");
    // The restore's entry says what it follows, and links to it.
    EXPECT_EQ(text("SELECT entity_id || ' ' || json_extract(details, '$.follows') || ' ' || previous_hash || ' ' || "
                   "json_extract(details, '$.entriesBefore') FROM audit_logs WHERE action = 'database_restored'"),
              backup_.filename + " " + last_old + " 3");

    sign_in_entry();
    EXPECT_EQ(text("SELECT CAST(entry_hash IS NOT NULL AS TEXT) FROM audit_logs ORDER BY rowid DESC LIMIT 1"), "1");
    EXPECT_EQ(walk().verified_entries, 2);

    const std::string hashes = text("SELECT group_concat(entry_hash, ',') FROM audit_logs");
    with_conn([&](db::Connection& c) {
      EXPECT_FALSE(audit::backfill_audit_hashes(c, ctx_.services.audit_key()).value());
      EXPECT_FALSE(audit::rehash_audit_chain_with_installation_key(c, ctx_.services.audit_key(), std::nullopt).value());
    });
    EXPECT_EQ(text("SELECT group_concat(entry_hash, ',') FROM audit_logs"), hashes);
    EXPECT_TRUE(walk().is_valid);
  }
}

// On the till that signed the backup's entries its key checks them: an
// entry changed by hand in the backup (and every one after it, hashes
// left), restored through Settings, is reported as it would have been
// before the restore, never vouched for as an earlier till's.
TEST_F(NewMachineRestoreTest, OnTheTillThatSignedThemEntriesChangedInTheBackupAreReportedAfterTheRestore) {
  test_db_ = std::move(old_);
  ctx_.db = test_db_->db;
  ctx_.services.keys = nullptr;  // the same till: its key stays, as the host keeps it
  ctx_.services.audit_keys = &audit_keys_;
  signed_in_with_folder(kPin);
  const std::string refund = text("SELECT id FROM audit_logs WHERE action = 'order_refund'");
  const fs::path doctored = folder_ / "pos_backup_doctored.db";
  fs::copy_file(backup_.path, doctored);
  {
    auto conn = db::Connection::open(doctored);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch("UPDATE audit_logs SET details = '{\"approved\":\"owner\"}' WHERE action IN "
                                    "('order_refund', 'logout')")
                    .ok());
  }
  // The backup as it was taken: every entry checked, none an earlier key's.
  ASSERT_TRUE(restore_database_backup_command(ctx_, {owner_, kPin, backup_.filename}).ok());
  auto report = walk();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 4);
  EXPECT_FALSE(report.earlier_key_entries.has_value());

  signed_in_with_folder(kPin);
  auto restored = restore_database_backup_command(ctx_, {owner_, kPin, doctored.filename().string()});
  ASSERT_TRUE(restored.ok()) << restored.error();
  report = walk();
  EXPECT_FALSE(report.is_valid);
  EXPECT_EQ(report.first_invalid_id, refund);
  EXPECT_EQ(report.first_invalid_reason, "Tampered: entry_hash does not match computed hash");
  EXPECT_EQ(report.verified_entries, 1);
  EXPECT_FALSE(report.earlier_key_entries.has_value());
}

// A backup of this very till whose audit entries were rewritten (every
// entry's details and the first one's user; the links left as edited, or
// made again with plain SHA-256; an entry removed and the rest linked
// again; every id new as well), restored through Settings on the same
// installation, which holds the key they were signed with: whatever the
// backup's own key columns say (kept, or emptied), and whether or not the
// same edits were restored once before, the check reads tampered, never
// "their links hold".
TEST_F(NewMachineRestoreTest, ARewrittenHistoryOfThisTillReadsTamperedWhateverTheBackupSaysOfItsKey) {
  this_machine_is_the_till();
  const BackupInfo taken = backup_of_this_till();
  ASSERT_EQ(text_of_file(taken.path, "SELECT COUNT(*) FROM settings WHERE audit_key_seed IS NOT NULL AND "
                                     "audit_hmac_key_backup IS NOT NULL"),
            "1");

  // Every link made again, one after the other, with a hash anyone can make.
  const auto relink = [](db::Connection& c) {
    auto rows = c.query_map("SELECT CAST(rowid AS TEXT), id, action, COALESCE(details, ''), COALESCE(username, ''), created_at "
                            "FROM audit_logs ORDER BY rowid",
                            [](const db::Row& r) -> db::DbResult<std::vector<std::string>> {
                              std::vector<std::string> v;
                              for (int i = 0; i < 6; ++i) v.push_back(TRY(r.get<std::string>(i)));
                              return v;
                            });
    ASSERT_TRUE(rows.ok());
    std::string previous = audit::kGenesisHash;
    for (const auto& row : *rows) {
      const std::string hash = crypto::sha256_hex(previous + row[1] + row[2] + row[3] + row[4] + row[5]);
      ASSERT_TRUE(c.execute("UPDATE audit_logs SET previous_hash = ?1, entry_hash = ?2 WHERE rowid = ?3", previous,
                            hash, row[0])
                      .ok());
      previous = hash;
    }
  };
  const char* edited =
      "UPDATE audit_logs SET details = '{\"approved\":\"owner\"}';"
      "UPDATE audit_logs SET username = 'manager' WHERE rowid = (SELECT MIN(rowid) FROM audit_logs)";
  const std::string with_new_ids = std::string(edited) + ";UPDATE audit_logs SET id = lower(hex(randomblob(16)))";
  struct Case {
    const char* name;
    std::string sql;
    bool relinked;
    bool key_columns_kept;
    bool restored_before_with_key_columns;  // the same edits, restored first (and read tampered)
  };
  const Case cases[] = {
      {"edited, links left, key columns kept", edited, false, true, false},
      {"edited, links left, key columns emptied", edited, false, false, false},
      {"edited, links made again, key columns emptied", edited, true, false, false},
      {"an entry removed, links made again, key columns emptied",
       "DELETE FROM audit_logs WHERE action = 'order_refund'", true, false, false},
      {"new ids, links left, key columns emptied", with_new_ids, false, false, false},
      {"new ids, links made again, key columns emptied", with_new_ids, true, false, false},
      {"edited, links left, restored with the key columns, then again without", edited, false, false, true},
      {"edited, links made again, restored with the key columns, then again without", edited, true, false, true},
  };
  int n = 0;
  const auto restore_doctored = [&](const Case& c, bool key_columns_kept) {
    const fs::path doctored = folder_ / ("pos_backup_rewritten_" + std::to_string(++n) + ".db");
    fs::copy_file(taken.path, doctored);
    {
      auto conn = db::Connection::open(doctored);
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(conn->execute_batch(c.sql).ok());
      if (c.relinked) relink(*conn);
      if (!key_columns_kept) {
        ASSERT_TRUE(conn->execute("UPDATE settings SET audit_key_seed = NULL, audit_hmac_key_backup = NULL").ok());
      }
    }
    signed_in_with_folder(kPin);
    auto restored = restore_database_backup_command(ctx_, {owner_, kPin, doctored.filename().string()});
    ASSERT_TRUE(restored.ok()) << restored.error();
    auto report = walk();
    EXPECT_FALSE(report.is_valid);
    EXPECT_TRUE(report.first_invalid_reason.value_or("").starts_with("Tampered"))
        << report.first_invalid_reason.value_or("valid");
    EXPECT_FALSE(report.earlier_key_note.has_value()) << report.earlier_key_note.value_or("");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The till as it was first, every entry checked.
    signed_in_with_folder(kPin);
    ASSERT_TRUE(restore_database_backup_command(ctx_, {owner_, kPin, taken.filename}).ok());
    ASSERT_TRUE(walk().is_valid);
    ASSERT_FALSE(walk().earlier_key_entries.has_value());

    if (c.restored_before_with_key_columns) {
      SCOPED_TRACE("restored first with the key columns");
      restore_doctored(c, true);
    }
    restore_doctored(c, c.key_columns_kept);
  }
}

// A till that came from another machine holds that machine's entries as an
// earlier key's and its own under its key: a backup of it whose entries
// were rewritten, every id new but the hashes left, still bears the
// signatures its key made, and reads tampered; the old machine's backup
// restored again reads as before.
TEST_F(NewMachineRestoreTest, OnATillFromAnotherMachineItsOwnEntriesRewrittenReadTamperedAndTheOldOnesAsBefore) {
  ASSERT_TRUE(at_setup(kPin, backup_.path).ok());
  sign_in_entry();
  signed_in_with_folder(kPin);
  const BackupInfo own = backup_of_this_till();
  struct Case {
    const char* name;
    const BackupInfo* backup;
    const char* sql;
    bool reads_tampered;
  };
  const Case cases[] = {
      {"this till's backup, every entry edited and given a new id, links left, key columns emptied", &own,
       "UPDATE audit_logs SET details = '{\"approved\":\"owner\"}', id = lower(hex(randomblob(16)));"
       "UPDATE settings SET audit_key_seed = NULL, audit_hmac_key_backup = NULL",
       true},
      {"the old machine's backup", &backup_, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto restored = restore_a_copy(*c.backup, [&](db::Connection& conn) { ASSERT_TRUE(conn.execute_batch(c.sql).ok()); });
    ASSERT_TRUE(restored.ok()) << restored.error();
    auto report = walk();
    if (c.reads_tampered) {
      EXPECT_FALSE(report.is_valid);
      EXPECT_EQ(report.first_invalid_reason, "Tampered: entry_hash does not match computed hash");
      EXPECT_FALSE(report.earlier_key_note.has_value()) << report.earlier_key_note.value_or("");
    } else {
      EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
      EXPECT_EQ(report.earlier_key_entries, 3);
    }
  }
}

// A backup whose entries were signed under another key this till holds
// (the file's own backup of it opens under this till's data key) is
// checked under that key: as signed, its entries read as that key's; one
// changed, its links left, reads tampered.
TEST_F(NewMachineRestoreTest, ABackupSignedUnderAnotherKeyThisTillHoldsIsCheckedUnderIt) {
  this_machine_is_the_till();
  const BackupInfo taken = backup_of_this_till();
  auto other = crypto::random_key();
  ASSERT_TRUE(other.ok());
  const commands::AuditKey earlier(*other);
  const std::string refund = text("SELECT id FROM audit_logs WHERE action = 'order_refund'");
  const auto signed_under_earlier = [&](db::Connection& conn) {
    auto rows = conn.query_map("SELECT id, user_id, username, action, entity_type, entity_id, details, terminal_id, "
                               "created_at, previous_hash, entry_hash FROM audit_logs ORDER BY rowid",
                               models::RowReader<models::AuditLog>{});
    ASSERT_TRUE(rows.ok());
    std::string previous = audit::kGenesisHash;
    for (const auto& row : *rows) {
      const auto v = [](const std::optional<std::string>& s) {
        return s ? std::optional<std::string_view>(*s) : std::nullopt;
      };
      const std::string hash = audit::compute_audit_entry_hash(
          earlier, {previous, row.id, row.action, v(row.entity_type), v(row.entity_id), v(row.details), row.created_at,
                    v(row.user_id), v(row.username), v(row.terminal_id)});
      ASSERT_TRUE(conn.execute("UPDATE audit_logs SET previous_hash = ?1, entry_hash = ?2 WHERE id = ?3", previous,
                               hash, row.id)
                      .ok());
      previous = hash;
    }
    ASSERT_TRUE(keys_->store_audit_key_backup(conn, earlier).ok());
  };
  struct Case {
    const char* name;
    const char* then;  // SQL run on the backup once signed
    std::optional<std::string> tampered;
  };
  const Case cases[] = {
      {"as signed", "", std::nullopt},
      {"an entry changed, its links left", "UPDATE audit_logs SET details = '{}' WHERE action = 'order_refund'",
       refund},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto restored = restore_a_copy(taken, [&](db::Connection& conn) {
      signed_under_earlier(conn);
      ASSERT_TRUE(conn.execute_batch(c.then).ok());
    });
    ASSERT_TRUE(restored.ok()) << restored.error();
    auto report = walk();
    if (c.tampered) {
      EXPECT_FALSE(report.is_valid);
      EXPECT_EQ(report.first_invalid_id, c.tampered);
      EXPECT_EQ(report.first_invalid_reason, "Tampered: entry_hash does not match computed hash");
    } else {
      EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
      EXPECT_EQ(report.earlier_key_entries, 3);
    }
  }
}

// Entries of another till that name no terminal (an earlier release took
// them in as its own) are placed in that till's chain by the restore, as
// the next start would place them: the seal covers this till's chain as
// every later walk reads it, and the placement breaks nothing.
TEST_F(NewMachineRestoreTest, AnotherTillsUnnamedEntriesArePlacedBeforeTheRestoreSealsTheChain) {
  test_db_ = std::move(old_);
  ctx_.db = test_db_->db;
  ctx_.services.keys = nullptr;
  ctx_.services.audit_keys = &audit_keys_;
  signed_in_with_folder(kPin);
  {
    auto conn = db::Connection::open(backup_.path);
    ASSERT_TRUE(conn.ok());
    std::string previous = audit::kGenesisHash;
    for (const auto& [id, terminal] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"t2-1", "T2"}, {"t2-2", std::nullopt}, {"t2-3", std::nullopt}}) {
      const std::string at = "2025-03-14 09:00:00.000";
      const std::string hash = audit::compute_audit_entry_hash(
          key_, {previous, id, "order_refunded", std::nullopt, std::nullopt, std::nullopt, at, std::nullopt,
                 std::nullopt, terminal ? std::optional<std::string_view>(*terminal) : std::nullopt});
      ASSERT_TRUE(conn->execute("INSERT INTO audit_logs (id, action, terminal_id, created_at, previous_hash, "
                                "entry_hash) VALUES (?1, 'order_refunded', ?2, ?3, ?4, ?5)",
                                id, terminal, at, previous, hash)
                      .ok());
      previous = hash;
    }
  }
  ASSERT_TRUE(restore_database_backup_command(ctx_, {owner_, kPin, backup_.filename}).ok());
  // The next start's placement finds nothing left to move.
  with_conn([](db::Connection& c) { EXPECT_EQ(*db::place_and_note_unnamed_audit_rows(c), 0u); });
  auto report = walk();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 4);  // the till's three and the restore's
}

// What a key cannot show, the restore's seal and the links do: an entry
// changed, added or removed by hand is reported whichever side of the
// restore it lies, and none of the others reads as tampered.
TEST_F(NewMachineRestoreTest, AnEntryChangedByHandIsReportedWhicheverSideOfTheRestoreItLies) {
  const std::string refund = text_of(*old_, "SELECT id FROM audit_logs WHERE action = 'order_refund'");
  const std::string logout = text_of(*old_, "SELECT id FROM audit_logs WHERE action = 'logout'");
  struct Case {
    const char* name;
    const char* in_backup;  // SQL run on the backup before it is restored
    const char* after;      // SQL run on the restored till
    bool signs_first;       // a sign-in on the restored till first
    const char* named;      // "refund", "logout", "restore" or "latest"
    const char* reason;     // its beginning
  };
  const Case cases[] = {
      {"an old entry changed after the restore", nullptr,
       "UPDATE audit_logs SET details = '{\"refund\":\"approved\"}' WHERE action = 'order_refund'", false, "restore",
       "Tampered: an entry from before the restore of "},
      {"an old entry removed after the restore", nullptr, "DELETE FROM audit_logs WHERE action = 'order_refund'", false,
       "logout", "Chain broken: expected previous_hash '"},
      {"an old entry removed from the backup", "DELETE FROM audit_logs WHERE action = 'order_refund'", nullptr, false,
       "logout", "Chain broken: expected previous_hash '"},
      {"an entry of the restored till changed",  nullptr,
       "UPDATE audit_logs SET username = 'manager' WHERE rowid = (SELECT MAX(rowid) FROM audit_logs)", true, "latest",
       "Tampered: entry_hash does not match computed hash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    new_machine();
    fs::path file = folder_ / "doctored.db";
    fs::copy_file(backup_.path, file, fs::copy_options::overwrite_existing);
    if (c.in_backup) {
      auto conn = db::Connection::open(file);
      ASSERT_TRUE(conn.ok());
      ASSERT_TRUE(conn->execute_batch(c.in_backup).ok());
    }
    auto restored = at_setup(kPin, file.string());
    ASSERT_TRUE(restored.ok()) << restored.error();
    if (c.signs_first) sign_in_entry();
    if (c.after) exec(c.after);
    const std::map<std::string, std::string> ids = {
        {"refund", refund},
        {"logout", logout},
        {"restore", text("SELECT id FROM audit_logs WHERE action = 'database_restored'")},
        {"latest", text("SELECT id FROM audit_logs ORDER BY rowid DESC LIMIT 1")}};
    auto report = walk();
    EXPECT_FALSE(report.is_valid);
    EXPECT_EQ(report.first_invalid_id, ids.at(c.named));
    EXPECT_EQ(report.first_invalid_reason.value_or("").substr(0, std::string(c.reason).size()), c.reason);
  }
}

}  // namespace
}  // namespace tavolyn::backups
