// A line added on a client till, timed until the primary's database holds it
// (its row and the order's new total), over loopback with the real handlers.
// Each line is checked to arrive, then timed; the counters give the 50th and
// 99th percentile in milliseconds. And a sale on the primary as a client
// holding a year hears it, beside a new client.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "db/statistics.hpp"
#include "sync/relay_testing.hpp"
#include "year_of_orders.hpp"

namespace {

using namespace std::chrono_literals;
namespace db = tavolyn::db;
namespace testing = tavolyn::sync::testing;

void BM_LineFromAClientInThePrimarysDatabase(benchmark::State& state) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  // At the levels the program logs at: only the catch-up's end is looked for.
  testing::LogCapture log({"tavolyn_lib"}, std::nullopt);
  const std::uint16_t port = testing::unused_port();
  testing::Till primary("T1", db::TerminalRole::Primary, port);
  testing::Till client("T2", db::TerminalRole::Client, port);
  primary.start();
  client.start();
  if (!testing::eventually([&] { return client.manager().has_live_link(); }, 10s)) {
    state.SkipWithError("the client did not connect");
    return;
  }
  // The first catch-up writes through a connection of its own: a sale that
  // met it would be refused, and its time is not the relay's.
  if (!testing::catch_ups_done(log, 1)) {
    state.SkipWithError("the client's first catch-up did not end");
    return;
  }
  auto order = client.open_order(R"({"orderType":"takeaway"})");
  if (!order.ok()) {
    state.SkipWithError(order.error().c_str());
    return;
  }
  const std::string count = "SELECT COUNT(*) FROM order_items WHERE order_id = '" + order->id + "'";
  std::vector<double> millis;
  std::int64_t lines = 0;
  const char* dishes[] = {"item-1", "item-2", "item-3", "item-4", "item-5", "item-6", "item-7", "item-8", "item-9"};
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto added = client.add_line(order->id, dishes[lines % 9], 1);
    if (!added.ok()) {
      state.SkipWithError(added.error().c_str());
      return;
    }
    // A dish already on the bill may grow its line instead of adding one.
    const std::int64_t want = testing::scalar<std::int64_t>(client.db(), count);
    const double total = testing::scalar<double>(client.db(), "SELECT grand_total FROM orders WHERE id = '" +
                                                                  order->id + "'");
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() - started < 5s) {
      arrived = testing::scalar<std::int64_t>(primary.db(), count) == want &&
                testing::scalar<double>(primary.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id +
                                                          "'") == total;
      if (!arrived) std::this_thread::sleep_for(100us);
    }
    if (!arrived) {
      state.SkipWithError("the line did not reach the primary");
      return;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    lines = want;
  }
  std::sort(millis.begin(), millis.end());
  state.counters["p50_ms"] = millis[millis.size() / 2];
  state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
}
BENCHMARK(BM_LineFromAClientInThePrimarysDatabase)->Iterations(200)->Unit(benchmark::kMillisecond);

