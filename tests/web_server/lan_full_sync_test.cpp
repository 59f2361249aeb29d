// A client or backup terminal catching up with a real primary's web server
// on loopback: the push and the pull, the outage rule, the queue and the sync
// date, the backup's download and swap, and the ways the exchange fails
// (statuses outside 200-299, time-outs, a refused connection, a bad body).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "commands/auth/session.hpp"
#include "commands/kit/context.hpp"
#include "commands/orders/commands.hpp"
#include "db/init.hpp"
#include "keys/keys.hpp"
#include "net/http_client.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/lan_client.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/offline_queue.hpp"
#include "sync/sync_manager.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/loopback_http_server.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sync::full_sync::LanSyncOptions;
using sync::full_sync::run_lan_full_sync;

constexpr const char* kToken = "0d1e2f30415263748596a7b8c9dae0f10d1e2f30415263748596a7b8c9dae0f1";

// The program's client with every request kept. A test of a silent primary
// caps its time-out, so that it costs a second, not half a minute; the others
// keep the program's own, which a big pull on a loaded machine may need.
class RecordingClient final : public net::HttpClient {
 public:
  std::chrono::milliseconds cap = std::chrono::milliseconds::max();
  Result<net::HttpResponse> send(const net::HttpRequest& request) const override {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
    }
    net::HttpRequest capped = request;
    capped.timeout = std::min(request.timeout, cap);
    return net::system_http_client().send(capped);
  }
  std::vector<net::HttpRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : seen()) out.push_back(r.url.substr(r.url.find("/api/")));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<net::HttpRequest> seen_;
};

std::string header_of(const net::HttpRequest& request, std::string_view name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

struct Event {
  std::string name;
  std::string payload;
};

class LanFullSyncTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    state_->sync_token = kToken;
    record_join("T2");
    today_ = now_text().substr(0, 10);
    terminal_ = open_fresh_database();
    client_exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, "
                "backup_address, websocket_port, rest_port) VALUES (1, 'T2', 'Bar Counter', 'client', "
                "'127.0.0.1:8765', NULL, 8765, 8766)");
    auto queue = sync::new_offline_queue(terminal_->dir.path() / "queue.db");
    ASSERT_TRUE(queue.ok()) << queue.error();
    queue_ = *queue;
    configure(db::TerminalRole::Client, "127.0.0.1:8765");
    emit_ = [this](std::string_view name, std::string payload) -> Status {
      std::lock_guard lock(events_mutex_);
      events_.push_back({std::string(name), std::move(payload)});
      return {};
    };
  }

  void configure(db::TerminalRole role, std::optional<std::string> primary,
                 std::optional<std::string> token = std::string(kToken)) {
    db::TerminalConfig config;
    config.terminal_id = "T2";
    config.terminal_name = "Bar Counter";
    config.role = role;
    config.primary_address = std::move(primary);
    auto manager = std::make_shared<sync::SyncManager>(config, queue_);
    manager->set_sync_auth_token(std::move(token));
    slot_.fill(std::move(manager));
  }

  // One run as the catch-up makes it: a connection of its own, the shared one beside it.
  Status run(std::uint16_t primary_port = 0) {
    auto opened = db::open_connection(terminal_->path());
    EXPECT_TRUE(opened.ok());
    db::Database own(terminal_->path(), std::move(*opened));
    LanSyncOptions options{&client_, [this] { return client_clock_.value_or(now_); },
                           primary_port != 0 ? primary_port : port()};
    options.after_slice = after_slice_;
    return run_lan_full_sync(sync::FullSyncRun{own, slot_, emit_, terminal_->db.get()}, options);
  }

  void client_exec(const std::string& sql) {
    auto conn = terminal_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto done = (*conn)->execute_batch(sql);
    ASSERT_TRUE(done.ok()) << done.error().text();
  }
  std::string client_text(const std::string& sql) {
    auto conn = terminal_->db->lock();
    auto value = (*conn)->query_one<std::optional<std::string>>("SELECT CAST((" + sql + ") AS TEXT)");
    if (!value) return "<" + value.error().text() + ">";
    return value->value_or("NULL");
  }
  // An order of this terminal, written at `stamp` (local time).
  void client_order(const std::string& id, const std::string& stamp) {
    client_exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, "
                "sgst_amount, service_charge, packaging_charge, round_off, grand_total, business_date, created_at, "
                "updated_at, terminal_id) VALUES ('" + id + "', '" + id + "', 'takeaway', 'paid', 250, 12.5, 6.25, "
                "6.25, 0, 0, 0.5, 263, '" + stamp.substr(0, 10) + "', '" + stamp + "', '" + stamp + "', 'T2')");
    // The line it was billed for.
    client_exec("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                "total_price, status, created_at) VALUES ('li-" + id + "', '" + id + "', 'item-1', 'Dal', 2, 125, 5, "
                "250, 'served', '" + stamp + "')");
    // Its tax rows and the client's payment of it.
    client_exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
                "tax_amount, display_order) VALUES ('tc-" + id + "', '" + id + "', 'CGST', 'CGST', 2.5, 250, 6.25, 1), "
                "('ts-" + id + "', '" + id + "', 'SGST', 'SGST', 2.5, 250, 6.25, 2)");
    client_exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at, terminal_id) VALUES "
                "('p-" + id + "', '" + id + "', 263, 'cash', 'completed', '" + stamp + "', 'T2')");
  }
  void queue_one() {
    queue_->enqueue_sync_message(
        sync::new_sync_message("T2", sync::KotPrintedEvent{"k1", "o1", "2025-03-14T09:00:00+05:30"}));
    queue_->flush();
  }
  std::int64_t primary_count(const std::string& sql) { return count(sql); }
  std::vector<Event> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  // Nothing a later run relies on has moved.
  void expect_left_alone(const std::string& why) {
    SCOPED_TRACE(why);
    EXPECT_EQ(queue_->count(), 1u);
    EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), "NULL");
    EXPECT_TRUE(events().empty());
  }

  std::string today_;
  std::optional<SystemTime> client_clock_;  // this terminal's, when it differs from the primary's
  std::function<void()> after_slice_;  // handed to the pull's import
  std::unique_ptr<TestDatabase> terminal_;
  std::shared_ptr<sync::OfflineQueue> queue_;
  sync::SyncManagerSlot slot_;
  RecordingClient client_;
  sync::EventEmitter emit_;
  std::mutex events_mutex_;
  std::vector<Event> events_;
};

