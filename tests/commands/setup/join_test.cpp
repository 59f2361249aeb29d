/*
 * These tests drive a terminal's join from the address and role typed in, through an HTTP exchange
 * with a FakePrimary on loopback, to the imported database and the identity handed to sync. Most
 * call join_existing_setup with hooks that set the port and timeout and, in the fixture's helper,
 * record the hand-over; the last two go through the commands, with real key custody and a sync
 * manager in its slot. Refused joins are checked by comparing a database snapshot taken before and
 * after. Answers must be set on the fake before the join starts, since the request is served on
 * another thread.
 */
#include "commands/setup/join.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <cstdlib>
#include <fstream>
#include <future>

#include "commands/auth/commands.hpp"
#include "commands/setup/commands.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "crypto/credential_store.hpp"
#include "sync/manager_slot.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "setup/fake_primary.hpp"
#include "setup/setup_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"

namespace tavolyn::setup {
namespace {

using testing::FakePrimary;
using testing::SetupTest;

// Each name serves twice, in the SELECT that reads the primary's table and as the member name
// under masterData, so the two cannot drift apart. A name with no such table fails the prepare
// check in rows_json.
constexpr const char* kBundleTables[] = {
    "roles", "permissions", "role_permissions_v2", "users", "categories", "menu_items", "item_variants",
    "item_addons", "tables", "discount_reasons", "special_instructions", "coupons", "offers", "offer_rules",
    "offer_rewards", "loyalty_tiers", "units", "storage_locations", "station_location_mapping", "suppliers",
    "stock_items", "location_stock", "recipes", "drink_recipes", "drink_recipe_ingredients", "aggregator_configs",
    "aggregator_item_mappings", "kitchen_stations"};

// Integers, reals and text keep their JSON kind. NULL and blobs both become JSON null.
json::Value column_json(const db::Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* t = std::get_if<std::string>(&v)) return *t;
  return nullptr;
}

// Every row of `sql` as an object of column name to value.
json::Array rows_json(db::Connection& conn, const std::string& sql) {
  json::Array rows;
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.ok()) << sql;
  // value_or(false) ends the loop when the rows run out and equally when a step fails; a statement
  // that could not be prepared yields an empty array.
  while (stmt.ok() && stmt->step().value_or(false)) {
    json::Object row;
    for (int i = 0; i < stmt->column_count(); ++i) {
      row.push_back({sqlite3_column_name(stmt->raw(), i), column_json(stmt->row().value(i))});
    }
    rows.emplace_back(std::move(row));
  }
  return rows;
}

// What a primary's bootstrap route answers, built from that primary's own
// database. It sends its whole settings row, printers and cloud state
// included: the joining terminal decides what it keeps.
std::string bootstrap_answer_of(db::Connection& primary, const std::string& assigned_id) {
  // The tables are read through the connection passed in, so the caller must hold its lock for the
  // whole call. at(0) relies on the primary having its settings row with id 1.
  json::Object master;
  for (const char* table : kBundleTables) master.push_back({table, rows_json(primary, std::string("SELECT * FROM ") + table)});
  json::Value bundle = json::Object{
      {"assignedTerminalId", assigned_id},
      {"primaryTerminalId", "T1"},
      {"primaryTerminalName", "Front Desk"},
      {"primaryAddress", "127.0.0.1:3001"},
      {"settings", rows_json(primary, "SELECT * FROM settings WHERE id = 1").at(0)},
      {"masterData", std::move(master)},
      {"syncAuthToken", std::string(64, 'a')},
  };
  // The outer object is the envelope the route sends: the join looks for its data under "bundle"
  // and for the reason of a refusal under "message".
  return json::to_string(json::Value(json::Object{{"success", true}, {"message", "ok"}, {"bundle", bundle}}));
}

