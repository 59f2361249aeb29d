#pragma once
// Terminals of one restaurant in one process: each with its own database,
// offline queue, sync manager and services over loopback, and the commands
// of a till that announce through its sync slot as the program's do. For the
// tests of what reaches the other terminals while the links are up.

#include <atomic>
#include <map>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "commands/auth/session.hpp"
#include "commands/cancellations/commands.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kots/commands.hpp"
#include "commands/orders/commands.hpp"
#include "commands/payments/commands.hpp"
#include "crypto/credentials.hpp"
#include "db/init.hpp"
#include "json/json.hpp"
#include "sync/change_capture.hpp"
#include "sync/order_relay.hpp"
#include "sync/sync_services.hpp"
#include "sync/terminal_credentials.hpp"
#include "testing/db_fixture.hpp"
#include "sync_testing.hpp"
#include "transport_testing.hpp"
#include "testing/ports.hpp"

namespace tavolyn::sync::testing {

inline constexpr const char* kRelayToken = "5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed";

using tavolyn::testing::unused_port;

// Waits until every client's first catch-up after connecting has ended (its
// full sync, which these terminals do not build, fails at once): the
// catch-up writes through a connection of its own, and a till's command that
// meets it mid-way may be refused with "database is locked".
inline bool catch_ups_done(LogCapture& log, std::size_t clients) {
  return eventually(
      [&] {
        std::size_t ended = 0;
        for (const auto& line : log.lines()) ended += line.find("Full sync failed") != std::string::npos;
        return ended >= clients;
      },
      std::chrono::seconds(10));
}

inline ServiceTimings quick_timings() {
  using namespace std::chrono_literals;
  ServiceTimings t;
  t.heartbeat = 200ms;
  t.mdns_wait = 10ms;
  t.udp_wait = 10ms;
  t.replay_pause = 10ms;
  t.lock_cleanup = 200ms;
  return t;
}

inline TransportOptions loopback_transport() {
  using namespace std::chrono_literals;
  TransportOptions o;
  o.bind_address = "127.0.0.1";
  o.client.initial_backoff = 50ms;
  return o;
}

// The first value of a one-row, one-column query, or `fallback`.
template <class T>
T scalar(db::Database& db, const std::string& sql, T fallback = {}) {
  auto got = db.run([&](db::LockedConnection& c) -> Result<T> {
    auto v = c->query_one<T>(sql);
    if (!v) return err(v.error().text());
    return *v;
  });
  return got ? *got : fallback;
}

// The orders of `db` whose completed payments come to more than their bill:
// none wherever money holds.
inline std::int64_t orders_paid_beyond_their_bill(db::Database& db) {
  return scalar<std::int64_t>(db, "SELECT COUNT(*) FROM orders o WHERE (SELECT COALESCE(SUM(amount), 0) "
                                  "FROM payments p WHERE p.order_id = o.id AND p.status = 'completed') > "
                                  "o.grand_total + 0.005", -1);
}

// The texts that each of `queries` (one "?1", the order's id) reads of one
// order, in order; a query that fails gives one "error: " text.
inline std::vector<std::string> rows_read(db::Database& db, const std::string& order_id,
                                          std::span<const char* const> queries) {
  std::vector<std::string> rows;
  (void)db.run([&](db::LockedConnection& c) -> Status {
    for (const char* sql : queries) {
      auto got = c->query_column<std::string>(sql, order_id);
      if (!got) {
        rows.push_back(std::string("error: ") + got.error().text());
        continue;
      }
      rows.insert(rows.end(), got->begin(), got->end());
    }
    return {};
  });
  return rows;
}

// The rows of one order that every terminal must hold alike, one text per
// row in a fixed order (tax rows by their figures: a recalculation gives
// them new ids).
inline std::vector<std::string> order_rows(db::Database& db, const std::string& order_id) {
  static const char* kSql[] = {
      "SELECT 'order|' || id || '|' || status || '|' || printf('%.2f', subtotal) || '|' || "
      "printf('%.2f', tax_amount) || '|' || printf('%.2f', grand_total) || '|' || COALESCE(business_date, '-') || "
      "'|' || terminal_id || '|' || COALESCE(table_number, '-') FROM orders WHERE id = ?1",
      "SELECT 'line|' || id || '|' || item_id || '|' || quantity || '|' || printf('%.2f', total_price) || '|' || "
      "COALESCE(status, '-') FROM order_items WHERE order_id = ?1 ORDER BY id",
      "SELECT 'addon|' || a.id || '|' || a.addon_id || '|' || printf('%.2f', a.price) FROM order_item_addons a "
      "JOIN order_items i ON i.id = a.order_item_id WHERE i.order_id = ?1 ORDER BY a.id",
      "SELECT 'tax|' || component_code || '|' || printf('%.2f', rate) || '|' || printf('%.2f', taxable_amount) || "
      "'|' || printf('%.2f', tax_amount) FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY component_code",
      "SELECT 'payment|' || id || '|' || printf('%.2f', amount) || '|' || status FROM payments "
      "WHERE order_id = ?1 ORDER BY id",
      "SELECT 'kot|' || id || '|' || kot_number || '|' || status || '|' || COALESCE(business_date, '-') FROM kots "
      "WHERE order_id = ?1 ORDER BY id",
      "SELECT 'kot_line|' || ki.id || '|' || ki.quantity FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
      "WHERE k.order_id = ?1 ORDER BY ki.id"};
  return rows_read(db, order_id, kSql);
}

// The primaries of this process by their port, so that a till made to link
// with the installation's shared token is recorded on them as joined, as the
// tills of a restaurant that joined before credentials came are: the shared
// token acts for no other terminal.
inline std::mutex& primaries_mutex() {
  static std::mutex m;
  return m;
}
inline std::map<std::uint16_t, std::shared_ptr<db::Database>>& primaries() {
  static std::map<std::uint16_t, std::shared_ptr<db::Database>> all;
  return all;
}
inline void record_join(db::Database& primary, const std::string& terminal_id) {
  auto done = primary.run([&](db::LockedConnection& conn) -> Status {
    auto w = conn->execute(
        "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) "
        "VALUES (?1, ?2, datetime('now'), 0, datetime('now')) ON CONFLICT(terminal_id) DO NOTHING",
        terminal_id, "Till " + terminal_id);
    if (!w) return err(w.error().text());
    return {};
  });
  if (!done) throw std::runtime_error("join of " + terminal_id + ": " + done.error());
}

class Till {
 public:
  // `locks`: the lock map to keep (one on a clock of the test's), else a
  // fresh one on the system's. Without `change_log` the terminal keeps no
  // change log: what it does reaches the others through the full sync alone.
  Till(std::string id, db::TerminalRole role, std::uint16_t port, const std::string& sync_token = kRelayToken,
       std::shared_ptr<TableLockManager> locks = nullptr, bool change_log = true)
      : Till(tavolyn::testing::open_fresh_database(), std::move(id), role, port, sync_token, std::move(locks),
             change_log) {}
  // A terminal started on a data folder another program left (its files
  // opened as a program's start opens them): an upgrade in place.
  Till(std::unique_ptr<tavolyn::testing::TestDatabase> folder, std::string id, db::TerminalRole role,
       std::uint16_t port, const std::string& sync_token = kRelayToken,
       std::shared_ptr<TableLockManager> locks = nullptr, bool change_log = true)
      : id_(std::move(id)), db_(std::move(folder)) {
    if (!db_->db) {
      auto reopened = db::init_database(db_->dir.path() / "pos.db");
      if (!reopened) throw std::runtime_error("reopen: " + reopened.error().text());
      db_->db = *reopened;
    }
    auto q = new_offline_queue(db_->dir.path() / "queue.db");
    if (!q) throw std::runtime_error("queue: " + q.error());
    queue_ = *q;
    db::TerminalConfig c;
    c.terminal_id = id_;
    c.terminal_name = "Till " + id_;
    c.role = role;
    c.websocket_port = port;
    if (role != db::TerminalRole::Primary) c.primary_address = "127.0.0.1";
    // The commands stamp their rows with the terminal's id from the table.
    (void)db_->db->run([&](db::LockedConnection& conn) -> Status {
      auto w = conn->execute(
          "INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, ?1, ?2, ?3) "
          "ON CONFLICT(id) DO UPDATE SET terminal_id = excluded.terminal_id, terminal_name = excluded.terminal_name, "
          "role = excluded.role",
          id_, c.terminal_name, std::string(role == db::TerminalRole::Primary ? "primary" : "client"));
      if (!w) return err(w.error().text());
      return {};
    });
    if (change_log) {
      auto log = plug_change_log(slot_, db_->db);
      if (!log) throw std::runtime_error("change log: " + log.error());
      change_log_ = *log;
      // As the program's start gives it one: what it writes of its own is sealed.
      auto seal = crypto::random_key();
      if (!seal) throw std::runtime_error("seal key: " + seal.error());
      change_log_->set_seal_key(*seal);
    }
    make_manager(c, sync_token, std::move(locks));
    if (role == db::TerminalRole::Primary) {
      std::lock_guard lock(primaries_mutex());
      primaries()[port] = db_->db;
      port_ = port;
    } else if (sync_token == kRelayToken) {
      // Every primary of the process: a till may reach one through a port
      // of a link between them (cut_link.hpp).
      std::lock_guard lock(primaries_mutex());
      for (const auto& [at, primary] : primaries()) record_join(*primary, id_);
    }
    outbox_ = std::make_unique<commands::LiveOutbox>(nullptr, &slot_);
    ctx_ = commands::CommandContext{db_->db, commands::Services{.outbox = outbox_.get(), .sync_slot = &slot_}, {}};
    auto conn = db_->db->lock();
    auto session = auth::create_session(**conn, commands::Services{}, "user_default_owner", "owner", std::nullopt);
    if (!session) throw std::runtime_error("session: " + session.error());
    token_ = session->token;
  }
  ~Till() {
    services_.reset();
    if (manager_) stop_sync_manager(*manager_);
    forget_as_primary();
  }

