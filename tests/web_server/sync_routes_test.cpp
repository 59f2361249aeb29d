// The LAN sync routes over a real loopback socket: the token check, the
// pull's date rule and bundle, the push's import, and the backup's streamed
// copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <tuple>
#include <variant>

#include "db/business_date.hpp"
#include "db/database.hpp"
#include "db/init.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/terminal_credentials.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "web_fixture.hpp"
#include "web_server/sync_routes.hpp"

namespace tavolyn::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "5f2c0e9a41d7b3c86e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f";

class SyncRoutesTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    state_->sync_token = kToken;
    today_ = now_text().substr(0, 10);
    record_join("T2");
  }
  std::string today_;
  HttpAnswer pull(const std::string& query, const std::string& authorization = std::string("Bearer ") + kToken) {
    return request("GET", "/api/sync/pull" + query, "", {{"authorization", authorization}});
  }
  std::vector<fs::path> files_named(std::string_view prefix) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(test_db_->path().parent_path())) {
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    }
    return out;
  }
  std::vector<fs::path> backup_copies() const { return files_named("pos_backup_"); }
};

TEST_F(SyncRoutesTest, OnlyTheExactBearerTokenIsAccepted) {
  struct Case {
    const char* name;
    std::optional<std::string> header;
    int status;
  } cases[] = {
      {"exact", std::string("Bearer ") + kToken, 200},
      {"lower-case scheme", std::string("bearer ") + kToken, 401},
      {"two spaces", std::string("Bearer  ") + kToken, 401},
      {"one byte off", std::string("Bearer ") + std::string(kToken).substr(0, 63) + "0", 401},
      {"prefix of the token", std::string("Bearer ") + std::string(kToken).substr(0, 10), 401},
      {"nothing after the scheme", std::string("Bearer "), 401},
      {"no header", std::nullopt, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.header) headers.emplace_back("authorization", *c.header);
    for (const std::string& target : {"/api/sync/pull?date=" + today_, std::string("/api/sync/backup")}) {
      auto answer = request("GET", target, "", headers);
      EXPECT_EQ(answer.status, c.status) << target;
      if (c.status == 401) {
        EXPECT_EQ(answer.body, "");
      }
    }
  }
  // A byte outside visible ASCII refuses even a token that would match it.
  web::Request req;
  req.set("authorization", std::string("Bearer caf\xc3\xa9"));
  EXPECT_FALSE(web::verify_sync_token(req, std::string("caf\xc3\xa9")));
  EXPECT_FALSE(web::verify_sync_token(req, std::nullopt));

  // A server without a token refuses everything.
  state_->sync_token.reset();
  EXPECT_EQ(pull("?date=" + today_).status, 401);
  EXPECT_EQ(pull("?date=" + today_, "Bearer ").status, 401);
}

// A pull only reads, on a read-only connection of the pool: it answers while
// the till holds the write connection, which a year's export once held for
// seconds.
TEST_F(SyncRoutesTest, APullAnswersWhileTheTillHoldsTheWriteConnection) {
  auto order = create("dine_in");
  std::future<HttpAnswer> answer;
  bool answered = false;
  {
    auto held = test_db_->db->lock();
    ASSERT_TRUE(held.ok()) << held.error();
    answer = std::async(std::launch::async, [&] { return pull("?date=someday&mode=full"); });
    answered = answer.wait_for(tavolyn::testing::kPatience) == std::future_status::ready;
  }
  EXPECT_TRUE(answered) << "the pull waited for the write connection";
  auto got = answer.get();
  ASSERT_EQ(got.status, 200) << got.body;
  auto bundle = sync::full_sync::read_full_sync_bundle(got.body);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  ASSERT_EQ(bundle->orders.size(), 1u);
  EXPECT_EQ(bundle->orders[0].id, order.id);
}

