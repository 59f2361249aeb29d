/*
 * Tests the primary's answer to a terminal that wants to join: the manager PIN and, if one is
 * sent, the join code are checked, an id is reserved, and the reply carries settings, tables and a
 * credential. Most tests call answer_bootstrap directly and take its JSON apart; the last puts it
 * behind a loopback server and runs the joining command against it. State carries over between the
 * calls of a test: accepted requests reserve ids in terminal_heartbeats, wrong PINs add up in a
 * limiter where one is set, and a join code is spent by its first success. The order of calls
 * therefore matters.
 */
#include "commands/setup/bootstrap_answer.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <future>
#include <set>

#include "commands/auth/commands.hpp"
#include "commands/auth/manager_pin.hpp"
#include "commands/kit/attempt_limiter.hpp"
#include "commands/kit/join_codes.hpp"
#include "commands/setup/join.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "crypto/password_hash.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "keys/keys.hpp"
#include "sync/audit_key_offer.hpp"
#include "sync/manager_slot.hpp"
#include "sync/table_export.hpp"
#include "sync/terminal_credentials.hpp"
#include "setup/setup_fixture.hpp"
#include "testing/loopback_http_server.hpp"

namespace tavolyn::setup {
namespace {

using testing::SetupTest;

// Stands in for looking up the machine's own network address, so that the primaryAddress in the
// bundle is the same wherever the tests run.
const BootstrapHost kLan{[] { return std::optional<std::string>("192.0.2.9"); }};

// Sets up a primary called T1 with a hashed manager PIN. The helpers send a request as a terminal
// named Bar and read the reply; a test that needs another peer address or host passes its own.
class BootstrapAnswerTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // Cost 4 is the lowest that bcrypt accepts and keeps the setup quick, as it runs before each
    // test.
    auto hash = crypto::bcrypt_hash("9876", 4);
    ASSERT_TRUE(hash.ok());
    // The seed and backup texts are plain markers and no real wrap, so a test can tell whether the
    // row's own values were handed on or replaced.
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE settings SET manager_pin = ?1, audit_key_seed = 'seed', "
                            "audit_hmac_key_backup = 'backup', recovery_key_hash = 'recovery', "
                            "printer_kot = 'KOT-1', cloud_api_key = 'cloud' WHERE id = 1",
                            *hash)
                      .ok());
    });
    // The sync ports are set to numbers that differ from the web server's, so an address built
    // from the wrong port would show.
    exec("DELETE FROM terminal_config");
    exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port, rest_port) "
         "VALUES (1, 'T1', 'Front Desk', 'primary', 9999, 9998)");
  }
  BootstrapReply ask(const std::string& pin, const std::string& from = "10.0.0.7",
                     const BootstrapHost& host = kLan) {
    return answer_bootstrap(db(), services(), BootstrapRequest{pin, "Bar"}, from, host);
  }
  BootstrapReply ask_with_code(const std::string& pin, const std::string& code) {
    return answer_bootstrap(db(), services(), BootstrapRequest{pin, "Bar", code}, "10.0.0.9", kLan);
  }
  // Issues the code at the fixture's time now_, which advance() moves on; that is how a test lets
  // a code lapse without waiting.
  std::string issue_code() {
    auto issued = commands::program_join_codes().issue(now_);
    EXPECT_TRUE(issued.ok());
    return issued.ok() ? issued->code : std::string();
  }
  // Returns the parsed document by value. What find() yields points into that document, so a
  // caller that keeps a reference has to keep the document in a variable first, as the tests do
  // with b and answered.
  static json::Value body(const BootstrapReply& r) {
    auto v = json::parse(r.body);
    EXPECT_TRUE(v.ok()) << r.body;
    return v.ok() ? *v : json::Value();
  }
  // Gives the names in the order in which they stand in the object, which lets the tests check the
  // order as sent.
  static std::vector<std::string> keys(const json::Value& object) {
    std::vector<std::string> out;
    for (const auto& m : object.as_object()) out.push_back(m.key);
    return out;
  }
};

