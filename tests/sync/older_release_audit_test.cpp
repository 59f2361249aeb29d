// The audit chains of tills of the previous release, each started on this
// one in place: their rows as that release stored them (older_release/
// audit.json, recorded from its program in the lab: T1's full refunds name
// no terminal, and its clients' pulls stored them in their own chains), then
// the program's real start-up on each till's folder. Every till's own check
// holds afterwards (a client's once its primary hands it the installation's
// key, which that release's clients never held), and says so at its start;
// a row of its own that is gone still shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/audit/audit_chain.hpp"
#include "json/json.hpp"
#include "keys/keys.hpp"
#include "lib/startup.hpp"
#include "json/reader.hpp"
#include "startup_testing.hpp"
#include "sync_testing.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::LogCapture;

std::string recorded_text() {
  // CTest names the source folder; run by hand, from the checkout or its build folder.
  const char* root = std::getenv("TAVOLYN_TEST_SOURCE_DIR");
  for (const std::string& folder : {root ? std::string(root) : std::string(), std::string("."), std::string("..")}) {
    if (folder.empty()) continue;
    std::ifstream in(folder + "/tests/sync/older_release/audit.json");
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  throw std::runtime_error("no recording of the previous release's audit rows");
}

std::optional<std::string> text_of(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return v->as_string();
}

// One till's data folder as this release finds it when it first starts
// there: its database with the rows the previous release left, and its keys.
class OlderTill {
 public:
  explicit OlderTill(const json::Value& till) : terminal_(*text_of(till, "terminalId")) {
    data_ = dir_.path() / "data";
    std::filesystem::create_directories(data_);
    std::filesystem::copy_file(tavolyn::testing::make_fresh_database_file(dir_.path()), data_ / "pos.db");
    for (const auto& file : till.find("files")->as_object()) {
      std::ofstream(data_ / file.key) << file.value.as_string();
    }
    auto conn = db::Connection::open(data_ / "pos.db");
    if (!conn) throw std::runtime_error(conn.error().text());
    // The users the rows name live in the till's own user table, not here.
    check(conn->execute_batch("PRAGMA foreign_keys = OFF"));
    check(conn->execute("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role, primary_terminal_id) "
                        "VALUES (1, ?1, ?2, ?3)",
                        terminal_, *text_of(till, "role"), text_of(till, "primaryTerminalId")));
    check(conn->execute("UPDATE settings SET audit_key_seed = ?1, audit_hmac_key_backup = ?2 WHERE id = 1",
                        text_of(till, "auditKeySeed"), text_of(till, "auditHmacKeyBackup")));
    for (const auto& row : till.find("auditLogs")->as_array()) {
      check(conn->execute(
          "INSERT INTO audit_logs (id, user_id, username, action, entity_type, entity_id, details, terminal_id, "
          "created_at, previous_hash, entry_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
          *text_of(row, "id"), text_of(row, "user_id"), text_of(row, "username"), *text_of(row, "action"),
          text_of(row, "entity_type"), text_of(row, "entity_id"), text_of(row, "details"),
          text_of(row, "terminal_id"), *text_of(row, "created_at"), text_of(row, "previous_hash"),
          text_of(row, "entry_hash")));
    }
  }
  const std::string& terminal() const { return terminal_; }
  // Runs `sql` on the folder's database before the start.
  void spoil(const std::string& sql) {
    auto conn = db::Connection::open(data_ / "pos.db");
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute_batch(sql).ok());
  }
  // The program's start-up on the folder: its log lines, and this till's
  // own check of its chain afterwards. With `handed`, the installation's key
  // is then taken as the primary hands it to a terminal that holds none.
  std::pair<std::vector<std::string>, audit::AuditIntegrityReport> start(
      std::optional<crypto::Key> handed = std::nullopt) {
    LogCapture log({"tavolyn_lib"});
    std::shared_ptr<SyncManagerSlot> slot;
    auto started = testing::start_program(data_, keys_, slot);
    if (!started) throw std::runtime_error(started.error());
    if (handed) {
      auto offer = crypto::portable_audit_key_backup(*handed);
      if (!offer) throw std::runtime_error(offer.error());
      if (auto taken = app::take_installation_audit_key(*started->db, keys_, *offer, {}); !taken) {
        throw std::runtime_error(taken.error());
      }
    }
    auto report = started->db->run([&](db::LockedConnection& conn) {
      return audit::verify_audit_chain(*conn, keys_.audit_key());
    });
    if (!report) throw std::runtime_error(report.error());
    return {log.lines(), *report};
  }
  std::optional<crypto::Key> audit_key() const { return keys_.audit_key(); }
  std::int64_t rows_as_recorded(const json::Value& till) {
    auto conn = db::Connection::open(data_ / "pos.db");
    std::int64_t same = 0;
    for (const auto& row : till.find("auditLogs")->as_array()) {
      same += conn->query_one<std::int64_t>(
                      "SELECT COUNT(*) FROM audit_logs WHERE id = ?1 AND previous_hash IS ?2 AND entry_hash IS ?3 AND "
                      "terminal_id IS ?4",
                      *text_of(row, "id"), text_of(row, "previous_hash"), text_of(row, "entry_hash"),
                      text_of(row, "terminal_id"))
                  .value_or(0);
    }
    return same;
  }

 private:
  static void check(const db::DbResult<void>& r) {
    if (!r) throw std::runtime_error(r.error().text());
  }
  template <class T>
  static void check(const db::DbResult<T>& r) {
    if (!r) throw std::runtime_error(r.error().text());
  }

  std::string terminal_;
  tavolyn::testing::TempDir dir_;
  std::filesystem::path data_;
  testing::NoCredentialStore store_;
  crypto::KeyCustody keys_{store_};
};