TEST_F(SyncRoutesTest, PullAnswersTodaysBundleOrTheWholeHistory) {
  auto today = create("dine_in");
  exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
       "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at) VALUES "
       "('o-old', 'T1-900', 'dine_in', 'paid', 1, 0, 0, 0, 0, 0, 0, 1, '2001-02-01', '2001-02-01T10:00:00+05:30', "
       "'2001-02-01T10:00:00+05:30')");

  auto answer = pull("?date=" + today_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/json");
  auto bundle = sync::full_sync::read_full_sync_bundle(answer.body);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  EXPECT_EQ(bundle->terminal_id, "unknown");  // no sync manager in this server
  EXPECT_EQ(bundle->sync_date, today_);
  ASSERT_EQ(bundle->orders.size(), 1u);
  EXPECT_EQ(bundle->orders[0].id, today.id);
  for (const auto& u : bundle->users) EXPECT_EQ(u.password_hash, "");
  EXPECT_EQ(answer.body.find("password_hash"), std::string::npos);

  // The whole history, whatever the date says; "FULL" is no mode at all.
  auto full = pull("?date=someday&mode=full");
  ASSERT_EQ(full.status, 200) << full.body;
  EXPECT_EQ(sync::full_sync::read_full_sync_bundle(full.body)->orders.size(), 2u);
  auto shouted = pull("?date=2001-02-01&mode=FULL");
  EXPECT_EQ(shouted.status, 400);
  EXPECT_EQ(shouted.body, R"({"error":"Date mismatch: got 2001-02-01, expected )" + today_ + "\"}");
  EXPECT_EQ(shouted.header("content-type"), "application/json");

  // The query is read before the token is looked at.
  auto no_date = pull("?mode=full", "nobody");
  EXPECT_EQ(no_date.status, 400);
}

// A catch-up's pull that names its own terminal leaves that terminal's
// orders out, as its own credential or the installation's shared token
// asks; another terminal's credential cannot, and a pull without a since
// (a terminal that never caught up) takes them all.
TEST_F(SyncRoutesTest, APullLeavesOutTheOrdersOfTheTerminalThatAsksOnlyForThatTerminal) {
  for (const char* till : {"T2", "T3"}) {
    const std::string t(till);
    exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, terminal_id, "
         "business_date, created_at, updated_at) VALUES ('o-" + t + "', '" + t + "-001', 'takeaway', 'paid', 1, 1, '" +
         t + "', '" + today_ + "', '" + now_text() + "', '" + now_text() + "')");
  }
  std::string t3_secret;
  auto issued = test_db_->db->run([&](db::LockedConnection& c) -> Status {
    t3_secret = TRY(sync::issue_terminal_credential(*c, "T3", now_text()));
    return {};
  });
  ASSERT_TRUE(issued.ok()) << issued.error();
  const auto orders_of = [&](const std::string& query, const std::string& bearer) {
    auto answer = pull(query, "Bearer " + bearer);
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::set<std::string> ids;
    auto bundle = sync::full_sync::read_full_sync_bundle(answer.body);
    if (bundle) {
      for (const auto& o : bundle->orders) ids.insert(o.id);
    }
    return ids;
  };
  const std::string since = "?date=" + today_ + "&since=2001-01-01T00:00:00Z";
  const std::set<std::string> both{"o-T2", "o-T3"};
  EXPECT_EQ(orders_of(since + "&without=T2", kToken), std::set<std::string>{"o-T3"});
  EXPECT_EQ(orders_of(since + "&without=T3", t3_secret), std::set<std::string>{"o-T2"});
  EXPECT_EQ(orders_of(since + "&without=T2", t3_secret), both);
  EXPECT_EQ(orders_of("?date=" + today_ + "&without=T2", kToken), both);
}

