// A restaurant of three tills through a link cut, each with its own
// database, sync manager, services and (the primary) web server, over real
// loopback sockets: one client reaches the primary through a link that the
// test cuts for 10 s, as a pulled cable looks to both ends. Sales at once,
// one order edited on two tills, a table asked for by two, sales on both
// sides of the cut; then every till holds every order, line, add-on,
// payment, KOT and table as the others do.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "cut_link.hpp"
#include "relay_testing.hpp"
#include "sync/full_sync/lan_client.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::Till;
using testing::CuttableLink;
using testing::PrimaryWeb;

// Sells one takeaway order with lines and a KOT, paid when `paid`.
std::string sell(Till& till, int n, bool paid) {
  auto order = till.open_order(R"({"orderType":"takeaway"})");
  if (!order.ok()) {
    ADD_FAILURE() << till.id() << ": " << order.error();
    return {};
  }
  const char* dishes[] = {"item-1", "item-4", "item-7"};
  for (int d = 0; d <= n % 3; ++d) {
    auto line = till.add_line(order->id, dishes[d], 1 + n % 2);
    EXPECT_TRUE(line.ok()) << till.id() << ": " << (line ? "" : line.error());
  }
  auto kot = till.send_kot(order->id);
  EXPECT_TRUE(kot.ok()) << till.id() << ": " << (kot ? "" : kot.error());
  if (paid) {
    const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    auto payment = till.pay(order->id, bill, till.id() + "-pay-" + order->id);
    EXPECT_TRUE(payment.ok()) << till.id() << ": " << (payment ? "" : payment.error());
  }
  return order->id;
}

// The ids of the orders a till holds (none when they cannot be read).
std::vector<std::string> order_ids_on(Till& till) {
  auto ids = till.db().run([&](db::LockedConnection& c) -> Result<std::vector<std::string>> {
    auto got = c->query_column<std::string>("SELECT id FROM orders");
    if (!got) return err(got.error().text());
    return std::move(*got);
  });
  return ids.value_or(std::vector<std::string>{});
}

std::size_t count_lines(testing::LogCapture& log, std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : log.lines()) n += line.find(text) != std::string::npos;
  return n;
}

