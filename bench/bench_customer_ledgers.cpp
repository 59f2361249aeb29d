// A customer's credit payment and points redemption, for a customer whose
// ledgers hold 10 rows and for a house account of a few years, 10,000 rows
// of each ledger (charges and payments, earns), every row dated before the
// new one. Timed through the command bodies (lock, session and permission
// check, the ledger's rules, the audit entry), one call on each ledger in
// turn so that both meet the same load, p50 and p99 of single calls:
// record_credit_payment of 0.01, and create_order of a takeaway that
// redeems one point. The first call of each is checked before anything is
// timed. The commands' clock steps past the credit payments' five-second
// guard before each call.
//
// Goal: each call on the long ledger within 2x of the same call on the
// short one (the `ratio` counter).

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/credit/commands.hpp"
#include "commands/orders/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kShort = 10;
constexpr int kLong = 10'000;

// The wall clock moved on by the steps taken.
class SteppingClock : public Clock {
 public:
  SystemTime now() const override { return std::chrono::system_clock::now() + std::chrono::seconds(steps_.load()); }
  void step(int seconds) { steps_ += seconds; }

 private:
  std::atomic<long long> steps_{0};
};

SteppingClock& stepping_clock() {
  static SteppingClock c;
  return c;
}

// Two customers' ledgers of `rows` rows each: charges of 500 and payments
// of 450 in turn, three hours apart from 2022 on, and earns of 100 points,
// each figure its ledger's sum.
std::string ledgers_of(const std::string& customer, int rows) {
  const std::string n = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(rows - 1) + ") ";
  return "INSERT INTO customers (id, phone, name) VALUES ('" + customer + "', '9" + std::to_string(rows) + "', '" +
         customer + "');" + n +
         "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, "
         "idempotency_key, terminal_id, created_at) SELECT '" + customer + "-ct-' || i, '" + customer +
         "', CASE WHEN i % 2 = 0 THEN 'charge' ELSE 'payment' END, CASE WHEN i % 2 = 0 THEN 500 ELSE -450 END, 0, '" +
         customer + "-key-' || i, 'T1', strftime('%Y-%m-%dT%H:%M:%S+05:30', '2022-01-01', '+' || (i * 3) || ' hours') "
         "FROM n;" + n +
         "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, created_at) "
         "SELECT '" + customer + "-lt-' || i, '" + customer + "', 'earn', 100, 0, datetime('2022-01-01', '+' || "
         "(i * 3) || ' hours') FROM n;"
         "UPDATE customers SET credit_balance = (SELECT SUM(amount) FROM credit_transactions WHERE customer_id = '" +
         customer + "'), loyalty_points = (SELECT SUM(points) FROM loyalty_transactions WHERE customer_id = '" +
         customer + "') WHERE id = '" + customer + "';";
}

BenchDatabase& bench_db() {
  return seeded_bench_database("customer-ledgers", [](db::Connection& conn) {
    auto seeded = conn.execute_batch("BEGIN; UPDATE settings SET credit_enabled = 1, loyalty_enabled = 1 WHERE id = 1;" +
                                     ledgers_of("short", kShort) + ledgers_of("house", kLong) + "COMMIT;");
    if (!seeded) bench_failed("seeding the ledgers: " + seeded.error().text());
    gather_statistics_as_the_program_does(conn);
  });
}

BenchDatabase& bench() {
  BenchDatabase& b = bench_db();
  b.context.services.clock = &stepping_clock();
  return b;
}

// Times `call` for the short ledger and the long one in turn; the first
// answer of each checked by `good` first.
template <class Call, class Good>
void time_both(benchmark::State& state, Call call, Good good) {
  for (const char* customer : {"short", "house"}) {
    stepping_clock().step(6);
    auto first = call(customer);
    if (!first || !good(*first)) bench_failed(std::string("the first call for ") + customer + " failed: " +
                                              (first ? std::string("a wrong answer") : first.error()));
  }
  std::vector<double> short_us, long_us;
  for (auto _ : state) {
    for (auto* into : {&short_us, &long_us}) {
      stepping_clock().step(6);
      const auto start = std::chrono::steady_clock::now();
      auto result = call(into == &short_us ? "short" : "house");
      const auto took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      if (!result) bench_failed(result.error());
      benchmark::DoNotOptimize(result);
      into->push_back(took);
    }
  }
  std::sort(short_us.begin(), short_us.end());
  std::sort(long_us.begin(), long_us.end());
  const auto at = [](const std::vector<double>& v, std::size_t per100) {
    return v[std::min(v.size() - 1, v.size() * per100 / 100)];
  };
  state.counters["short_p50_us"] = at(short_us, 50);
  state.counters["short_p99_us"] = at(short_us, 99);
  state.counters["long_p50_us"] = at(long_us, 50);
  state.counters["long_p99_us"] = at(long_us, 99);
  state.counters["ratio"] = at(long_us, 50) / at(short_us, 50);
  state.SetLabel("10 rows against 10,000; goal: ratio <= 2");
}

void BM_CreditPayment(benchmark::State& state) {
  auto& b = bench();
  int paid = 0;
  time_both(
      state,
      [&](const char* customer) {
        RecordCreditPaymentArgs args;
        args.token = b.token;
        args.input = {customer, 0.01, "cash", std::nullopt, std::nullopt, "bench-pay-" + std::to_string(++paid)};
        return credit::record_credit_payment_command(b.context, std::move(args));
      },
      [](const models::CreditTransaction& t) { return t.transaction_type == "payment" && t.amount == -0.01; });
}

void BM_PointsRedemption(benchmark::State& state) {
  auto& b = bench();
  time_both(
      state,
      [&](const char* customer) {
        CreateOrderArgs args;
        args.token = b.token;
        args.input.order_type = "takeaway";
        args.input.customer_id = customer;
        args.input.loyalty_points_to_redeem = 1;
        return orders::create_order_command(b.context, std::move(args));
      },
      [](const models::Order& o) { return o.loyalty_points_redeemed == 1; });
}

BENCHMARK(BM_CreditPayment)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_PointsRedemption)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
