/*
 * Exercises the path by which a backup terminal takes over a copy of the primary's database: the
 * downloaded file is checked, installed over the live one, and given back the backup's own
 * terminal row. Standalone tests cover the check, the host taken from a stored address and the
 * removal of the audit key file, on files in temporary directories. The install tests share a
 * fixture that takes a snapshot of the terminal row before the install, because the copy carries
 * the primary's row in the same place. Both a refused file and an installed one are expected to be
 * gone afterwards.
 */
#include "sync/full_sync/database_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "db/audit_origins.hpp"
#include "sync/sync_testing.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync::full_sync {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::StartsWith;

void make_database(const std::filesystem::path& path, const std::string& sql) {
  auto conn = db::Connection::open(path).value();
  ASSERT_TRUE(conn.execute_batch(sql).ok()) << sql;
}

std::string terminal_row(db::Connection& conn) {
  auto row = conn.query_one<std::string>(
      "SELECT terminal_id || '|' || COALESCE(terminal_name, '-') || '|' || role || '|' || "
      "COALESCE(primary_address, '-') || '|' || COALESCE(backup_address, '-') || '|' || websocket_port || '|' || "
      "rest_port FROM terminal_config WHERE id = 1");
  return row ? *row : "<failed: " + row.error().text() + ">";
}