// Each test gets its own fake primary and its own record of hand-overs, so request counts start at
// zero.
class JoinTest : public SetupTest {
 protected:
  // The PIN "9876" and the name "Bar" are fixed here and show up again in the expected request
  // body. Leaving the role out passes nullopt, which is a different input from an empty string.
  Result<JoinSetupResult> join(const std::string& address, std::optional<std::string> role = std::nullopt,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    JoinHooks hooks;
    hooks.primary_port = primary_.port();
    hooks.timeout = timeout;
    // The hook stands in for the sync manager: it records the configuration and the token, so
    // tests can check both what was handed over and that nothing was.
    hooks.hand_to_sync = [this](const db::TerminalConfig& c, const std::optional<std::string>& token) {
      handed_.push_back({c, token});
    };
    return join_existing_setup(ctx_, JoinSetupInput{address, "9876", "Bar", std::move(role)}, hooks);
  }
  // What any refused join must leave as it was.
  std::string snapshot() {
    // The settings are represented only by the completion flag, with NULL read as 0; the other
    // parts are row counts.
    return std::to_string(count("SELECT COALESCE(setup_completed, 0) FROM settings")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM users")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM terminal_config")) + "|" +
           std::to_string(count("SELECT COUNT(*) FROM menu_items"));
  }
  // Wraps raw member text in a successful envelope. The text is not checked, so callers can leave
  // out members or give them the wrong type.
  static std::string ok_bundle(std::string_view bundle_members) {
    return std::string(R"({"success": true, "bundle": {)") + std::string(bundle_members) + "}}";
  }

  // The data key of the test's folder in `keys` and a sync manager in
  // `slot`, as a running program holds them.
  void hold_keys_and_sync(crypto::KeyCustody& keys, sync::SyncManagerSlot& slot) {
    // The key is initialised in the test's own folder, so a second custody over that folder can
    // find it again. The manager starts with a placeholder configuration, which the command under
    // test has to replace. An ASSERT here returns only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    const std::filesystem::path& dir = test_db_->dir.path();
    with_conn([&](db::Connection& c) { keys.init_encryption_key(c, dir); });
    auto queue = sync::new_offline_queue(dir / "queue.db");
    ASSERT_TRUE(queue.ok()) << queue.error();
    slot.fill(std::make_shared<sync::SyncManager>(db::placeholder_terminal_config(), *queue));
  }

  FakePrimary primary_;
  // One entry per hand-over in call order, with nullopt as the token when the bundle had no usable
  // one.
  std::vector<std::pair<db::TerminalConfig, std::optional<std::string>>> handed_;
};

TEST_F(JoinTest, JoinsARealPrimaryWhoseOwnerThenSignsInHere) {
  // The primary: a second installation set up through the wizard.
  auto primary_db = testing::set_up_primary(ctx_.services, "9876", true);
  {
    // The lock lives only in this block. The answer is a copy of the primary's rows at this
    // moment, so the UPDATE has to come before it is built.
    auto c = primary_db->db->lock();
    ASSERT_TRUE((*c)->execute("UPDATE settings SET printer_kot = 'PRIMARY-KOT' WHERE id = 1").ok());
    primary_.answer(200, bootstrap_answer_of(**c, "T2"));
  }
  // Differs from the PRIMARY-KOT in the bundle, so the final settings check can tell which printer
  // won.
  exec("UPDATE settings SET printer_kot = 'BAR-KOT' WHERE id = 1");

  // The scanned address carries the sync port; the request still goes to the web server's.
  auto joined = join("127.0.0.1:8765", "backup");
  ASSERT_TRUE(joined.ok()) << joined.error();
  // Compares the serialised text, which fixes member names and order as well. The message uses the
  // primary's display name from the bundle.
  EXPECT_EQ(json::to_json(*joined),
            R"({"success":true,"assignedTerminalId":"T2","primaryTerminalId":"T1",)"
            R"("message":"Successfully joined Front Desk. You can now log in."})");

  auto requests = primary_.requests();
  // Fatal, because the lines below index the first request. The chosen role "backup" is absent
  // from the expected body: it takes effect only on this terminal.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/terminal/bootstrap");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body, R"({"manager_pin":"9876","terminal_name":"Bar"})");

  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].first.terminal_id, "T2");
  EXPECT_EQ(handed_[0].first.role, db::TerminalRole::Backup);
  // The stored address is the one the bundle states, with port 3001, and not the scanned one with
  // port 8765.
  EXPECT_EQ(handed_[0].first.primary_address, "127.0.0.1:3001");
  EXPECT_EQ(handed_[0].second, std::string(64, 'a'));
  // One row must satisfy all three conditions at once: the local printer kept, the setup marked
  // complete and the primary's restaurant name taken over.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE printer_kot = 'BAR-KOT' AND setup_completed = 1 AND "
                  "restaurant_name = 'Spice Garden'"),
            1);

  // The primary's owner signs in here; the demonstration owner is gone.
  auto owner = auth::login_command(ctx_, {{"meera", "Secret123"}});
  // Signing in with the password set on the primary shows that the password hash came across
  // usable, which a look at the users table alone would not.
  ASSERT_TRUE(owner.ok()) << owner.error();
  EXPECT_FALSE(auth::login_command(ctx_, {{"owner", testing::kOwnerPassword}}).ok());

  // Once joined, a further join is refused before anything is sent.
  auto again = join("127.0.0.1");
  // The fake keeps the requests of the whole test, so a count still at 1 means that the second
  // join sent nothing.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Setup has already been completed on this terminal");
  EXPECT_EQ(primary_.requests().size(), 1u);
}

