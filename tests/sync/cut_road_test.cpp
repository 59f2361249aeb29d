// A restaurant of three tills through a link cut, each with its own
// database, sync manager, services and (the primary) web server, over real
// loopback sockets: one client reaches the primary through a link that the
// test cuts for 10 s, as a pulled cable looks to both ends. Sales at once,
// one order edited on two tills, a table asked for by two, sales on both
// sides of the cut; then every till holds every order, line, add-on,
// payment, KOT and table as the others do. And the day closed on the
// primary while that till is away ends there for every till.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <future>
#include <latch>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "commands/day_end/z_report_commands.hpp"
#include "commands/payments/payments.hpp"
#include "commands/sync/commands.hpp"
#include "commands/tables/commands.hpp"
#include "cut_link.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "relay_testing.hpp"
#include "sync/full_sync/lan_client.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::scalar;
using testing::Till;
using testing::CuttableLink;
using testing::EveryClientCuttable;
using testing::PrimaryWeb;
using testing::start_log_only_tills;

// Sells one takeaway order with lines and a KOT, paid when `paid`.
std::string sell(Till& till, int n, bool paid) {
  const std::string order = testing::sell_takeaway(till, n);
  if (order.empty()) return {};
  auto kot = till.send_kot(order);
  EXPECT_TRUE(kot.ok()) << till.id() << ": " << (kot ? "" : kot.error());
  if (paid) {
    const double bill = scalar<double>(till.db(), "SELECT grand_total FROM orders WHERE id = '" + order + "'");
    auto payment = till.pay(order, bill, till.id() + "-pay-" + order);
    EXPECT_TRUE(payment.ok()) << till.id() << ": " << (payment ? "" : payment.error());
  }
  return order;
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

// Three tills that catch up through the primary's web server after every
// connection, the second behind a link the test cuts.
struct CatchingUpRestaurant {
  CatchingUpRestaurant() : log({"tavolyn_lib::sync::full_sync"}), sync_port(testing::unused_port()), link(sync_port) {
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port));
    tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, link.port()));
    tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, sync_port));
    web = std::make_unique<PrimaryWeb>(*tills[0]);
    full_sync::LanSyncOptions lan;
    lan.primary_port = web->server->port();
    TransportOptions transport = testing::loopback_transport();
    transport.client.max_backoff = 400ms;
    tills[0]->start();
    tills[1]->start(full_sync::lan_full_sync(lan), transport);
    tills[2]->start(full_sync::lan_full_sync(lan), transport);
  }
  ~CatchingUpRestaurant() {
    // The primary's web server answers pulls with its till's manager: it goes first.
    web.reset();
    tills.clear();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  CatchingUpRestaurant(const CatchingUpRestaurant&) = delete;
  CatchingUpRestaurant& operator=(const CatchingUpRestaurant&) = delete;
  // Both clients linked and through their first catch-up.
  bool ready() {
    return eventually([&] { return tills[0]->manager().connected_client_count() == 2; }) &&
           eventually([&] { return count_lines(log, "Full sync pull: imported") >= 2; });
  }
  testing::LogCapture log;
  std::uint16_t sync_port;
  CuttableLink link;
  std::vector<std::unique_ptr<Till>> tills;
  std::unique_ptr<PrimaryWeb> web;
};