TEST_F(LanFullSyncTest, AClientPushesItsDayPullsThePrimarysAndMarksTheDaySynced) {
  auto primary_order = create("dine_in");
  client_order("o-t2-today", now_text());
  client_order("o-t2-old", "2001-02-01 10:00:00");
  queue_one();

  ASSERT_TRUE(run().ok());
  EXPECT_EQ(client_.paths(), (std::vector<std::string>{"/api/sync/push", "/api/sync/pull?date=" + today_}));
  // The base is the primary's host with the web port, whatever port the address names.
  EXPECT_TRUE(client_.seen()[0].url.starts_with("http://127.0.0.1:" + std::to_string(port()) + "/"));
  for (const auto& r : client_.seen()) {
    EXPECT_EQ(header_of(r, "authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(r.timeout, 30s);
  }
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today' AND terminal_id = 'T2'"), 1);
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-old'"), 0);
  EXPECT_EQ(client_text("SELECT id FROM orders WHERE id = '" + primary_order.id + "'"), primary_order.id);
  EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), today_);
  EXPECT_EQ(queue_->count(), 0u);
  auto seen = events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "sync:full-sync-complete");
  auto stats = sync::full_sync::read_import_stats(seen[0].payload);
  ASSERT_TRUE(stats.ok()) << seen[0].payload;
  EXPECT_GE(stats->orders, 1u);
}

