#include "lib/startup.hpp"
#include "lib/stock_hooks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "commands/audit/audit_chain.hpp"
#include "commands/auth/commands.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/setup/commands.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "common/log.hpp"
#include "keys/keys.hpp"
#include "testing/log_capture.hpp"
#include "testing/no_keychain.hpp"
#include "db/db_test_util.hpp"
#include "db/init.hpp"
#include "testing/db_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::Contains;

class MemoryStore final : public crypto::CredentialStore {
 public:
  std::map<std::string, std::string> entries;
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view service,
                                                              std::string_view account) override {
    return std::unique_ptr<crypto::CredentialEntry>(
        std::make_unique<Entry>(*this, std::string(service) + "/" + std::string(account)));
  }

 private:
  class Entry final : public crypto::CredentialEntry {
   public:
    Entry(MemoryStore& store, std::string name) : store_(store), name_(std::move(name)) {}
    Status set_password(std::string_view password) override {
      store_.entries[name_] = std::string(password);
      return {};
    }
    Result<std::string> get_password() override {
      auto it = store_.entries.find(name_);
      if (it == store_.entries.end()) return err("no entry");
      return it->second;
    }
    Status delete_credential() override {
      store_.entries.erase(name_);
      return {};
    }

   private:
    MemoryStore& store_;
    std::string name_;
  };
};

// Collects the lines of the start-up's own log target.
class LogCapture : public tavolyn::testing::LogCapture {
 public:
  LogCapture() : tavolyn::testing::LogCapture("tavolyn_lib", spdlog::level::info) {}
};

struct Emitted {
  std::string event;
  std::string payload;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = dir_ / "data";
    std::filesystem::create_directories(data_dir_);
    std::filesystem::copy_file(testing::make_fresh_database_file(dir_.path()), data_dir_ / "pos.db");
    // Settings columns that later migrations add, where this schema lacks them.
    {
      auto db = db::init_database(data_dir_ / "pos.db");
      ASSERT_TRUE(db.ok());
      auto conn = (*db)->lock();
      for (const char* column : {"encryption_key_source", "audit_key_seed", "audit_hmac_key_backup",
                                 "acknowledged_audit_failure_id"}) {
        if (!(*conn)->can_prepare(std::string("SELECT ") + column + " FROM settings")) {
          ASSERT_TRUE((*conn)->execute_batch(std::string("ALTER TABLE settings ADD COLUMN ") + column + " TEXT").ok());
        }
      }
    }
    env_.data_dir = data_dir_;
    env_.keys = &keys_;
    env_.emit = [this](std::string_view event, std::string payload) -> Status {
      std::lock_guard lock(mutex_);
      emitted_.push_back({std::string(event), std::move(payload)});
      return {};
    };
    env_.spawn = [](std::function<void()> task) { task(); };  // tasks run to their end at once
  }

  void exec(const std::string& sql) {
    auto db = db::init_database(data_dir_ / "pos.db");
    ASSERT_TRUE(db.ok());
    auto conn = (*db)->lock();
    ASSERT_TRUE(conn.ok());
    auto r = (*conn)->execute_batch(sql);
    ASSERT_TRUE(r.ok()) << r.error().text();
  }

  // Entries signed under the key the start-up loaded or made.
  void signed_entries(std::initializer_list<const char*> actions) {
    auto db = db::init_database(data_dir_ / "pos.db");
    ASSERT_TRUE(db.ok());
    auto conn = (*db)->lock();
    ASSERT_TRUE(conn.ok());
    commands::CustodyAuditKeys audit_keys(keys_);
    commands::Services services{.audit_keys = &audit_keys};
    for (const char* action : actions) {
      ASSERT_TRUE(audit::record_audit_entry(**conn, services, audit::AuditEntry{.action = action}).ok());
    }
  }

  void configure(const std::string& role) {
    exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', '" + role +
         "'); UPDATE settings SET setup_completed = 1, restaurant_name = 'Spice Route' WHERE id = 1;");
  }

  // Records which hooks ran.
  void record_hooks() {
    auto& h = env_.hooks;
    h.start_primary_services = [this](const StartupFacts&) { ran_.push_back("primary services"); };
    h.discover_primary_at_startup = [this](const StartupFacts&) { ran_.push_back("discovery"); };
    h.start_web_server = [this](std::shared_ptr<db::Database>, const StartupFacts&) -> Status {
      ran_.push_back("web server");
      return {};
    };
    h.start_aggregator_event_processor = [this](std::shared_ptr<db::Database>) -> Status {
      ran_.push_back("aggregator");
      return {};
    };
    h.run_cloud_sync_loop = [this](const StartupFacts&) { ran_.push_back("cloud sync"); };
    h.scheduled_backup_loop = [this](const StartupFacts&) { ran_.push_back("backups"); };
    h.start_print_relay = [this](std::uint16_t port, const std::string& printer) -> Status {
      ran_.push_back("relay " + std::to_string(port) + " " + printer);
      return {};
    };
  }

  testing::TempDir dir_;
  std::filesystem::path data_dir_;
  MemoryStore store_;
  crypto::KeyCustody keys_{store_};
  StartupEnv env_;
  std::mutex mutex_;
  std::vector<Emitted> emitted_;
  std::vector<std::string> ran_;
};