TEST(ThreeTerminalCutRoad, SalesOnBothSidesOfATenSecondCutEndHeldAlikeRowForRowOnEveryTill) {
  CatchingUpRestaurant r;
  auto& tills = r.tills;
  auto& link = r.link;
  Till& primary = *tills[0];
  Till& cut_off = *tills[1];
  Till& steady = *tills[2];
  ASSERT_TRUE(r.ready());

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
  // A sanitizer build on a busy machine answers in seconds, not the till's one.
  for (auto& till : tills) till->manager().set_lock_answer_timeout(10s);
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
  // Its table's state waits in its change log with its sales: nothing in its queue.
  cut_off.manager().offline_queue().flush();
  EXPECT_EQ(cut_off.manager().offline_queue().count(), 0u);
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

// What differs, for the failure message: the day's sums, then the first order held apart.
std::string day_figures(std::vector<std::unique_ptr<Till>>& tills) {
  std::string out;
  for (const auto& id : order_ids_on(*tills[0])) {
    const auto held = tills[0]->order_rows(id);
    for (auto& t : tills) {
      if (t->order_rows(id) == held) continue;
      out += "order " + id + " on " + tills[0]->id() + ": " + ::testing::PrintToString(held) + "\non " + t->id() +
             ": " + ::testing::PrintToString(t->order_rows(id)) + "\n";
      break;
    }
    if (!out.empty()) break;
  }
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

// T2 behind a link the test can cut, T3 straight to the primary; on quick
// timings unless `timings`.
struct LogOnlyRestaurant {
  explicit LogOnlyRestaurant(ServiceTimings timings = testing::quick_timings())
      : sync_port(testing::unused_port()),
        link(sync_port),
        tills(start_log_only_tills(sync_port, link.port(), sync_port, timings)) {}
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

// The business date a till would give a sale now.
std::string business_date_on(Till& till) {
  auto date = till.db().run([](db::LockedConnection& c) -> Result<std::string> {
    return db::current_business_date(*c);
  });
  return date.value_or("<unreadable>");
}

// The primary closes its day as its manager would: the report made, the
// drawer counted to the expected cash, the report closed.
void close_day(Till& till, const std::string& date) {
  auto report = day_end::generate_z_report_command(till.ctx(), {till.token(), date});
  ASSERT_TRUE(report.ok()) << report.error();
  commands::CloseZReportArgs close{till.token(), date, {}};
  close.input.declared_cash = report->expected_cash;
  auto closed = day_end::close_z_report_command(till.ctx(), std::move(close));
  ASSERT_TRUE(closed.ok()) << closed.error();
}

// One business day for the restaurant. The primary closes its day while one
// client is cut off: the client that stayed connected moves to the next day
// at once, the one that was away when it is back; the sale the primary made
// onto the closed day just before the close reaches the client that was
// away; and every sale after the close lands on the next day on every till.
TEST(DayCloseCutRoad, ADayClosedOnThePrimaryWhileAClientIsAwayEndsThereForEveryTill) {
  CatchingUpRestaurant r;
  auto& tills = r.tills;
  auto& link = r.link;
  Till& primary = *tills[0];
  Till& away = *tills[1];
  Till& steady = *tills[2];
  ASSERT_TRUE(r.ready());

  const std::string day = business_date_on(primary);
  const std::string next_day = scalar<std::string>(primary.db(), "SELECT date('" + day + "', '+1 day')");
  for (auto& t : tills) ASSERT_EQ(business_date_on(*t), day) << t->id();
  std::vector<std::string> sold = {sell(primary, 0, true), sell(away, 1, true), sell(steady, 2, true)};
  ASSERT_TRUE(eventually([&] { return held_alike(tills, 3); }, 30s)) << day_figures(tills);

  link.cut();
  ASSERT_TRUE(eventually([&] { return !away.manager().has_live_link(); }));
  // The last sale of the day on the primary, then its close.
  const std::string late = sell(primary, 3, true);
  ASSERT_FALSE(::testing::Test::HasFailure());
  close_day(primary, day);
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(business_date_on(primary), next_day);
  EXPECT_TRUE(eventually([&] { return business_date_on(steady) == next_day; }, 10s)) << business_date_on(steady);
  // Cut off, the client cannot know: its sale goes onto the day it holds.
  sold.push_back(sell(away, 4, true));
  EXPECT_EQ(business_date_on(away), day);
  link.heal();

  EXPECT_TRUE(eventually([&] { return business_date_on(away) == next_day; }, 30s)) << business_date_on(away);
  EXPECT_TRUE(eventually([&] { return away.order_rows(late) == primary.order_rows(late); }, 30s))
      << ::testing::PrintToString(away.order_rows(late));
  EXPECT_EQ(scalar<std::string>(away.db(), "SELECT business_date FROM orders WHERE id = '" + late + "'"), day);

  // After the close every sale is the next day's, on every till.
  const std::vector<std::string> after = {sell(away, 5, true), sell(steady, 6, false), sell(primary, 7, true)};
  ASSERT_FALSE(::testing::Test::HasFailure());
  const bool converged = eventually([&] { return held_alike(tills, 8); }, 60s);
  EXPECT_TRUE(converged) << day_figures(tills);
  for (auto& t : tills) {
    for (const auto& id : after) {
      EXPECT_EQ(scalar<std::string>(t->db(), "SELECT business_date FROM orders WHERE id = '" + id + "'"), next_day)
          << id << " on " << t->id();
    }
    EXPECT_EQ(scalar<std::int64_t>(t->db(), "SELECT COUNT(*) FROM orders WHERE business_date = '" + day + "'"), 5)
        << t->id();
    EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
  }
}

std::string order_field(Till& till, const std::string& order_id, const std::string& expr) {
  return scalar<std::string>(till.db(), "SELECT " + expr + " FROM orders WHERE id = '" + order_id + "'", "-");
}

std::int64_t line_quantity(Till& till, const std::string& line_id) {
  return scalar<std::int64_t>(till.db(), "SELECT quantity FROM order_items WHERE id = '" + line_id + "'", 0);
}

// The bill a till holds is the sum of the lines it holds.
bool billed_from_its_lines(Till& till, const std::string& order_id) {
  return scalar<std::int64_t>(till.db(),
                              "SELECT ABS(o.subtotal - (SELECT COALESCE(SUM(total_price), 0) FROM order_items i "
                              "WHERE i.order_id = o.id)) < 0.005 FROM orders o WHERE o.id = '" + order_id + "'",
                              0) == 1;
}

// An order, a line added on one till while another cancels a line of it
// (whole or in part), neither having heard of the other; the copies reach
// the primary in either order, the one made away either before or after
// the other (so the copy that arrives last is the newer or the older), and
// the order may be a client's own. Every till ends with the new line and
// its add-on, the cancellation as made, one bill of those lines, and the
// cancellation's own row.
TEST(ConvergeRoad, ALineCancelledOnOneTillWhileAnotherAddsToTheOrderEndsAlikeOnEveryTillInEitherOrder) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> cancelled;  // none: the whole line
    // Indexes into the tills (0 the primary); `away` is a client, cut while
    // the other's change reaches the primary.
    std::size_t opener, adder, canceller, away;
    bool away_changes_first = false;  // else it changes once the other's change is on the primary
  };
  const Case cases[] = {
      {"whole line, cancellation first", std::nullopt, 0, 1, 2, 1},
      {"whole line, addition first", std::nullopt, 0, 1, 2, 2},
      {"two of three, cancellation first", 2, 0, 1, 2, 1},
      {"two of three, addition first", 2, 0, 1, 2, 2},
      {"a client's order, cancelled on the primary", std::nullopt, 2, 1, 0, 1},
      {"a client's order, two of three cancelled on the primary", 2, 2, 1, 0, 1},
      {"a client's order, cancelled on the primary after a line added away", std::nullopt, 2, 1, 0, 1, true},
      {"two of three cancelled after a line added away", 2, 0, 1, 2, 1, true},
      {"whole line cancelled away before a line is added", std::nullopt, 0, 1, 2, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EveryClientCuttable r;
    ASSERT_TRUE(r.linked());
    Till& opener = *r.tills[c.opener];
    Till& adder = *r.tills[c.adder];
    Till& canceller = *r.tills[c.canceller];
    Till& away = *r.tills[c.away];
    Till& heard = &away == &adder ? canceller : adder;  // the change that reaches the primary first
    auto order = opener.open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    auto cut_line = opener.add_line(order->id, "item-1", 3);
    ASSERT_TRUE(cut_line.ok()) << cut_line.error();
    ASSERT_TRUE(opener.add_line(order->id, "item-4", 1).ok());
    ASSERT_TRUE(eventually([&] {
      return r.order_alike(order->id, [&](Till& t) { return line_quantity(t, cut_line->id) == 3; });
    })) << r.order_rows_text(order->id);

    r.cut(away);
    auto change = [&](Till& till) -> Result<std::string> {
      if (&till == &adder) {
        auto line = adder.add_line(order->id, "item-1", 1, {"addon-1"});
        if (!line) return err(line.error());
        return line->id;
      }
      auto cancelled = canceller.cancel_line(order->id, cut_line->id, c.cancelled);
      if (!cancelled) return err(cancelled.error());
      return std::string();
    };
    Till& first_till = c.away_changes_first ? away : heard;
    Till& second_till = c.away_changes_first ? heard : away;
    auto on_primary = [&] {
      return eventually([&] { return r.primary().order_rows(order->id) == heard.order_rows(order->id); });
    };
    auto first = change(first_till);
    ASSERT_TRUE(first.ok()) << first.error();
    if (&first_till == &heard) {
      ASSERT_TRUE(on_primary()) << r.order_rows_text(order->id);
    }
    auto second = change(second_till);
    ASSERT_TRUE(second.ok()) << second.error();
    if (&second_till == &heard) {
      ASSERT_TRUE(on_primary()) << r.order_rows_text(order->id);
    }
    const std::string added = &first_till == &adder ? *first : *second;
    r.heal(away);

    const std::int64_t kept = c.cancelled ? 1 : 0;
    const bool converged = eventually(
        [&] {
          return r.order_alike(order->id, [&](Till& t) {
            return line_quantity(t, added) == 1 && line_quantity(t, cut_line->id) == kept &&
                   scalar<std::int64_t>(t.db(), "SELECT COUNT(*) FROM order_item_addons WHERE order_item_id = '" +
                                                    added + "'") == 1 &&
                   scalar<std::int64_t>(t.db(), "SELECT COUNT(*) FROM order_cancellations WHERE order_item_id = '" +
                                                    cut_line->id + "'") == 1 &&
                   billed_from_its_lines(t, order->id);
          });
        },
        30s);
    EXPECT_TRUE(converged) << r.order_rows_text(order->id);
  }
}

// A line added on a till that is away and a payment taken on another that
// has not heard of it, before or after the line: when the link is back
// every till holds the line, one bill that counts it, the payment, and the
// order open with the balance due, never paid on the smaller bill; the
// balance then settles it everywhere.
TEST(ConvergeRoad, AnOrderPaidOnABillAnotherTillHasRaisedStaysOpenForTheBalanceOnEveryTill) {
  struct Case {
    const char* name;
    bool client_adds;  // else the primary adds while the client, away, takes payment
    bool paid_first;   // the payment is the older change
  };
  // Whichever came first, the order ends part paid, as a till that took a
  // payment short of the bill leaves it: the later copy of the line's till,
  // which had not heard of the payment, calls it open.
  const Case cases[] = {{"line added offline, paid on the primary", true, false},
                        {"line added on the primary, paid offline", false, false},
                        {"paid on the primary, then a line added offline", true, true},
                        {"paid offline, then a line added on the primary", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EveryClientCuttable r;
    ASSERT_TRUE(r.linked());
    auto order = r.primary().open_order(R"({"orderType":"takeaway"})");
    ASSERT_TRUE(order.ok()) << order.error();
    ASSERT_TRUE(r.primary().add_line(order->id, "item-1", 2).ok());
    ASSERT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }));

    Till& away = r.t2();
    Till& adder = c.client_adds ? away : r.primary();
    Till& payer = c.client_adds ? r.primary() : away;
    r.cut(away);
    auto bill_on = [&](Till& t) {
      return scalar<double>(t.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id + "'");
    };
    const double paid_bill = bill_on(payer);
    auto pay = [&] { return payer.pay(order->id, paid_bill, payer.id() + "-pay-" + order->id); };
    if (c.paid_first) {
      auto paid = pay();
      ASSERT_TRUE(paid.ok()) << paid.error();
    }
    auto added = adder.add_line(order->id, "item-4", 1);
    ASSERT_TRUE(added.ok()) << added.error();
    const double raised_bill = bill_on(adder);
    ASSERT_LT(paid_bill + 0.005, raised_bill);
    if (!c.paid_first) {
      auto paid = pay();
      ASSERT_TRUE(paid.ok()) << paid.error();
    }
    r.heal(away);

    auto due_everywhere = [&](Till& t) {
      return line_quantity(t, added->id) == 1 && order_field(t, order->id, "status") == "partially_paid" &&
             std::abs(bill_on(t) - raised_bill) < 0.005 &&
             billed_from_its_lines(t, order->id);
    };
    EXPECT_TRUE(eventually([&] { return r.order_alike(order->id, due_everywhere); }, 30s))
        << r.order_rows_text(order->id);
    for (auto& t : r.tills) {
      EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
      // The balance is what any till asks for, and no more is taken.
      auto over = t->pay(order->id, raised_bill - paid_bill + 1, t->id() + "-over-" + order->id);
      EXPECT_FALSE(over.ok()) << t->id();
    }
    auto balance = r.primary().pay(order->id, raised_bill - paid_bill, "T1-balance-" + order->id);
    ASSERT_TRUE(balance.ok()) << balance.error();
    EXPECT_TRUE(eventually([&] {
      return r.order_alike(order->id, [&](Till& t) {
        return order_field(t, order->id, "status") == "paid" &&
               scalar<std::int64_t>(t.db(), "SELECT COUNT(*) FROM payments WHERE order_id = '" + order->id + "'") == 2;
      });
    }, 30s)) << r.order_rows_text(order->id);
    for (auto& t : r.tills) EXPECT_EQ(t->orders_paid_beyond_their_bill(), 0) << t->id();
  }
}