// A terminal that holds no audit key asks the primary for the
// installation's as its catch-up ends, and is handed what unwraps to the
// primary's key; one that holds one asks nothing, and a primary with none
// (or one of an earlier release) leaves the run as good as before.
TEST_F(LanFullSyncTest, AClientWithoutAnAuditKeyTakesThePrimarysAtTheEndOfItsCatchUp) {
  struct Case {
    const char* what;
    bool missing;
    bool primary_holds_one;
    bool take_fails;
    std::vector<std::string> last_paths;
    int taken;
  };
  const std::string pull = "/api/sync/pull?date=" + today_;
  const Case cases[] = {
      {"none held here", true, true, false, {pull, "/api/sync/audit-key"}, 1},
      {"one held here", false, true, false, {pull}, 0},
      {"none on the primary", true, false, false, {pull, "/api/sync/audit-key"}, 0},
      {"none that can be kept here", true, true, true, {pull, "/api/sync/audit-key"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key_loaded_ = c.primary_holds_one;
    std::vector<sync::AuditKeyOffer> offers;
    LanSyncOptions options{&client_, [this] { return client_clock_.value_or(now_); }, port()};
    options.audit_key_missing = [&] { return c.missing; };
    options.take_audit_key = [&](db::Database& taken_on, const sync::AuditKeyOffer& offer) -> Status {
      EXPECT_EQ(taken_on.path(), terminal_->path());
      offers.push_back(offer);
      if (c.take_fails) return err("no data key here");
      return {};
    };
    const std::size_t before = client_.seen().size();
    auto opened = db::open_connection(terminal_->path());
    ASSERT_TRUE(opened.ok());
    db::Database own(terminal_->path(), std::move(*opened));
    ASSERT_TRUE(run_lan_full_sync(sync::FullSyncRun{own, slot_, emit_, terminal_->db.get()}, options).ok());
    auto paths = client_.paths();
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(before));
    // A later run's pull also names where the last one stood.
    for (auto& path : paths) path = path.substr(0, path.find('&'));
    EXPECT_EQ(paths, c.last_paths);
    for (const auto& r : client_.seen()) EXPECT_EQ(header_of(r, "authorization"), std::string("Bearer ") + kToken);
    ASSERT_EQ(offers.size(), static_cast<std::size_t>(c.taken));
    if (c.taken == 1) {
      auto key = crypto::unwrap_audit_key_backup(crypto::Key{}, {offers[0].seed, offers[0].wrapped});
      ASSERT_TRUE(key.ok()) << key.error();
      EXPECT_EQ(*key, key_);
    }
    EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), today_);
  }
  // Only a terminal of the installation is handed it.
  net::HttpRequest stranger;
  stranger.url = "http://127.0.0.1:" + std::to_string(port()) + "/api/sync/audit-key";
  stranger.headers = {{"authorization", "Bearer " + std::string(64, '0')}};
  auto refused = net::system_http_client().send(stranger);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->status, 401u);
}

