#include "commands/backups/restore.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "auth_fixture.hpp"
#include "commands/backups/backup_files.hpp"
#include "commands/orders/numbering.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "crypto/credentials.hpp"
#include "db/replace.hpp"
#include "sync/entry_seal.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/sync_log.hpp"
#include "sync_manager_testing.hpp"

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
    auto made = create_backup_file(db(), folder_.string(), kManualSuffix, now_);
    ASSERT_TRUE(made.ok()) << made.error();
    backup_ = *made;

    // The new machine: a database as a first start makes it.
    old_ = std::move(test_db_);
    test_db_ = testing::open_fresh_database();
    with_conn([](db::Connection& c) { testing::ensure_auth_schema(c); });
    ctx_.db = test_db_->db;
    advance(std::chrono::seconds(1));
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
  EXPECT_EQ(at_setup("1111").error(), "Invalid manager PIN");
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM orders"), "0");
  // A refused attempt keeps nothing of the upload: the next one sends the file again.
  EXPECT_EQ(at_setup(kPin).error(), "No backup file was uploaded");
  ASSERT_EQ(*upload(0, bytes), bytes.size());
  EXPECT_EQ(at_setup("").error(), "Manager PIN is required");
  ASSERT_EQ(*upload(0, bytes), bytes.size());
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

}  // namespace
}  // namespace tavolyn::backups
