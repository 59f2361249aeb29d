// The customers screen's page, list_customers_paginated, as its window asks
// for it (session check, the audit entry, the count, the page of 50), sorted
// by each key the screen sorts by, each way:
//
// - on a register of 50,000 customers (a busy restaurant's regulars after a
//   few years: every tenth never ordered, and so has no last visit), with
//   the statistics the program's own start gathers on it;
// - on a new folder holding one page of them (50).
//
// The two folders are called in turn, so that both meet the same load (the
// audit entry's commit waits on the disk). Each call is checked first: a
// page of 50 in the order asked for, and the folder's total. Goal: on the
// register, p50 within 1.5x the new folder's of the same sort (counter
// p50_over_new_folder).

#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/customers/commands.hpp"
#include "db/init.hpp"
#include "db/local_time.hpp"
#include "polled_call.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kRegister = 50'000;
constexpr int kPage = 50;

// `count` customers: names that sort apart from their numbers, counts and
// sums of orders that repeat, created over three years and last seen over
// the last one (stamped with the offset, as the till writes them).
std::string customers_sql(int count) {
  return "BEGIN; WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(count - 1) +
         ") INSERT INTO customers (id, phone, name, total_orders, total_spent, last_order_at, created_at, updated_at) "
         "SELECT 'cust-' || i, '9' || printf('%09d', i), "
         "char(65 + (i * 7) % 26) || char(97 + (i * 11) % 26) || 'name ' || i, (i * 13) % 97, ((i * 37) % 100000) / 4.0, "
         "CASE WHEN i % 10 = 0 THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%S+05:30', '2024-01-01', "
         "'+' || ((i * 7919) % 525600) || ' minutes') END, "
         "strftime('%Y-%m-%dT%H:%M:%S+05:30', '2021-01-01', '+' || ((i * 104729) % 1576800) || ' minutes'), "
         "strftime('%Y-%m-%dT%H:%M:%S+05:30', '2024-06-01') FROM c; COMMIT;";
}

BenchDatabase& made(const char* name, int count) {
  auto* db = new BenchDatabase(name);
  remove_at_exit(db->dir);
  auto conn = db->context.db->lock();
  if (auto r = (**conn).execute_batch(customers_sql(count)); !r) bench_failed("seeding: " + r.error().text());
  if (auto r = db::initialize_schema(**conn, db->dir); !r) bench_failed("the program's start: " + r.error().text());
  return *db;
}

BenchDatabase& the_register() {
  static BenchDatabase& b = made("customers-register", kRegister);
  return b;
}
BenchDatabase& new_folder() {
  static BenchDatabase& b = made("customers-new", kPage);
  return b;
}

struct Sort {
  const char* key;
  const char* order;
};
constexpr Sort kSorts[] = {{"name", "asc"},        {"name", "desc"},        {"createdAt", "asc"},
                           {"createdAt", "desc"},  {"totalSpent", "asc"},   {"totalSpent", "desc"},
                           {"totalOrders", "asc"}, {"totalOrders", "desc"}, {"lastOrderAt", "asc"},
                           {"lastOrderAt", "desc"}};

// The field the page is sorted by, comparable across rows.
double sort_value(const models::Customer& c, std::string_view key) {
  if (key == "totalSpent") return c.total_spent;
  if (key == "totalOrders") return c.total_orders;
  const std::optional<std::string>& at = key == "createdAt" ? std::optional<std::string>(c.created_at) : c.last_order_at;
  // No last visit sorts before any.
  return at ? static_cast<double>(db::stamp_instant(*at).value_or(0)) : -1;
}

std::string check_page(const models::CustomerPage& page, int total, const Sort& sort) {
  if (page.total != total) return "total " + std::to_string(page.total) + ", not " + std::to_string(total);
  if (page.customers.size() != kPage) return "a page of " + std::to_string(page.customers.size());
  const bool down = std::string_view(sort.order) == "desc";
  for (std::size_t i = 1; i < page.customers.size(); ++i) {
    const auto& a = page.customers[i - 1];
    const auto& b = page.customers[i];
    const bool in_order = std::string_view(sort.key) == "name"
                              ? (down ? a.name >= b.name : a.name <= b.name)
                              : (down ? sort_value(a, sort.key) >= sort_value(b, sort.key)
                                      : sort_value(a, sort.key) <= sort_value(b, sort.key));
    if (!in_order) return "not sorted at " + a.id + ", " + b.id;
  }
  return {};
}

// Times the page call by call, in turn on the new folder and on the
// register, so that both meet the same load, after one call on each that
// must answer its page.
void BM_CustomersPage(benchmark::State& state) {
  const Sort& sort = kSorts[state.range(0)];
  state.SetLabel(std::string(sort.key) + " " + sort.order + "; goal: p50 on 50,000 <= 1.5x the new folder's");
  struct Folder {
    BenchDatabase& db;
    int total;
    ListCustomersPaginatedArgs args;
  };
  Folder folders[] = {{new_folder(), kPage, {}}, {the_register(), kRegister, {}}};
  for (Folder& f : folders) {
    f.args = {f.db.token, CustomerListInput{std::nullopt, kPage, 0, sort.key, sort.order}};
    auto first = customers::list_customers_paginated_command(f.db.context, f.args);
    if (const auto wrong = first ? check_page(*first, f.total, sort) : "failed: " + first.error(); !wrong.empty()) {
      state.SkipWithError((std::string(sort.key) + " " + sort.order + ": " + wrong).c_str());
      return;
    }
  }
  const auto page_of = [&](Folder& f) {
    return [&] { return customers::list_customers_paginated_command(f.db.context, f.args).ok(); };
  };
  time_in_turn(state, page_of(folders[0]), page_of(folders[1]), "list_customers_paginated failed");
}

BENCHMARK(BM_CustomersPage)->DenseRange(0, std::size(kSorts) - 1)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