// A till that sells while its first catch-up after a cut writes a big day:
// each sale waits for one slice of the import at most, so none is refused,
// some are taken while the import is half-way, and every pulled row lands.
TEST_F(LanFullSyncTest, SalesWhileABigPullImportsAllGoThroughAndEveryPulledRowLands) {
  constexpr int kPulled = 4000;
  const std::string now = now_text();
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kPulled) +
       ") INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
       "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at, terminal_id) "
       "SELECT 'pulled-' || i, 'T1-' || i, 'takeaway', 'paid', 250, 12.5, 6.25, 6.25, 0, 0, 0.5, 263, '" + today_ +
       "', '" + now + "', '" + now + "', 'T1' FROM n;"
       "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
       "status, created_at) SELECT id || '-line', id, 'item-1', 'Dal', 1, 250, 5, 250, 'served', created_at "
       "FROM orders WHERE id LIKE 'pulled-%';"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at, idempotency_key) "
       "SELECT id || '-pay', id, 263, 'cash', 'completed', created_at, id || '-key' FROM orders "
       "WHERE id LIKE 'pulled-%';");
  ASSERT_EQ(client_text("SELECT COUNT(*) FROM menu_items WHERE id = 'item-1'"), "1");

  commands::CommandContext till{terminal_->db, commands::Services{}, {}};
  std::string token;
  {
    auto conn = terminal_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{}, "user_default_owner", "owner", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    token = session->token;
  }
  // The pulled orders, lines and payments that have landed.
  auto landed = [&] {
    return std::stoll(client_text("SELECT (SELECT COUNT(*) FROM orders WHERE id LIKE 'pulled-%') + "
                                  "(SELECT COUNT(*) FROM order_items WHERE order_id LIKE 'pulled-%') + "
                                  "(SELECT COUNT(*) FROM payments WHERE order_id LIKE 'pulled-%')"));
  };
  std::atomic<bool> synced{false};
  std::vector<std::string> refusals;
  std::atomic<int> sales{0};
  std::atomic<bool> sold_mid_import{false};
  std::thread selling([&] {
    // Until the run has ended, and one sale after it.
    for (bool last = false; !last;) {
      last = synced.load();
      models::CreateOrderInput order;
      order.order_type = "takeaway";
      auto made = orders::create_order_command(till, {order, token});
      if (!made) {
        refusals.push_back(made.error());
        continue;
      }
      commands::AddOrderItemInput line;
      line.item_id = "item-1";
      line.quantity = 1;
      line.idempotency_key = "sale-" + std::to_string(sales.load());
      auto added = orders::add_order_item_command(till, {made->id, line, token});
      if (!added) {
        refusals.push_back(added.error());
        continue;
      }
      ++sales;
      const auto pulled = landed();
      if (pulled > 0 && pulled < 3 * kPulled) sold_mid_import = true;
    }
  });
  // The first slice after which some pulled rows have landed and some are
  // still to come waits until a sale has gone through beside the import,
  // however fast or loaded the machine.
  bool half_way = false;
  after_slice_ = [&] {
    if (half_way) return;
    const auto n = landed();
    if (n == 0 || n >= 3 * kPulled) return;
    half_way = true;
    EXPECT_TRUE(eventually([&] { return sold_mid_import.load(); }));
  };
  auto ran = run();
  synced = true;
  selling.join();
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(refusals.empty()) << ::testing::PrintToString(refusals);
  EXPECT_TRUE(half_way) << "no slice ended with the pulled rows half in";
  EXPECT_TRUE(sold_mid_import);
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id LIKE 'pulled-%'"), std::to_string(kPulled));
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM order_items WHERE order_id LIKE 'pulled-%'"), std::to_string(kPulled));
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM payments WHERE order_id LIKE 'pulled-%'"), std::to_string(kPulled));
  EXPECT_EQ(client_text("SELECT printf('%.2f', SUM(grand_total)) FROM orders WHERE id LIKE 'pulled-%'"),
            text("SELECT printf('%.2f', SUM(grand_total)) FROM orders WHERE id LIKE 'pulled-%'"));
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id NOT LIKE 'pulled-%' AND terminal_id = 'T2'"),
            std::to_string(sales.load()));
}

// No bundle carries a table's status, so a client's queued change of one
// outlives the full sync for the replay after it; every other queued
// change is in the push or the pull, and goes.
TEST_F(LanFullSyncTest, TheQueueKeepsOnlyItsTableStatusChangesAfterAClientsFullSync) {
  client_order("o-t2-today", now_text());
  queue_->enqueue_sync_message(
      sync::new_sync_message("T2", sync::TableStatusChangedEvent{"tbl-4", "T4", "available", "occupied", "o-t2-today"}));
  queue_one();
  queue_->enqueue_sync_message(
      sync::new_sync_message("T2", sync::TableStatusChangedEvent{"tbl-4", "T4", "occupied", "available", std::nullopt}));
  queue_->flush();
  ASSERT_EQ(queue_->count(), 3u);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(queue_->count(), 2u);
  auto conn = db::Connection::open(terminal_->dir.path() / "queue.db");
  ASSERT_TRUE(conn.ok());
  auto kept = conn->query_column<std::string>("SELECT payload FROM offline_queue ORDER BY id");
  ASSERT_TRUE(kept.ok()) << kept.error().text();
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_NE((*kept)[0].find("\"newStatus\":\"occupied\""), std::string::npos) << (*kept)[0];
  EXPECT_NE((*kept)[1].find("\"newStatus\":\"available\""), std::string::npos) << (*kept)[1];
}