  // With the catch-up's full sync that this terminal runs (none by default:
  // the tests of the live relay), on quick timings unless `timings` (the
  // program's own: ServiceTimings{}).
  void start(FullSync full_sync = lan_full_sync_not_built, TransportOptions transport = loopback_transport(),
             ServiceTimings timings = quick_timings()) {
    HandlerHost host{db_->db, {}, {}, [this](SyncPayload p) { slot_.send_sync_message(std::move(p)); },
                     [this] { return manager_->has_sync_server(); }};
    services_ = std::make_unique<SyncServices>(slot_, std::move(host), std::move(full_sync), timings,
                                               std::move(transport));
    if (manager_->get_sync_config().role == db::TerminalRole::Primary) {
      services_->run_primary_services();
    } else {
      services_->run_discover_primary();
    }
  }

  // What a terminal killed and started again keeps: its database, queue and
  // change log; what lived in memory (its lock map among it) is new.
  void restart(FullSync full_sync = lan_full_sync_not_built, TransportOptions transport = loopback_transport()) {
    services_.reset();
    stop_sync_manager(*manager_);
    make_manager(manager_->get_sync_config(), manager_->get_sync_auth_token().value_or(""), nullptr);
    start(std::move(full_sync), std::move(transport));
  }
  // Gone without a word, as a till that lost its power.
  void vanish() {
    services_.reset();
    stop_sync_manager(*manager_);
  }

