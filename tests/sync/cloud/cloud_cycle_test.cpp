// One push of this terminal's data against a stand-in cloud service: the
// history in seven-day chunks, then the daily window, every outcome's words.
#include "sync/cloud/cloud_cycle.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "db/business_date.hpp"
#include "json/json.hpp"
#include "sync/cloud/cloud_fixture.hpp"
#include "sync/sync_testing.hpp"

namespace tavolyn::sync::cloud {
namespace {

using testing::Server;
using testing::StandInCloud;
namespace http = boost::beast::http;

// Local noon of a date.
SystemTime local_noon(int y, int m, int d) {
  // tm counts years from 1900 and months from zero, so 2026-3-20 becomes tm_year 126 and tm_mon 2.
  // With tm_isdst at -1, mktime works out itself whether summer time applies. Noon keeps the
  // result on the wanted date even if the clocks shift by an hour.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// A missing key and a value that is no array both count as 0, so a zero from here does not show
// that the list was in the body.
std::size_t list_size(const json::Value& body, std::string_view key) {
  const json::Value* list = body.find(key);
  return list != nullptr && list->is_array() ? list->as_array().size() : 0;
}

// Accepts every push and reports as many orders as it received (and twice
// as many items, to tell the reply's figures from the bundle's).
Server::Response accept_all(const Server::Request& req) {
  // A body that does not parse counts as zero orders but is still answered with success. The tests
  // therefore compare orders_synced and the body itself with the expected number.
  auto body = json::parse(req.body());
  const std::size_t orders = body.ok() ? list_size(*body, "orders") : 0;
  // kotItems is 9 and kots is 0 so that a mix-up of the two would show: the cycle's message names
  // KOTs and must read 0.
  return Server::answer(200, R"({"success":true,"stats":{"orders":)" + std::to_string(orders) +
                                 R"(,"orderItems":)" + std::to_string(2 * orders) +
                                 R"(,"kots":0,"kotItems":9,"payments":1,"creditNotes":0}})");
}

// The cycle keeps its progress in the settings row, so repeated run() calls within one test
// continue from each other. gtest builds a new fixture object for each test, so nothing carries
// over between tests.
class CloudCycleTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    cloud_.answer_with(accept_all);
  }
  // With the default time, tomorrow is 2026-03-21, the date a backfill chunk has to reach to be
  // the final one. The two slashes added to the origin check that the base URL is trimmed before
  // the path is appended.
  CloudSyncResult run(SystemTime now = local_noon(2026, 3, 20)) {
    return cloud_sync_cycle("T1", db(), {cloud_.origin() + "//", "secret-key"}, net::system_http_client(), now);
  }
  // Needs a run that has already sent something. It returns the newest push, so after a run that
  // makes no request it would show the body of an earlier one.
  json::Value last_body() {
    auto requests = cloud_.requests();
    EXPECT_FALSE(requests.empty());
    auto body = json::parse(requests.back().body());
    EXPECT_TRUE(body.ok());
    return body.ok() ? *body : json::Value();
  }
  StandInCloud cloud_;
};

// The backfill starts at the oldest business date and moves seven days per run: 02-28 to 03-07, to
// 03-14, to 03-21. The end date is not part of a chunk, so b1 on 03-07 is missing from the first
// push and is the single order of the second. The third holds c1, c2 and c3 and reaches tomorrow,
// which makes it final.
TEST_F(CloudCycleTest, AHistoryOfTwentyDaysGoesInThreeChunksAndThenSwitchesToDaily) {
  add_order("a1", "2026-02-28");
  add_order("a2", "2026-02-28");
  add_order("b1", "2026-03-07");  // first day of the second chunk
  add_order("c1", "2026-03-19");
  add_order("c2", "2026-03-20");
  add_order("c3", "2026-03-20");
  // Has to exist before the first run, since the lines checked at the end are written during the
  // runs.
  sync::testing::LogCapture log({std::string(kCloudLogTarget)});

  struct Chunk {
    std::string end;
    std::uint64_t orders;
    bool final;
  } chunks[] = {{"2026-03-07", 2, false}, {"2026-03-14", 1, false}, {"2026-03-21", 3, true}};
  // The rows must stay in date order: each run begins at the watermark the previous one stored.
  for (const auto& c : chunks) {
    SCOPED_TRACE(c.end);
    CloudSyncResult r = run();
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.orders_synced, c.orders);
    // The figures come from the reply, not from the bundle. Two orders sent give "Synced 2 orders,
    // 4 items", because accept_all doubles the item count.
    EXPECT_EQ(r.message, "Synced " + std::to_string(c.orders) + " orders, " + std::to_string(2 * c.orders) +
                             " items, 0 KOTs, 1 payments, 0 credit notes");
    json::Value body = last_body();
    // syncDate is the exclusive end of the chunk, the same date that is then stored as the
    // watermark.
    EXPECT_EQ(body.find("syncDate")->as_string(), c.end);
    EXPECT_EQ(list_size(body, "orders"), c.orders);
    // Only the chunk that reaches tomorrow carries the settings and the master data.
    EXPECT_EQ(body.find("settings") != nullptr, c.final);
    EXPECT_EQ(body.find("masterData") != nullptr, c.final);
    EXPECT_EQ(setting("cloud_backfill_watermark"), c.end);
    EXPECT_EQ(setting("cloud_last_sync_status"), "success");
    // The flag turns to 1 with the final chunk and not before; from then on a run takes the daily
    // path.
    EXPECT_EQ(setting("cloud_full_sync_done"), c.final ? "1" : "0");
  }
  // The exact target shows that the slashes added in run() left no empty path segment.
  for (const auto& req : cloud_.requests()) {
    EXPECT_EQ(req.target(), "/api/sync/push");
    EXPECT_EQ(req[http::field::authorization], "Bearer secret-key");
    EXPECT_EQ(req[http::field::content_type], "application/json");
  }
  auto lines = log.lines();
  // Looks for a part of a line, so whatever else the log puts around the text does not matter.
  auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("Cloud sync: backfill chunk 2026-02-28 to 2026-03-07 (final: false)"));
  EXPECT_TRUE(has("Cloud sync: backfill chunk 2026-03-14 to 2026-03-21 (final: true)"));
  EXPECT_TRUE(has("Cloud sync: backfill completed \u2014 switching to daily sync"));
  EXPECT_TRUE(setting("cloud_last_successful_sync_at").has_value());
}