TEST(DownloadedDatabase, FilesThatCannotServeAreRefusedAndDeleted) {
  struct Case {
    const char* name;
    const char* sql;  // nullptr: not a database at all
    const char* error;
  } cases[] = {
      {"empty database", "", "Downloaded DB is missing orders table"},
      {"orders as a view", "CREATE VIEW orders AS SELECT 1 AS id;", "Downloaded DB is missing orders table"},
      {"not a database", nullptr, "Downloaded DB validation failed: file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavolyn::testing::TempDir dir;
    const auto file = backup_download_path(dir / "pos.db");
    if (c.sql != nullptr) {
      make_database(file, c.sql);
    } else {
      std::ofstream(file) << "HTTP/1.1 502 Bad Gateway, not a database file at all";
    }
    auto checked = check_downloaded_database(file);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST(DownloadedDatabase, AFileWithOrdersPasses) {
  tavolyn::testing::TempDir dir;
  const auto file = dir / "pos.db.backup_download";
  make_database(file, "CREATE TABLE orders (id TEXT PRIMARY KEY);");
  EXPECT_TRUE(check_downloaded_database(file).ok());
  EXPECT_TRUE(std::filesystem::exists(file));
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live = tavolyn::testing::open_fresh_database();
    // This terminal: the backup, beside the primary.
    ASSERT_TRUE(live->db->run([](db::LockedConnection& c) -> Status {
      TRY(c->execute("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, "
                     "backup_address, websocket_port, rest_port) VALUES (1, 'T2', NULL, 'backup', "
                     "'192.168.1.20:8765', NULL, 8765, 3001)"));
      // The last LAN sync test updates this row; an UPDATE on an empty settings table would change
      // nothing.
      TRY(c->execute("INSERT INTO settings (id) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM settings)"));
      return {};
    }).ok());
    // Taken while the live database still holds T2's row; once the primary's copy is in place, row
    // 1 comes from T1.
    auto saved = live->db->run([](db::LockedConnection& c) { return backups::snapshot_terminal_config(*c); });
    ASSERT_TRUE(saved.ok()) << saved.error();
    identity = *saved;
    // The primary's copy, as the download brings it.
    download = backup_download_path(live->path());
    std::filesystem::copy_file(tavolyn::testing::make_fresh_database_file(primary_dir.path()), download);
    // Each of the seven columns differs from the backup's, T1 against T2, 9000 and 9001 against
    // 8765 and 3001, so a column left unrestored shows in live_terminal().
    make_database(download,
                  "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, "
                  "backup_address, websocket_port, rest_port) VALUES (1, 'T1', 'Counter', 'primary', NULL, "
                  "'192.168.1.30', 9000, 9001);"
                  "INSERT INTO orders (id, order_number, order_type, status, created_at, updated_at) VALUES "
                  "('from-primary', 'T1-0001', 'takeaway', 'active', '2026-12-19', '2026-12-19');");
  }
  std::string live_terminal() {
    return live->db->run([](db::LockedConnection& c) -> Result<std::string> { return terminal_row(*c); }).value();
  }
  std::int64_t live_count(const std::string& sql) {
    return live->db->run([&](db::LockedConnection& c) -> Result<std::int64_t> {
      // A query that fails gives -1, which matches neither the 0 nor the 1 the tests expect, so a
      // missing table cannot pass for an empty one.
      return c->query_one<std::int64_t>(sql).value_or(-1);
    }).value();
  }

  std::unique_ptr<tavolyn::testing::TestDatabase> live;
  tavolyn::testing::TempDir primary_dir;
  std::filesystem::path download;
  backups::SavedRow identity;
};

TEST_F(InstallTest, TheBackupKeepsItsOwnIdentityInThePrimarysData) {
  ASSERT_TRUE(check_downloaded_database(download).ok());
  auto installed = install_downloaded_database(*live->db, download, identity);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(live_terminal(), "T2|-|backup|192.168.1.20:8765|-|8765|3001");
  EXPECT_EQ(live_count("SELECT COUNT(*) FROM orders WHERE id = 'from-primary'"), 1);
  EXPECT_FALSE(std::filesystem::exists(download));
}

// The copy's rows that name no terminal are the primary's own chain (or, as
// the primary noted them, another's): once the copy is this backup's file,
// they never read as the backup's, whether or not the copy kept such notes.
TEST_F(InstallTest, TheCopysRowsThatNameNoTerminalStayOutOfTheBackupsChain) {
  // In the first case the notes give b-old to T2, so it joins b-new, and t3-old to T3, so it stays
  // out. In the second the table of notes is dropped, b-old can't be told from the primary's rows,
  // and b-new remains. The chain lists ids in text order, hence b-new before b-old.
  struct Case {
    const char* name;
    const char* copy;
    const char* backups_chain;
  };
  const Case cases[] = {
      {"a copy that notes where its rows came from",
       "INSERT INTO audit_log_origins (audit_log_id, terminal_id) VALUES ('b-old', 'T2'), ('t3-old', 'T3');",
       "b-new,b-old"},
      {"a copy from before such notes", "DROP TABLE audit_log_origins;", "b-new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An install uses up the download, so the second case has to bring a new copy with T1's row in
    // it.
    if (!std::filesystem::exists(download)) {
      std::filesystem::copy_file(tavolyn::testing::make_fresh_database_file(primary_dir.path()), download,
                                 std::filesystem::copy_options::overwrite_existing);
      make_database(download, "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    }
    make_database(download,
                  "INSERT INTO audit_logs (id, action, terminal_id, created_at) VALUES "
                  "('p-old', 'login', NULL, '2026-12-19 08:00:00'), ('b-old', 'login', NULL, '2026-12-19 08:01:00'), "
                  "('t3-old', 'login', NULL, '2026-12-19 08:02:00'), ('b-new', 'login', 'T2', '2026-12-19 09:00:00');" +
                      std::string(c.copy));
    auto installed = install_downloaded_database(*live->db, download, identity);
    ASSERT_TRUE(installed.ok()) << installed.error();
    auto chain = live->db->run([](db::LockedConnection& conn) -> Result<std::string> {
      return conn->query_one<std::string>(
          std::string("SELECT COALESCE(group_concat(id), '') FROM (SELECT id FROM audit_logs WHERE ") +
              db::kLocalAuditChain + " ORDER BY id)",
          "T2");
    });
    ASSERT_TRUE(chain.ok()) << chain.error();
    EXPECT_EQ(*chain, c.backups_chain);
    // p-old had no note in either copy; after the install it carries T1's, even where the copy
    // arrived without the table.
    EXPECT_EQ(live_count("SELECT COUNT(*) FROM audit_log_origins WHERE audit_log_id = 'p-old' AND terminal_id = 'T1'"),
              1);
  }
}

TEST_F(InstallTest, AnIdentityThatCannotBeWrittenLeavesTheLiveDatabaseInPlace) {
  // This terminal_config has no role, address or port columns, so T2's row can't be written into
  // it. The install has to fail before the live data is replaced: the old identity still reads and
  // the primary's order is absent.
  make_database(download,
                "DROP TABLE terminal_config; CREATE TABLE terminal_config (id INTEGER PRIMARY KEY, terminal_id TEXT);");
  auto installed = install_downloaded_database(*live->db, download, identity);
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error(), StartsWith("Failed to restore terminal config: Failed to restore terminal_config: "));
  EXPECT_EQ(live_terminal(), "T2|-|backup|192.168.1.20:8765|-|8765|3001");
  EXPECT_EQ(live_count("SELECT COUNT(*) FROM orders WHERE id = 'from-primary'"), 0);
  EXPECT_FALSE(std::filesystem::exists(download));
}

TEST_F(InstallTest, TheLastLanSyncDateReadsAsStoredOrNone) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"UPDATE settings SET last_successful_lan_sync_date = NULL", std::nullopt},
      {"UPDATE settings SET last_successful_lan_sync_date = '2026-12-19'", "2026-12-19"},
      {"DELETE FROM settings", std::nullopt},
  };
  // The cases share one database and run in order; the one that deletes the settings row comes
  // last because the updates need it.
  for (const auto& [sql, expected] : cases) {
    ASSERT_TRUE(live->db->run([&](db::LockedConnection& c) -> Status {
      TRY(c->execute_batch(sql));
      return {};
    }).ok());
    auto date = read_last_lan_sync_date(*live->db);
    ASSERT_TRUE(date.ok()) << date.error();
    EXPECT_EQ(*date, expected) << sql;
  }
}

// A bare fe80::1 has colons but no port, so cutting at the last colon would damage it; it comes
// back whole, in brackets. An address with no host before the port, or a bracket left open, gives
// an empty string.
TEST(PrimaryHost, DropsAStoredPortAndKeepsAnIpv6AddressWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.1.20:8765", "192.168.1.20"}, {"counter-pc", "counter-pc"}, {"counter-pc.local:3001", "counter-pc.local"},
      {":8765", ""},                         {"[fe80::1]:8765", "[fe80::1]"}, {"[fe80::1]", "[fe80::1]"},
      {"fe80::1", "[fe80::1]"},              {"::1", "[::1]"},              {"[::1", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(primary_host(address), host) << address;
}

TEST(StaleAuditKey, DeletedAndLoggedOnlyWhenPresent) {
  tavolyn::testing::TempDir dir;
  const auto key = dir / "audit_hmac.key.enc";
  sync::testing::LogCapture log({"tavolyn_lib::sync::full_sync"});
  // The key is looked for beside the database path, which needs no file of its own here. This
  // first call finds none and must stay silent.
  remove_stale_audit_key(dir / "pos.db");
  EXPECT_THAT(log.lines(), IsEmpty());
  std::ofstream(key) << "key";
  remove_stale_audit_key(dir / "pos.db");
  EXPECT_FALSE(std::filesystem::exists(key));
  EXPECT_THAT(log.lines(), Contains("info Deleted stale HMAC key file after backup DB sync"));
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