TEST_F(StartupTest, FreshInstallationLogsItsSequenceAndStartsOnlyTheQuickCheck) {
  record_hooks();
  LogCapture log;
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_THAT(log.lines(),
              ElementsAre("info No terminal config yet (setup pending), using placeholder config",
                          "info Audit log integrity verified: 0/0 entries valid",
                          "info No terminal config yet (setup pending), using placeholder config",
                          "info Terminal config loaded: id=UNCONFIGURED, role=client, ws_port=8765",
                          "info Setup not completed, deferring sync/web server startup",
                          "info Aggregator event processor not started (not primary terminal)",
                          "info Startup integrity quick_check: OK", "info Application initialized successfully"));
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(started->facts.setup_completed);
  // It takes the installation's token from the wizard or the primary it joins.
  EXPECT_EQ(started->facts.sync_token, "");
  EXPECT_FALSE(keys_.audit_key().has_value());  // only a configured primary creates it
  EXPECT_TRUE(keys_.current_data_key().ok());
  EXPECT_TRUE(emitted_.empty());
}

TEST_F(StartupTest, CompletedPrimaryStartsItsServicesAndCreatesTheAuditKey) {
  configure("primary");
  exec("UPDATE settings SET print_relay_enabled = 1, print_relay_port = NULL, printer_bill = 'POS-80' WHERE id = 1");
  record_hooks();
  env_.hooks.installation_sync_token = [] { return std::optional<std::string>("shared-token"); };
  LogCapture log;
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_THAT(log.lines(),
              ElementsAre("info Audit log integrity verified: 0/0 entries valid",
                          "info Terminal config loaded: id=T1, role=primary, ws_port=8765",
                          "info Aggregator event processor started (primary terminal)",
                          "info Cloud sync background task started (primary terminal)",
                          "info Scheduled backup background task started (primary terminal)",
                          "info Startup integrity quick_check: OK", "info Print relay server auto-started on port 9100",
                          "info Application initialized successfully"));
  EXPECT_THAT(ran_,
              ElementsAre("primary services", "web server", "aggregator", "cloud sync", "backups", "relay 9100 POS-80"));
  EXPECT_TRUE(keys_.audit_key().has_value());
  EXPECT_EQ(started->facts.sync_token, "shared-token");
}

// A terminal whose set-up is finished while the program runs (the wizard)
// gets what a start would have started on it, once, with the identity the
// set-up stored; nothing before the set-up is done.
TEST_F(StartupTest, ASetUpFinishedWhileRunningStartsTheTillsTasksOnce) {
  exec("UPDATE settings SET print_relay_enabled = 1, print_relay_port = 9101, printer_bill = 'POS-80' WHERE id = 1");
  record_hooks();
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE(ran_.empty());
  TasksAfterSetup tasks(env_.hooks, env_.spawn, started->db, data_dir_, keys_, started->facts.setup_completed);
  tasks.start_after_setup();
  EXPECT_TRUE(ran_.empty()) << "nothing runs before the set-up is done";

  configure("primary");
  LogCapture log;
  tasks.start_after_setup();
  tasks.start_after_setup();
  EXPECT_THAT(ran_, ElementsAre("web server", "aggregator", "cloud sync", "backups", "relay 9101 POS-80"));
  EXPECT_THAT(log.lines(), IsSupersetOf({"info Set-up completed: starting the till's tasks for T1 (role=primary)",
                                         "info Aggregator event processor started (primary terminal)",
                                         "info Scheduled backup background task started (primary terminal)"}));
}