// No order is added, so there is no oldest date to start from. The run still counts as a success
// and sets the done flag, otherwise a new terminal would stay in backfill mode.
TEST_F(CloudCycleTest, WithoutHistoryTheBackfillEndsAtOnceWithoutARequest) {
  CloudSyncResult r = run();
  EXPECT_EQ(json::to_json(r), R"({"success":true,"message":"No historical data to backfill","ordersSynced":0})");
  EXPECT_TRUE(cloud_.requests().empty());
  EXPECT_EQ(setting("cloud_full_sync_done"), "1");
  EXPECT_EQ(setting("cloud_last_sync_status"), "success (no historical data)");
}

// The first run sends 02-01 to 02-08 with the order "old". The second covers 02-08 to 02-15, finds
// nothing and moves the watermark on without a push, so a gap in the history costs a run but no
// request.
TEST_F(CloudCycleTest, AnEmptyChunkAdvancesWithoutARequest) {
  add_order("old", "2026-02-01");
  add_order("new", "2026-03-19");
  ASSERT_TRUE(run().success);
  const std::size_t sent = cloud_.requests().size();
  CloudSyncResult r = run();
  EXPECT_EQ(json::to_json(r), R"({"success":true,"message":"Backfill chunk 2026-02-15 empty, advanced","ordersSynced":0})");
  EXPECT_EQ(cloud_.requests().size(), sent);
  EXPECT_EQ(setting("cloud_backfill_watermark"), "2026-02-15");
  EXPECT_EQ(setting("cloud_last_sync_status"), "success (empty chunk)");
}