// A row stored with amounts no command writes (an infinite subtotal, a
// round-off lost to NaN) still travels: the pull answers, and a terminal
// reads the bundle with the order in it.
TEST_F(SyncRoutesTest, AnOrderWithAmountsNoCommandWritesStillTravels) {
  auto order = create("delivery");
  exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
       "status, created_at) VALUES ('l-inf', '" + order.id + "', 'm-paneer', 'Paneer', 2, 1e308, 5, 9e999, "
       "'pending', '" + order.created_at + "')");
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('tb-inf', '" + order.id + "', 'CGST', 'CGST', 2.5, 9e999, 9e999, 1)");
  exec("UPDATE orders SET subtotal = 9e999, tax_amount = 9e999, grand_total = 9e999, round_off = NULL "
       "WHERE id = '" + order.id + "'");
  auto answer = pull("?date=" + today_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto bundle = sync::full_sync::read_full_sync_bundle(answer.body);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  ASSERT_EQ(bundle->orders.size(), 1u);
  EXPECT_EQ(bundle->orders[0].id, order.id);
  ASSERT_EQ(bundle->order_items.size(), 1u);
  EXPECT_EQ(bundle->order_items[0].id, "l-inf");
  EXPECT_EQ(bundle->order_tax_breakdowns.size(), 1u);
}

TEST_F(SyncRoutesTest, AnExportErrorIsTheRoutesFailure) {
  exec("DROP TABLE kot_items");
  auto answer = pull("?date=" + today_);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, R"({"error":"Export failed: Failed to prepare kot_items export: no such table: kot_items"})");
  EXPECT_TRUE(files_named("pos_pull_").empty()) << "a failed pull left its spooled bundle behind";
}

// The answer is spooled and sent from a file; what arrives is the bundle's
// own text, and no file stays behind once it is sent.
TEST_F(SyncRoutesTest, APullSendsTheBundlesTextAndLeavesNoFileBehind) {
  create("dine_in");
  create("takeaway");
  auto answer = pull("?date=someday&mode=full");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/json");
  EXPECT_EQ(answer.header("content-length"), std::to_string(answer.body.size()));
  auto bundle = sync::full_sync::read_full_sync_bundle(answer.body);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  EXPECT_EQ(bundle->orders.size(), 2u);
  EXPECT_EQ(answer.body, sync::full_sync::serialize_full_sync_bundle(*bundle));
  tavolyn::testing::eventually([&] { return files_named("pos_pull_").empty(); });
  EXPECT_TRUE(files_named("pos_pull_").empty());
}