// A table order of the till that is away, a line added to it there while
// the primary merges its table into the primary's own table order: before
// the merge or after it, the line alone or sent to the kitchen on a ticket
// of its own. Once the link is back every till holds the line on the bill
// it was merged into, that bill billed from its lines with the ticket
// beside them, and the merged-away order cancelled with nothing on it.
TEST(ConvergeRoad, ALineAddedApartToAnOrderMergedAwayFollowsTheMergeOntoItsBillOnEveryTill) {
  struct Case {
    const char* name;
    bool added_first;  // the line is added before the primary merges
    bool sent;         // and sent to the kitchen
  };
  const Case cases[] = {{"added before the merge", true, false},
                        {"added after the merge", false, false},
                        {"added and sent before the merge", true, true},
                        {"added and sent after the merge", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatchingUpRestaurant r;
    ASSERT_TRUE(r.ready());
    Till& primary = *r.tills[0];
    Till& away = *r.tills[1];
    for (auto& t : r.tills) {
      auto done = t->db().run([&](db::LockedConnection& conn) -> Status {
        const db::ReceivedWrites shared_past(*conn);
        if (auto w = conn->execute_batch(
                "INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES "
                "('cm-m', 'CM', 'main', 4, 'available'), ('cm-e', 'CE', 'main', 4, 'available')");
            !w) {
          return err(w.error().text());
        }
        return {};
      });
      ASSERT_TRUE(done.ok()) << done.error();
    }
    // Each party seated, its first line sent, and its table let go of as its
    // cashier closes the table's screen.
    auto seated = [](Till& till, const std::string& table_id, const std::string& table, const char* item) {
      auto order = till.seat(table);
      EXPECT_TRUE(order.ok()) << order.error();
      if (!order) return std::string();
      EXPECT_TRUE(till.add_line(order->id, item, 1).ok());
      EXPECT_TRUE(till.send_kot(order->id).ok());
      auto let_go = sync_commands::release_table_lock_command(till.ctx(), {till.token(), table_id});
      EXPECT_TRUE(let_go.ok()) << let_go.error();
      return order->id;
    };
    const std::string merged_away = seated(away, "cm-m", "CM", "item-1");
    const std::string merged_into = seated(primary, "cm-e", "CE", "item-4");
    ASSERT_FALSE(merged_away.empty());
    ASSERT_FALSE(merged_into.empty());
    const auto seated_everywhere = [&] {
      for (auto& t : r.tills) {
        if (scalar<std::string>(t->db(), "SELECT group_concat(COALESCE(current_order_id, '-'), ',') FROM (SELECT "
                                         "current_order_id FROM tables WHERE id IN ('cm-m', 'cm-e') ORDER BY id)") !=
            merged_into + "," + merged_away) {
          return false;
        }
      }
      if (primary.manager().lookup_table_lock("CM") || primary.manager().lookup_table_lock("CE")) return false;
      return r.tills[0]->order_rows(merged_away) == away.order_rows(merged_away) &&
             r.tills[2]->order_rows(merged_into) == primary.order_rows(merged_into);
    };
    ASSERT_TRUE(eventually(seated_everywhere, 30s));

    r.link.cut();
    ASSERT_TRUE(eventually([&] { return !away.manager().has_live_link(); }));
    std::string added;
    const auto add = [&] {
      auto line = away.add_line(merged_away, "item-7", 2);
      ASSERT_TRUE(line.ok()) << line.error();
      added = line->id;
      if (c.sent) {
        ASSERT_TRUE(away.send_kot(merged_away).ok());
      }
    };
    if (c.added_first) {
      ASSERT_NO_FATAL_FAILURE(add());
    }
    commands::MergeTablesArgs merge;
    merge.token = primary.token();
    merge.input.source_table_ids = {"cm-m"};
    merge.input.target_table_id = "cm-e";
    auto merged = tables::merge_tables_command(primary.ctx(), std::move(merge));
    ASSERT_TRUE(merged.ok()) << merged.error();
    if (!c.added_first) {
      ASSERT_NO_FATAL_FAILURE(add());
    }
    r.link.heal();

    // The line on the bill it was merged into, its ticket beside it, the
    // merged-away order holding nothing, its table free; the bill of the
    // lines it holds, the same rows of both orders and tables on every till.
    const auto on_its_bill = [&](Till& t) {
      return scalar<std::string>(t.db(), "SELECT order_id FROM order_items WHERE id = '" + added + "'", "-") ==
                 merged_into &&
             scalar<std::string>(t.db(), "SELECT COALESCE(group_concat(k.order_id), '-') FROM kot_items ki JOIN "
                                         "kots k ON k.id = ki.kot_id WHERE ki.order_item_id = '" + added + "'") ==
                 (c.sent ? merged_into : "-") &&
             order_field(t, merged_away, "status || '|' || (SELECT COUNT(*) FROM order_items WHERE order_id = '" +
                                             merged_away + "')") == "cancelled|0" &&
             scalar<std::int64_t>(t.db(), "SELECT COUNT(*) FROM kots WHERE order_id = '" + merged_away +
                                              "' AND status <> 'cancelled'") == 0 &&
             billed_from_its_lines(t, merged_into);
    };
    const auto floor = [](Till& t) {
      return scalar<std::string>(t.db(), "SELECT group_concat(status || ' ' || COALESCE(current_order_id, '-'), ', ') "
                                         "FROM (SELECT * FROM tables WHERE id IN ('cm-e', 'cm-m') ORDER BY id)");
    };
    const auto alike = [&] {
      for (auto& t : r.tills) {
        if (!on_its_bill(*t) || floor(*t) != "occupied " + merged_into + ", available -") return false;
        for (const auto& order : {merged_into, merged_away}) {
          if (t->order_rows(order) != primary.order_rows(order)) return false;
        }
      }
      return true;
    };
    const bool converged = eventually(alike, 30s);
    std::string rows;
    for (auto& t : r.tills) {
      rows += t->id() + ": " + floor(*t) + "\n" + ::testing::PrintToString(t->order_rows(merged_into)) + "\n" +
              ::testing::PrintToString(t->order_rows(merged_away)) + "\n";
    }
    EXPECT_TRUE(converged) << rows;
    // Nothing of the away till's was refused on the way.
    for (const auto& refusal : primary.manager().sync_log()->refusals(100)) {
      EXPECT_NE(refusal.origin, "T2") << refusal.reason;
    }
    EXPECT_EQ(count_lines(r.log, "refused"), 0u);
  }
}

// A pulled cable, which nothing closes: the primary only stops hearing from
// the till behind it. Its count of clients, what its badge shows, lets that
// till go within 5 s, while the till still linked stays counted throughout;
// once the cable is back the till is counted again.
bool has_line(Till& till, const std::string& line_id) {
  return scalar<std::int64_t>(till.db(), "SELECT COUNT(*) FROM order_items WHERE id = '" + line_id + "'") == 1;
}

// A change that reached the primary before a till's link came back, and
// that the primary stored only after that till's request for what it
// lacked was answered, passed the till by both ways: live it went out
// before the till listened, and the log it was answered from did not hold
// it yet. It still reaches the till, once the primary stores it.
TEST(HealRoad, AChangeThePrimaryStoresAfterAHealedTillWasAnsweredStillReachesThatTill) {
  EveryClientCuttable r;
  ASSERT_TRUE(r.linked());
  Till& primary = r.primary();
  auto order = primary.open_order(R"({"orderType":"takeaway"})");
  ASSERT_TRUE(order.ok()) << order.error();
  ASSERT_TRUE(primary.add_line(order->id, "item-1", 1).ok());
  ASSERT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }));

  r.cut(r.t2());
  // While T2 is away, one of T3's changes that the primary stores at once...
  auto stored_first = r.t3().add_line(order->id, "item-4", 1);
  ASSERT_TRUE(stored_first.ok()) << stored_first.error();
  ASSERT_TRUE(eventually([&] { return primary.order_rows(order->id) == r.t3().order_rows(order->id); }));
  // ...and one its handler can store only later, its database held meanwhile.
  std::promise<void> release;
  std::latch holding(1);
  std::thread holder([&, freed = release.get_future().share()] {
    (void)primary.db().run([&](db::LockedConnection&) -> Status {
      holding.count_down();
      freed.wait();
      return {};
    });
  });
  holding.wait();
  const std::uint64_t sent_before = r.link_of(r.t3()).passed_up();
  auto stored_late = r.t3().add_line(order->id, "item-7", 1);
  ASSERT_TRUE(stored_late.ok()) << stored_late.error();
  // Handed to the primary before T2's link is back.
  EXPECT_TRUE(eventually([&] { return r.link_of(r.t3()).passed_up() > sent_before + 1000; }));
  r.heal(r.t2());
  // T2 was answered from the log: the first change, which only the log brings it.
  const bool answered = eventually([&] { return has_line(r.t2(), stored_first->id); });
  EXPECT_TRUE(answered);
  EXPECT_FALSE(has_line(r.t2(), stored_late->id));
  release.set_value();
  holder.join();
  EXPECT_TRUE(eventually([&] { return r.order_alike(order->id, [](Till&) { return true; }); }, 10s))
      << r.order_rows_text(order->id);
}