class OlderReleaseAudit : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    auto parsed = json::parse(recorded_text());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    recorded_ = std::move(parsed).value();
  }
  void TearDown() override { ::unsetenv("TAVOLYN_DISCOVERY"); }
  const json::Array& tills() { return recorded_.find("tills")->as_array(); }
  json::Value recorded_;
};

TEST_F(OlderReleaseAudit, EveryTillsOwnCheckHoldsOnceItRunsThisReleaseAndItsRowsStayAsTheirWritersHashedThem) {
  ASSERT_EQ(tills().size(), 3u);
  std::optional<crypto::Key> installation;
  for (const auto& recorded : tills()) {
    OlderTill till(recorded);
    SCOPED_TRACE(till.terminal());
    auto [lines, report] = till.start();
    // What a client's pull took in of T1's chain is noted as T1's.
    if (till.terminal() != "T1") {
      EXPECT_THAT(lines, Contains(HasSubstr("Placed 2 audit entries that name no terminal")));
    }
    if (till.terminal() == "T1") {
      // Its key file reads under the lab's folder alone: here it makes its
      // key anew, and its entries, which no key here can check, read as
      // such (never as intact), none signed again.
      EXPECT_FALSE(report.is_valid);
      EXPECT_THAT(report.first_invalid_reason.value_or(""),
                  ::testing::StartsWith("Unverified: 4 entries signed before its audit key was made anew on "));
      EXPECT_FALSE(report.earlier_key_entries.has_value());
      EXPECT_EQ(till.rows_as_recorded(recorded), static_cast<std::int64_t>(recorded.find("auditLogs")->as_array().size()));
      EXPECT_THAT(lines, Contains(HasSubstr("AUDIT LOG INTEGRITY FAILURE: Unverified: 4 entries")));
      installation = till.audit_key();
      ASSERT_TRUE(installation.has_value());
      auto [again, second] = till.start();
      EXPECT_EQ(second.first_invalid_reason, report.first_invalid_reason);
      EXPECT_THAT(again, Not(Contains(HasSubstr("Placed "))));
      continue;
    }
    // That release's clients never held the installation's key: nothing of
    // their own is signed, and their check says so until the key comes.
    EXPECT_FALSE(report.is_valid);
    EXPECT_EQ(report.verified_entries, 0);
    EXPECT_GT(report.legacy_entries, 0);
    EXPECT_THAT(report.first_invalid_reason.value_or(""), ::testing::StartsWith("Unverified: no entry carries a hash"));
    // Placed, not changed.
    EXPECT_EQ(till.rows_as_recorded(recorded),
              static_cast<std::int64_t>(recorded.find("auditLogs")->as_array().size()));
    // Handed the key by its primary (now of this release), its own entries
    // are signed in its chain and verify; nothing more is placed.
    auto [taking, taken] = till.start(installation);
    EXPECT_TRUE(taken.is_valid) << taken.first_invalid_reason.value_or("");
    EXPECT_EQ(taken.verified_entries, taken.total_entries);
    EXPECT_THAT(taking, Contains(HasSubstr("Audit log integrity verified")));
    EXPECT_THAT(taking, Not(Contains(HasSubstr("Placed "))));
    auto [again, second] = till.start();
    EXPECT_TRUE(second.is_valid);
    EXPECT_THAT(again, Not(Contains(HasSubstr("AUDIT LOG INTEGRITY FAILURE"))));
  }
}

// Upgraded, the primary's second sign-in gone from its file: its refund's
// link to it breaks, and the next start says so as before (a break is
// reported before what cannot be checked).
TEST_F(OlderReleaseAudit, ARowOfATillsOwnChainThatIsGoneStillShowsAtItsStart) {
  OlderTill primary(tills()[0]);
  ASSERT_EQ(primary.terminal(), "T1");
  // Its key made anew, its entries cannot be checked: said as such, not as a break.
  ASSERT_THAT(primary.start().second.first_invalid_reason.value_or(""), ::testing::StartsWith("Unverified: 4 entries"));
  primary.spoil("DELETE FROM audit_logs WHERE rowid = 2");
  auto [lines, report] = primary.start();
  EXPECT_FALSE(report.is_valid);
  EXPECT_THAT(report.first_invalid_reason.value_or(""), ::testing::StartsWith("Chain broken"));
  EXPECT_THAT(lines, Contains(HasSubstr("AUDIT LOG INTEGRITY FAILURE: Chain broken")));
}

}  // namespace
}  // namespace tavolyn::sync