// After an outage the push carries what changed since the last sync, never
// the whole history: a year of it is a body beyond what the primary takes.
TEST_F(LanFullSyncTest, ADayOtherThanTheLastSyncedPushesWhatChangedSinceWithLongerTimeOuts) {
  client_order("o-t2-today", now_text());
  client_order("o-t2-old", "2001-02-01 10:00:00");
  struct Case {
    const char* last_sync;  // nullptr: never synced
    bool away;  // the longer time-outs
  } cases[] = {{nullptr, false}, {"2025-03-14", false}, {"2025-03-13", true}, {"2024-12-01", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_sync ? c.last_sync : "NULL");
    exec("DELETE FROM order_tax_breakdown WHERE order_id IN (SELECT id FROM orders WHERE terminal_id = 'T2'); "
         "DELETE FROM payments WHERE order_id IN (SELECT id FROM orders WHERE terminal_id = 'T2'); "
         "DELETE FROM orders WHERE terminal_id = 'T2'");
    client_exec(std::string("UPDATE settings SET last_successful_lan_sync_date = ") +
                (c.last_sync ? "'" + std::string(c.last_sync) + "'" : "NULL"));
    const auto before = client_.seen().size();
    ASSERT_TRUE(run().ok());
    auto seen = client_.seen();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before].timeout, c.away ? 120s : 30s);
    EXPECT_EQ(seen[before + 1].timeout, c.away ? 120s : 30s);
    EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-old'"), 0);
    EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today'"), 1);
    EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), today_);
  }
}

// A client that was away gets, besides today's rows, every row changed since
// its last catch-up began, whatever day it was sold onto: a day the primary
// closed meanwhile is no longer today. Rows older than that point it holds
// already, and they stay behind. Its own rows go to the primary alike.
TEST_F(LanFullSyncTest, AfterBeingAwayAClientExchangesWhatChangedSinceItsLastCatchUpWhateverTheDay) {
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(client_.paths().back(), "/api/sync/pull?date=" + today_);
  const std::string point = client_text("SELECT last_lan_pull_at FROM terminal_config WHERE id = 1");
  ASSERT_NE(point, "NULL");

  advance(std::chrono::minutes(40));
  const std::string yesterday = format_local(now_ - 24h).substr(0, 10);
  auto order_on = [&](const std::string& id, const std::string& day, SystemTime changed, const char* terminal) {
    return "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
           "service_charge, packaging_charge, round_off, grand_total, business_date, created_at, updated_at, "
           "terminal_id) VALUES ('" + id + "', '" + id + "', 'takeaway', 'paid', 250, 12.5, 6.25, 6.25, 0, 0, 0.5, "
           "263, '" + day + "', '" + format_utc(changed) + "', '" + format_utc(changed) + "', '" + terminal + "');"
           "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
           "status, created_at) VALUES ('li-" + id + "', '" + id + "', 'item-1', 'Dal', 2, 125, 5, 250, 'served', '" +
           format_utc(changed) + "');"
           "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
           "tax_amount, display_order) VALUES ('tc-" + id + "', '" + id + "', 'CGST', 'CGST', 2.5, 250, 6.25, 1), "
           "('ts-" + id + "', '" + id + "', 'SGST', 'SGST', 2.5, 250, 6.25, 2);"
           "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at, terminal_id) VALUES ('p-" +
           id + "', '" + id + "', 263, 'cash', 'completed', '" + format_utc(changed) + "', '" + terminal + "')";
  };
  // Sold onto the day before on the primary while the client was away, and
  // long before the client's last catch-up.
  exec(order_on("o-t1-closed-day", yesterday, now_ - 5min, "T1"));
  exec(order_on("o-t1-held-before", yesterday, now_ - 3h, "T1"));
  client_exec(order_on("o-t2-closed-day", yesterday, now_ - 5min, "T2"));
  client_exec(order_on("o-t2-held-before", yesterday, now_ - 3h, "T2"));

  ASSERT_TRUE(run().ok());
  const std::string pulled = client_.paths().back();
  EXPECT_TRUE(pulled.starts_with("/api/sync/pull?date=" + today_ + "&since=")) << pulled;
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id = 'o-t1-closed-day'"), "1");
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id = 'o-t1-held-before'"), "0");
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-closed-day'"), 1);
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-held-before'"), 0);
  // The point moves on with the run that imported.
  EXPECT_GT(client_text("SELECT last_lan_pull_at FROM terminal_config WHERE id = 1"), point);
}