// A lunch rush as the tills of the lab sell it: an order a quarter of a
// second on each till, with its lines, its ticket and its payment.
constexpr int kRushOrdersAMinute = 240;

// How many of `orders` (id -> bill) `till` holds whole: the row at its bill,
// paid. One statement, so that watching costs the till's database little.
std::size_t sales_held(Till& till, const std::map<std::string, double>& orders) {
  std::string ids;
  for (const auto& [id, bill] : orders) ids += (ids.empty() ? "'" : ",'") + id + "'";
  std::map<std::string, double> held;
  (void)till.db().run([&](db::LockedConnection& c) -> Status {
    auto rows = c->query_map(
        "SELECT o.id, o.grand_total FROM orders o WHERE o.id IN (" + ids + ") AND EXISTS (SELECT 1 FROM payments p "
        "WHERE p.order_id = o.id AND p.status = 'completed')",
        [](const db::Row& r) -> db::DbResult<std::pair<std::string, double>> {
          auto id = TRY(r.get<std::string>(0));
          auto bill = TRY(r.get<double>(1));
          return std::pair{std::move(id), bill};
        });
    if (rows) held.insert(rows->begin(), rows->end());
    return {};
  });
  std::size_t whole = 0;
  for (const auto& [id, bill] : orders) {
    auto at = held.find(id);
    whole += at != held.end() && std::abs(at->second - bill) < 0.005;
  }
  return whole;
}

