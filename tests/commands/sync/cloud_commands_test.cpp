// The cloud link's commands as the front end calls them, against a
// stand-in cloud service on loopback.
#include "commands/sync/cloud_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "auth_fixture.hpp"
#include "crypto/credential_store.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "keys/keys.hpp"
#include "sync/manager_slot.hpp"
#include "sync/offline_queue.hpp"
#include "sync/sync_manager.hpp"
#include "testing/loopback_http_server.hpp"

namespace tavolyn::sync_commands {
namespace {

using Server = testing::LoopbackHttpServer;
namespace chr = std::chrono;

// Fails each open, so the key custody built on it has to manage without a credential store, and no
// test reads or writes the one of the machine it runs on.
class NoCredentialStore final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

// Zero stands for three cases alike: a body that does not parse, one without an "orders" list, and
// an empty list. A test that needs to tell them apart has to look at the body itself.
std::size_t orders_in(const std::string& body) {
  auto v = json::parse(body);
  if (!v.ok() || v->find("orders") == nullptr) return 0;
  return v->find("orders")->as_array().size();
}

// A success reply in which only the order count varies, so accepted(4) reports 4 orders and zero
// of everything else.
std::string accepted(std::size_t orders) {
  return R"({"success":true,"stats":{"orders":)" + std::to_string(orders) +
         R"(,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})";
}

// Fixture that calls the commands directly through ctx_ while cloud_ plays the remote side. A test
// steers the cloud by replacing answer_, then reads back what arrived through cloud_.requests()
// and what was stored through setting(). There is no sync manager until with_sync_manager() is
// called, because one test depends on its absence.
class CloudCommandsTest : public testing::AuthTest {
 protected:
  // The base set-up comes first, since the connection, the test directory and the sessions come
  // from it. The encryption key is initialised before ctx_ hands the custody to any command.
  void SetUp() override {
    AuthTest::SetUp();
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    ctx_.services.keys = &keys_;
    owner_ = session_for(testing::kOwnerId);
    waiter_ = session_for(testing::kWaiterId);
  }
  // Fills the slot and only then lets the commands reach it. The queue gets a database file of its
  // own beside the test database. A failed assertion returns from this helper alone, not from the
  // test that called it.
  void with_sync_manager() {
    auto queue = sync::new_offline_queue(test_db_->dir.path() / "queue.db");
    ASSERT_TRUE(queue.ok()) << queue.error();
    db::TerminalConfig config = db::placeholder_terminal_config();
    // The backfill test looks for this id as "terminalId" in the pushed body, which shows that the
    // id comes from the manager.
    config.terminal_id = "T3";
    slot_.fill(std::make_shared<sync::SyncManager>(config, *queue));
    ctx_.services.sync_slot = &slot_;
  }
  Status save(const std::string& token, std::string url, std::string key) {
    return save_cloud_sync_config_command(ctx_, {token, std::move(url), std::move(key)});
  }
  // The cast lets one helper read flags and text alike: a stored 1 comes back as "1", while NULL
  // stays nullopt and so differs from an empty string. The column name is pasted into the SQL, so
  // pass literals only.
  std::optional<std::string> setting(const std::string& column) {
    return with_conn([&](db::Connection& c) {
      return *c.query_one<std::optional<std::string>>("SELECT CAST(" + column + " AS TEXT) FROM settings WHERE id = 1");
    });
  }
  // The business date `days` before today.
  std::string days_ago(int days) {
    // Starts from the business date the database code reports rather than from the system clock,
    // so the dates in the rows agree with the day the commands work with.
    std::string today = with_conn([](db::Connection& c) { return db::current_business_date(c); });
    int y = 0;
    unsigned m = 0, d = 0;
    std::sscanf(today.c_str(), "%d-%u-%u", &y, &m, &d);
    // The subtraction goes through a count of days, so month and year ends come out right:
    // 2024-03-02 less 3 days is 2024-02-28.
    chr::year_month_day day{chr::sys_days(chr::year_month_day{chr::year{y}, chr::month{m}, chr::day{d}}) -
                            chr::days{days}};
    char out[16];
    // Zero padding keeps the dates in the YYYY-MM-DD form, in which text order is also date order.
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return out;
  }
  // Inserts a paid order whose id doubles as its order number, so give each order of a test its
  // own id. The date serves as business date and, at 10:00, as both timestamps.
  void add_order(const std::string& id, const std::string& date) {
    exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
         "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at) VALUES ('" +
         id + "', '" + id + "', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '" + date + "', '" + date +
         " 10:00:00', '" + date + " 10:00:00')");
  }