TEST_F(SyncRoutesTest, BackupStreamsAConsistentCopyAndRemovesIt) {
  auto order = create("takeaway");
  auto answer = request("GET", "/api/sync/backup", "", {{"authorization", std::string("Bearer ") + kToken}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/x-sqlite3");
  EXPECT_EQ(answer.header("content-length"), std::to_string(answer.body.size()));
  EXPECT_FALSE(answer.has("content-disposition"));

  TempDir dir;
  const fs::path received = dir.path() / "received.db";
  {
    std::ofstream out(received, std::ios::binary);
    out << answer.body;
  }
  auto copy = db::Connection::open(received, db::OpenMode::ReadOnly);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->query_one<std::string>("PRAGMA integrity_check").value(), "ok");
  EXPECT_EQ(copy->query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE id = ?1", order.id).value(), 1);

  // The temporary copy goes once the transfer has ended.
  tavolyn::testing::eventually([&] { return backup_copies().empty(); });
  EXPECT_TRUE(backup_copies().empty());
}

TEST_F(SyncRoutesTest, ABackupClientThatGoesAwayLeavesNoCopyBehind) {
  // Enough pages that the reply cannot fit in the socket's buffers at once.
  exec("CREATE TABLE filler (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
       "INSERT INTO filler SELECT randomblob(4096) FROM n");
  {
    RawConnection connection(port());
    std::string head = std::string("GET /api/sync/backup HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ") + kToken +
                       "\r\n\r\n";
    ASSERT_FALSE(connection.send(head));
    auto ec = connection.read_some();
    ASSERT_FALSE(ec) << ec.message();
    connection.close();
  }
  tavolyn::testing::eventually([&] { return backup_copies().empty(); });
  EXPECT_TRUE(backup_copies().empty());
}

// Another terminal's data folder with one order of today and one of long ago,
// each with the line it was billed for. `now` is the local time of the
// primary's clock.
std::unique_ptr<TestDatabase> other_terminal_with_orders(const std::string& now) {
  auto other = open_fresh_database();
  auto conn = other->db->lock();
  for (auto [id, date, stamp] : {std::tuple<std::string, std::string, std::string>{"o-t2-today", now.substr(0, 10), now},
                                 {"o-t2-old", "2001-02-01", "2001-02-01T10:00:00+05:30"}}) {
    auto done = (*conn)->execute(
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
        "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at, "
        "terminal_id) VALUES (?1, ?1, 'takeaway', 'paid', 250, 12.5, 6.25, 6.25, 0, 0, 0.5, 263, ?2, ?3, ?3, 'T2')",
        id, date, stamp);
    EXPECT_TRUE(done.ok()) << db::error_text(done.error());
    auto line = (*conn)->execute(
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
        "status, created_at) VALUES ('li-' || ?1, ?1, 'item-1', 'Dal', 2, 125, 5, 250, 'served', ?2)",
        id, stamp);
    EXPECT_TRUE(line.ok()) << db::error_text(line.error());
    // Its tax rows and its payment.
    auto paid = (*conn)->execute_batch(
        "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
        "tax_amount, display_order) VALUES ('tc-" + id + "', '" + id + "', 'CGST', 'CGST', 2.5, 250, 6.25, 1), ('ts-" +
        id + "', '" + id + "', 'SGST', 'SGST', 2.5, 250, 6.25, 2); INSERT INTO payments (id, order_id, amount, "
        "payment_method, status, created_at, terminal_id) VALUES ('p-" + id + "', '" + id + "', 263, 'cash', "
        "'completed', '" + stamp + "', 'T2')");
    EXPECT_TRUE(paid.ok()) << db::error_text(paid.error());
  }
  return other;
}

// Every column of the order, each written with its storage class.
std::vector<std::string> order_row(db::Connection& conn, const std::string& id) {
  std::vector<std::string> row;
  auto stmt = conn.prepare("SELECT * FROM orders WHERE id = ?1");
  if (!stmt.ok() || !stmt->bind_all(id).ok() || !stmt->step().value_or(false)) return row;
  const db::Row r = stmt->row();
  for (int i = 0; i < r.column_count(); ++i) {
    row.push_back(std::visit(
        [](const auto& v) -> std::string {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, db::Null>) return "NULL";
          else if constexpr (std::is_same_v<V, std::string>) return "'" + v;
          else if constexpr (std::is_same_v<V, db::Blob>) return "blob";
          else return std::to_string(v);
        },
        r.value(i)));
  }
  return row;
}

TEST_F(SyncRoutesTest, APushedHistoryReadsBackRowForRow) {
  auto other = other_terminal_with_orders(now_text());
  std::string body;
  {
    auto conn = other->db->lock();
    auto bundle = sync::full_sync::export_full_sync_bundle(**conn, "T2", sync::full_sync::ExportMode{true, std::nullopt, now_});
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    body = sync::full_sync::serialize_full_sync_bundle(*bundle);
  }
  auto answer = request("POST", "/api/sync/push", body,
                        {{"authorization", std::string("Bearer ") + kToken}, {"content-type", "application/json"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("content-type"), "application/json");
  auto reply = sync::full_sync::read_push_response(answer.body);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->success);
  EXPECT_EQ(reply->message, "Import successful");
  EXPECT_EQ(reply->stats.orders, 2u);

  auto theirs = other->db->lock();
  auto ours = db().lock();
  for (const char* id : {"o-t2-today", "o-t2-old"}) {
    SCOPED_TRACE(id);
    auto row = order_row(**ours, id);
    EXPECT_FALSE(row.empty());
    EXPECT_EQ(row, order_row(**theirs, id));
  }
}

// On the primary the routes write on a connection of their own beside the
// tills' commands, and a push's import goes in slices on the tills' one. A
// till's sale that reads and then writes while another terminal's backlog
// is pushed is never refused: it takes its turn between the slices.
TEST_F(SyncRoutesTest, ATillSellsOnItsOwnConnectionWhileABacklogIsPushed) {
  auto other = open_fresh_database();
  {
    auto conn = other->db->lock();
    auto done = (*conn)->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, "
        "business_date, created_at, updated_at, terminal_id) "
        "SELECT 'o-t2-' || i, 'T2-' || i, 'takeaway', 'paid', 100, 5, 105, ?1, ?2, ?2, 'T2' FROM n",
        today_, now_text());
    ASSERT_TRUE(done.ok()) << db::error_text(done.error());
    // Each with the line it was billed for.
    auto lines = (*conn)->execute(
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
        "status, created_at) SELECT 'li-' || id, id, 'item-1', 'Dal', 1, 100, 5, 100, 'served', created_at "
        "FROM orders WHERE id LIKE 'o-t2-%'");
    ASSERT_TRUE(lines.ok()) << db::error_text(lines.error());
    // And the tax rows and payment of that bill.
    auto paid = (*conn)->execute_batch(
        "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
        "tax_amount, display_order) SELECT 'tc-' || id, id, 'CGST', 'CGST', 2.5, 100, 2.5, 1 FROM orders; "
        "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
        "tax_amount, display_order) SELECT 'ts-' || id, id, 'SGST', 'SGST', 2.5, 100, 2.5, 2 FROM orders; "
        "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at, terminal_id) SELECT "
        "'p-' || id, id, 105, 'cash', 'completed', created_at, 'T2' FROM orders");
    ASSERT_TRUE(paid.ok()) << db::error_text(paid.error());
  }
  std::string body;
  {
    auto conn = other->db->lock();
    auto bundle = sync::full_sync::export_full_sync_bundle(**conn, "T2", sync::full_sync::ExportMode{true, std::nullopt, now_});
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    body = sync::full_sync::serialize_full_sync_bundle(*bundle);
  }
  exec("CREATE TABLE till_sales (n INTEGER)");
  auto routes_own = db::open_connection(test_db_->path());
  ASSERT_TRUE(routes_own.ok()) << db::error_text(routes_own.error());
  state_->db = std::make_shared<db::Database>(test_db_->path(), std::move(*routes_own));
  state_->tills_db = test_db_->db;

  std::atomic<bool> pushed{false};
  std::vector<std::string> refusals;
  int sales = 0;
  // At least one sale however late the till's thread gets its turn.
  std::thread till([&] {
    do {
      auto sold = test_db_->db->run([](db::LockedConnection& locked) -> Status {
        db::Connection& conn = *locked;
        auto tx = conn.transaction();
        if (!tx) return err(tx.error().text());
        auto held = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM orders");
        if (!held) return err(held.error().text());
        if (auto w = conn.execute("INSERT INTO till_sales VALUES (?1)", *held); !w) return err(w.error().text());
        if (auto c = tx->commit(); !c) return err(c.error().text());
        return {};
      });
      if (sold) ++sales;
      else refusals.push_back(sold.error());
    } while (!pushed.load());
  });
  auto answer = request("POST", "/api/sync/push", body,
                        {{"authorization", std::string("Bearer ") + kToken}, {"content-type", "application/json"}});
  pushed = true;
  till.join();
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(sync::full_sync::read_push_response(answer.body)->stats.orders, 3000u);
  EXPECT_TRUE(refusals.empty()) << refusals.size() << " sales refused, the first: " << refusals.front();
  EXPECT_GT(sales, 0);
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return c.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE terminal_id = 'T2'").value();
            }),
            3000);
}

