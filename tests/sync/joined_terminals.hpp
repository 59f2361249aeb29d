#pragma once
// Two terminals that joined a primary through its bootstrap route (real
// HTTP, the manager PIN) and link with their own credentials over real
// loopback sockets: the primary T1 with its web server, the bar T2 and the
// terrace T3, and the helpers of the tests that have them act as one
// another or beyond what a till writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/setup/join.hpp"
#include "crypto/credentials.hpp"
#include "cut_link.hpp"
#include "net/http_client.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/sync_client.hpp"

namespace tavolyn::sync::testing {

constexpr const char* kManagerPin = "4826";

// The owner renamed, given another display name and a password of the
// sender's choosing: who signs in, as another terminal would rewrite it.
inline models::SyncUser renamed_owner(const std::string& owner_id) {
  models::SyncUser u;
  u.id = owner_id;
  u.username = "owner-x";
  u.display_name = "Pwned";
  u.role = "owner";
  u.role_id = "role_owner";
  u.is_active = true;
  u.password_hash = "$2b$12$forged";
  u.updated_at = "2099-01-01T00:00:00+00:00";
  return u;
}

// A cash payment as the bar's change carries it: naming no till, as the
// earlier release sends it, unless `till` is given.
inline models::Payment payment(const std::string& id, const std::string& order, double amount,
                               std::optional<std::string> till = std::nullopt) {
  models::Payment p;
  p.id = id;
  p.order_id = order;
  p.amount = amount;
  p.payment_method = "cash";
  p.status = "completed";
  p.created_at = "2026-12-31T12:00:00+00:00";
  p.terminal_id = std::move(till);
  return p;
}

struct Joined {
  std::string terminal_id;
  std::string credential;
};

// Everything a client hears on its link, from the moment it listens.
class Heard {
 public:
  explicit Heard(SyncClient& client) : receiver_(client.subscribe()), thread_([this] { run(); }) {}
  ~Heard() {
    stop_ = true;
    thread_.join();
  }
  std::vector<SyncMessage> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  void run() {
    while (!stop_) {
      auto item = receiver_->receive_for(std::chrono::milliseconds(20));
      if (!item || !item->value) {
        if (item && item->closed) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(*item->value));
    }
  }
  std::shared_ptr<FanOutReceiver<SyncMessage>> receiver_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SyncMessage> messages_;  // guarded by mutex_
  std::thread thread_;
};

class JoinedTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    primary_ = std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port_);
    ASSERT_TRUE(primary_->db()
                    .run([&](db::LockedConnection& c) -> Status {
                      auto w = c->execute("UPDATE settings SET manager_pin = ?1, setup_completed = 1 WHERE id = 1",
                                          *crypto::hash_pin(kManagerPin));
                      if (!w) return err(w.error().text());
                      return {};
                    })
                    .ok());
    primary_->start(lan_full_sync_not_built, loopback_transport(), primary_timings());
    web_ = std::make_unique<testing::PrimaryWeb>(*primary_);
    t2_ = join("Bar");
    t3_ = join("Terrace");
    ASSERT_EQ(t2_.terminal_id, "T2");
    ASSERT_EQ(t3_.terminal_id, "T3");
    bar_ = std::make_unique<Till>("T2", db::TerminalRole::Client, sync_port_, t2_.credential);
    terrace_ = std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port_, t3_.credential);
    bar_->start();
    terrace_->start();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
  }
  void TearDown() override {
    heard_by_bar_.reset();
    if (link_) link_->stop();
    link_.reset();
    extra_.clear();
    bar_.reset();
    terrace_.reset();
    web_.reset();
    primary_.reset();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }

  // The primary's own timings (a fixture may shorten one of its waits).
  virtual ServiceTimings primary_timings() const { return quick_timings(); }

  Joined join(const std::string& name, std::optional<std::string> again = std::nullopt) {
    setup::JoinHooks hooks;
    hooks.primary_port = web_->server->port();
    auto answer = setup::ask_primary_for_bundle(hooks, "127.0.0.1", {kManagerPin, name, std::nullopt, again});
    EXPECT_TRUE(answer.ok()) << answer.error();
    if (!answer) return {};
    EXPECT_TRUE(answer->sync_token);
    return {answer->assigned_terminal_id, answer->sync_token.value_or("")};
  }

  std::string url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(web_->server->port()) + path;
  }
  net::HttpResponse push(const std::string& secret, const std::string& bundle) {
    net::HttpRequest r;
    r.method = net::Method::Post;
    r.url = url("/api/sync/push");
    r.headers = {{"authorization", "Bearer " + secret}, {"content-type", "application/json"}};
    r.body = bundle;
    auto answer = net::system_http_client().send(r);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.value_or(net::HttpResponse{});
  }
  net::HttpResponse get(const std::string& path, const std::string& secret) {
    net::HttpRequest r;
    r.url = url(path);
    r.headers = {{"authorization", "Bearer " + secret}};
    auto answer = net::system_http_client().send(r);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.value_or(net::HttpResponse{});
  }
  unsigned pull_status(const std::string& secret) { return get("/api/sync/pull?date=x&mode=full", secret).status; }

  // A sale on `till`, held alike on the primary; paid when `paid`.
  std::string sells(Till& till, bool paid = false) {
    auto order = till.open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(till.add_line(order->id, "item-1", 2).ok());
    if (paid) {
      EXPECT_TRUE(till.pay(order->id, bill_of(till, order->id), till.id() + "-pay-" + order->id).ok());
    }
    EXPECT_TRUE(eventually([&] { return primary_->order_rows(order->id) == till.order_rows(order->id); }))
        << ::testing::PrintToString(primary_->order_rows(order->id));
    return order->id;
  }

  // The primary's copy of an order's rows, as T2 would send them.
  full_sync::FullSyncBundle rows_of(const std::string& order) {
    auto bundle = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_order_records(*c, "T2", order);
    });
    EXPECT_TRUE(bundle.ok()) << bundle.error();
    return bundle.value_or(full_sync::FullSyncBundle{});
  }

  // The bar's link without the bar: the test speaks for T2 with its
  // credential (link_), hearing what the primary says to it (heard_by_bar_).
  void speak_for_the_bar() {
    bar_->vanish();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
    SyncClient::Options quick;
    quick.initial_backoff = std::chrono::milliseconds(50);
    // The test sends on it as no log does (a change once, never again after
    // a link ends): a primary that the sanitizers and a loaded machine keep
    // quiet for a few seconds must not end it under a flood.
    quick.silence = std::chrono::seconds(30);
    link_ = std::make_unique<SyncClient>("T2", "Bar", db::TerminalRole::Client, t2_.credential, quick);
    link_->set_sync_server_url("ws://127.0.0.1:" + std::to_string(sync_port_));
    heard_by_bar_ = std::make_unique<Heard>(*link_);
    ASSERT_TRUE(link_->start().ok());
    ASSERT_TRUE(link_->wait_for_connection(std::chrono::seconds(10)));
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 2; }));
  }
  // T2's next change, numbered after bar_seq_.
  Status send_change(SyncPayload payload) {
    SyncMessage m = new_sync_message("T2", std::move(payload));
    m.seq = ++bar_seq_;
    return link_->send(std::move(m));
  }

  // The terrace's sale, held alike on the primary: its order id.
  std::string terrace_sells() {
    auto order = terrace_->open_order(R"({"orderType":"takeaway"})");
    EXPECT_TRUE(order.ok()) << order.error();
    if (!order) return {};
    EXPECT_TRUE(terrace_->add_line(order->id, "item-1", 2).ok());
    auto bill = testing::scalar<double>(terrace_->db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    EXPECT_TRUE(terrace_->pay(order->id, bill, "T3-pay-" + order->id).ok());
    EXPECT_TRUE(eventually([&] {
      auto held = primary_->order_rows(order->id);
      return held == terrace_->order_rows(order->id) &&
             std::any_of(held.begin(), held.end(), [](const std::string& row) { return row.starts_with("payment|"); });
    })) << ::testing::PrintToString(primary_->order_rows(order->id));
    return order->id;
  }

  // The primary's copy of the order as a bundle from `sender`, its bill
  // cut to 1.00 and its payment raised to 9,000.00.
  std::string forged_bundle(const std::string& order_id, const std::string& sender) {
    auto bundle = primary_->db().run([&](db::LockedConnection& c) -> Result<full_sync::FullSyncBundle> {
      return full_sync::export_order_records(*c, sender, order_id);
    });
    EXPECT_TRUE(bundle.ok()) << bundle.error();
    if (!bundle) return {};
    EXPECT_FALSE(bundle->orders.empty());
    for (auto& o : bundle->orders) {
      o.grand_total = 1.0;
      o.subtotal = 1.0;
      o.updated_at = "2099-01-01T00:00:00+00:00";
    }
    for (auto& p : bundle->payments) p.amount = 9000.0;
    bundle->terminal_id = sender;
    return full_sync::serialize_full_sync_bundle(*bundle);
  }

  // Writes `sql` straight into `till`'s database, as an earlier day left it.
  static void exec(Till& till, const std::string& sql) {
    auto done = till.db().run([&](db::LockedConnection& c) -> Status {
      if (auto w = c->execute_batch(sql); !w) return err(w.error().text());
      return {};
    });
    ASSERT_TRUE(done.ok()) << done.error();
  }

  // Writes `sql` into `till`'s database as rows every terminal already
  // holds, a past they shared before the test: none of it is this till's
  // change, so the copies written on two tills never meet on the link (the
  // first till's copy reaching the second before its own is written there).
  static void hold(Till& till, const std::string& sql) {
    auto done = till.db().run([&](db::LockedConnection& c) -> Status {
      const db::ReceivedWrites shared_past(*c);
      if (auto w = c->execute_batch("BEGIN; " + sql + " COMMIT;"); !w) {
        (void)c->execute_batch("ROLLBACK;");
        return err(w.error().text());
      }
      return {};
    });
    ASSERT_TRUE(done.ok()) << done.error();
  }

  std::optional<std::string> refusal_of(Till& till) {
    auto client = std::dynamic_pointer_cast<SyncClient>(till.manager().get_sync_client());
    return client ? client->refusal() : std::nullopt;
  }
  Till& another(const std::string& id, const std::string& secret) {
    extra_.push_back(std::make_unique<Till>(id, db::TerminalRole::Client, sync_port_, secret));
    extra_.back()->start();
    return *extra_.back();
  }

  testing::LogCapture log_{{"tavolyn_lib::sync::server", "tavolyn_lib::web_server::sync_routes"},
                           spdlog::level::info};
  std::uint16_t sync_port_ = testing::unused_port();
  std::unique_ptr<Till> primary_;
  std::unique_ptr<testing::PrimaryWeb> web_;
  Joined t2_;
  Joined t3_;
  std::unique_ptr<Till> bar_;
  std::unique_ptr<Till> terrace_;
  std::vector<std::unique_ptr<Till>> extra_;
  std::unique_ptr<SyncClient> link_;
  std::unique_ptr<Heard> heard_by_bar_;
  std::uint64_t bar_seq_ = 0;  // the bar's last change the test numbered
};

}  // namespace tavolyn::sync::testing