TEST_F(LanFullSyncTest, NothingToPushGoesStraightToThePullAndADifferentDayImportsNothing) {
  create("dine_in");
  // This terminal's clock a day ahead: the primary refuses the pull's date.
  client_clock_ = now_ + 24h;
  const std::string tomorrow = format_local(*client_clock_).substr(0, 10);
  queue_one();
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(client_.paths(), std::vector<std::string>{"/api/sync/pull?date=" + tomorrow});
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders"), "0");
  EXPECT_TRUE(events().empty());
  // The run still counts: the queue is cleared and the day marked.
  EXPECT_EQ(queue_->count(), 0u);
  EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), tomorrow);
}

// A push the primary refuses whole fails the run, and nothing a later run
// relies on moves: the queue, the day, the catch-up point (the same rows go
// again next time), the rows. The pull still runs: what the others did
// reaches this terminal whatever the primary made of its own rows.
TEST_F(LanFullSyncTest, ARefusedPushFailsTheRunAfterItsPullAndKeepsTheQueueTheDateThePointAndTheRows) {
  client_order("o-t2-today", now_text());
  queue_one();
  const std::string point = "SELECT COALESCE(last_lan_pull_at, 'none') FROM terminal_config WHERE id = 1";

  state_->sync_token = std::string(64, 'f');
  auto refused = run();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Full sync push failed (401 Unauthorized): {\"success\":false,\"message\":\"Unauthorized: invalid or "
            "missing sync auth token\",\"stats\":" +
                sync::full_sync::serialize_import_stats({}) + "}");
  // The pull is refused alike, and imports nothing.
  EXPECT_EQ(client_.paths(), (std::vector<std::string>{"/api/sync/push", "/api/sync/pull?date=" + today_}));
  expect_left_alone("401");

  // The primary's import fails: 500 with its reason; its own sale comes in the pull all the same.
  state_->sync_token = kToken;
  const auto primary_order = create("dine_in");
  exec("CREATE TRIGGER refuse_orders BEFORE INSERT ON orders WHEN NEW.terminal_id = 'T2' BEGIN SELECT "
       "RAISE(ABORT, 'refused here'); END");
  auto failed = run();
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("Full sync push failed (500 Internal Server Error): ")) << failed.error();
  EXPECT_NE(failed.error().find("refused here"), std::string::npos) << failed.error();
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id = '" + primary_order.id + "'"), "1");
  EXPECT_EQ(queue_->count(), 1u);
  EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), "NULL");
  EXPECT_EQ(client_text(point), "none");
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today'"), "1");
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today'"), 0);

  // Once the primary takes it, the run goes through and the point moves on.
  exec("DROP TRIGGER refuse_orders");
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today'"), 1);
  EXPECT_NE(client_text(point), "none");
  EXPECT_EQ(queue_->count(), 0u);
}

TEST_F(LanFullSyncTest, WithoutAUsableTokenNoAuthorizationGoesOut) {
  client_order("o-t2-today", now_text());
  for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("ab\ncd")}) {
    configure(db::TerminalRole::Client, "127.0.0.1", token);
    auto result = run();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("Full sync push failed (401 Unauthorized): ")) << result.error();
    EXPECT_EQ(header_of(client_.seen().back(), "authorization"), "<none>");
  }
}