TEST_F(SyncRoutesTest, ARefusedPushChangesNothingAndSaysWhy) {
  auto other = other_terminal_with_orders(now_text());
  auto bundle = [&] {
    auto conn = other->db->lock();
    return sync::full_sync::export_full_sync_bundle(**conn, "T2", sync::full_sync::ExportMode{true, std::nullopt, now_});
  }();
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  // The one bundle re-dated in place: a copy of the whole bundle is code
  // enough to nearly double this unit's compile.
  auto with_date = [&](const std::string& date) {
    bundle->sync_date = date;
    return sync::full_sync::serialize_full_sync_bundle(*bundle);
  };
  const std::string bearer = std::string("Bearer ") + kToken;
  const std::string tomorrow = db::business_date_at(now_ + std::chrono::hours(24), 0);
  struct Case {
    const char* name;
    std::string body;
    std::string authorization;
    std::string content_type;
    int status;
    std::string message;  // of the PushResponse; empty: the framework's plain refusal
  } cases[] = {
      {"wrong token", with_date(today_), "Bearer nope", "application/json", 401,
       "Unauthorized: invalid or missing sync auth token"},
      {"no token", with_date(today_), "", "application/json", 401, "Unauthorized: invalid or missing sync auth token"},
      {"the sender's clock is ahead", with_date(tomorrow), bearer, "application/json", 400,
       "Sync date is in the future: got " + tomorrow + ", today is " + today_},
      {"a text after any date", with_date("x"), bearer, "application/json", 400,
       "Sync date is in the future: got x, today is " + today_},
      {"not JSON", "{", bearer, "application/json", 400, ""},
      {"not a bundle", R"({"terminalId":1})", bearer, "application/json", 422, ""},
      {"no JSON content type", with_date(today_), bearer, "text/plain", 415, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> headers{{"content-type", c.content_type}};
    if (!c.authorization.empty()) headers.emplace_back("authorization", c.authorization);
    auto answer = request("POST", "/api/sync/push", c.body, headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (!c.message.empty()) {
      auto reply = sync::full_sync::read_push_response(answer.body);
      ASSERT_TRUE(reply.ok()) << answer.body;
      EXPECT_FALSE(reply->success);
      EXPECT_EQ(reply->message, c.message);
      EXPECT_EQ(reply->stats.orders, 0u);
    }
  }
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return c.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE terminal_id = 'T2'").value();
            }),
            0);

  // A date however old, or one that is no date but sorts before today, goes in.
  for (const std::string& date : {std::string("2001-02-01"), std::string("")}) {
    SCOPED_TRACE(date);
    auto answer = request("POST", "/api/sync/push", with_date(date),
                          {{"authorization", bearer}, {"content-type", "application/json"}});
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
}

