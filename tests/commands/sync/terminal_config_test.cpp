/*
 * Runs the commands that read and change a terminal's identity, take the sync token again from the
 * primary and retire another terminal's credential, against a real database file and a real sync
 * manager. The fixture writes one identity row, builds the manager from it and reaches the
 * commands through a slot that tests can swap. From then on the row and the manager's copy are
 * separate: a direct UPDATE changes the first alone, while the update command changes both.
 * Discovery and the primary are replaced by fakes, so the answers of the network are set by each
 * test.
 */
#include "commands/sync/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>

#include "commands/auth/commands.hpp"
#include "commands/rbac/commands.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "setup/fake_primary.hpp"
#include "setup/setup_fixture.hpp"
#include "sync/manager_slot.hpp"
#include "sync/terminal_credentials.hpp"

namespace tavolyn::sync_commands {
namespace {

using testing::SetupTest;

// A credential store that keeps nothing: the data key is the folder's own.
class NoKeychain final : public crypto::CredentialStore {
 public:
  // Failing to open an entry is an ordinary answer here, not a crash: the keys set up in the
  // rejoin test still come out usable, with nothing read from the machine's own credential store.
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store");
  }
};

// Hands out a copy of whatever the test last put in found, so a test sets the network by assigning
// the list before it calls a command.
class FoundTerminals final : public commands::TerminalDiscovery {
 public:
  std::vector<sync::DiscoveredTerminal> discovered() const override { return found; }
  std::vector<sync::DiscoveredTerminal> found;
};

// Without a role the announcement carries no properties at all, not even terminal_id, so its id
// stands only in the terminal_id field and the service name. That covers a terminal whose id is
// known but whose role is not.
sync::DiscoveredTerminal announcing(std::string id, std::optional<std::string> role) {
  sync::DiscoveredTerminal t;
  t.terminal_id = id;
  t.fullname = id + "._pos-sync._tcp.local.";
  t.addresses = {"127.0.0.1"};
  t.port = 8765;
  if (role) t.properties = {{"terminal_id", id}, {"role", *role}};
  return t;
}

// The slot and the owner's session live in the fixture because ctx_ keeps a bare pointer to the
// slot, which has to stay valid for the whole test.
class TerminalConfigTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // The table is emptied first so that the INSERT with id 1 cannot collide with a row already
    // there.
    exec("DELETE FROM terminal_config");
    exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port, rest_port) "
         "VALUES (1, 'T1', 'Front Desk', 'primary', 8765, 8766)");
    auto queue = sync::new_offline_queue(test_db_->dir.path() / "queue.db");
    ASSERT_TRUE(queue.ok());
    // The manager takes its identity from the row at this moment, so the INSERT has to come before
    // it. Later changes to the row do not reach it by themselves.
    with_conn([&](db::Connection& c) {
      slot_.fill(std::make_shared<sync::SyncManager>(db::load_terminal_config(c), *queue));
    });
    ctx_.services.sync_slot = &slot_;
    owner_ = session_for(testing::kOwnerId);
  }
  // The ports are the two ends of the 16-bit range, 0 and 65535, so a saved row shows that neither
  // is replaced by a default or cut short.
  static sync::TerminalConfigRecord config(std::string id, db::TerminalRole role,
                                           std::optional<std::string> primary = std::nullopt) {
    sync::TerminalConfigRecord c;
    c.terminal_id = std::move(id);
    c.terminal_name = "Bar";
    c.role = role;
    c.primary_address = std::move(primary);
    c.websocket_port = 0;
    c.rest_port = 65535;
    return c;
  }
  // Puts the identity in one string, such as "T1|primary|-|8765|8766". COALESCE is needed because
  // in SQL joining a NULL address would make the whole string NULL. A failed read gives "none"
  // instead of ending the test.
  std::string row() {
    return with_conn([](db::Connection& c) {
      auto r = c.query_row("SELECT terminal_id || '|' || role || '|' || COALESCE(primary_address, '-') || '|' || "
                           "websocket_port || '|' || rest_port FROM terminal_config",
                           [](const db::Row& x) { return x.get<std::string>(0); });
      return r.ok() ? *r : std::string("none");
    });
  }

  sync::SyncManagerSlot slot_;
  std::string owner_;
};