TEST_F(StartupTest, TasksTheStartUpStartedAreNotStartedAgainAfterASetUp) {
  configure("primary");
  record_hooks();
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  ran_.clear();
  TasksAfterSetup tasks(env_.hooks, env_.spawn, started->db, data_dir_, keys_, started->facts.setup_completed);
  tasks.start_after_setup();
  EXPECT_TRUE(ran_.empty());
}

TEST_F(StartupTest, CompletedClientDiscoversThePrimaryAndRunsNoPrimaryService) {
  configure("client");
  record_hooks();
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_THAT(ran_, ElementsAre("discovery"));
  EXPECT_THAT(log.lines(), Contains("info Aggregator event processor not started (not primary terminal)"));
  EXPECT_FALSE(keys_.audit_key().has_value());
}

// A primary set up without the wizard (by hand, or from a restored
// database) has no token stored: it draws the installation's once and keeps
// it, and every later start presents the same one to the terminals that
// joined it. Only a folder that takes no file leaves a session-scoped token.
TEST_F(StartupTest, APrimaryWithoutAStoredTokenDrawsItOnceAndKeepsIt) {
  configure("primary");
  std::string drawn;
  {
    LogCapture log;
    auto started = setup_application(env_);
    ASSERT_TRUE(started.ok()) << started.error();
    drawn = started->facts.sync_token;
    EXPECT_THAT(log.lines(), Contains("info Generated the installation's sync token and stored it (none was stored)"));
  }
  ASSERT_EQ(drawn.size(), 64u);
  EXPECT_EQ(drawn.find_first_not_of("0123456789abcdef"), std::string::npos) << drawn;
  {
    crypto::KeyCustody restarted(store_);
    env_.keys = &restarted;
    LogCapture log;
    auto again = setup_application(env_);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->facts.sync_token, drawn);
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("sync token"))));
  }
  env_.keys = &keys_;

  // The folder takes no file where the token goes: this run's token holds for this run alone.
  std::filesystem::remove(data_dir_ / crypto::kSyncTokenFileName);
  std::filesystem::create_directories(data_dir_ / crypto::kSyncTokenFileName / "in-the-way");
  exec("DELETE FROM sync_token_backup");
  LogCapture log;
  auto unkept = setup_application(env_);
  ASSERT_TRUE(unkept.ok()) << unkept.error();
  EXPECT_EQ(unkept->facts.sync_token.size(), 64u);
  EXPECT_NE(unkept->facts.sync_token, drawn);
  EXPECT_THAT(log.lines(), Contains(::testing::StartsWith(
                               "warning Generated a session-scoped sync token (the installation's could not be "
                               "stored: Failed to write sync token file: ")));
}

// A client never presents a token of its own making, which the primary could
// only refuse: it has the one it took when it joined, or none.
TEST_F(StartupTest, AClientPresentsTheTokenItJoinedWithOrNone) {
  configure("client");
  {
    LogCapture log;
    auto started = setup_application(env_);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started->facts.sync_token, "");
    EXPECT_THAT(log.lines(),
                Contains("warning No sync token stored: the primary refuses this terminal until it joins again"));
  }
  const std::string joined(64, 'a');
  ASSERT_TRUE(setup::store_sync_token(keys_, data_dir_, joined).ok());
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started->facts.sync_token, joined);
}

TEST_F(StartupTest, RestaurantNameMarksTheSetUpCompleted) {
  exec("UPDATE settings SET setup_completed = 0, restaurant_name = 'Spice Route' WHERE id = 1");
  LogCapture log;
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok());
  EXPECT_TRUE(started->facts.setup_completed);
  EXPECT_THAT(log.lines(), Contains("info Auto-detected completed setup, fixed setup_completed flag"));
  auto conn = started->db->lock();
  EXPECT_EQ((*conn)->query_one<std::int64_t>("SELECT setup_completed FROM settings WHERE id = 1").value_or(-1), 1);
}

TEST_F(StartupTest, MissingSubsystemsClaimNothing) {
  configure("primary");  // no hooks at all: nothing but the quick check may say it started
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  for (const auto& line : log.lines()) {
    EXPECT_THAT(line, Not(HasSubstr("started"))) << line;
    EXPECT_THAT(line, Not(HasSubstr("web server"))) << line;
  }
}