TEST_F(BootstrapAnswerTest, HandsTheNextFreeIdTheSettingsTheTablesAndACredentialOfItsOwn) {
  // T1 is the primary and the orders use T2 and T4, so T3 is the lowest number left. The
  // lower-case t3 is not taken for a terminal id and does not block it.
  exec("INSERT INTO orders (id, order_number, order_type, status, terminal_id) VALUES "
       "('o1', 'A1', 'takeaway', 'open', 'T2'), ('o2', 'A2', 'takeaway', 'open', 'T4'), "
       "('o3', 'A3', 'takeaway', 'open', 't3')");
  auto queue = sync::new_offline_queue(test_db_->dir.path() / "queue.db");
  ASSERT_TRUE(queue.ok());
  sync::SyncManagerSlot slot;
  slot.fill(std::make_shared<sync::SyncManager>(db::placeholder_terminal_config(), *queue));
  // Gives the installation a shared token of a recognisable form, so the test can show that the
  // joiner receives something else.
  slot.with_manager([](sync::SyncManager* m) { m->set_sync_auth_token(std::string(64, 'e')); });
  // The services hold only a pointer, so slot has to outlive the requests made below.
  ctx_.services.sync_slot = &slot;

  auto r = ask("9876");
  ASSERT_EQ(r.status, 200u) << r.body;
  json::Value b = body(r);
  EXPECT_EQ(keys(b), (std::vector<std::string>{"success", "message", "bundle"}));
  EXPECT_EQ(b.find("message")->as_string(), "Bootstrap bundle ready. Assigned terminal ID: T3");
  const json::Value& bundle = *b.find("bundle");
  EXPECT_EQ(keys(bundle), (std::vector<std::string>{"assignedTerminalId", "primaryTerminalId", "primaryTerminalName",
                                                    "primaryAddress", "settings", "masterData", "syncAuthToken"}));
  EXPECT_EQ(bundle.find("assignedTerminalId")->as_string(), "T3");
  EXPECT_EQ(bundle.find("primaryTerminalId")->as_string(), "T1");
  EXPECT_EQ(bundle.find("primaryTerminalName")->as_string(), "Front Desk");
  // The web server's port, whatever the sync ports are.
  EXPECT_EQ(bundle.find("primaryAddress")->as_string(), "192.0.2.9:3001");
  // The terminal's own credential, never the installation's shared token.
  const std::string credential = bundle.find("syncAuthToken")->as_string();
  EXPECT_EQ(credential.size(), 64u);
  EXPECT_NE(credential, std::string(64, 'e'));
  {
    auto c = db().lock();
    EXPECT_EQ(sync::credential_terminal(**c, credential), std::optional<std::string>("T3"));
  }

  const json::Value& settings = *bundle.find("settings");
  for (auto kept : {"manager_pin", "audit_key_seed", "audit_hmac_key_backup", "restaurant_uid", "restaurant_name"}) {
    EXPECT_NE(settings.find(kept), nullptr) << kept;
  }
  // The row's backup is under this terminal's data key: the joiner gets the
  // key in the form it can take, and a fresh wrap of it each time.
  const crypto::AuditKeyBackup handed{settings.find("audit_key_seed")->as_string(),
                                      settings.find("audit_hmac_key_backup")->as_string()};
  EXPECT_NE(handed.seed, "seed");
  EXPECT_TRUE(crypto::is_legacy_audit_key_backup(handed));
  EXPECT_EQ(crypto::unwrap_audit_key_backup(crypto::Key{}, handed).value_or(crypto::Key{}), key_);
  // This second request is a join of its own and reserves another id, which is why the count at
  // the end of the test asks for T3 by name.
  EXPECT_NE(body(ask("9876")).find("bundle")->find("settings")->find("audit_key_seed")->as_string(), handed.seed);
  // Settings marked as local stay with the primary, apart from those that
  // is_setting_for_joining_terminals lets through. Walking the list itself means that a newly
  // added local setting is covered here too.
  for (auto local : sync::kLocalOnlySettings) {
    if (!sync::is_setting_for_joining_terminals(local)) {
      EXPECT_EQ(settings.find(local), nullptr) << local;
    }
  }

  auto tables = keys(*bundle.find("masterData"));
  // The number of tables is fixed on purpose: adding a table to the bundle or dropping one has to
  // be repeated here.
  EXPECT_EQ(tables.size(), 28u);
  EXPECT_TRUE(std::is_sorted(tables.begin(), tables.end()));
  EXPECT_EQ(tables.front(), "aggregator_configs");
  EXPECT_EQ(tables.back(), "users");
  EXPECT_EQ(bundle.find("masterData")->find("users")->as_array().size(),
            static_cast<std::size_t>(count("SELECT COUNT(*) FROM users")));

  // The id is on record as handed out, not yet seen online.
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_heartbeats WHERE terminal_id = 'T3' AND terminal_name = 'Bar' "
                  "AND role IS NULL AND ip_address = '10.0.0.7' AND is_online = 0"),
            1);
}