TEST_F(TerminalConfigTest, ReadsTheIdentityTheSyncManagerHolds) {
  auto config = get_terminal_config_command(ctx_, {owner_});
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(json::to_json(*config),
            R"({"terminalId":"T1","terminalName":"Front Desk","role":"primary","primaryAddress":null,)"
            R"("backupAddress":null,"websocketPort":8765,"restPort":8766,"createdAt":null,"updatedAt":null})");
  EXPECT_EQ(*get_terminal_id_command(ctx_, {owner_}), "T1");
  EXPECT_TRUE(*is_primary_command(ctx_, {owner_}));
  auto state = get_sync_state_command(ctx_, {owner_});
  ASSERT_TRUE(state.ok()) << state.error();
  // The first 42 characters end inside the key "terminalId", so this fixes the status and the
  // start of the nested config and leaves the rest of the state free to change.
  EXPECT_EQ(json::to_json(*state).substr(0, 42), R"({"status":"disconnected","config":{"termin)");
  EXPECT_EQ(state->queued_messages, 0u);

  // The table is not read again: only the manager's copy counts.
  exec("UPDATE terminal_config SET terminal_id = 'T9', role = 'client'");
  EXPECT_EQ(*get_terminal_id_command(ctx_, {owner_}), "T1");

  EXPECT_EQ(get_terminal_id_command(ctx_, {"not-a-session"}).error(), "Invalid or expired session");
  sync::SyncManagerSlot empty;
  // A slot with no manager in it and no slot at all must give the same error, so both are tried.
  ctx_.services.sync_slot = &empty;
  EXPECT_EQ(is_primary_command(ctx_, {owner_}).error(), "Sync manager not initialized");
  ctx_.services.sync_slot = nullptr;
  EXPECT_EQ(get_terminal_config_command(ctx_, {owner_}).error(), "Sync manager not initialized");
}

// The sync badge asks every second, and most wants to answer while the
// terminal is stuck: another program holding the file's write lock, and this
// program's own write waiting behind it on the shared connection. Every
// status read, and every read of a session alone, still answers (a refused
// token included) while both stay held.
TEST_F(TerminalConfigTest, StatusReadsAnswerWhileTheWriteLockIsHeld) {
  using Read = std::function<std::string()>;
  // Reduces results of different types to "ok" or their error text, so that one list can hold them
  // all. The values read do not matter here.
  auto said = [](const auto& r) { return r.ok() ? std::string("ok") : r.error(); };
  // The stale token has to stay last, since the expected list is built as all "ok" and then has
  // its last entry replaced. The lambdas hold references to the fixture and run on another thread,
  // so ctx_ and owner_ must not change until the answers are in.
  const std::vector<std::pair<std::string, Read>> reads = {
      {"get_sync_state", [&] { return said(get_sync_state_command(ctx_, {owner_})); }},
      {"get_sync_status", [&] { return said(get_sync_status_command(ctx_, {owner_})); }},
      {"get_terminal_config", [&] { return said(get_terminal_config_command(ctx_, {owner_})); }},
      {"is_primary", [&] { return said(is_primary_command(ctx_, {owner_})); }},
      {"get_connected_client_count", [&] { return said(get_connected_client_count_command(ctx_, {owner_})); }},
      {"get_all_table_locks", [&] { return said(get_all_table_locks_command(ctx_, {owner_})); }},
      {"get_table_lock", [&] { return said(get_table_lock_command(ctx_, {owner_, "table-1"})); }},
      {"get_current_user_permissions",
       [&] { return said(auth::get_current_user_permissions_command(ctx_, {owner_})); }},
      {"check_permission", [&] { return said(rbac::check_permission_command(ctx_, {owner_, "report:sales"})); }},
      {"a stale token", [&] { return said(get_sync_state_command(ctx_, {"not-a-session"})); }},
  };

  // A second connection to the same file plays the other program. BEGIN IMMEDIATE takes SQLite's
  // write lock at once, without needing a write first.
  auto other = db::Connection::open(db().path());
  ASSERT_TRUE(other.ok()) << other.error().text();
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE").ok());
  // The lock on the shared connection sits behind a pointer so that it can be let go in the middle
  // of the test, not just at the end of the scope.
  auto held = std::make_unique<decltype(db().lock())>(db().lock());
  ASSERT_TRUE(held->ok());
  // The launch policy forces a real thread. Under the default policy the work might be deferred,
  // and wait_for would then report that instead of running it.
  auto answers = std::async(std::launch::async, [&] {
    std::vector<std::string> out;
    for (const auto& [name, read] : reads) out.push_back(name + ": " + read());
    return out;
  });
  // Bounded only so that a read that waits fails the test instead of hanging it.
  const bool answered = answers.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Both locks go before the result is asserted. A future from std::async waits for its thread
  // when destroyed, so leaving the test early with the locks held would hang on the very read that
  // is stuck.
  held.reset();
  ASSERT_TRUE(other->execute_batch("ROLLBACK").ok());
  const std::vector<std::string> got = answers.get();
  ASSERT_TRUE(answered) << "a status read waited for the write lock";
  std::vector<std::string> expected;
  for (const auto& [name, read] : reads) expected.push_back(name + ": ok");
  expected.back() = "a stale token: " + std::string(commands::kInvalidSession);
  EXPECT_EQ(got, expected);
}