// One row of an order as testing::order_rows reads it, with its order.
struct HeldRow {
  std::string order_id;
  std::string row;
};
constexpr auto json_record(std::type_identity<HeldRow>) {
  return json::record<HeldRow>("HeldRow", models::column("order_id", &HeldRow::order_id),
                               models::column("row", &HeldRow::row));
}

// The rows of each of `orders` (a JSON list of ids) that every till must
// hold alike, as testing::order_rows reads them, in one read of `till`'s
// file beside its writes. Order by order, thousands of orders on three
// tills took longer to read than the catch-up it watched, and took the
// till's one writer from that catch-up between every two of them.
std::map<std::string, std::vector<std::string>> rows_of_orders(Till& till, const std::string& orders) {
  static const char* kSql[] = {
      "SELECT id AS order_id, 'order|' || id || '|' || status || '|' || printf('%.2f', subtotal) || '|' || "
      "printf('%.2f', tax_amount) || '|' || printf('%.2f', grand_total) || '|' || COALESCE(business_date, '-') || "
      "'|' || terminal_id || '|' || COALESCE(table_number, '-') AS row FROM orders "
      "WHERE id IN (SELECT value FROM json_each(?1))",
      "SELECT order_id, 'line|' || id || '|' || item_id || '|' || quantity || '|' || printf('%.2f', total_price) || "
      "'|' || COALESCE(status, '-') AS row FROM order_items WHERE order_id IN (SELECT value FROM json_each(?1)) "
      "ORDER BY order_id, id",
      "SELECT i.order_id AS order_id, 'addon|' || a.id || '|' || a.addon_id || '|' || printf('%.2f', a.price) AS row "
      "FROM order_item_addons a JOIN order_items i ON i.id = a.order_item_id "
      "WHERE i.order_id IN (SELECT value FROM json_each(?1)) ORDER BY i.order_id, a.id",
      "SELECT order_id, 'tax|' || component_code || '|' || printf('%.2f', rate) || '|' || "
      "printf('%.2f', taxable_amount) || '|' || printf('%.2f', tax_amount) AS row FROM order_tax_breakdown "
      "WHERE order_id IN (SELECT value FROM json_each(?1)) ORDER BY order_id, component_code",
      "SELECT order_id, 'payment|' || id || '|' || printf('%.2f', amount) || '|' || status AS row FROM payments "
      "WHERE order_id IN (SELECT value FROM json_each(?1)) ORDER BY order_id, id",
      "SELECT order_id, 'kot|' || id || '|' || kot_number || '|' || status || '|' || COALESCE(business_date, '-') "
      "AS row FROM kots WHERE order_id IN (SELECT value FROM json_each(?1)) ORDER BY order_id, id",
      "SELECT k.order_id AS order_id, 'kot_line|' || ki.id || '|' || ki.quantity AS row FROM kot_items ki "
      "JOIN kots k ON k.id = ki.kot_id WHERE k.order_id IN (SELECT value FROM json_each(?1)) "
      "ORDER BY k.order_id, ki.id"};
  std::map<std::string, std::vector<std::string>> held;
  (void)till.db().read([&](db::Connection& c) -> Status {
    for (const char* sql : kSql) {
      auto rows = c.query_map(sql, models::RowReader<HeldRow>{}, orders);
      if (!rows) {
        held.clear();
        return err(rows.error().text());
      }
      for (auto& r : *rows) held[r.order_id].push_back(std::move(r.row));
    }
    return {};
  });
  return held;
}