// Without a key of its own the primary hands on what its row holds; asked
// for the key alone, it says it holds none.
TEST_F(BootstrapAnswerTest, APrimaryWithoutAnAuditKeyHandsOnItsRowAndSaysSo) {
  // Without a loaded key no fresh wrap can be made, so the two markers from SetUp come through
  // unchanged and the join still succeeds.
  key_loaded_ = false;
  auto r = ask("9876");
  ASSERT_EQ(r.status, 200u) << r.body;
  const json::Value answered = body(r);
  const json::Value& settings = *answered.find("bundle")->find("settings");
  EXPECT_EQ(settings.find("audit_key_seed")->as_string(), "seed");
  EXPECT_EQ(settings.find("audit_hmac_key_backup")->as_string(), "backup");

  // A missing key does not stop a join, but it does end a request for the key alone, which is
  // answered with 404.
  auto none = answer_audit_key(services());
  EXPECT_EQ(none.status, 404u);
  EXPECT_EQ(none.body, R"({"success":false,"message":"This terminal holds no audit key"})");

  key_loaded_ = true;
  auto offered = answer_audit_key(services());
  ASSERT_EQ(offered.status, 200u);
  auto offer = json::from_json<sync::AuditKeyOffer>(offered.body);
  ASSERT_TRUE(offer.ok()) << offered.body;
  // The offer has to give back the very key the primary holds once it is unwrapped.
  EXPECT_EQ(crypto::unwrap_audit_key_backup(crypto::Key{}, {offer->seed, offer->wrapped}).value_or(crypto::Key{}),
            key_);
}

// The settings object keeps the form of every settings object, whether the
// primary hands on a fresh wrap of its key or the row's own backup.
TEST_F(BootstrapAnswerTest, TheSettingsKeysAreInAscendingByteOrderWithAndWithoutAnAuditKey) {
  // Both ways are tried because the two audit values come from different sources, a new wrap or
  // the row, and must end up in their sorted places either way.
  for (bool with_key : {true, false}) {
    SCOPED_TRACE(with_key ? "with an audit key" : "without one");
    key_loaded_ = with_key;
    auto r = ask("9876");
    ASSERT_EQ(r.status, 200u) << r.body;
    const json::Value answered = body(r);
    const json::Value& settings = *answered.find("bundle")->find("settings");
    auto names = keys(settings);
    // Makes sure that the object really holds the audit key and a name from the far end of the
    // alphabet; a nearly empty object would pass the order check without proving anything.
    ASSERT_NE(std::find(names.begin(), names.end(), "audit_key_seed"), names.end());
    ASSERT_NE(std::find(names.begin(), names.end(), "wastage_threshold_tasting"), names.end());
    // With greater_equal, adjacent_find stops at the first neighbours where the left name is not
    // smaller than the right one. That catches a repeated key as well, which a plain is_sorted
    // would let through.
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end())
        << "keys out of order or repeated: " << r.body;
  }
}

TEST_F(BootstrapAnswerTest, TerminalsThatJoinBeforeAnySyncGetIdsOfTheirOwn) {
  std::set<std::string> handed;
  auto assigned = [&](const BootstrapReply& r) {
    return body(r).find("bundle")->find("assignedTerminalId")->as_string();
  };
  auto first = ask("9876");
  ASSERT_EQ(first.status, 200u);
  EXPECT_EQ(assigned(first), "T2");
  // Asked side by side, each gets an id of its own.
  std::vector<std::future<BootstrapReply>> side_by_side;
  // The async policy is needed: a deferred call would run only at get(), one after the other, and
  // nothing would happen side by side.
  for (int i = 0; i < 3; ++i) side_by_side.push_back(std::async(std::launch::async, [&] { return ask("9876"); }));
  for (auto& f : side_by_side) {
    auto r = f.get();
    ASSERT_EQ(r.status, 200u);
    handed.insert(assigned(r));
  }
  // The requests may finish in any order, so the ids are compared as a set. Two equal ids would
  // fold into one and leave the set short.
  EXPECT_EQ(handed, (std::set<std::string>{"T3", "T4", "T5"}));
}