// The first run succeeds and leaves the watermark at 03-07. Every failing case then works on the
// chunk 03-07 to 03-14, which holds b1; as a failure does not move the watermark, the cases can
// follow each other on one database.
TEST_F(CloudCycleTest, AFailureIsRecordedAndLeavesTheChunkToBeSentAgain) {
  add_order("a1", "2026-02-28");
  add_order("b1", "2026-03-08");
  add_order("c1", "2026-03-19");
  ASSERT_TRUE(run().success);
  struct Case {
    unsigned status;
    std::string body;
    std::string message;  // a prefix
  } cases[] = {
      {401, "bad key", "Authentication failed \u2014 check API key"},
      {500, "oops", "Cloud returned 500 Internal Server Error \u2014 oops"},
      {404, "", "Cloud returned 404 Not Found \u2014 "},
      {200, "not json", "Failed to parse cloud response: "},
      {200, R"({"success":false,"stats":{"orders":0,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})",
       "Cloud returned success=false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The handler refers to the loop variable. That holds because run() gets its answer within the
    // same iteration and the handler is replaced before the next request.
    cloud_.answer_with([&](const Server::Request&) { return Server::answer(c.status, c.body); });
    CloudSyncResult r = run();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.orders_synced, 0u);
    // rfind with position 0 yields 0 exactly when the message starts with the expected text. The
    // parse failure needs this, as the parser's own words follow the prefix.
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    // The full comparison shows that the reply's body closes the message and nothing comes after
    // it.
    if (c.status == 500) {
      EXPECT_EQ(r.message, c.message);
    }
    // The status column receives the whole message, including the part a prefix check leaves open.
    EXPECT_EQ(setting("cloud_last_sync_status"), r.message);
    EXPECT_EQ(setting("cloud_backfill_watermark"), "2026-03-07");
    EXPECT_EQ(setting("cloud_full_sync_done"), "0");
  }
  // The next accepted run sends the same chunk.
  cloud_.answer_with(accept_all);
  // One order, b1, is the content of the chunk that failed before, and its end 03-14 confirms that
  // no chunk was skipped.
  EXPECT_EQ(run().message.rfind("Synced 1 orders", 0), 0u);
  EXPECT_EQ(last_body().find("syncDate")->as_string(), "2026-03-14");
}

// Month 13 cannot be read as a date, so the run ends before a chunk is chosen. Unlike a refused
// push, this failure leaves the recorded status alone; the value 'before' is there to make an
// overwrite visible.
TEST_F(CloudCycleTest, AWatermarkThatIsNoDateFailsWithoutRecording) {
  add_order("a1", "2026-02-28");
  exec("UPDATE settings SET cloud_backfill_watermark = '2026-13-01', cloud_last_sync_status = 'before'");
  CloudSyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "Invalid backfill date '2026-13-01': input is out of range");
  EXPECT_EQ(setting("cloud_last_sync_status"), "before");
  EXPECT_EQ(setting("cloud_backfill_watermark"), "2026-13-01");
  EXPECT_TRUE(cloud_.requests().empty());
}

// A watermark of 04-30 lies beyond tomorrow, 03-21, so no order can fall into the chunk. In
// contrast to an empty chunk in mid-history it is still pushed, because the final chunk has to
// deliver the master data before the done flag is set.
TEST_F(CloudCycleTest, AWatermarkPastTomorrowIsAFinalChunkWithTheWholeTables) {
  add_order("a1", "2026-02-28");
  exec("UPDATE settings SET cloud_backfill_watermark = '2026-04-30'");
  CloudSyncResult r = run();
  EXPECT_TRUE(r.success) << r.message;
  json::Value body = last_body();
  EXPECT_EQ(list_size(body, "orders"), 0u);
  EXPECT_NE(body.find("masterData"), nullptr);
  EXPECT_EQ(setting("cloud_full_sync_done"), "1");
}

// Three pushes at the same `now` show what counts as a change. The first carries settings and
// master data, the second neither, and the third the settings alone after an edit to them.
TEST_F(CloudCycleTest, DailyPushesLeaveOutUnchangedSettingsAndMasterData) {
  exec("UPDATE settings SET cloud_full_sync_done = 1");
  std::string today;
  {
    // The inner block gives the connection back before add_order() locks the database for itself.
    // The date is asked of the database code, so the order lands on the business day the daily
    // window is built around.
    auto c = db().lock();
    today = db::current_business_date(**c);
  }
  add_order("d1", today);
  const SystemTime now = std::chrono::system_clock::now();
  CloudSyncResult first = run(now);
  ASSERT_TRUE(first.success) << first.message;
  EXPECT_NE(last_body().find("settings"), nullptr);
  EXPECT_NE(last_body().find("masterData"), nullptr);

  // The status just recorded changed two settings columns; they do not count.
  ASSERT_TRUE(run(now).success);
  json::Value body = last_body();
  EXPECT_EQ(body.find("settings"), nullptr);
  EXPECT_EQ(body.find("masterData"), nullptr);
  // The order was sent in the first push and travels again: leaving out what is unchanged applies
  // to settings and master data, not to the orders of the window.
  EXPECT_EQ(list_size(body, "orders"), 1u);

  // Settings and master data are compared separately, so a new restaurant name brings back the
  // first without the second.
  exec("UPDATE settings SET restaurant_name = 'Spice Garden Two'");
  ASSERT_TRUE(run(now).success);
  body = last_body();
  ASSERT_NE(body.find("settings"), nullptr);
  EXPECT_EQ(body.find("masterData"), nullptr);
}