TEST_F(StartupTest, TheSetUpsOwnEntriesVerifyAtTheNextStart) {
  // A new installation: the wizard runs and the owner signs in and out, in
  // the same run that created the folder.
  {
    auto started = setup_application(env_);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_FALSE(keys_.audit_key().has_value());
    commands::CustodyAuditKeys audit_keys(keys_);
    commands::CommandContext ctx{started->db, commands::Services{.audit_keys = &audit_keys, .keys = &keys_}, {}};
    commands::SetupWizardInput input;
    input.restaurant_name = "Spice Route";
    input.display_name = "Asha";
    input.username = "asha";
    input.password = "Owner1234";
    input.pin = "4826";
    input.manager_pin = "9157";
    auto done = setup::complete_setup_wizard_command(ctx, {input});
    ASSERT_TRUE(done.ok()) << done.error();
    auto signed_in = auth::login_command(ctx, {{"asha", "Owner1234"}});
    ASSERT_TRUE(signed_in.ok()) << signed_in.error();
    ASSERT_TRUE(auth::logout_command(ctx, {signed_in->token}).ok());
  }
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_THAT(log.lines(), Contains("info Audit log integrity verified: 2/2 entries valid"));
}

TEST_F(StartupTest, BrokenAuditChainIsReportedUnlessAcknowledged) {
  configure("primary");
  ASSERT_TRUE(setup_application(env_).ok());  // creates the audit key
  // One signed entry, then changed behind the program's back.
  signed_entries({"test"});
  exec("UPDATE audit_logs SET action = 'changed'");
  emitted_.clear();
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0].event, "audit:integrity-failure");
  EXPECT_THAT(emitted_[0].payload, HasSubstr("\"isValid\":false"));
  EXPECT_THAT(log.lines(), Contains(HasSubstr("warning AUDIT LOG INTEGRITY FAILURE: ")));

  // Acknowledged: logged, not emitted.
  exec("UPDATE settings SET acknowledged_audit_failure_id = (SELECT id FROM audit_logs LIMIT 1) WHERE id = 1");
  emitted_.clear();
  LogCapture again;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_TRUE(emitted_.empty());
  EXPECT_THAT(again.lines(), Contains(HasSubstr("info Audit integrity failure already acknowledged (entry: ")));
}

// A key made anew vouches for nothing signed before it: rows changed by hand
// and the old key's file and backup removed, the next start makes a key and
// notes it on the chain, and the check says the stretch before cannot be
// checked (never that it holds), naming its first entry.
TEST_F(StartupTest, EntriesBeforeAKeyMadeAnewReadAsUncheckableNeverAsIntact) {
  configure("primary");
  ASSERT_TRUE(setup_application(env_).ok());  // creates the audit key
  signed_entries({"login", "order_refund", "logout"});
  exec("UPDATE audit_logs SET details = 'approved by the owner' WHERE rowid > 1; UPDATE settings SET audit_key_seed = "
       "NULL, audit_hmac_key_backup = NULL WHERE id = 1");
  std::filesystem::remove(data_dir_ / crypto::kAuditKeyFileName);

  crypto::KeyCustody restarted(store_);
  env_.keys = &restarted;
  emitted_.clear();
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  ASSERT_TRUE(restarted.audit_key().has_value());
  auto db = db::init_database(data_dir_ / "pos.db");
  auto conn = (*db)->lock();
  auto report = audit::verify_audit_chain(**conn, restarted.audit_key());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_FALSE(report->is_valid);
  EXPECT_EQ(report->first_invalid_id, *(*conn)->query_one<std::string>("SELECT id FROM audit_logs ORDER BY rowid LIMIT 1"));
  const std::string at = *(*conn)->query_one<std::string>(
      "SELECT substr(created_at, 1, 16) FROM audit_logs WHERE action = 'audit_key_made_anew'");
  EXPECT_EQ(report->first_invalid_reason, "Unverified: 3 entries signed before its audit key was made anew on " + at +
                                              " cannot be checked: no key this till holds signed them");
  EXPECT_FALSE(report->earlier_key_entries.has_value());
  EXPECT_THAT(log.lines(), Contains(HasSubstr("warning AUDIT LOG INTEGRITY FAILURE: Unverified: 3 entries")));
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_[0].event, "audit:integrity-failure");
}