TEST(ThreeTerminalCutRoad, SalesOnBothSidesOfATenSecondCutEndHeldAlikeRowForRowOnEveryTill) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib::sync::full_sync"});
  const std::uint16_t sync_port = testing::unused_port();
  CuttableLink link(sync_port);
  std::vector<std::unique_ptr<Till>> tills;
  tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port));
  tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, link.port()));
  tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port));
  Till& primary = *tills[0];
  Till& cut_off = *tills[1];
  Till& steady = *tills[2];
  PrimaryWeb web(primary);
  full_sync::LanSyncOptions lan;
  lan.primary_port = web.server->port();
  TransportOptions transport = testing::loopback_transport();
  transport.client.max_backoff = 400ms;
  primary.start();
  cut_off.start(full_sync::lan_full_sync(lan), transport);
  steady.start(full_sync::lan_full_sync(lan), transport);
  ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 2; }));
  ASSERT_TRUE(eventually([&] { return count_lines(log, "Full sync pull: imported") >= 2; }));

  // 30 orders on each till at once.
  constexpr int kOrdersPerTill = 30;
  std::vector<std::thread> selling;
  for (auto& till : tills) {
    selling.emplace_back([&till] {
      for (int n = 0; n < kOrdersPerTill; ++n) sell(*till, n, n % 2 == 0);
    });
  }
  for (auto& t : selling) t.join();
  selling.clear();
  ASSERT_FALSE(::testing::Test::HasFailure());

  // One unpaid order edited on two tills at once.
  const std::string shared = scalar<std::string>(
      primary.db(), "SELECT o.id FROM orders o WHERE terminal_id = 'T2' AND NOT EXISTS "
                    "(SELECT 1 FROM payments p WHERE p.order_id = o.id) ORDER BY created_at LIMIT 1");
  ASSERT_FALSE(shared.empty());
  ASSERT_TRUE(eventually([&] { return steady.order_rows(shared) == cut_off.order_rows(shared); }));
  std::thread edit_a([&] { EXPECT_TRUE(cut_off.add_line(shared, "item-9", 1).ok()); });
  std::thread edit_b([&] { EXPECT_TRUE(steady.add_line(shared, "item-3", 2).ok()); });
  edit_a.join();
  edit_b.join();

  // Two tills ask for one table at the same instant: one lock, and the
  // winner seats a table there.
  // On a loaded machine the primary's answer can come after a till stopped
  // waiting for it: that till is told there was no answer while the primary
  // holds the table for it. Asking again is what its staff would do; the
  // primary then answers the holder yes and the other no.
  TableLockResult on_cut_off, on_steady;
  for (int round = 0; round < 5 && !on_cut_off.success && !on_steady.success; ++round) {
    std::thread ask_a([&] { on_cut_off = cut_off.manager().lock_table_for_this_terminal("T3", std::nullopt); });
    std::thread ask_b([&] { on_steady = steady.manager().lock_table_for_this_terminal("T3", std::nullopt); });
    ask_a.join();
    ask_b.join();
  }
  ASSERT_NE(on_cut_off.success, on_steady.success)
      << on_cut_off.reason.value_or("-") << " / " << on_steady.reason.value_or("-");
  Till& seated = on_cut_off.success ? cut_off : steady;
  auto holder_on = [](Till& till) {
    auto lock = till.manager().lookup_table_lock("T3");
    return lock ? lock->terminal_id : std::string("none");
  };
  ASSERT_TRUE(eventually([&] {
    return holder_on(primary) == seated.id() && holder_on(cut_off) == seated.id() && holder_on(steady) == seated.id();
  })) << holder_on(primary) << " " << holder_on(cut_off) << " " << holder_on(steady) << " / "
           << on_cut_off.success << on_cut_off.reason.value_or("-") << " / " << on_steady.success
           << on_steady.reason.value_or("-") << on_steady.held_by.value_or("-");
  auto dine_in = seated.open_order(R"({"orderType":"dine_in","tableNumber":"T3"})");
  ASSERT_TRUE(dine_in.ok()) << dine_in.error();
  ASSERT_TRUE(seated.add_line(dine_in->id, "item-1", 2).ok());
  ASSERT_TRUE(seated.send_kot(dine_in->id).ok());
  // Seated everywhere before the cable goes: a change on its way when the
  // link breaks is neither queued nor in a bundle.
  const std::string seated_table = "SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables "
                                   "WHERE table_number = 'T3'";
  ASSERT_TRUE(eventually([&] {
    for (auto& t : tills) {
      if (scalar<std::string>(t->db(), seated_table) != "occupied/" + dine_in->id ||
          t->order_rows(dine_in->id) != seated.order_rows(dine_in->id)) {
        return false;
      }
    }
    return true;
  }));

  // The cut: 10 s of sales on both sides.
  link.cut();
  ASSERT_TRUE(eventually([&] { return !cut_off.manager().has_live_link(); }));
  ASSERT_TRUE(eventually([&] { return primary.manager().connected_client_count() == 1; }));
  const auto healed_at = std::chrono::steady_clock::now() + 10s;
  constexpr int kSoldDuringCut = 8;
  for (auto& till : tills) {
    selling.emplace_back([&till] {
      for (int n = 0; n < kSoldDuringCut; ++n) sell(*till, n, n % 2 == 1);
    });
  }
  for (auto& t : selling) t.join();
  ASSERT_FALSE(::testing::Test::HasFailure());
  // A table seated on the far side of the cut.
  auto seated_offline = cut_off.open_order(R"({"orderType":"dine_in","tableNumber":"T2"})");
  ASSERT_TRUE(seated_offline.ok()) << seated_offline.error();
  ASSERT_TRUE(cut_off.add_line(seated_offline->id, "item-4", 1).ok());
  ASSERT_TRUE(cut_off.send_kot(seated_offline->id).ok());
  // The cut lasts its 10 s whatever the sales took.
  std::this_thread::sleep_until(healed_at);
  EXPECT_FALSE(cut_off.manager().has_live_link());
  cut_off.manager().offline_queue().flush();
  EXPECT_GE(cut_off.manager().offline_queue().count(), 1u);
  link.heal();

  // Every till ends with every order as the others hold it.
  const std::string day =
      "SELECT COUNT(*) || '|' || printf('%.2f', SUM(grand_total)) || '|' || "
      "(SELECT COUNT(*) FROM order_items) || '|' || (SELECT COUNT(*) FROM order_item_addons) || '|' || "
      "(SELECT COUNT(*) FROM kots) || '|' || (SELECT COUNT(*) FROM kot_items) || '|' || "
      "(SELECT printf('%.2f', COALESCE(SUM(amount), 0)) || ':' || COUNT(*) FROM payments) || '|' || "
      "(SELECT COUNT(*) FROM orders WHERE business_date IS NULL) FROM orders";
  const std::string tables =
      "SELECT COALESCE(group_concat(t, ';'), '') FROM (SELECT table_number || '=' || status || '/' || "
      "COALESCE(current_order_id, '-') AS t FROM tables ORDER BY table_number)";
  auto order_ids = [&] {
    return scalar<std::string>(primary.db(), "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)");
  };
  auto alike = [&] {
    const std::string first = scalar<std::string>(primary.db(), day);
    const std::string first_tables = scalar<std::string>(primary.db(), tables);
    const std::string ids = order_ids();
    for (auto& t : tills) {
      if (scalar<std::string>(t->db(), day) != first || scalar<std::string>(t->db(), tables) != first_tables ||
          scalar<std::string>(t->db(), "SELECT group_concat(id) FROM (SELECT id FROM orders ORDER BY id)") != ids) {
        return false;
      }
    }
    for (const auto& id : order_ids_on(primary)) {
      auto held = primary.order_rows(id);
      if (held != cut_off.order_rows(id) || held != steady.order_rows(id)) return false;
    }
    return true;
  };
  const bool converged = eventually(alike, 60s);
  EXPECT_TRUE(converged) << scalar<std::string>(primary.db(), day) << " / " << scalar<std::string>(cut_off.db(), day)
                         << " / " << scalar<std::string>(steady.db(), day) << "\n"
                         << scalar<std::string>(primary.db(), tables) << "\n"
                         << scalar<std::string>(cut_off.db(), tables) << "\n"
                         << scalar<std::string>(steady.db(), tables);
  if (!converged) {
    for (const auto& id : order_ids_on(primary)) {
      auto held = primary.order_rows(id);
      for (Till* other : {&cut_off, &steady}) {
        if (held != other->order_rows(id)) {
          ADD_FAILURE() << "order " << id << " on T1: " << ::testing::PrintToString(held) << "\non " << other->id()
                        << ": " << ::testing::PrintToString(other->order_rows(id));
        }
      }
    }
  }
  const auto orders = scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders");
  EXPECT_EQ(orders, 3 * (kOrdersPerTill + kSoldDuringCut) + 2);
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(DISTINCT order_number) FROM orders"), orders);
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) - COUNT(DISTINCT kot_number) FROM kots"), 0);
  EXPECT_EQ(scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM order_items WHERE order_id = '" + shared + "'"),
            4);
  EXPECT_EQ(scalar<std::string>(primary.db(), "SELECT status FROM tables WHERE table_number = 'T3'"), "occupied");
  EXPECT_EQ(scalar<std::string>(primary.db(), "SELECT status || '/' || current_order_id FROM tables "
                                              "WHERE table_number = 'T2'"),
            "occupied/" + seated_offline->id);
  for (auto& t : tills) {
    EXPECT_EQ(holder_on(*t), seated.id()) << t->id();
    // Money holds on every till: nothing paid beyond its bill.
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
  }
  tills.clear();
  ::unsetenv("TAVOLYN_DISCOVERY");
}