// A primary stored by its IPv6 address, with the sync port after it, is
// reached whole on its web port.
TEST_F(LanFullSyncTest, AnIpv6PrimaryAddressIsReachedWhole) {
  web::WebServerOptions options;
  options.address = "::1";
  options.port = 0;
  options.threads = 1;
  auto v6 = web::WebServer::start(options, state_);
  if (!v6.ok()) GTEST_SKIP() << "no IPv6 loopback here: " << v6.error();
  client_order("o-t2-today", now_text());
  for (const char* address : {"[::1]:8765", "::1"}) {
    SCOPED_TRACE(address);
    configure(db::TerminalRole::Client, address);
    auto result = run((*v6)->port());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(client_.seen().back().url.starts_with("http://[::1]:" + std::to_string((*v6)->port()) + "/"))
        << client_.seen().back().url;
  }
  EXPECT_EQ(primary_count("SELECT COUNT(*) FROM orders WHERE id = 'o-t2-today' AND terminal_id = 'T2'"), 1);
}

TEST_F(LanFullSyncTest, ExchangesThatGetNoUsableAnswerFailTheRunWithTheirStep) {
  client_order("o-t2-today", now_text());
  queue_one();
  const std::string accepted = R"({"success":true,"message":"Import successful","stats":)" +
                               sync::full_sync::serialize_import_stats({}) + "}";
  struct Case {
    const char* name;
    std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)> primary;
    std::string error_start;
  } cases[] = {
      {"push times out",
       [](const auto&) {
         std::this_thread::sleep_for(1500ms);
         return LoopbackHttpServer::answer(200, "{}");
       },
       "Push request failed: Request timed out after 1000 ms"},
      {"push accepted without stats",
       [](const auto&) { return LoopbackHttpServer::answer(200, R"({"success":true,"message":"ok","stats":null})"); },
       "Failed to parse push response: "},
      {"pull times out",
       [&](const auto& req) {
         if (req.target().starts_with("/api/sync/push")) return LoopbackHttpServer::answer(200, accepted);
         std::this_thread::sleep_for(1500ms);
         return LoopbackHttpServer::answer(200, "{}");
       },
       "Pull request failed: Request timed out after 1000 ms"},
      {"pull answers no bundle",
       [&](const auto& req) {
         if (req.target().starts_with("/api/sync/push")) return LoopbackHttpServer::answer(200, accepted);
         return LoopbackHttpServer::answer(200, "<html>proxy</html>", "text/html");
       },
       "Failed to parse pull response: "},
  };
  client_.cap = 1000ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer primary([&](const auto& req, const std::string&) { return c.primary(req); });
    auto result = run(primary.port());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    expect_left_alone(c.name);
  }

  // Nobody listens on the port: the push gets no answer at all.
  std::uint16_t closed = 0;
  {
    LoopbackHttpServer gone([](const auto&, const std::string&) { return LoopbackHttpServer::answer(200, ""); });
    closed = gone.port();
  }
  auto refused = run(closed);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Push request failed: ")) << refused.error();
  EXPECT_NE(refused.error().find("connect"), std::string::npos) << refused.error();
  expect_left_alone("refused");
}

TEST_F(LanFullSyncTest, APrimaryDoesNothingAndAMissingManagerOrAddressIsTheError) {
  configure(db::TerminalRole::Primary, std::nullopt);
  client_exec("UPDATE settings SET last_successful_lan_sync_date = '2001-01-01'");
  EXPECT_TRUE(run().ok());
  EXPECT_TRUE(client_.seen().empty());
  EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), "2001-01-01");

  configure(db::TerminalRole::Client, std::nullopt);
  EXPECT_EQ(run().error(), "No primary address configured");
  configure(db::TerminalRole::Backup, std::nullopt);
  EXPECT_EQ(run().error(), "No primary address configured");
  slot_.fill(nullptr);
  EXPECT_EQ(run().error(), "Sync manager not initialized");
  EXPECT_TRUE(client_.seen().empty());
}

class BackupSwapTest : public LanFullSyncTest {
 protected:
  void SetUp() override {
    LanFullSyncTest::SetUp();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, "
         "backup_address, websocket_port, rest_port) VALUES (1, 'T1', 'Front Desk', 'primary', NULL, NULL, 8765, "
         "8766)");
    client_exec("UPDATE terminal_config SET terminal_id = 'T3', terminal_name = 'Standby', role = 'backup', "
                "backup_address = '10.0.0.9' WHERE id = 1");
    configure(db::TerminalRole::Backup, "127.0.0.1:8765");
  }
  fs::path folder() const { return terminal_->path().parent_path(); }
};