// Whether `till` holds the completed payment `payment`: one read by its key.
bool holds_payment(testing::Till& till, const std::string& payment) {
  return testing::scalar<std::int64_t>(
             till.db(), "SELECT COUNT(*) FROM payments WHERE id = '" + payment + "' AND status = 'completed'") == 1;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

// A sale on the primary (an order of one to three lines, its ticket, its
// payment), timed from the payment's answer until each client holds the
// payment: one client's file new, the other's holding a year of closed
// orders (100,375, with the planner statistics the program gathers), both
// hearing the same sales in the same moments. Each sale is checked to
// arrive at both, then timed; p50_ms and p90_ms are the year client's,
// new_p50_ms and new_p90_ms the new one's (goal: year_over_new at most 2).
void BM_SaleHeardByAYearsClientBesideANewOne(benchmark::State& state) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib"}, std::nullopt);
  auto year_folder = tavolyn::testing::open_fresh_database();
  {
    auto conn = year_folder->db->lock();
    if (!conn) return state.SkipWithError(conn.error().c_str());
    if (auto seeded = tavolyn::commands::seed_year_of_orders(**conn); !seeded) {
      return state.SkipWithError(seeded.error().text().c_str());
    }
    if (auto paid = tavolyn::commands::seed_year_of_payments(**conn); !paid) {
      return state.SkipWithError(paid.error().text().c_str());
    }
    if (auto gathered = db::gather_needed_statistics(**conn); !gathered) {
      return state.SkipWithError(gathered.error().text().c_str());
    }
  }
  const std::uint16_t port = testing::unused_port();
  testing::Till primary("T1", db::TerminalRole::Primary, port);
  testing::Till fresh("T2", db::TerminalRole::Client, port);
  testing::Till year(std::move(year_folder), "T3", db::TerminalRole::Client, port);
  primary.start();
  fresh.start();
  year.start();
  if (!testing::eventually([&] { return fresh.manager().has_live_link() && year.manager().has_live_link(); }, 10s)) {
    return state.SkipWithError("the clients did not connect");
  }
  if (!testing::catch_ups_done(log, 2)) return state.SkipWithError("the clients' first catch-ups did not end");
  std::vector<double> new_ms, year_ms;
  int n = 0;
  for (auto _ : state) {
    const std::string order = testing::sell_takeaway(primary, n++);
    if (order.empty()) return state.SkipWithError("the sale did not open");
    if (auto kot = primary.send_kot(order); !kot) return state.SkipWithError(kot.error().c_str());
    auto paid = primary.pay(order, testing::bill_of(primary, order), "relay-pay-" + std::to_string(n));
    if (!paid) return state.SkipWithError(paid.error().c_str());
    const auto started = std::chrono::steady_clock::now();
    const std::string& payment = paid->id;
    // Each client watched from a thread of its own: a read of one that is
    // busy writing waits for it, and must not hold up the other's.
    const auto heard_by = [&](testing::Till& client) {
      return std::async(std::launch::async, [&, started]() -> std::optional<double> {
        while (std::chrono::steady_clock::now() - started < 10s) {
          if (holds_payment(client, payment)) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
          }
          std::this_thread::sleep_for(200us);
        }
        return std::nullopt;
      });
    };
    auto on_new = heard_by(fresh);
    auto on_year = heard_by(year);
    const std::optional<double> at_new = on_new.get();
    const std::optional<double> at_year = on_year.get();
    if (!at_new || !at_year) return state.SkipWithError("the sale did not reach both clients");
    state.SetIterationTime(*at_year / 1000);
    new_ms.push_back(*at_new);
    year_ms.push_back(*at_year);
  }
  state.counters["p50_ms"] = percentile(year_ms, 0.5);
  state.counters["p90_ms"] = percentile(year_ms, 0.9);
  state.counters["new_p50_ms"] = percentile(new_ms, 0.5);
  state.counters["new_p90_ms"] = percentile(new_ms, 0.9);
  state.counters["year_over_new"] = state.counters["p50_ms"] / state.counters["new_p50_ms"];
}
BENCHMARK(BM_SaleHeardByAYearsClientBesideANewOne)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The copy of a sale that a client holds already applied again, as a
// catch-up's pull leaves the entries of every change of the cut to find
// their rows held: p50_us of one copy, in a transaction of its own.
void BM_HeldSaleCopyAppliedAgain(benchmark::State& state) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  testing::LogCapture log({"tavolyn_lib"}, std::nullopt);
  const std::uint16_t port = testing::unused_port();
  testing::Till primary("T1", db::TerminalRole::Primary, port);
  testing::Till client("T2", db::TerminalRole::Client, port);
  const std::string order = testing::sell_takeaway(primary, 2);
  if (order.empty()) return state.SkipWithError("the sale did not open");
  if (auto kot = primary.send_kot(order); !kot) return state.SkipWithError(kot.error().c_str());
  if (auto paid = primary.pay(order, testing::bill_of(primary, order), "held-pay"); !paid) {
    return state.SkipWithError(paid.error().c_str());
  }
  auto copy = primary.db().run([&](db::LockedConnection& c) { return tavolyn::sync::read_order_records(*c, "T1", order); });
  if (!copy) return state.SkipWithError(copy.error().c_str());
  const auto apply = [&] {
    return client.db().run([&](db::LockedConnection& c) -> tavolyn::Status {
      TRY(tavolyn::sync::apply_order_records(*c, *copy, "T1", std::chrono::system_clock::now()));
      return {};
    });
  };
  if (auto first = apply(); !first) return state.SkipWithError(first.error().c_str());
  std::vector<double> micros;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (auto again = apply(); !again) return state.SkipWithError(again.error().c_str());
    const auto took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started);
    state.SetIterationTime(took.count() / 1e6);
    micros.push_back(took.count());
  }
  state.counters["p50_us"] = percentile(micros, 0.5);
  state.counters["p90_us"] = percentile(micros, 0.9);
}
BENCHMARK(BM_HeldSaleCopyAppliedAgain)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