// Every order of the primary held alike on every till, and as many orders
// everywhere: the test's picture of "nothing lost or split".
bool held_alike(std::vector<std::unique_ptr<Till>>& tills, std::int64_t expected_orders) {
  Till& primary = *tills[0];
  const std::string ids_sql = "SELECT COALESCE(group_concat(id), '') FROM (SELECT id FROM orders ORDER BY id)";
  const std::string ids = scalar<std::string>(primary.db(), ids_sql);
  if (scalar<std::int64_t>(primary.db(), "SELECT COUNT(*) FROM orders") != expected_orders) return false;
  for (auto& t : tills) {
    if (scalar<std::string>(t->db(), ids_sql) != ids) return false;
  }
  for (const auto& id : order_ids_on(primary)) {
    auto held = primary.order_rows(id);
    for (auto& t : tills) {
      if (t->order_rows(id) != held) return false;
    }
  }
  return true;
}

// What differs, for the failure message.
std::string day_figures(std::vector<std::unique_ptr<Till>>& tills) {
  std::string out;
  for (auto& t : tills) {
    out += t->id() + ": " +
           scalar<std::string>(t->db(), "SELECT COUNT(*) || ' orders ' || printf('%.2f', COALESCE(SUM(grand_total), 0)) "
                                        "|| ' / ' || (SELECT COUNT(*) FROM order_items) || ' lines / ' || "
                                        "(SELECT COUNT(*) FROM payments) || ' payments / ' || "
                                        "(SELECT COUNT(*) FROM kots) || ' KOTs' FROM orders") +
           "\n";
  }
  return out;
}