TEST_F(JoinTest, PrimaryAnswersThatRefuseTheJoinWriteNothing) {
  // A complete bundle that serves as the base of the last case. There the 14 characters of
  // "settings": {} are replaced by settings with an unknown column, so the failure comes from the
  // import and not from the checks before it.
  constexpr const char* kGood =
      R"("assignedTerminalId": "T2", "primaryTerminalId": "T1", "primaryAddress": "10.0.0.5:3001", )"
      R"("settings": {}, "masterData": {})";
  // For a refused status the primary's message is used only if it is a string: HTML or the number
  // 7 both give "Unknown error". Status 470 has no standard reason phrase. In a bundle, a member
  // of the wrong type counts as missing, such as the number 2 for a terminal id or an array for
  // masterData. When several are absent, one is named: the bundle with only primaryTerminalId
  // reports assignedTerminalId.
  struct Case {
    unsigned status;
    std::string body;
    std::string error;  // the whole text, or its start when it ends with "..."
  } cases[] = {
      {401, R"({"success": false, "message": "Invalid manager PIN"})",
       "Primary rejected request (401 Unauthorized): Invalid manager PIN"},
      {500, "<html>boom</html>", "Primary rejected request (500 Internal Server Error): Unknown error"},
      {503, R"({"message": 7})", "Primary rejected request (503 Service Unavailable): Unknown error"},
      {470, R"({"message": "odd"})", "Primary rejected request (470 <unknown status code>): odd"},
      {200, "not json", "Failed to parse bootstrap response: ..."},
      {200, R"({"success": true})", "Bootstrap response missing bundle"},
      {200, ok_bundle(R"("primaryTerminalId": "T1")"), "Missing assignedTerminalId in bundle"},
      {200, ok_bundle(R"("assignedTerminalId": 2, "primaryTerminalId": "T1")"), "Missing assignedTerminalId in bundle"},
      {200, ok_bundle(R"("assignedTerminalId": "T2", "primaryAddress": "x")"), "Missing primaryTerminalId in bundle"},
      {200, ok_bundle(R"("assignedTerminalId": "T2", "primaryTerminalId": "T1", "settings": {}, "masterData": {})"),
       "Missing primaryAddress in bundle"},
      {200, ok_bundle(R"("assignedTerminalId": "T2", "primaryTerminalId": "T1", "primaryAddress": "a", "masterData": {})"),
       "Missing settings in bundle"},
      {200, ok_bundle(R"("assignedTerminalId": "T2", "primaryTerminalId": "T1", "primaryAddress": "a", "settings": {},)"
                      R"( "masterData": [])"),
       "Missing masterData in bundle"},
      // The import's own failure, rolled back.
      {200, ok_bundle(std::string(kGood).replace(std::string(kGood).find("\"settings\": {}"), 14,
                                                 R"("settings": {"no_such_column": 1})")),
       "Failed to update settings: ..."},
  };
  // The cases share one database and one snapshot, so a partial write in one case would fail the
  // following ones too.
  auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    primary_.answer(c.status, c.body);
    auto r = join("127.0.0.1:8765");
    ASSERT_FALSE(r.ok());
    // The last three characters are the marker and are cut off before comparing. Such cases end in
    // a parser or database message whose wording is left open.
    if (c.error.ends_with("...")) {
      EXPECT_EQ(r.error().rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(snapshot(), before);
  }
  // Checked once after all cases, since the list only grows: not one of the refused joins,
  // including the one rolled back during the import, may reach sync.
  EXPECT_TRUE(handed_.empty());
}

// Settings given as null count as present, unlike an absent member, which is refused. Without a
// primary name the message falls back to the id T1, a numeric token is treated as no token, and an
// omitted role becomes client.
TEST_F(JoinTest, ABundleWithoutNameOrTokenStillJoinsAndNullSettingsKeepTheRow) {
  primary_.answer(200, ok_bundle(R"("assignedTerminalId": "T4", "primaryTerminalId": "T1", "primaryAddress": "a:3001",)"
                                 R"( "settings": null, "masterData": {}, "syncAuthToken": 12345)"));
  auto r = join("127.0.0.1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->message, "Successfully joined T1. You can now log in.");
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].first.role, db::TerminalRole::Client);
  EXPECT_FALSE(handed_[0].second.has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config WHERE terminal_id = 'T4' AND role = 'client'"), 1);
}

// The role is matched exactly, so "Client" with a capital is invalid, and an empty string is an
// error and not the default.
TEST_F(JoinTest, RefusedBeforeAskingThePrimary) {
  struct Case {
    std::string address;
    std::optional<std::string> role;
    std::string error;
  } cases[] = {
      {"127.0.0.1", "primary", "Cannot join as primary \u2014 use the new setup flow instead"},
      {"127.0.0.1", "Client", "Invalid role 'Client': must be 'backup' or 'client'"},
      {"127.0.0.1", "", "Invalid role '': must be 'backup' or 'client'"},
  };
  for (const auto& c : cases) {
    auto r = join(c.address, c.role);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  exec("UPDATE settings SET setup_completed = 1");
  // Two reasons to refuse apply here, the completed setup and the role "primary". The expected
  // text shows that the completed setup is checked first.
  auto r = join("127.0.0.1", "primary");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Setup has already been completed on this terminal");
  // Covers every join above: the refusals happen before a request goes out.
  EXPECT_TRUE(primary_.requests().empty());
}

TEST_F(JoinTest, AnUnreachableOrSilentPrimaryFailsToConnect) {
  namespace asio = boost::asio;
  // Needed only to own the listening socket. It is never run, because the system completes
  // incoming connections for a listening socket without an accept.
  asio::io_context io;
  // Listens but never accepts: the connection opens and no answer comes.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  // With no listener on this port the connection is refused at once, while the silent one can only
  // end by the timeout.
  const std::uint16_t closed_port = tavolyn::testing::unused_port();
  struct Case {
    std::string address;
    std::uint16_t port;
  } cases[] = {
      {"127.0.0.1", closed_port},
      {"127.0.0.1", silent.local_endpoint().port()},
      {"", primary_.port()},     // an empty host cannot be reached
      {"[::1", primary_.port()},  // an unclosed bracket names no host
  };
  // The two unusable addresses are paired with the fake's real port, so a fallback to some default
  // host could show up as a recorded request.
  auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + ":" + std::to_string(c.port));
    // Built by hand because the fixture's join() always uses the fake's port, whereas here the
    // port changes with each case.
    JoinHooks hooks;
    hooks.primary_port = c.port;
    hooks.timeout = std::chrono::milliseconds(500);
    auto started = std::chrono::steady_clock::now();
    auto r = join_existing_setup(ctx_, JoinSetupInput{c.address, "9876", "Bar", std::nullopt}, hooks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to connect to primary terminal: ", 0), 0u) << r.error();
    // The bound leaves room above the 500 ms timeout for a slow machine but stays below the 5
    // seconds that join() uses, so a timeout that is not honoured shows up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(primary_.requests().empty());
}

// The answer is a refusal, so the join ends after the exchange and the test looks only at the time
// spent waiting for the primary.
TEST_F(JoinTest, TheDatabaseStaysFreeWhileThePrimaryIsAsked) {
  primary_.answer(401, R"({"message": "Invalid manager PIN"})");
  std::atomic<bool> free_during_exchange{false};
  primary_.on_request([&] {
    // The probe locks from a thread of its own so that the wait can be bounded. If the join held
    // the database, wait_for would time out, and the future's destructor would then block until
    // the lock came free. The join's own 4 second timeout ends that, so the test fails instead of
    // hanging.
    auto probe = std::async(std::launch::async, [&] { return db().lock().ok(); });
    free_during_exchange = probe.wait_for(tavolyn::testing::kPatience) == std::future_status::ready && probe.get();
  });
  auto r = join("127.0.0.1", std::nullopt, std::chrono::seconds(4));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(free_during_exchange);
}

// A credential store that refuses every call: the data key is then the
// folder's fallback key, as on a machine without a keychain.
class NoCredentialStore final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store");
  }
};