// How long the tills go on selling once the cable is back.
constexpr auto kSellingAfterTheHeal = 5s;

// A rush apart: while T2's cable is out, every till sells `minutes` of a
// lunch rush (a minute: T2's some 1,200 changes, as many on each of the
// others). Once the cable is back, every till holds every sale of the cut,
// whole (within 10 s where `bounded`); every payment the tills take through
// the heal is answered by the primary in time; and no change went twice on
// any link, either way: each till sent its own once, and the primary each of
// the others' once.
// Prints what the heal took, what T2's pull carried and how long the
// primary took to pass T2's push on.
void heal_after_a_rush_apart(int minutes, bool bounded) {
  testing::LogCapture changes({"tavolyn_lib::sync::log"}, spdlog::level::debug);
  testing::LogCapture catch_up({"tavolyn_lib::web_server::sync_routes"}, spdlog::level::info);
  CatchingUpRestaurant r;
  ASSERT_TRUE(r.ready());
  Till& away = *r.tills[1];
  r.link.silence();
  ASSERT_TRUE(eventually([&] { return !away.manager().has_live_link(); }, 10s));
  ASSERT_TRUE(eventually([&] { return r.tills[0]->manager().connected_client_count() == 1; }, 10s));

  std::vector<std::map<std::string, double>> sold(r.tills.size());
  {
    std::vector<std::thread> selling;
    for (std::size_t t = 0; t < r.tills.size(); ++t) {
      selling.emplace_back([&, t] {
        Till& till = *r.tills[t];
        for (int n = 0; n < minutes * kRushOrdersAMinute; ++n) {
          const std::string order = sell(till, n, true);
          if (!order.empty()) sold[t][order] = testing::bill_of(till, order);
        }
      });
    }
    for (auto& t : selling) t.join();
  }
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::map<std::string, double> cut_time;
  for (const auto& each : sold) cut_time.insert(each.begin(), each.end());
  ASSERT_EQ(cut_time.size(), r.tills.size() * static_cast<std::size_t>(minutes * kRushOrdersAMinute));

  r.link.heal();
  const auto healed = std::chrono::steady_clock::now();
  // The tills go on selling through the heal, at a rush's rate, as the
  // lab's do: each payment of a linked till is the primary's to answer,
  // also while it takes the cut till's push and its thousands of changes.
  testing::LogCapture payments(payments::kPaymentLogTarget, spdlog::level::warn);
  std::atomic<int> sold_after{0};
  std::vector<std::thread> selling_on;
  for (std::size_t t = 0; t < r.tills.size(); ++t) {
    selling_on.emplace_back([&, t] {
      for (int n = 0; std::chrono::steady_clock::now() - healed < kSellingAfterTheHeal; ++n) {
        const auto began = std::chrono::steady_clock::now();
        if (!sell(*r.tills[t], minutes * kRushOrdersAMinute + n, true).empty()) ++sold_after;
        std::this_thread::sleep_until(began + 60s / kRushOrdersAMinute);
      }
    });
  }
  struct Joined {
    std::vector<std::thread>& threads;
    void all() {
      for (auto& t : threads) {
        if (t.joinable()) t.join();
      }
    }
    ~Joined() { all(); }
  } joined{selling_on};
  std::string behind;
  std::optional<std::chrono::milliseconds> away_caught_up;
  const auto since_heal = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - healed);
  };
  const auto has_the_others = [&](Till& till) {
    for (auto& other : r.tills) {
      if (other->id() == till.id()) continue;
      const std::uint64_t head = other->change_log()->head(other->id());
      const std::uint64_t applied = till.change_log()->applied(other->id());
      if (applied >= head) continue;
      behind = till.id() + " has applied " + std::to_string(applied) + " of " + other->id() + "'s " +
               std::to_string(head);
      return false;
    }
    return true;
  };
  // Watched from the heal on, beside the other figures.
  const auto note_away = [&] {
    if (!away_caught_up && has_the_others(away)) away_caught_up = since_heal();
  };
  const bool everywhere = eventually(
      [&] {
        note_away();
        for (auto& till : r.tills) {
          if (sales_held(*till, cut_time) != cut_time.size()) return false;
        }
        return true;
      },
      120s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - healed);
  ASSERT_TRUE(everywhere) << [&] {
    std::string held;
    for (auto& till : r.tills) held += till->id() + " " + std::to_string(sales_held(*till, cut_time)) + " ";
    return held + "of " + std::to_string(cut_time.size());
  }();
  ::testing::Test::RecordProperty("heal_ms", static_cast<int>(took.count()));
  std::cout << "[ figure   ] " << minutes << " min of a rush apart (" << cut_time.size()
            << " cut-time orders): on every till " << took.count() << " ms after the heal\n";
  for (const auto& line : catch_up.lines()) {
    if (line.find("Full sync pull: sending") != std::string::npos || line.find("Passed on") != std::string::npos) {
      std::cout << "[ figure   ] " << line << "\n";
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer build runs every statement many times slower: there it
  // shows only that the heal ends, whole and once.
  bounded = false;
#endif
  // The ten-minute rush prints its figure and is held to it in the lab:
  // beside a whole test run and a sanitizer build on one machine its 10 s
  // is no bound a test can keep.
  if (bounded) {
    EXPECT_LE(took, 10s) << "every sale of the cut was on every till " << took.count() << " ms after the heal";
  }
  // Row for row alike everywhere, lines, tickets and tax rows included:
  // a pull's import in slices may still be writing the tax rows of a sale
  // whose top and payment are in.
  std::string apart;
  std::vector<std::string> cut_time_ids;
  for (const auto& [order, bill] : cut_time) cut_time_ids.push_back(order);
  const std::string cut_time_list = json::to_json(cut_time_ids);
  const bool alike = eventually(
      [&] {
        note_away();
        const auto rows = rows_of_orders(*r.tills[0], cut_time_list);
        if (rows.size() != cut_time.size()) {
          apart = std::to_string(rows.size()) + " of the cut-time orders on " + r.tills[0]->id();
          return false;
        }
        for (std::size_t t = 1; t < r.tills.size(); ++t) {
          const auto held = rows_of_orders(*r.tills[t], cut_time_list);
          for (const auto& [order, of_order] : rows) {
            auto at = held.find(order);
            if (at != held.end() && at->second == of_order) continue;
            apart = order + " on " + r.tills[t]->id() + ": " +
                    (at == held.end() ? std::string("none") : ::testing::PrintToString(at->second)) + " against " +
                    ::testing::PrintToString(of_order);
            return false;
          }
        }
        return true;
      },
      30s);
  EXPECT_TRUE(alike) << apart;
  std::cout << "[ figure   ] every row of the cut-time orders alike on every till "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - healed).count()
            << " ms after the heal\n";
  // And each till has taken every other's logged changes in its turn: what
  // its handler still works through once the rows are alike. The cut till
  // first, whose pull brought most of them already.
  const bool caught_up = eventually(
      [&] {
        note_away();
        for (auto& till : r.tills) {
          if (!has_the_others(*till)) return false;
        }
        return true;
      },
      120s);
  EXPECT_TRUE(caught_up) << behind;
  if (away_caught_up) {
    std::cout << "[ figure   ] " << away.id() << "'s cursors at the others' heads " << away_caught_up->count()
              << " ms after the heal\n";
  }
  std::cout << "[ figure   ] every till's cursors at the others' heads " << since_heal().count()
            << " ms after the heal\n";
  EXPECT_EQ(count_lines(changes, "came again"), 0u);
  EXPECT_EQ(count_lines(changes, " again: "), 0u);
  for (auto& till : r.tills) EXPECT_EQ(till->orders_paid_beyond_their_bill(), 0) << till->id();
  joined.all();
  std::cout << "[ figure   ] " << sold_after << " orders sold through the heal, "
            << count_lines(payments, "No answer from the primary in time") << " of their payments unanswered\n";
  // An answer is a time bound too (kPaymentAnswerTimeout), one a busy
  // machine keeps however long the cut was: a question waits behind no
  // more of the cut till's changes than its window holds. A sanitizer build
  // keeps no time bound.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(count_lines(payments, "No answer from the primary in time"), 0u) << payments.text();
#endif
}