// A terminal that joined before asks again under its own id (for the sync
// token): it keeps that id, and the next newcomer still gets a free one. An id
// that is no terminal's, or this terminal's own, is not taken for a claim.
TEST_F(BootstrapAnswerTest, ATerminalThatJoinedBeforeKeepsItsIdWhenItAsksAgain) {
  auto ask_as = [&](std::optional<std::string> id) {
    auto r = answer_bootstrap(db(), services(), BootstrapRequest{"9876", "Bar", std::nullopt, std::move(id)},
                              "10.0.0.7", kLan);
    EXPECT_EQ(r.status, 200u) << r.body;
    return body(r).find("bundle")->find("assignedTerminalId")->as_string();
  };
  EXPECT_EQ(ask_as(std::nullopt), "T2");
  EXPECT_EQ(ask_as("T2"), "T2");
  EXPECT_EQ(ask_as("T7"), "T7");  // joined a primary that has since been set up again
  // The lowest free number is handed out, so T7 on record does not push the next newcomer to T8.
  EXPECT_EQ(ask_as(std::nullopt), "T3");
  EXPECT_EQ(ask_as("T1"), "T4");
  EXPECT_EQ(ask_as("Bar; DROP"), "T5");
  // Seven requests leave five rows or fewer only if ids are reused: T2 asking again finds its
  // reservation and adds none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_heartbeats"), 5);  // T2, T7, T3, T4, T5
}