  NoCredentialStore store_;
  crypto::KeyCustody keys_{store_};
  sync::SyncManagerSlot slot_;
  std::string owner_, waiter_;
  // Looks answer_ up anew for each request, so a test can change the reply between two commands
  // without restarting the server. The lock lets one request at a time into answer_, which may
  // keep state such as a counter.
  Server cloud_{[this](const Server::Request& req, const std::string&) {
    std::lock_guard lock(mutex_);
    return answer_(req);
  }};
  std::mutex mutex_;
  // By default every push succeeds and the reply reports as many orders as the body carried, so
  // the totals a command returns can be checked against the rows inserted.
  std::function<Server::Response(const Server::Request&)> answer_ = [](const Server::Request& req) {
    return Server::answer(200, accepted(orders_in(req.body())));
  };
};

TEST_F(CloudCommandsTest, EveryCommandNeedsALiveSessionFirst) {
  with_sync_manager();
  // With a manager and a saved configuration in place, the dead session is the one thing left that
  // can make the commands below refuse.
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  const std::string gone = "0000000000000000000000000000000000000000000000000000000000000000";
  const std::string refused = "Invalid or expired session";
  EXPECT_EQ(get_cloud_sync_config_command(ctx_, {gone}).error(), refused);
  EXPECT_EQ(save(gone, cloud_.origin(), "k").error(), refused);
  EXPECT_EQ(test_cloud_connection_command(ctx_, {gone}).error(), refused);
  EXPECT_EQ(link_to_cloud_command(ctx_, {gone, {"ORG", cloud_.origin()}}).error(), refused);
  EXPECT_EQ(trigger_cloud_sync_command(ctx_, {gone}).error(), refused);
  EXPECT_EQ(trigger_cloud_backfill_command(ctx_, {gone}).error(), refused);
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(CloudCommandsTest, OnlyWhoMayChangeSecuritySettingsSavesOrLinks) {
  const std::string denied = "Permission denied: settings:edit_security permission required";
  EXPECT_EQ(save(waiter_, cloud_.origin(), "k").error(), denied);
  EXPECT_EQ(link_to_cloud_command(ctx_, {waiter_, {"ORG", cloud_.origin()}}).error(), denied);
  EXPECT_TRUE(cloud_.requests().empty());
  // The refusal came before anything was written: the address is still NULL.
  EXPECT_EQ(setting("cloud_api_url"), std::nullopt);
  // Reading the state and testing the link need only a session.
  EXPECT_TRUE(get_cloud_sync_config_command(ctx_, {waiter_}).ok());
}

// Pins the order of the checks as well as their texts. With both fields empty the address is
// reported, so it is checked before the key. Three spaces pass the "required" check and fail the
// later "cannot be empty" one. The last row has a host that merely begins with "localhost", which
// a prefix comparison would wrongly let use HTTP.
TEST_F(CloudCommandsTest, SaveChecksItsFieldsThenTheURLRule) {
  struct Case {
    std::string url, key, error;
  } cases[] = {
      {"", "", "Cloud API URL is required"},
      {"", "k", "Cloud API URL is required"},
      {"https://cloud.example", "", "API key is required"},
      {"   ", "k", "Cloud API URL cannot be empty"},
      {"http://localhost.attacker.example", "k",
       "Cloud API URL must use HTTPS for security. Only localhost URLs may use HTTP."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + "|" + c.key);
    EXPECT_EQ(save(owner_, c.url, c.key).error(), c.error);
  }
  ASSERT_TRUE(save(owner_, "https://cloud.example", "key-1").ok());
  auto status = get_cloud_sync_config_command(ctx_, {owner_});
  ASSERT_TRUE(status.ok());
  // The whole JSON is compared, so a status that started to include the key itself would fail
  // here.
  EXPECT_EQ(json::to_json(*status), R"({"configured":true,"apiUrl":"https://cloud.example","keyConfigured":true,)"
                                    R"("keyUnreadable":false,"lastSyncAt":null,"lastSyncStatus":null,"backfillDone":false})");
}

TEST_F(CloudCommandsTest, TheConnectionTestAsksTheHealthAddressWithTheStoredKey) {
  EXPECT_EQ(test_cloud_connection_command(ctx_, {owner_}).error(), "Cloud sync not configured");
  EXPECT_TRUE(cloud_.requests().empty());
  // The address is saved with a trailing slash, yet the target expected below is "/health" and not
  // "//health".
  ASSERT_TRUE(save(owner_, cloud_.origin() + "/", "key-7").ok());
  // An empty 204 counts as a working link, so success does not hang on status 200 or on a body.
  answer_ = [](const Server::Request&) { return Server::answer(204, ""); };
  EXPECT_TRUE(test_cloud_connection_command(ctx_, {owner_}).ok());
  answer_ = [](const Server::Request&) { return Server::answer(401, ""); };
  EXPECT_EQ(test_cloud_connection_command(ctx_, {owner_}).error(), "Authentication failed \u2014 invalid API key");
  // Two requests for three calls: the one made before any configuration existed sent nothing.
  ASSERT_EQ(cloud_.requests().size(), 2u);
  EXPECT_EQ(cloud_.requests()[0].target(), "/health");
  EXPECT_EQ(cloud_.requests()[0][boost::beast::http::field::authorization], "Bearer key-7");
  // Testing the link leaves the record of the last sync alone, even after a 401.
  EXPECT_EQ(setting("cloud_last_sync_status"), std::nullopt);
}

TEST_F(CloudCommandsTest, LinkingStoresTheIssuedKey) {
  answer_ = [](const Server::Request&) {
    return Server::answer(200, R"({"apiKey":"issued","organizationName":"Org","outletName":"Outlet","outletId":"1"})");
  };
  auto r = link_to_cloud_command(ctx_, {owner_, {" ORG ", cloud_.origin()}});
  ASSERT_TRUE(r.ok()) << r.error();
  // The outcome has two layers: the Result says whether the command could run, and success says
  // whether the link was made. Both need checking.
  EXPECT_TRUE(r->success) << r->message;
  EXPECT_EQ(r->message, "Linked to Org \u2014 Outlet");
  // No save was called here, so the configuration can only have come from linking.
  EXPECT_TRUE(get_cloud_sync_config_command(ctx_, {owner_})->configured);
}

TEST_F(CloudCommandsTest, TriggersNeedTheSyncManagerAndAConfiguration) {
  // Both the manager and the configuration are missing at this point, and the manager is the one
  // reported, so it is checked first.
  EXPECT_EQ(trigger_cloud_sync_command(ctx_, {owner_}).error(), "Sync manager not initialized");
  with_sync_manager();
  // Set so that a backfill which reset the progress before checking the configuration would show
  // up as a changed flag below.
  exec("UPDATE settings SET cloud_full_sync_done = 1");
  EXPECT_EQ(trigger_cloud_sync_command(ctx_, {owner_}).error(), "Cloud sync not configured");
  EXPECT_EQ(trigger_cloud_backfill_command(ctx_, {owner_}).error(), "Cloud sync not configured");
  EXPECT_EQ(setting("cloud_full_sync_done"), "1");  // nothing was reset
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(CloudCommandsTest, ABackfillPushesTheWholeHistoryAgainAndSumsItsOrders) {
  with_sync_manager();
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  // Four orders 20 days back and seven 3 days back leave a week between them without any, which
  // yields the empty middle chunk.
  for (int i = 0; i < 4; ++i) add_order("a" + std::to_string(i), days_ago(20));
  for (int i = 0; i < 7; ++i) add_order("c" + std::to_string(i), days_ago(3));
  // Marks the history as done, with a watermark far in the future. Unless the command starts over
  // from the beginning, no order would be left to push.
  exec("UPDATE settings SET cloud_full_sync_done = 1, cloud_backfill_watermark = '2099-01-01'");

  auto r = trigger_cloud_backfill_command(ctx_, {owner_});
  ASSERT_TRUE(r.ok()) << r.error();
  // The total is summed over the chunks: 4 from the first and 7 from the last make 11.
  EXPECT_EQ(json::to_json(*r),
            "{\"success\":true,\"message\":\"Historical backfill complete \u2014 synced 11 orders\",\"ordersSynced\":11}");
  // Two chunks with orders went out (the middle one was empty); the terminal
  // id is the sync manager's.
  auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(json::parse(requests[0].body())->find("terminalId")->as_string(), "T3");
  EXPECT_EQ(setting("cloud_full_sync_done"), "1");
}

// The ids of the bundle list `key` in a pushed body.
std::set<std::string> ids_in(const std::string& body, const char* key) {
  // An absent list, an unparseable body and an empty list all give the empty set, and repeated ids
  // collapse into one. Comparing with Ids{} therefore shows that no row was sent, not that the
  // list was there.
  std::set<std::string> out;
  auto v = json::parse(body);
  if (!v.ok() || v->find(key) == nullptr) return out;
  for (const auto& row : v->find(key)->as_array()) out.insert(row.find("id")->as_string());
  return out;
}

TEST_F(CloudCommandsTest, EachBackfillChunkCarriesItsOwnStockAndBarRowsAndTheLastTheWholeTables) {
  with_sync_manager();
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  add_order("a", days_ago(20));
  // The rows stand alone: their bottles, locations and categories are not the point.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM suppliers; DELETE FROM stock_items;"
       "INSERT INTO suppliers (id, name) VALUES ('sup', 'Supplier');"
       "INSERT INTO stock_items (id, name, unit, supplier_id) VALUES ('si', 'Rum', 'bottle', 'sup');"
       "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) VALUES "
       "('m-old', 'si', 'stock_in', 1, '" + days_ago(20) + "', '" + days_ago(20) + " 10:00:00'),"
       "('m-new', 'si', 'stock_in', 1, '" + days_ago(3) + "', '" + days_ago(3) + " 10:00:00');"
       "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
       "('p-mid', 'b', 30, 'sale', 700, '" + days_ago(10) + " 10:00:00');"
       "INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, "
       "estimated_value, reason, recorded_by, business_date, created_at, updated_at) VALUES "
       "('w-new', 'si', 'k', 'fc', 1, 'kg', 1, 'r', 'u', '" + days_ago(3) + "', '" + days_ago(3) + " 10:00:00', '" +
       days_ago(3) + " 10:00:00');"
       "UPDATE settings SET cloud_full_sync_done = 1, cloud_backfill_watermark = '2099-01-01'");

  auto r = trigger_cloud_backfill_command(ctx_, {owner_});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->success) << r->message;
  auto requests = cloud_.requests();
  // Unlike in the test before, the middle chunk goes out too: it has no orders, but the pour of 10
  // days ago is enough to send it.
  ASSERT_EQ(requests.size(), 3u);
  using Ids = std::set<std::string>;
  EXPECT_EQ(ids_in(requests[0].body(), "stockMovements"), Ids{"m-old"});
  EXPECT_EQ(ids_in(requests[0].body(), "bottlePours"), Ids{});
  // The pour is inserted without a business date, so its creation time is what places it in the
  // middle chunk.
  EXPECT_EQ(ids_in(requests[1].body(), "bottlePours"), Ids{"p-mid"});
  EXPECT_EQ(ids_in(requests[1].body(), "stockMovements"), Ids{});
  EXPECT_EQ(ids_in(requests[2].body(), "stockMovements"), Ids{"m-new"});
  EXPECT_EQ(ids_in(requests[2].body(), "foodWastageRecords"), Ids{"w-new"});
  // Suppliers and stock items are sent whole, once, with the last chunk; the earlier ones must not
  // carry them.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ids_in(requests[i].body(), "suppliers"), Ids{}) << i;
    EXPECT_EQ(ids_in(requests[i].body(), "stockItems"), Ids{}) << i;
  }
  EXPECT_EQ(ids_in(requests[2].body(), "suppliers"), Ids{"sup"});
  EXPECT_EQ(ids_in(requests[2].body(), "stockItems"), Ids{"si"});
}