TEST_F(BackupSwapTest, TheBackupTakesThePrimarysDatabaseAndKeepsItsOwnIdentity) {
  auto primary_order = create("takeaway");
  client_order("o-t3-today", now_text());
  client_exec("UPDATE settings SET restaurant_name = 'Standby Copy'");
  queue_one();
  { std::ofstream(folder() / "audit_hmac.key.enc") << "stale"; }

  ASSERT_TRUE(run().ok());
  EXPECT_EQ(client_.paths(), (std::vector<std::string>{"/api/sync/push", "/api/sync/backup"}));
  for (const auto& r : client_.seen()) EXPECT_EQ(r.timeout, 120s);
  // The commands' own connection reads the new file at once.
  EXPECT_EQ(client_text("SELECT id FROM orders WHERE id = '" + primary_order.id + "'"), primary_order.id);
  EXPECT_EQ(client_text("SELECT COUNT(*) FROM orders WHERE id = 'o-t3-today'"), "1");  // pushed first
  EXPECT_EQ(client_text("SELECT terminal_id || '|' || terminal_name || '|' || role || '|' || primary_address || '|' || "
                        "backup_address FROM terminal_config WHERE id = 1"),
            "T3|Standby|backup|127.0.0.1:8765|10.0.0.9");
  EXPECT_EQ(client_text("SELECT restaurant_name FROM settings"), text("SELECT restaurant_name FROM settings"));
  EXPECT_EQ(client_text("SELECT last_successful_lan_sync_date FROM settings"), today_);
  EXPECT_EQ(queue_->count(), 0u);
  EXPECT_FALSE(fs::exists(folder() / "audit_hmac.key.enc"));
  EXPECT_FALSE(fs::exists(folder() / "pos.db.backup_download"));
  auto seen = events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "sync:full-sync-complete");
  EXPECT_EQ(seen[0].payload, "\"backup_db_sync\"");
  // The swapped-in file works for a later write.
  client_exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, "
              "sgst_amount, service_charge, packaging_charge, round_off, grand_total) VALUES "
              "('o-after', 'o-after', 'takeaway', 'active', 0, 0, 0, 0, 0, 0, 0, 0)");
}

TEST_F(BackupSwapTest, ADownloadThatIsNoDatabaseOfOursLeavesTheOwnOneAsItWas) {
  queue_one();
  fs::path no_orders = terminal_->dir.path() / "no_orders.db";
  {
    auto made = db::Connection::open(no_orders);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(made->execute_batch("CREATE TABLE menu (id TEXT)").ok());
  }
  std::string sqlite_without_orders;
  {
    std::ifstream in(no_orders, std::ios::binary);
    sqlite_without_orders.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::string error_start;
  } cases[] = {
      {"refused", 401, "", "Backup download failed (401 Unauthorized): "},
      {"failed on the primary", 500, "Backup failed: disk full",
       "Backup download failed (500 Internal Server Error): Backup failed: disk full"},
      {"a web page", 200, "<html>captive portal</html>", "Downloaded DB validation failed: file is not a database"},
      {"empty", 200, "", "Downloaded DB is missing orders table"},
      {"another database", 200, sqlite_without_orders, "Downloaded DB is missing orders table"},
  };
  client_exec("UPDATE settings SET restaurant_name = 'Standby Copy'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer primary([&](const auto&, const std::string&) {
      return LoopbackHttpServer::answer(c.status, c.body, "application/x-sqlite3");
    });
    auto result = run(primary.port());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
    expect_left_alone(c.name);
    EXPECT_EQ(client_text("SELECT restaurant_name FROM settings"), "Standby Copy");
    EXPECT_EQ(client_text("SELECT terminal_id FROM terminal_config"), "T3");
    EXPECT_FALSE(fs::exists(folder() / "pos.db.backup_download"));
  }
}

}  // namespace
}  // namespace tavolyn::testing