TEST(HealRoad, AMinuteOfARushApartIsOnEveryTillWithinTenSecondsOfTheHealAndNoChangeGoesTwice) {
  heal_after_a_rush_apart(1, true);
}

// Ten minutes apart at a rush's rate (some 7,200 cut-time orders): the
// catch-up's pull leaves out the till's own orders and the primary applies
// its changes beside the push; the heal is whole and once, and its time,
// the pull's size and the pass-on's are printed.
TEST(HealRoad, TenMinutesOfARushApartHealWholeAndOnceWithWhatTheHealTookPrinted) {
#if defined(__SANITIZE_ADDRESS__)
  // Some 21,600 sales under the sanitizer take many minutes and show no more
  // than the one-minute heal does there: that the heal ends, whole and once.
  GTEST_SKIP() << "the ten-minute heal runs in the normal build";
#endif
  heal_after_a_rush_apart(10, false);
}

TEST(PulledCableRoad, ThePrimaryStopsCountingATillWhoseCableIsPulledWithinFiveSecondsAndCountsItAgainOnceItIsBack) {
  LogOnlyRestaurant r(ServiceTimings{});
  auto server = std::dynamic_pointer_cast<SyncServer>(r.tills[0]->manager().get_sync_server());
  ASSERT_TRUE(server);
  auto entry = [&](const std::string& id) -> std::optional<ConnectedClient> {
    for (const auto& c : server->clients())
      if (c.terminal_id == id) return c;
    return std::nullopt;
  };
  bool linked_left = false;
  auto count_is = [&](std::uint64_t n) {
    linked_left = linked_left || !entry("T3");
    return r.tills[0]->manager().connected_client_count() == n;
  };
  ASSERT_TRUE(eventually([&] { return count_is(2); }));
  // The pulled till's heartbeats answered already: the silence is what counts.
  ASSERT_TRUE(eventually([&] {
    auto t2 = entry("T2");
    return t2 && t2->last_seen > t2->connected_at;
  }));
  linked_left = false;

  r.link.silence();
  const auto pulled_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return count_is(1); }));
  const auto gone_after = std::chrono::steady_clock::now() - pulled_at;
  EXPECT_LE(gone_after, 5s) << "counted for " << std::chrono::duration_cast<std::chrono::milliseconds>(gone_after).count()
                            << " ms after the cable was pulled";
  EXPECT_FALSE(entry("T2"));

  r.link.heal();
  EXPECT_TRUE(eventually([&] { return count_is(2); }));
  EXPECT_FALSE(linked_left) << "the till still linked left the count";
}

}  // namespace
}  // namespace tavolyn::sync