// The cases build on one another, as what a statement does to the row is not undone. The first two
// need the PIN from SetUp, and the one that deletes the row has to come last. A PIN stored as
// plain text is refused even when it equals the one sent, since only a hash can match.
TEST_F(BootstrapAnswerTest, RefusalsCarryNoBundleAndReserveNothing) {
  struct Case {
    std::string stored_pin_sql;  // how settings.manager_pin is set first; empty: left as set up
    std::string pin;
    unsigned status;
    std::string message;
  } cases[] = {
      {"", "", 401, "Manager PIN is required"},
      {"", "1234", 401, "Invalid manager PIN"},
      {"UPDATE settings SET manager_pin = NULL", "9876", 401, "Invalid manager PIN"},
      {"UPDATE settings SET manager_pin = ''", "9876", 401, "Invalid manager PIN"},
      {"UPDATE settings SET manager_pin = '9876'", "9876", 401, "Invalid manager PIN"},
      {"DELETE FROM settings", "9876", 500, "Failed to retrieve settings: Query returned no rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored_pin_sql + " / " + c.pin);
    if (!c.stored_pin_sql.empty()) exec(c.stored_pin_sql);
    auto r = ask(c.pin);
    EXPECT_EQ(r.status, c.status);
    // The whole body is compared, so a bundle or any other extra key in a refusal would fail.
    EXPECT_EQ(r.body, json::to_string(json::Value(json::Object{{"success", false}, {"message", c.message}})));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_heartbeats"), 0);
}

TEST_F(BootstrapAnswerTest, WrongPinsFromAnyAddressHoldBackEveryJoiningTerminalButNotTheTill) {
  commands::AttemptLimiter limiter;
  ctx_.services.pin_attempts = &limiter;
  // Five wrong PINs from five different addresses are enough for a hold, so the joining terminals
  // share one count and changing the address does not reset it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ask("0000", "10.0.0." + std::to_string(7 + i)).status, 401u);
  // One address took part in the guessing and the other is new; both are held, even with the right
  // PIN.
  for (const char* from : {"10.0.0.7", "10.0.0.200"}) {
    SCOPED_TRACE(from);
    auto held = ask("9876", from);
    EXPECT_EQ(held.status, 429u);
    EXPECT_EQ(body(held).find("message")->as_string(), "Too many incorrect PIN attempts. Try again in 60 seconds.");
  }
  // The till itself is counted under a key of its own, so guesses from the network do not keep the
  // staff from using their PIN.
  EXPECT_TRUE(limiter.check(commands::AttemptLimiter::kThisTerminal, now_).ok());
  // One second past the 60 that the refusal announces.
  advance(std::chrono::seconds(61));
  EXPECT_EQ(ask("9876", "10.0.0.200").status, 200u);
}

TEST_F(BootstrapAnswerTest, TheOwnersJoinCodeLetsOneTerminalThroughWhileWrongPinsHoldTheOthers) {
  commands::AttemptLimiter limiter;
  ctx_.services.pin_attempts = &limiter;
  // Brings the shared hold into force, so that what gets through afterwards does so because of the
  // code.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ask("0000", "10.0.0." + std::to_string(7 + i)).status, 401u);
  ASSERT_EQ(ask("9876").status, 429u);

  const std::string code = issue_code();
  struct Case {
    std::string pin, code;
    unsigned status;
    const char* message;
  } refused[] = {
      {"9876", "ABCD-EFGH-JKMN", 401, "Invalid or expired join code"},
      {"0000", code, 401, "Invalid manager PIN"},  // the PIN is checked as ever
  };
  // Neither refusal uses up the code: the one with the right code and a wrong PIN leaves it valid
  // for the join below.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.code + " / " + c.pin);
    auto r = ask_with_code(c.pin, c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(body(r).find("message")->as_string(), c.message);
  }
  // Read back without regard to case, blanks or hyphens; then spent.
  std::string typed;
  // Drops the hyphens and lowers the letters, as someone might type it. The cast is needed because
  // tolower is undefined for negative char values.
  for (char ch : code) {
    if (ch != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  auto joined = ask_with_code("9876", " " + typed.substr(0, 6) + " " + typed.substr(6));
  EXPECT_EQ(joined.status, 200u) << joined.body;
  EXPECT_EQ(body(ask_with_code("9876", code)).find("message")->as_string(), "Invalid or expired join code");
  EXPECT_EQ(ask("9876").status, 429u) << "the shared hold stays for the others";

  // The code's own guesses are limited as the others are, and it lapses.
  const std::string next = issue_code();
  // A code does not open the way to endless guessing: after five wrong PINs sent with it, even the
  // right PIN is held back.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ask_with_code("0000", next).status, 401u);
  EXPECT_EQ(ask_with_code("9876", next).status, 429u);
  const std::string last = issue_code();
  // Moves on by exactly the lifetime, which pins the limit: at that moment the code has already
  // lapsed.
  advance(commands::kJoinCodeLifetime);
  EXPECT_EQ(body(ask_with_code("9876", last)).find("message")->as_string(), "Invalid or expired join code");
}

TEST_F(BootstrapAnswerTest, FailuresOfTheMachineOrTheDatabase) {
  // Without a network address of its own the primary could not tell the joiner where to reach it,
  // so the request fails as a whole.
  auto no_lan = ask("9876", "10.0.0.7", BootstrapHost{[] { return std::optional<std::string>(); }});
  EXPECT_EQ(no_lan.status, 500u);
  EXPECT_EQ(body(no_lan).find("message")->as_string(), "Failed to determine local IP address");

  // A table that cannot be read travels empty; the answer still goes out.
  exec("DROP TABLE aggregator_item_mappings");
  ::setenv("TAVOLYN_WEB_PORT", "4123", 1);
  auto r = ask("9876");
  ::unsetenv("TAVOLYN_WEB_PORT");
  // The port variable has been removed again before this line, because a failing ASSERT leaves the
  // test at once and would otherwise pass the variable on to later tests.
  ASSERT_EQ(r.status, 200u) << r.body;
  json::Value answer = body(r);
  const json::Value& bundle = *answer.find("bundle");
  // The name is still in the bundle with an empty list, so the joiner finds each table it expects.
  EXPECT_TRUE(bundle.find("masterData")->find("aggregator_item_mappings")->as_array().empty());
  EXPECT_EQ(bundle.find("primaryAddress")->as_string(), "192.0.2.9:4123");
  // A primary that holds no shared token still issues each joiner its own.
  EXPECT_EQ(bundle.find("syncAuthToken")->as_string().size(), 64u);

  exec("DELETE FROM terminal_config");
  auto no_identity = ask("9876");
  EXPECT_EQ(no_identity.status, 500u);
  EXPECT_EQ(body(no_identity).find("message")->as_string(), "Failed to get terminal config: Query returned no rows");
}

// The joining command of another installation against a loopback server
// whose route is this answer.
TEST_F(BootstrapAnswerTest, ATerminalJoinsThroughTheAnswer) {
  auto primary_db = testing::set_up_primary(ctx_.services, "2468", false);
  {
    // The lock is released with this block, before the route below has to use the same database.
    auto c = primary_db->db->lock();
    ASSERT_TRUE((*c)->execute("UPDATE settings SET printer_kot = 'PRIMARY-KOT', recovery_key_hash = 'r' WHERE id = 1").ok());
  }

  // Plays the primary's web server: the body is read as a BootstrapRequest, an unreadable one gets
  // 422 with the reason as plain text, and the peer's address is passed on as the sender.
  testing::LoopbackHttpServer route([&](const testing::LoopbackHttpServer::Request& req, const std::string& peer) {
    auto request = json::from_json<BootstrapRequest>(req.body());
    if (!request) return testing::LoopbackHttpServer::answer(422, request.error(), "text/plain");
    auto reply = answer_bootstrap(*primary_db->db, ctx_.services, *request, peer, kLan);
    return testing::LoopbackHttpServer::answer(reply.status, reply.body);
  });
  std::optional<std::string> handed_token;
  JoinHooks hooks;
  hooks.primary_port = route.port();
  // Catches the credential that the join would pass to the sync side, so the test can look it up
  // at the primary.
  hooks.hand_to_sync = [&](const db::TerminalConfig&, const std::optional<std::string>& token) { handed_token = token; };

  commands::AttemptLimiter limiter;
  ctx_.services.pin_attempts = &limiter;
  auto refused = join_existing_setup(ctx_, JoinSetupInput{"127.0.0.1", "1111", "Bar", "client"}, hooks);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Primary rejected request (401 Unauthorized): Invalid manager PIN");
  // Wrong PINs from the network hold every joining terminal back; the owner's code lets this one in.
  for (int i = 0; i < 4; ++i) {
    (void)join_existing_setup(ctx_, JoinSetupInput{"127.0.0.1", "1111", "Bar", "client"}, hooks);
  }
  auto held = join_existing_setup(ctx_, JoinSetupInput{"127.0.0.1", "2468", "Bar", "client"}, hooks);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "Primary rejected request (429 Too Many Requests): Too many incorrect PIN attempts. Try "
                          "again in 60 seconds.");

  exec("UPDATE settings SET printer_kot = 'BAR-KOT' WHERE id = 1");
  // The address is typed with a port this time, yet the join reaches the route, whose port comes
  // from the hooks.
  auto joined = join_existing_setup(ctx_, JoinSetupInput{"127.0.0.1:8765", "2468", "Bar", "client", issue_code()},
                                    hooks);
  ASSERT_TRUE(joined.ok()) << joined.error();
  // T2 is the first id after the primary's, so the refused attempts before it reserved nothing.
  EXPECT_EQ(joined->assigned_terminal_id, "T2");
  EXPECT_EQ(joined->message, "Successfully joined Main Terminal. You can now log in.");
  // Its own credential, whatever the primary holds of a shared token.
  ASSERT_TRUE(handed_token.has_value());
  {
    auto c = primary_db->db->lock();
    EXPECT_EQ(sync::credential_terminal(**c, *handed_token), std::optional<std::string>("T2"));
  }
  // The joiner stores the address that the bundle names, not the loopback address it was told to
  // connect to.
  EXPECT_EQ(count("SELECT COUNT(*) FROM terminal_config WHERE terminal_id = 'T2' AND primary_address = '192.0.2.9:3001'"),
            1);
  // Shows both halves of the merge: the restaurant's name comes from the primary, while the
  // printer stays the joiner's own and the primary's recovery hash is not taken over. IS NOT also
  // holds for a NULL column, where an ordinary comparison would yield NULL and drop the row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE printer_kot = 'BAR-KOT' AND restaurant_name = 'Spice Garden' "
                  "AND recovery_key_hash IS NOT 'r' AND manager_pin IS NOT NULL"),
            1);
  // The manager PIN now checks here, and the primary's owner signs in.
  with_conn([&](db::Connection& c) { EXPECT_TRUE(auth::check_manager_pin(c, services(), "2468").ok()); });
  EXPECT_TRUE(auth::login_command(ctx_, {{"meera", "Secret123"}}).ok());
  auto pc = primary_db->db->lock();
  // The primary records the address the connection came from, which here is the loopback one.
  EXPECT_EQ(*(*pc)->query_one<std::string>("SELECT ip_address FROM terminal_heartbeats WHERE terminal_id = 'T2'"),
            "127.0.0.1");
}

}  // namespace
}  // namespace tavolyn::setup