// A client that joined while joiners could not take the installation's key
// writes its entries unsigned: its start says its chain is unverified and
// raises nothing, since nothing there could be signed yet. Once its primary
// hands the key over, what it wrote is signed in its chain and verifies,
// the key outlives the run, and a later offer changes nothing.
TEST_F(StartupTest, AClientWithoutTheKeyIsUnverifiedUntilItTakesThePrimarysKey) {
  configure("client");
  exec("INSERT INTO audit_logs (id, action, terminal_id, created_at) VALUES "
       "('c1', 'login', 'T1', '2025-03-14 09:00:00.000'), ('c2', 'logout', 'T1', '2025-03-14 09:05:00.000')");
  {
    LogCapture log;
    auto started = setup_application(env_);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_FALSE(keys_.audit_key().has_value());
    EXPECT_THAT(log.lines(),
                Contains("warning AUDIT LOG INTEGRITY FAILURE: Unverified: no entry carries a hash (2 unsigned); this "
                         "terminal holds no audit key yet, and takes the installation's from its primary (entry: c1). "
                         "0/2 entries verified before failure, 2 legacy unchecked."));
    EXPECT_TRUE(emitted_.empty());

    // The primary's key, as its bootstrap or its audit-key route hands it over.
    crypto::Key installation;
    installation.fill(0x5a);
    auto offer = crypto::portable_audit_key_backup(installation);
    ASSERT_TRUE(offer.ok());
    LogCapture taking;
    ASSERT_TRUE(take_installation_audit_key(*started->db, keys_, *offer, env_.emit).ok());
    EXPECT_EQ(keys_.audit_key(), installation);
    EXPECT_THAT(taking.lines(), Contains("info Audit log integrity verified: 2/2 entries valid"));
    EXPECT_TRUE(emitted_.empty());
    {
      auto conn = started->db->lock();
      auto report = audit::verify_audit_chain(**conn, installation);
      ASSERT_TRUE(report.ok());
      EXPECT_TRUE(report->is_valid);
      EXPECT_EQ(report->verified_entries, 2);
    }
    crypto::Key other;
    other.fill(0x11);
    ASSERT_TRUE(take_installation_audit_key(*started->db, keys_, *crypto::portable_audit_key_backup(other), env_.emit)
                    .ok());
    EXPECT_EQ(keys_.audit_key(), installation);
  }
  // The next run loads it from its own file, and its chain verifies at once.
  crypto::KeyCustody restarted(store_);
  env_.keys = &restarted;
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_TRUE(restarted.audit_key().has_value());
  EXPECT_THAT(log.lines(), Contains("info Audit log integrity verified: 2/2 entries valid"));
}

// A chain longer than the start-up walks inline is checked by a background
// task: the start-up returns first, and the task repairs, walks, logs and
// raises the report, kept for a front end that listens later.
TEST_F(StartupTest, LongAuditChainIsCheckedAfterTheStartUpReturns) {
  configure("primary");
  ASSERT_TRUE(setup_application(env_).ok());  // creates the audit key
  std::string tampered;
  {
    auto db = db::init_database(data_dir_ / "pos.db");
    auto conn = (*db)->lock();
    commands::CustodyAuditKeys audit_keys(keys_);
    commands::Services services{.audit_keys = &audit_keys};
    for (int i = 0; i < 5; ++i) {
      auto made = audit::append_audit_entry(**conn, services,
                                            audit::AuditEntry{.action = "order_cancel", .terminal_id = "T1"});
      ASSERT_TRUE(made.ok());
      if (i == 3) tampered = made->id;
    }
    ASSERT_TRUE((*conn)->execute("UPDATE audit_logs SET details = '{}' WHERE id = ?1", tampered).ok());
  }
  // Written while the key was missing: the background task backfills it.
  exec("INSERT INTO audit_logs (id, action, terminal_id, created_at) VALUES ('u1', 'login', 'T1', "
       "'2025-03-14 09:00:00.000')");
  std::vector<std::function<void()>> queued;
  env_.spawn = [&queued](std::function<void()> task) { queued.push_back(std::move(task)); };
  env_.audit_walk_inline_rows = 3;
  std::vector<Emitted> held;
  env_.emit_held = [&held](std::string_view event, std::string payload) -> Status {
    held.push_back({std::string(event), std::move(payload)});
    return {};
  };
  emitted_.clear();
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_TRUE(held.empty());
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("AUDIT LOG"))));
  EXPECT_THAT(log.lines(),
              Contains("info Audit log holds more than 3 entries: its integrity check continues in the background"));

  for (auto& task : queued) task();
  // The backfill signs the row written without the key, and nothing that
  // already carries a signature: the row changed by hand is raised, through
  // the kept form.
  EXPECT_THAT(log.lines(), Contains("info Backfilled legacy audit log entries with hash chain"));
  EXPECT_THAT(log.lines(), Contains("warning AUDIT LOG INTEGRITY FAILURE: Tampered: entry_hash does not match "
                                    "computed hash (entry: " + tampered + "). 3/6 entries verified before failure."));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].event, "audit:integrity-failure");
  EXPECT_EQ(held[0].payload, R"({"isValid":false,"totalEntries":6,"verifiedEntries":3,"legacyEntries":0,"firstInvalidId":")" +
                                 tampered + R"(","firstInvalidReason":"Tampered: entry_hash does not match computed hash"})");
  {
    auto db = db::init_database(data_dir_ / "pos.db");
    auto conn = (*db)->lock();
    EXPECT_EQ(*(*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM audit_logs WHERE entry_hash IS NULL"), 0);
  }

  // And at every start after, however often the repairs run.
  queued.clear();
  held.clear();
  LogCapture again;
  ASSERT_TRUE(setup_application(env_).ok());
  for (auto& task : queued) task();
  EXPECT_THAT(again.lines(), Not(Contains(HasSubstr("Backfilled"))));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].event, "audit:integrity-failure");
  EXPECT_TRUE(emitted_.empty());
}