// The import goes in slices: what a slice before the failure wrote stays
// (every rule only moves rows forward, and the next push completes them);
// the slice that failed leaves nothing.
TEST_F(SyncRoutesTest, AFailedImportIsTheRoutesFailureAndLeavesNothingOfItsSlice) {
  auto other = other_terminal_with_orders(now_text());
  std::string body;
  {
    auto conn = other->db->lock();
    body = sync::full_sync::serialize_full_sync_bundle(
        *sync::full_sync::export_full_sync_bundle(**conn, "T2", sync::full_sync::ExportMode{true, std::nullopt, now_}));
  }
  exec("CREATE TRIGGER refuse_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'refused here'); END");
  auto answer = request("POST", "/api/sync/push", body,
                        {{"authorization", std::string("Bearer ") + kToken}, {"content-type", "application/json"}});
  EXPECT_EQ(answer.status, 500);
  auto reply = sync::full_sync::read_push_response(answer.body);
  ASSERT_TRUE(reply.ok()) << answer.body;
  EXPECT_FALSE(reply->success);
  EXPECT_TRUE(reply->message.starts_with("Import failed: ")) << reply->message;
  EXPECT_NE(reply->message.find("refused here"), std::string::npos) << reply->message;
  EXPECT_EQ(reply->stats.orders, 0u);
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return c.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE terminal_id = 'T2'").value();
            }),
            0);
}