// Unlike the tests above, this one calls the command, which takes no hooks: the key custody, the
// folder and the sync slot reach it through ctx_.services.
TEST_F(JoinTest, TheCommandHandsTheIdentityToTheSyncManagerAndKeepsTheTokenEncrypted) {
  // The test expects an environment without this variable, and stops here if the machine running
  // it has one set.
  ASSERT_EQ(std::getenv("TAVOLYN_SYNC_TOKEN"), nullptr);
  const std::filesystem::path dir = test_db_->dir.path();
  NoCredentialStore store;
  crypto::KeyCustody keys(store);
  sync::SyncManagerSlot slot;
  ASSERT_NO_FATAL_FAILURE(hold_keys_and_sync(keys, slot));
  // The services hold plain pointers to locals of this test, so these must outlive the command
  // call.
  ctx_.services.keys = &keys;
  ctx_.services.data_dir = &dir;
  ctx_.services.sync_slot = &slot;

  const std::string token(64, 'c');
  primary_.answer(200, ok_bundle(R"("assignedTerminalId": "T5", "primaryTerminalId": "T1", "primaryAddress": "p:3001",)"
                                 R"( "settings": {}, "masterData": {}, "syncAuthToken": ")" + token + R"(")"));
  ::setenv("TAVOLYN_WEB_PORT", std::to_string(primary_.port()).c_str(), 1);
  // The fake's port goes in through TAVOLYN_WEB_PORT. The variable is removed before the result is
  // asserted, because a failing ASSERT returns from the test and would leave it set for later
  // ones.
  auto r = join_existing_setup_command(ctx_, {JoinSetupInput{"127.0.0.1", "9876", "Bar", "backup"}});
  ::unsetenv("TAVOLYN_WEB_PORT");
  ASSERT_TRUE(r.ok()) << r.error();

  // The manager is reached only inside the callback. It started with the placeholder configuration
  // and no token from this test, so T5, the backup role and the token must come from the join.
  slot.with_manager([&](sync::SyncManager* m) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_sync_config().terminal_id, "T5");
    EXPECT_EQ(m->get_sync_config().role, db::TerminalRole::Backup);
    EXPECT_EQ(m->get_sync_auth_token(), token);
  });
  // On disk only under the data key, readable by the owner alone; a later
  // start (a new custody over the same folder) reads it back.
  std::ifstream in(dir / kSyncTokenFileName);
  std::string stored((std::istreambuf_iterator<char>(in)), {});
  // Guards the next check: in a missing or empty file the token would not be found either, and the
  // search would pass for the wrong reason.
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(token), std::string::npos);
  auto perms = std::filesystem::status(dir / kSyncTokenFileName).permissions();
  // Masks out the owner's bits, so any permission left for group or others makes the result differ
  // from none.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  // A new custody has nothing in memory from the first one. It can read the token only if it
  // arrives at the same key from what the folder and database hold.
  crypto::KeyCustody restarted(store);
  with_conn([&](db::Connection& c) { restarted.init_encryption_key(c, dir); });
  EXPECT_EQ(load_sync_token(restarted, dir), token);
}