// Foreign keys are off during the deletes so that the tables can be emptied in this order without
// constraint errors, and on again before the cycle runs.
TEST_F(CloudCycleTest, DailyWithNothingToSendMakesNoRequest) {
  // The whole tables travel in every daily push: a terminal without a menu,
  // customers or stock has nothing to send once its settings went out.
  exec("PRAGMA foreign_keys = OFF; DELETE FROM menu_items; DELETE FROM categories; DELETE FROM customers; "
       "DELETE FROM audit_logs; DELETE FROM stock_items; DELETE FROM suppliers; DELETE FROM stock_movements; "
       "PRAGMA foreign_keys = ON; UPDATE settings SET cloud_full_sync_done = 1");
  ASSERT_TRUE(run(std::chrono::system_clock::now()).success);  // settings and master data go once
  const std::size_t sent = cloud_.requests().size();
  // Nothing has changed since the first push and no rows are left, so this run succeeds without a
  // request and records a status of its own.
  CloudSyncResult r = run(std::chrono::system_clock::now());
  EXPECT_EQ(json::to_json(r), R"({"success":true,"message":"No data to sync","ordersSynced":0})");
  EXPECT_EQ(cloud_.requests().size(), sent);
  EXPECT_EQ(setting("cloud_last_sync_status"), "success (no data)");
}

// The client's error text decides the message: a timeout and a failed connection get fixed words,
// anything else is passed on behind "Request failed: ".
TEST_F(CloudCycleTest, EachModeHasItsTimeLimitAndTransportFailuresTheirWords) {
  add_order("a1", "2026-03-19");
  struct Case {
    std::string client_error, message;
  } cases[] = {
      {"Request timed out after 120000 ms", "Request timed out"},
      {"Couldn't connect to server: refused", "Could not connect to cloud"},
      {"Answer larger than 9 bytes", "Request failed: Answer larger than 9 bytes"},
  };
  // This client answers in memory, so the time limit is read from the recorded request and no time
  // is spent waiting. Since a failure leaves the backfill where it was, each new client again sees
  // one request.
  for (const auto& c : cases) {
    net::LoopbackHttpClient client([&](const net::HttpRequest&) -> Result<net::HttpResponse> { return err(c.client_error); });
    CloudSyncResult r = cloud_sync_cycle("T1", db(), {"https://cloud.example/", "k"}, client, local_noon(2026, 3, 20));
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(setting("cloud_last_sync_status"), c.message);
    ASSERT_EQ(client.requests().size(), 1u);
    EXPECT_EQ(client.requests()[0].url, "https://cloud.example/api/sync/push");
    EXPECT_EQ(client.requests()[0].timeout, std::chrono::milliseconds(120'000));
  }
  // Setting the flag by hand moves the terminal to daily mode, where the limit is 30 seconds
  // instead of the 120 of a backfill chunk.
  exec("UPDATE settings SET cloud_full_sync_done = 1");
  net::LoopbackHttpClient daily([](const net::HttpRequest&) -> Result<net::HttpResponse> {
    return net::HttpResponse{200, R"({"success":true,"stats":{"orders":0,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})", {}};
  });
  ASSERT_TRUE(cloud_sync_cycle("T1", db(), {"https://cloud.example", "k"}, daily).success);
  ASSERT_EQ(daily.requests().size(), 1u);
  EXPECT_EQ(daily.requests()[0].timeout, std::chrono::milliseconds(30'000));
}

}  // namespace
}  // namespace tavolyn::sync::cloud