long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(SyncRoutesTest, APushWithoutTheTokenIsRefusedOnItsHeaderAndItsBodyNeverKept) {
  // As long as the route takes, so that the token is what refuses it.
  constexpr std::size_t kDeclared = web::kSyncBodyLimit;
  constexpr std::size_t kSent = 64u * 1024 * 1024;
  const long before = resident_kb();
  for (const char* authorization : {"", "Authorization: Bearer nope\r\n"}) {
    SCOPED_TRACE(authorization);
    RawConnection connection(port());
    std::string head = std::string("POST /api/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\n") + authorization +
                       "Content-Type: application/json\r\nContent-Length: " + std::to_string(kDeclared) + "\r\n\r\n";
    ASSERT_FALSE(connection.send(head));
    // The refusal comes on the header alone...
    auto res = connection.answer("the refused push");
    EXPECT_EQ(res.status, 401);
    auto reply = sync::full_sync::read_push_response(res.body);
    ASSERT_TRUE(reply.ok()) << res.body;
    EXPECT_EQ(reply->message, "Unauthorized: invalid or missing sync auth token");
    EXPECT_FALSE(res.keep_alive);
    // ...and what the client sends anyway is thrown away, not kept.
    const std::string piece(1024 * 1024, ' ');
    for (std::size_t sent = 0; sent < kSent && !connection.send(piece); sent += piece.size()) {
    }
  }
  // A kept body would be the 64 MiB sent; a sanitizer build's allocator holds
  // on to freed reads for a while (33-39 MiB here), so the line is drawn well
  // above that and well below one body.
  EXPECT_LT(resident_kb() - before, static_cast<long>(kSent / 1024 * 3 / 4)) << "the server kept a refused body";
}

// A push's deadline follows its progress: a body that takes longer than the
// request time-out in all, but keeps moving, arrives whole.
class SlowPushTest : public SyncRoutesTest {
 protected:
  void adjust(web::WebServerOptions& options) override { options.request_timeout = std::chrono::milliseconds(1500); }
};