// The wizard's primary draws the installation's token and keeps it the same
// way, so that after a restart it still knows the terminals that joined it.
TEST_F(JoinTest, TheWizardDrawsTheSyncTokenAndKeepsItAcrossARestart) {
  const std::filesystem::path dir = test_db_->dir.path();
  NoCredentialStore store;
  crypto::KeyCustody keys(store);
  sync::SyncManagerSlot slot;
  ASSERT_NO_FATAL_FAILURE(hold_keys_and_sync(keys, slot));
  // A token already in the manager must be replaced. This one has 14 characters and letters
  // outside a to f, so it would fail both the length and the digit check below if it were kept.
  slot.with_manager([](sync::SyncManager* m) { m->set_sync_auth_token(std::string("session-scoped")); });
  ctx_.services.keys = &keys;
  ctx_.services.data_dir = &dir;
  ctx_.services.sync_slot = &slot;

  auto done = complete_setup_wizard_command(ctx_, {testing::meeras_wizard("9876")});
  ASSERT_TRUE(done.ok()) << done.error();

  // Declared outside the callback because it is needed afterwards, for the format checks and for
  // the comparison with the token read from disk.
  std::optional<std::string> held;
  slot.with_manager([&](sync::SyncManager* m) {
    held = m->get_sync_auth_token();
    EXPECT_EQ(m->get_sync_config().terminal_id, "T1");
    EXPECT_EQ(m->get_sync_config().role, db::TerminalRole::Primary);
  });
  ASSERT_TRUE(held.has_value());
  // The drawn token is random, so only its form can be checked: 64 lowercase hex digits, which
  // encode 32 bytes.
  EXPECT_EQ(held->size(), 64u);
  EXPECT_EQ(held->find_first_not_of("0123456789abcdef"), std::string::npos) << *held;
  crypto::KeyCustody restarted(store);
  with_conn([&](db::Connection& c) { restarted.init_encryption_key(c, dir); });
  // Both sides are optionals, and held was asserted to have a value, so a token that could not be
  // loaded fails here instead of comparing equal to nothing.
  EXPECT_EQ(load_sync_token(restarted, dir), held);
}

}  // namespace
}  // namespace tavolyn::setup