// Checks the row and the manager after each save, since a save that reached just one of them would
// leave the terminal with two identities.
TEST_F(TerminalConfigTest, AnUpdateWritesTheRowAndTheManagerTakesIt) {
  auto done = update_terminal_config_command(ctx_, {owner_, config("T2", db::TerminalRole::Client, "10.0.0.5:8765")});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(row(), "T2|client|10.0.0.5:8765|0|65535");
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config WHERE updated_at IS NOT NULL"), 1);
  EXPECT_FALSE(*is_primary_command(ctx_, {owner_}));
  auto now = get_terminal_config_command(ctx_, {owner_});
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(now->terminal_id, "T2");
  EXPECT_FALSE(now->created_at.has_value());

  // Without row 1 the row is written all the same, so that a role switched at run
  // time survives the next start; switching back leaves the one row as a primary.
  exec("DELETE FROM terminal_config");
  ASSERT_TRUE(update_terminal_config_command(ctx_, {owner_, config("T3", db::TerminalRole::Backup, "p")}).ok());
  EXPECT_EQ(row(), "T3|backup|p|0|65535");
  EXPECT_EQ(*get_terminal_id_command(ctx_, {owner_}), "T3");
  ASSERT_TRUE(update_terminal_config_command(ctx_, {owner_, config("T1", db::TerminalRole::Primary)}).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config WHERE id = 1 AND terminal_id = 'T1' AND role = 'primary'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config"), 1);
  EXPECT_TRUE(*is_primary_command(ctx_, {owner_}));
}

// The refusal must come before anything is written, so both the row and the manager are compared
// with the starting identity. The manager's session may still read the terminal id.
TEST_F(TerminalConfigTest, OnlyAHolderOfTheSecurityRightChangesTheIdentity) {
  auto manager = session_for(testing::kManagerId);
  auto r = update_terminal_config_command(ctx_, {manager, config("T2", db::TerminalRole::Client, "10.0.0.5")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied: settings:edit_security permission required");
  EXPECT_EQ(row(), "T1|primary|-|8765|8766");
  EXPECT_EQ(*get_terminal_id_command(ctx_, {manager}), "T1");
}

// The cases run in order on one terminal and the saved ones change it. T2 is refused though its
// announcement has no properties. T1 as primary passes over its own announcement and is stopped by
// T3. T1 and then T5 are saved as clients, since a primary elsewhere is no obstacle to that role.
TEST_F(TerminalConfigTest, TheNetworkRefusesATakenIdOrASecondPrimary) {
  FoundTerminals network;
  ctx_.services.discovery = &network;
  network.found = {announcing("T1", "primary"), announcing("T2", std::nullopt), announcing("T3", "primary")};
  struct Case {
    std::string id;
    db::TerminalRole role;
    std::string error;  // empty: saved
  } cases[] = {
      {"T2", db::TerminalRole::Client, "Terminal ID 'T2' is already in use by another terminal on the network"},
      {"T1", db::TerminalRole::Primary,
       "Another primary terminal 'T3' already exists on the network. Demote it first or use a different role."},
      // This terminal's own announcement is no conflict.
      {"T1", db::TerminalRole::Client, ""},
      {"T5", db::TerminalRole::Client, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Taken afresh for each case, because an earlier case may have saved a new row.
    std::string before = row();
    auto r = update_terminal_config_command(ctx_, {owner_, config(c.id, c.role, "10.0.0.5")});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(row(), before);
    }
  }
  EXPECT_EQ(*get_terminal_id_command(ctx_, {owner_}), "T5");
}

// A client the primary refuses takes the installation's token again under
// its own id, keeps it under the data key and presents it on a new link.
TEST_F(TerminalConfigTest, ARefusedClientTakesTheTokenAgainFromThePrimary) {
  EXPECT_EQ(rejoin_primary_command(ctx_, {owner_, "9876", std::nullopt}).error(),
            "This terminal is the primary: the others join it");
  // Changes the manager's identity directly, without the update command, so the rejoin answers
  // below follow from what the manager holds.
  auto as_client = [&](std::optional<std::string> primary) {
    auto c = config("T2", db::TerminalRole::Client, std::move(primary)).to_config();
    slot_.with_manager([&](sync::SyncManager* m) { m->update_sync_config(c); });
  };
  as_client(std::nullopt);
  EXPECT_EQ(rejoin_primary_command(ctx_, {owner_, "9876", std::nullopt}).error(), "Primary address not configured");

  testing::FakePrimary primary;
  ::setenv("TAVOLYN_WEB_PORT", std::to_string(primary.port()).c_str(), 1);
  // The address has no port; the variable set just above leads the request to the fake primary's
  // port.
  as_client("127.0.0.1");
  primary.answer(401, R"({"success": false, "message": "Invalid manager PIN"})");
  EXPECT_EQ(rejoin_primary_command(ctx_, {owner_, "1111", std::nullopt}).error(),
            "Primary rejected request (401 Unauthorized): Invalid manager PIN");
  const std::string bundle = R"("assignedTerminalId": "T2", "primaryTerminalId": "T1", "primaryAddress": "p:3001",)"
                             R"( "settings": {}, "masterData": {})";
  // A success whose bundle lacks syncAuthToken must still be an error, or the terminal would count
  // as rejoined with no token to present.
  primary.answer(200, R"({"success": true, "bundle": {)" + bundle + "}}");
  EXPECT_EQ(rejoin_primary_command(ctx_, {owner_, "9876", std::nullopt}).error(), "The primary holds no sync token");

  const std::filesystem::path dir = test_db_->dir.path();
  NoKeychain store;
  crypto::KeyCustody keys(store);
  // The data key has to exist before the rejoin, which stores the token under it.
  with_conn([&](db::Connection& c) { keys.init_encryption_key(c, dir); });
  ctx_.services.keys = &keys;
  ctx_.services.data_dir = &dir;
  const std::string token(64, 'd');
  primary.answer(200, R"({"success": true, "bundle": {)" + bundle + R"(, "syncAuthToken": ")" + token + R"("}})");
  auto rejoined = rejoin_primary_command(ctx_, {owner_, "9876", std::string("K7Q2M9")});
  ::unsetenv("TAVOLYN_WEB_PORT");
  ASSERT_TRUE(rejoined.ok()) << rejoined.error();

  // Parsing the body and writing it again removes differences in spacing, so the comparison covers
  // the fields, their order and their values. The terminal sends its present id, T2, and the join
  // code given as the third argument.
  auto asked = json::parse(primary.requests().back().body);
  ASSERT_TRUE(asked.ok());
  EXPECT_EQ(json::to_string(*asked),
            R"({"manager_pin":"9876","terminal_name":"Bar","join_code":"K7Q2M9","terminal_id":"T2"})");
  slot_.with_manager([&](sync::SyncManager* m) {
    EXPECT_EQ(m->get_sync_auth_token(), token);
    EXPECT_NE(m->get_sync_client(), nullptr);  // a new link, made with it
  });
  // The token is kept twice, in a file in the data folder and in the database, and each copy must
  // read back under the same keys.
  EXPECT_EQ(setup::read_sync_token_file(keys, dir), token);
  with_conn([&](db::Connection& c) { EXPECT_EQ(setup::read_sync_token_copy(keys, c).token, token); });
}

// The owner retires a terminal's credential on the primary alone, never its
// own, and the retiring is audited.
TEST_F(TerminalConfigTest, TheOwnerRetiresATerminalsCredentialOnThePrimaryOnly) {
  with_conn([&](db::Connection& c) { ASSERT_TRUE(sync::issue_terminal_credential(c, "T2", "2026-03-07 10:00:00").ok()); });
  const std::string manager = session_for(testing::kManagerId);
  struct Case {
    std::string token;
    std::string terminal;
    std::string expected;
  } cases[] = {
      {manager, "T2", "Permission denied: settings:edit_security permission required"},
      {owner_, "", "Terminal ID is required"},
      {owner_, "T1", "A terminal never retires its own credential"},
      {owner_, "T2", "1"},
      {owner_, "T2", "0"},
  };
  // A successful call answers with the number of credentials retired. The order matters: T2 gives
  // 1 the first time and 0 the second, when nothing is left to retire, and that repeat is not an
  // error.
  for (const auto& c : cases) {
    auto r = retire_terminal_credential_command(ctx_, {c.token, c.terminal});
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.expected) << c.terminal;
  }
  // Two entries for the two accepted calls: the one that answered 0 is audited like the one that
  // answered 1, and the three refusals add none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'terminal_credential_retired'"), 2);
  auto listed = get_terminal_credentials_command(ctx_, {owner_});
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Retiring marks the credential with a time and keeps it in the list, so the owner can still see
  // it.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].retired_at);

  // Just the row is changed and the manager still holds the primary role, so the refusal shows
  // that this command judges the role by the table, unlike is_primary.
  exec("UPDATE terminal_config SET role = 'client'");
  auto on_client = retire_terminal_credential_command(ctx_, {owner_, "T2"});
  EXPECT_EQ(on_client ? "retired" : on_client.error(), "This feature is only available on the Primary terminal");
}

}  // namespace
}  // namespace tavolyn::sync_commands