TEST_F(CloudCommandsTest, TheDailyPushCarriesTodaysStockRowsAndThoseChangedSinceTheLastPush) {
  with_sync_manager();
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  const std::string today = days_ago(0);
  // Existing movements and wastage rows are removed because the sets below are compared exactly.
  // Both wastage rows have a business date 5 days old and differ in their last change: w-decided
  // changed just now, after the push recorded an hour ago, and w-old did not. The change is
  // written in UTC and the last push in local time, so the comparison has to bring the two
  // together. The done flag makes this a daily push instead of a history chunk.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM stock_movements; DELETE FROM bar_wastage_records;"
       "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) VALUES "
       "('m-today', 'si', 'stock_in', 1, '" + today + "', '" + today + " 10:00:00'),"
       "('m-old', 'si', 'stock_in', 1, '" + days_ago(5) + "', '" + days_ago(5) + " 10:00:00');"
       "INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, estimated_value, "
       "reason, recorded_by, status, business_date, created_at, updated_at) VALUES "
       "('w-decided', 'si', 'bar', 'spillage', 30, 5, 'r', 'u', 'approved', '" + days_ago(5) + "', '" + days_ago(5) +
       " 10:00:00', strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
       "('w-old', 'si', 'bar', 'spillage', 30, 5, 'r', 'u', 'pending', '" + days_ago(5) + "', '" + days_ago(5) +
       " 10:00:00', '" + days_ago(5) + " 10:00:00');"
       "UPDATE settings SET cloud_full_sync_done = 1, "
       "cloud_last_successful_sync_at = datetime('now', 'localtime', '-1 hours')");

  auto r = trigger_cloud_sync_command(ctx_, {owner_});
  ASSERT_TRUE(r.ok()) << r.error();
  auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(ids_in(requests[0].body(), "stockMovements"), std::set<std::string>{"m-today"});
  EXPECT_EQ(ids_in(requests[0].body(), "barWastageRecords"), std::set<std::string>{"w-decided"});
}