TEST_F(StartupTest, UnsignedEntriesAreChainedAtTheNextStartWithTheKey) {
  configure("primary");
  ASSERT_TRUE(setup_application(env_).ok());  // creates the audit key
  // Two entries written while the key was not loaded, and one of another
  // terminal that arrived by sync: that one stays as it came.
  exec("INSERT INTO audit_logs (id, action, created_at) VALUES ('u1', 'login', '2025-03-14 09:00:00.000'), "
       "('u2', 'logout', '2025-03-14 09:05:00.000')");
  exec("INSERT INTO audit_logs (id, action, terminal_id, created_at) VALUES ('t9', 'login', 'T9', "
       "'2025-03-14 09:06:00.000')");
  emitted_.clear();
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  EXPECT_TRUE(emitted_.empty());
  EXPECT_THAT(log.lines(), Contains("info Backfilled legacy audit log entries with hash chain"));
  EXPECT_THAT(log.lines(), Contains("info Audit log integrity verified: 2/2 entries valid"));
  auto db = db::init_database(data_dir_ / "pos.db");
  auto conn = (*db)->lock();
  EXPECT_EQ(*(*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM audit_logs WHERE entry_hash IS NULL"), 1);
}

// An upgrade whose migrations wrote every day's rows leaves their report
// figures stale: the start-up keeps them before it returns, so that the
// first answers read kept figures.
TEST_F(StartupTest, TheDaysAnUpgradeLeftStaleAreKeptBeforeTheStartUpReturns) {
  exec("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 39) "
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, business_date, "
       "terminal_id, created_at, updated_at) SELECT 'u' || i, 'U-' || i, 'takeaway', 'completed', 10, 0.5, 10.5, "
       "date('2025-04-30', '-' || i || ' days'), 'T1', '2025-03-01T12:00:00+05:30', '2025-03-01T12:00:00+05:30' "
       "FROM k; DELETE FROM report_fresh_days;");
  LogCapture log;
  auto started = setup_application(env_);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_THAT(log.lines(), Contains(HasSubstr("info Kept the report figures of 40 days the opening left stale in")));
  auto unkept = started->db->read([](db::Connection& c) -> Result<std::size_t> {
    auto days = reports::unkept_order_days(c);
    if (!days) return err(days.error().text());
    return days->size();
  });
  ASSERT_TRUE(unkept.ok()) << unkept.error();
  EXPECT_EQ(*unkept, 0u);
}

TEST_F(StartupTest, StockDriftRaisesOneOpenAlertPerItem) {
  exec("INSERT INTO stock_items (id, name, unit) VALUES ('si-1', 'Paneer', 'kg')");
  install_stock_hooks(env_.hooks);
  env_.hooks.find_stock_drift = [](db::Connection&) -> Result<std::vector<StockDrift>> {
    return std::vector<StockDrift>{{"si-1", "Paneer", 10.0, 7.5, 2.5}};
  };
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_application(env_).ok());
  std::string err_out = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err_out, HasSubstr("[WARN] Stock drift detected in 1 item(s) on startup. Open Inventory > Alerts to review.\n"));
  auto db = db::init_database(data_dir_ / "pos.db");
  auto conn = (*db)->lock();
  EXPECT_EQ((*conn)->query_one<std::string>("SELECT message FROM stock_alerts WHERE alert_type = 'stock_drift'").value_or(""),
            "Paneer: aggregate=10.00, locations=7.50, drift=2.50");
}