// Three tills with no full sync at all: whatever reaches a till reaches it
// through the live link and the change log alone.
struct LogOnlyRestaurant {
  LogOnlyRestaurant() : sync_port(testing::unused_port()), link(sync_port) {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port));
    tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, link.port()));
    tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port));
    TransportOptions transport = testing::loopback_transport();
    transport.client.max_backoff = 400ms;
    tills[0]->start();
    tills[1]->start(lan_full_sync_not_built, transport);
    tills[2]->start(lan_full_sync_not_built, transport);
  }
  ~LogOnlyRestaurant() {
    tills.clear();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  // Each till sells `per_till` orders, all three at once.
  void sell_at_once(int per_till) {
    std::vector<std::thread> selling;
    for (auto& till : tills) {
      selling.emplace_back([&till, per_till] {
        for (int n = 0; n < per_till; ++n) sell(*till, n, n % 2 == 0);
      });
    }
    for (auto& t : selling) t.join();
  }
  std::uint16_t sync_port;
  CuttableLink link;
  std::vector<std::unique_ptr<Till>> tills;
};

TEST(ChangeLogRoad, AHundredOrdersSoldOnEachOfThreeTillsAtOnceReachEveryTillWithNoneDropped) {
  testing::LogCapture log({"tavolyn_lib", "tavolyn_lib::sync::handlers", "tavolyn_lib::sync::server"},
                          spdlog::level::info);
  LogOnlyRestaurant r;
  ASSERT_TRUE(eventually([&] { return r.tills[0]->manager().connected_client_count() == 2; }));
  ASSERT_TRUE(testing::catch_ups_done(log, 2));
  r.sell_at_once(100);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const bool converged = eventually([&] { return held_alike(r.tills, 300); }, 60s);
  EXPECT_TRUE(converged) << day_figures(r.tills);
  EXPECT_EQ(count_lines(log, "lagged"), 0u);
  for (auto& t : r.tills) EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
}

TEST(ChangeLogRoad, SalesOnEitherSideOfATenSecondCutReachEveryTillThroughTheLogAlone) {
  testing::LogCapture log({"tavolyn_lib", "tavolyn_lib::sync::handlers", "tavolyn_lib::sync::server"},
                          spdlog::level::info);
  LogOnlyRestaurant r;
  Till& cut_off = *r.tills[1];
  ASSERT_TRUE(eventually([&] { return r.tills[0]->manager().connected_client_count() == 2; }));
  ASSERT_TRUE(testing::catch_ups_done(log, 2));
  r.sell_at_once(10);
  ASSERT_TRUE(eventually([&] { return held_alike(r.tills, 30); }, 30s)) << day_figures(r.tills);

  r.link.cut();
  const auto healed_at = std::chrono::steady_clock::now() + 10s;
  // A cut shows on the cut till within 5 s.
  ASSERT_TRUE(eventually([&] { return !cut_off.manager().has_live_link(); }, 5s));
  r.sell_at_once(10);
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::this_thread::sleep_until(healed_at);
  r.link.heal();
  // Back within 5 s of the link's return.
  EXPECT_TRUE(eventually([&] { return cut_off.manager().has_live_link(); }, 5s));

  const bool converged = eventually([&] { return held_alike(r.tills, 60); }, 60s);
  EXPECT_TRUE(converged) << day_figures(r.tills);
  EXPECT_EQ(count_lines(log, "lagged"), 0u);
}

}  // namespace
}  // namespace tavolyn::sync
