// The billing screen asks for the applicable offers each time the cart
// changes: `get_applicable_offers` through the command body (lock, session
// check, candidate query, restrictions, rules and rewards of each offer,
// sort), with 200 active offers and a 30-line cart that qualifies for all of
// them, as p50 and p99 of single calls.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/offers/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr std::size_t kOffers = 200;
constexpr int kLines = 30;

// Ten categories of three items; each offer needs one category and takes a
// share off it, with every restriction set so that each is really tested.
void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 199) INSERT INTO n SELECT i FROM c;
    INSERT INTO categories (id, name) SELECT 'c-' || i, 'Category ' || i FROM n WHERE i < 10;
    INSERT INTO menu_items (id, category_id, name, price) SELECT 'm-' || i, 'c-' || (i % 10), 'Item ' || i, 100 + i
    FROM n WHERE i < 30;
    INSERT INTO offers (id, name, offer_type, is_active, priority, valid_from, applicable_days, applicable_hours,
                        applicable_order_types, min_order_amount, usage_limit, usage_count, per_customer_limit)
    SELECT 'o-' || i, 'Offer ' || i, 'category', 1, i % 7, '2000-01-01',
           '["monday","tuesday","wednesday","thursday","friday","saturday","sunday"]',
           '{"start":"00:00","end":"23:59"}', '["dine_in","takeaway"]', 100, 1000000, i, 5 FROM n;
    INSERT INTO offer_rules (id, offer_id, rule_type, category_id, min_quantity, rule_order)
    SELECT 'r-' || i, 'o-' || i, 'buy_category', 'c-' || (i % 10), 2, 0 FROM n;
    INSERT INTO offer_rewards (id, offer_id, reward_type, category_id, discount_type, discount_value, quantity, apply_to)
    SELECT 'w-' || i, 'o-' || i, 'discount_category', 'c-' || (i % 10), 'percent', 5 + i % 20, 1, 'cheapest' FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("offers", seed); }

GetApplicableOffersArgs cart(const std::string& token) {
  GetApplicableOffersArgs args;
  args.token = token;
  args.context.order_type = "dine_in";
  args.context.customer_phone = "9800000000";
  for (int i = 0; i < kLines; ++i) {
    double price = 100 + i;
    args.items.push_back(CartItemForEvaluation{"line-" + std::to_string(i), "m-" + std::to_string(i),
                                               "c-" + std::to_string(i % 10), 1, price, price});
    args.context.subtotal += price;
  }
  return args;
}

void BM_GetApplicableOffers(benchmark::State& state) {
  auto& b = bench_db();
  auto args = cart(b.token);
  auto first = offers::get_applicable_offers_command(b.context, args);
  if (!first) bench_failed("get_applicable_offers failed: " + first.error());
  if (first->size() != kOffers) bench_failed("get_applicable_offers gave " + std::to_string(first->size()) + " offers");
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto found = offers::get_applicable_offers_command(b.context, args);
    benchmark::DoNotOptimize(found);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

BENCHMARK(BM_GetApplicableOffers)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