TEST_F(StartupTest, FailingStepsStopTheStartUp) {
  // The data folder is a file.
  std::ofstream(dir_ / "not-a-folder") << "x";
  env_.data_dir = dir_ / "not-a-folder";
  EXPECT_FALSE(setup_application(env_).ok());

  // The database cannot be opened.
  env_.data_dir = dir_ / "db-is-a-folder";
  std::filesystem::create_directories(env_.data_dir / "pos.db");
  LogCapture log;
  auto r = setup_application(env_);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(log.lines(), Contains(HasSubstr("error Failed to initialize database: " + r.error())));

  // A sync manager that cannot be built.
  env_.data_dir = data_dir_;
  env_.hooks.new_sync_manager = [](const StartupFacts&) -> Status { return err("no queue"); };
  auto sync = setup_application(env_);
  ASSERT_FALSE(sync.ok());
  EXPECT_EQ(sync.error(), "no queue");
}

TEST_F(StartupTest, OfflineQueueFallsBackToTheTemporaryFolder) {
  std::vector<std::filesystem::path> tried;
  env_.hooks.open_offline_queue = [&](const std::filesystem::path& p) -> Status {
    tried.push_back(p);
    if (tried.size() == 1) return err("disk full");
    return {};
  };
  LogCapture log;
  ASSERT_TRUE(setup_application(env_).ok());
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0], data_dir_ / "queue.db");
  EXPECT_THAT(tried[1].filename().string(), ::testing::StartsWith("pos_queue_"));
  EXPECT_THAT(log.lines(), Contains("error Failed to create persistent queue at " + (data_dir_ / "queue.db").string() +
                                    ": disk full. Falling back to temp location."));

  env_.hooks.open_offline_queue = [](const std::filesystem::path&) -> Status { return err("read-only"); };
  auto r = setup_application(env_);
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), ::testing::StartsWith("Failed to create fallback queue in temp directory"));
}

TEST_F(StartupTest, PrintRelayAutoStartFollowsItsSettings) {
  struct Case {
    const char* settings;
    const char* started;  // nullptr: not started
    const char* line;     // nullptr: nothing logged
  };
  const Case cases[] = {
      {"print_relay_enabled = NULL, printer_bill = 'USB'", nullptr, nullptr},
      {"print_relay_enabled = 0, printer_bill = 'USB'", nullptr, nullptr},
      {"print_relay_enabled = 2, printer_bill = 'USB'", nullptr, nullptr},
      {"print_relay_enabled = 1, printer_bill = '192.168.1.50:9100'", nullptr,
       "info Print relay auto-start: no USB bill printer configured, skipping"},
      {"print_relay_enabled = 1, printer_bill = ''", nullptr,
       "info Print relay auto-start: no USB bill printer configured, skipping"},
      {"print_relay_enabled = 1, print_relay_port = 9200, printer_bill = 'USB'", "relay 9200 USB",
       "info Print relay server auto-started on port 9200"},
  };
  record_hooks();
  for (const auto& c : cases) {
    exec(std::string("UPDATE settings SET print_relay_port = 9100, ") + c.settings + " WHERE id = 1");
    ran_.clear();
    LogCapture log;
    auto_start_print_relay(data_dir_ / "pos.db", env_.hooks);
    if (c.started) EXPECT_THAT(ran_, ElementsAre(c.started)) << c.settings;
    else EXPECT_TRUE(ran_.empty()) << c.settings;
    if (c.line) EXPECT_THAT(log.lines(), ElementsAre(c.line)) << c.settings;
    else EXPECT_TRUE(log.lines().empty()) << c.settings;
  }
}