TEST_F(CloudCommandsTest, ABackfillStopsAtTheFirstRefusedChunk) {
  with_sync_manager();
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  add_order("a", days_ago(20));
  add_order("b", days_ago(12));
  int pushes = 0;
  answer_ = [&](const Server::Request& req) {
    // Accepts the first chunk and refuses the second, so the run breaks off with part of the
    // history already delivered.
    if (++pushes == 2) return Server::answer(401, "");
    return Server::answer(200, accepted(orders_in(req.body())));
  };
  auto r = trigger_cloud_backfill_command(ctx_, {owner_});
  ASSERT_TRUE(r.ok()) << r.error();
  // A refused chunk is still an ok Result with success false. The count is 0 although the order in
  // the first chunk was accepted.
  EXPECT_EQ(json::to_json(*r),
            "{\"success\":false,\"message\":\"Authentication failed \u2014 check API key\",\"ordersSynced\":0}");
  // Each chunk moves the watermark on by seven days. The first began 20 days back and left it at
  // 13; the refused second chunk did not move it.
  EXPECT_EQ(setting("cloud_backfill_watermark"), days_ago(13));
  // The history is incomplete, so the flag stays 0, and that is what makes the next manual push
  // carry on from the watermark.
  EXPECT_EQ(setting("cloud_full_sync_done"), "0");

  // The next manual push sends exactly the chunk after the watermark.
  answer_ = [](const Server::Request& req) { return Server::answer(200, accepted(orders_in(req.body()))); };
  auto one = trigger_cloud_sync_command(ctx_, {owner_});
  ASSERT_TRUE(one.ok());
  // Order b, 12 days back, is the one order in the chunk that was refused before.
  EXPECT_EQ(one->orders_synced, 1u);
  // One manual push sends one chunk, so the watermark goes from 13 to 6 days back and no further.
  EXPECT_EQ(setting("cloud_backfill_watermark"), days_ago(6));
}

TEST_F(CloudCommandsTest, ABackfillWhoseProgressCannotBeStoredEnds) {
  with_sync_manager();
  ASSERT_TRUE(save(owner_, cloud_.origin(), "k").ok());
  add_order("a", days_ago(20));
  // The trigger aborts only writes that give the watermark a value. Clearing it to NULL still
  // works, so the failure strikes when the progress of a delivered chunk is stored.
  exec("CREATE TRIGGER keep_watermark BEFORE UPDATE OF cloud_backfill_watermark ON settings "
       "WHEN NEW.cloud_backfill_watermark IS NOT NULL BEGIN SELECT RAISE(ABORT, 'read-only'); END");
  auto r = trigger_cloud_backfill_command(ctx_, {owner_});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->message, "Backfill stopped: progress could not be saved");
  // The first chunk had gone out before its progress failed to save; no further chunk follows it.
  EXPECT_EQ(cloud_.requests().size(), 1u);
}

}  // namespace
}  // namespace tavolyn::sync_commands