  // What the commands announce goes to `sender` instead of the sync manager
  // (a terminal that speaks to the others in its own way); payments are
  // still decided through the manager, which has no link.
  void announce_to(SyncSender& sender) {
    outbox_ = std::make_unique<commands::LiveOutbox>(nullptr, &sender);
    ctx_.services.outbox = outbox_.get();
  }
  // The data folder, for another program to start on: this terminal stops,
  // and its database is closed.
  std::unique_ptr<tavolyn::testing::TestDatabase> leave_folder() {
    services_.reset();
    stop_sync_manager(*manager_);
    forget_as_primary();
    ctx_.db.reset();
    change_log_.reset();
    db_->db.reset();
    return std::move(db_);
  }

  const std::string& id() const { return id_; }
  SyncManager& manager() { return *manager_; }
  // Its change log; none when it keeps none.
  const std::shared_ptr<SyncLog>& change_log() const { return change_log_; }
  db::Database& db() { return *db_->db; }
  const std::shared_ptr<db::Database>& shared_db() const { return db_->db; }
  SyncManagerSlot& slot() { return slot_; }
  commands::CommandContext& ctx() { return ctx_; }
  const std::string& token() const { return token_; }

  // The commands a till runs, each failing the caller's test on an error.
  Result<models::Order> open_order(const std::string& input_json) {
    commands::CreateOrderArgs a;
    a.token = token_;
    a.input = TRY(json::from_json<commands::CreateOrderInput>(input_json));
    return orders::create_order_command(ctx_, std::move(a));
  }
  Result<models::OrderItem> add_line(const std::string& order_id, const std::string& item_id, int quantity,
                                     std::vector<std::string> addon_ids = {}) {
    commands::AddOrderItemArgs a;
    a.token = token_;
    a.order_id = order_id;
    a.input = TRY(json::from_json<commands::AddOrderItemInput>(
        R"({"itemId":")" + item_id + R"(","quantity":)" + std::to_string(quantity) + R"(,"idempotencyKey":")" +
        id_ + "-line-" + std::to_string(++lines_) + "\"}"));
    if (!addon_ids.empty()) a.input.addon_ids = std::move(addon_ids);
    return orders::add_order_item_command(ctx_, std::move(a));
  }
  // A dine-in order at `table` (its number).
  Result<models::Order> seat(const std::string& table) {
    return open_order(R"({"orderType":"dine_in","tableNumber":")" + table + "\"}");
  }
  Result<std::vector<models::Kot>> send_kot(const std::string& order_id) {
    commands::CreateKotArgs a;
    a.token = token_;
    a.input.order_id = order_id;
    return kots::create_kot_command(ctx_, std::move(a));
  }
  // Cancels `quantity` units of a line, or the whole line when none.
  Result<models::CancelOrderItemResult> cancel_line(const std::string& order_id, const std::string& order_item_id,
                                                    std::optional<std::int32_t> quantity = std::nullopt) {
    commands::CancelOrderItemArgs a;
    a.token = token_;
    a.order_id = order_id;
    a.order_item_id = order_item_id;
    a.input.reason = "Guest changed their mind";
    a.input.cancel_qty = quantity;
    return cancellations::cancel_order_item_command(ctx_, std::move(a));
  }
  // The restaurant's manager PIN, which the refunds and voids ask for.
  void set_manager_pin(const std::string& pin) {
    auto hash = crypto::hash_pin(pin);
    ASSERT_TRUE(hash.ok()) << hash.error();
    auto set = db().run([&](db::LockedConnection& c) -> Status {
      if (auto w = c->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *hash); !w) {
        return err(w.error().text());
      }
      return {};
    });
    ASSERT_TRUE(set.ok()) << set.error();
  }
  // One unit of the order's first line refunded, under the manager PIN "1234" (set_manager_pin).
  Result<models::PartialRefundResult> refund_unit(const std::string& order_id) {
    models::PartialRefundInput in;
    in.reason = "Spilt";
    in.manager_pin = "1234";
    in.items.push_back(
        {scalar<std::string>(db(), "SELECT id FROM order_items WHERE order_id = '" + order_id + "' ORDER BY id"), 1});
    return cancellations::partial_refund_order_command(ctx_, {token_, order_id, in});
  }
  Result<models::CreatePaymentResult> pay(const std::string& order_id, double amount, const std::string& key) {
    commands::CreatePaymentArgs a;
    a.token = token_;
    a.input.order_id = order_id;
    a.input.amount = amount;
    a.input.payment_method = "cash";
    a.input.received_amount = amount;
    a.input.idempotency_key = key;
    return payments::create_payment_command(ctx_, std::move(a));
  }

  // The orders whose completed payments come to more than their bill: none
  // wherever money holds.
  std::int64_t orders_paid_beyond_their_bill() { return ::tavolyn::sync::testing::orders_paid_beyond_their_bill(db()); }

  // The rows of one order that every terminal must hold alike
  // (testing::order_rows).
  std::vector<std::string> order_rows(const std::string& order_id) { return ::tavolyn::sync::testing::order_rows(db(), order_id); }

 private:
  void make_manager(const db::TerminalConfig& c, const std::string& sync_token,
                    std::shared_ptr<TableLockManager> locks) {
    manager_ = std::make_shared<SyncManager>(c, queue_, std::move(locks));
    if (change_log_) manager_->set_sync_log(change_log_);
    manager_->set_sync_auth_token(sync_token);
    // As the program's: a primary checks the terminals' own credentials.
    manager_->set_credential_check(std::make_shared<CredentialCheck>(db_->db));
    slot_.fill(manager_);
  }

  // Its database out of the process's primaries, unless another took its port since.
  void forget_as_primary() {
    if (!port_ || !db_) return;
    std::lock_guard lock(primaries_mutex());
    if (auto at = primaries().find(*port_); at != primaries().end() && at->second == db_->db) primaries().erase(at);
    port_.reset();
  }

  std::string id_;
  std::optional<std::uint16_t> port_;  // a primary's, as registered
  std::unique_ptr<tavolyn::testing::TestDatabase> db_;
  std::shared_ptr<OfflineQueue> queue_;
  std::shared_ptr<SyncLog> change_log_;
  std::shared_ptr<SyncManager> manager_;
  SyncManagerSlot slot_;
  std::unique_ptr<commands::LiveOutbox> outbox_;
  commands::CommandContext ctx_;
  std::string token_;
  std::atomic<int> lines_{0};
  std::unique_ptr<SyncServices> services_;
};

// What `till` bills the order at now.
inline double bill_of(Till& till, const std::string& order_id) {
  return scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
}

// Opens a takeaway order on `till` with one to three lines, varied by `n`:
// the sale the road tests ring up, `after_each` called after each command.
// Its id, or empty when it could not open.
inline std::string sell_takeaway(Till& till, int n, const std::function<void()>& after_each = {}) {
  auto order = till.open_order(R"({"orderType":"takeaway"})");
  if (after_each) after_each();
  if (!order.ok()) {
    ADD_FAILURE() << till.id() << ": " << order.error();
    return {};
  }
  const char* dishes[] = {"item-1", "item-4", "item-7"};
  for (int d = 0; d <= n % 3; ++d) {
    auto line = till.add_line(order->id, dishes[d], 1 + n % 2);
    if (after_each) after_each();
    EXPECT_TRUE(line.ok()) << till.id() << ": " << (line ? "" : line.error());
  }
  return order->id;
}

}  // namespace tavolyn::sync::testing