TEST_F(SlowPushTest, ABodyThatKeepsMovingOutlastsTheRequestTimeOut) {
  auto other = other_terminal_with_orders(now_text());
  std::string body;
  {
    auto conn = other->db->lock();
    body = sync::full_sync::serialize_full_sync_bundle(
        *sync::full_sync::export_full_sync_bundle(**conn, "T2", sync::full_sync::ExportMode{true, std::nullopt, now_}));
  }
  // Blanks between the bundle's tokens make it 5 MiB without changing it.
  body.insert(1, std::string(5 * 1024 * 1024, ' '));
  RawConnection connection(port());
  std::string head = std::string("POST /api/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") +
                     kToken + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n";
  ASSERT_FALSE(connection.send(head));
  const std::size_t step = 1024 * 1024;
  for (std::size_t at = 0; at < body.size(); at += step) {
    ASSERT_FALSE(connection.send(std::string_view(body).substr(at, step)));
    // About 3 s in all, twice the time-out; each MiB well within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  auto res = connection.answer("the slow push");
  EXPECT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(with_conn([](db::Connection& c) {
              return c.query_one<std::int64_t>("SELECT COUNT(*) FROM orders WHERE terminal_id = 'T2'").value();
            }),
            2);
}

TEST_F(SyncRoutesTest, PurchaseDataSendsTheActiveSuppliersAndStockAndEveryPurchaseOrder) {
  exec("UPDATE stock_items SET is_active = 0");  // the fixture's bar stock
  auto empty = request("GET", "/api/sync/purchase-data", "", {{"authorization", std::string("Bearer ") + kToken}});
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.header("content-type"), "application/json");
  EXPECT_EQ(empty.body, R"({"suppliers":[],"stockItems":[],"purchaseOrders":[],"purchaseOrderItems":[]})");

  // The orders point at a supplier and an item switched off since: both orders still go.
  exec("INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES "
       "('sup-on', 'Fresh Farms', 1, '2025-01-01 08:00:00', '2025-01-01 08:00:00'), "
       "('sup-off', 'Old Mill', 0, '2024-01-01 08:00:00', '2024-01-01 08:00:00')");
  exec("INSERT INTO stock_items (id, name, unit, current_stock, supplier_id, is_active, created_at, updated_at) VALUES "
       "('si-on', 'Basmati', 'kg', 12.5, 'sup-on', 1, '2025-01-01 08:00:00', '2025-01-01 08:00:00'), "
       "('si-off', 'Flour', 'kg', 0, 'sup-off', 0, '2024-01-01 08:00:00', '2024-01-01 08:00:00')");
  exec("INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, total, created_at, updated_at) "
       "VALUES ('po-old', 'PO-0001', 'sup-off', 'received', '2024-02-01', 500, '2024-02-01 09:00:00', "
       "'2024-02-01 09:00:00'), ('po-today', 'PO-0002', 'sup-on', 'draft', '" + today_ + "', 120, '" + now_text() +
       "', '" + now_text() + "')");
  exec("INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, unit_cost, "
       "tax_rate, total_cost, created_at) VALUES ('poi-1', 'po-old', 'si-off', 10, 50, NULL, 500, '2024-02-01 09:00:00'),"
       " ('poi-2', 'po-today', 'si-on', 2, 60, 5, 120, '2025-01-01 08:00:00')");

  auto answer = request("GET", "/api/sync/purchase-data", "", {{"authorization", std::string("Bearer ") + kToken}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto body = json::parse(answer.body);
  ASSERT_TRUE(body.ok()) << body.error();
  std::vector<std::string> keys;
  for (const auto& member : body->as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"suppliers", "stockItems", "purchaseOrders", "purchaseOrderItems"}));
  auto ids = [&](const char* list) {
    std::vector<std::string> out;
    for (const auto& row : body->find(list)->as_array()) out.push_back(row.find("id")->as_string());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids("suppliers"), std::vector<std::string>{"sup-on"});
  EXPECT_EQ(ids("stockItems"), std::vector<std::string>{"si-on"});
  EXPECT_EQ(ids("purchaseOrders"), (std::vector<std::string>{"po-old", "po-today"}));
  EXPECT_EQ(ids("purchaseOrderItems"), (std::vector<std::string>{"poi-1", "poi-2"}));
  EXPECT_NE(answer.body.find(R"("poNumber":"PO-0001","supplierId":"sup-off")"), std::string::npos) << answer.body;

  // Refused before any lock or read: no token, a wrong one.
  for (const std::string& header : {std::string(), std::string("Bearer nope")}) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!header.empty()) headers.emplace_back("authorization", header);
    auto refused = request("GET", "/api/sync/purchase-data", "", headers);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, "");
  }

  // A list that cannot be read ends the reply with its name; nothing of the others goes.
  exec("ALTER TABLE purchase_order_items RENAME TO purchase_order_items_gone");
  auto failed = request("GET", "/api/sync/purchase-data", "", {{"authorization", std::string("Bearer ") + kToken}});
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(failed.body.starts_with(R"({"error":"Failed to export purchase order items: Failed to )")) << failed.body;
  EXPECT_NE(failed.body.find("no such table: purchase_order_items"), std::string::npos) << failed.body;
}

TEST(SyncDates, PullAndPushCompareTheDateAsText) {
  EXPECT_EQ(web::pull_date_refusal("2026-03-10", "2026-03-10"), std::nullopt);
  EXPECT_EQ(web::pull_date_refusal("2026-3-10", "2026-03-10"), "Date mismatch: got 2026-3-10, expected 2026-03-10");
  EXPECT_EQ(web::push_date_refusal("2026-03-10", "2026-03-10"), std::nullopt);
  EXPECT_EQ(web::push_date_refusal("2026-03-09", "2026-03-10"), std::nullopt);
  EXPECT_EQ(web::push_date_refusal("2026-03-11", "2026-03-10"),
            "Sync date is in the future: got 2026-03-11, today is 2026-03-10");
}

}  // namespace
}  // namespace tavolyn::testing