// The kitchen and the handhelds never wait on the sync port: the web server
// starts beside the sync server, which may never come up.
TEST_F(StartupTest, WebServerStartsWithoutWaitingForTheSyncServer) {
  record_hooks();
  StartupFacts facts;
  facts.db_path = data_dir_ / "pos.db";
  LogCapture log;
  start_web_server(facts, env_.hooks);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_THAT(ran_, ElementsAre("web server"));
}

TEST_F(StartupTest, QuickCheckReportsWhatItCannotCheck) {
  LogCapture log;
  run_startup_quick_check(dir_ / "missing.db", env_.emit);
  std::ofstream(dir_ / "garbage.db") << std::string(4096, 'g');
  run_startup_quick_check(dir_ / "garbage.db", env_.emit);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("warning Could not open DB for startup quick_check: "));
  EXPECT_THAT(lines[1], ::testing::StartsWith("error Startup integrity quick_check failed: "));
  EXPECT_TRUE(emitted_.empty());
}

// Without a keychain the folder's secrets are under a key of its own file:
// opened by an absolute path, a relative one, a link, or after a move, it
// reads its audit key and sync token, its chain verifies, and it makes no
// new key or token, which would lock its terminals out.
TEST_F(StartupTest, TheFolderByAnyPathToItKeepsItsAuditKeyAndToken) {
  namespace fs = std::filesystem;
  configure("primary");
  testing::NoKeychain no_keychain;
  std::optional<crypto::Key> audit_key;
  std::string token;
  const fs::path here = fs::current_path();
  const auto start_by = [&](const fs::path& opened_by, const fs::path& working, const char* name) {
    SCOPED_TRACE(name);
    crypto::KeyCustody keys(no_keychain);
    env_.keys = &keys;
    env_.data_dir = opened_by;
    fs::current_path(working);
    LogCapture log;
    auto started = setup_application(env_);
    fs::current_path(here);
    ASSERT_TRUE(started.ok()) << started.error();
    if (!audit_key) {
      // The first start makes the key and the token, and signs an entry.
      audit_key = keys.audit_key();
      token = started->facts.sync_token;
      auto conn = started->db->lock();
      commands::CustodyAuditKeys audit_keys(keys);
      commands::Services services{.audit_keys = &audit_keys};
      for (const char* action : {"login", "settings_update", "logout"}) {
        ASSERT_TRUE(audit::record_audit_entry(**conn, services, audit::AuditEntry{.action = action}).ok());
      }
      return;
    }
    EXPECT_EQ(keys.audit_key(), audit_key);
    EXPECT_EQ(started->facts.sync_token, token);
    EXPECT_THAT(log.lines(), Contains("info Audit log integrity verified: 3/3 entries valid"));
    EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("sync token"))));
    EXPECT_TRUE(emitted_.empty());
  };
  start_by(fs::absolute(data_dir_), here, "absolute");
  ASSERT_TRUE(audit_key.has_value());
  ASSERT_EQ(token.size(), 64u);
  start_by("data", dir_.path(), "relative");
  start_by(fs::path("..") / dir_.path().filename() / "data" / "", dir_.path(), "relative, by its parent");
  fs::create_directory_symlink(data_dir_, dir_ / "link");
  start_by(dir_ / "link", here, "through a link");
  testing::TempDir other;
  fs::rename(data_dir_, other / "moved");
  start_by(other / "moved", here, "moved");
  env_.keys = &keys_;
  env_.data_dir = data_dir_;
}

// A new installation is complete after its first start: the second start of
// the same folder (a new process: new key custody, same credential store)
// finds every row as the first left it.
TEST(StartupOfANewFolder, SecondStartChangesNoRow) {
  testing::set_demo_credentials_env();
  testing::TempDir dir;
  MemoryStore store;
  auto start = [&](crypto::KeyCustody& keys) {
    StartupEnv env;
    env.data_dir = dir / "data";
    env.keys = &keys;
    env.spawn = [](std::function<void()> task) { task(); };
    auto started = setup_application(env);
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    if (!started) return std::string();
    auto conn = started->db->lock();
    return db::test::dump(**conn);
  };
  crypto::KeyCustody first_keys(store);
  const std::string after_first = start(first_keys);
  ASSERT_FALSE(after_first.empty());
  crypto::KeyCustody second_keys(store);
  EXPECT_EQ(start(second_keys), after_first);
}

}  // namespace
}  // namespace tavolyn::app
