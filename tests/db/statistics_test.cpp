#include "db/statistics.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/init.hpp"
#include "db_test_util.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::db {
namespace {

using test::count;

std::vector<std::string> needing(Connection& c) {
  auto tables = tables_needing_statistics(c);
  EXPECT_TRUE(tables.ok()) << tables.error().text();
  return tables.ok() ? *tables : std::vector<std::string>{"<failed>"};
}

void exec(Connection& c, const std::string& sql) {
  auto done = c.execute_batch(sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().text();
}

// `n` more rows of t, on days of 100 rows each.
void add_rows(Connection& c, int n) {
  exec(c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
              ") INSERT INTO t (day, status) SELECT 'd' || (i / 100), 'completed' FROM k");
}

TEST(PlannerStatistics, ATableGetsThemOnceItHoldsEnoughRowsAndAgainOnceItHasDoubled) {
  auto c = Connection::open(":memory:").value();
  exec(c, "CREATE TABLE t (id INTEGER PRIMARY KEY, day TEXT, status TEXT); CREATE INDEX t_day ON t(day);"
          "CREATE TABLE small (id INTEGER PRIMARY KEY, v); INSERT INTO small (v) VALUES (1), (2), (3);"
          "PRAGMA analysis_limit = 77");
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> needs;
  };
  const std::vector<Step> steps = {
      {"too few rows", [&] { add_rows(c, 999); }, {}},
      {"enough rows", [&] { add_rows(c, 1); }, {"t"}},
      {"grown, not yet doubled", [&] { add_rows(c, 999); }, {}},
      {"doubled", [&] { add_rows(c, 1); }, {"t"}},
      // The largest rowid runs ahead of the rows; they are counted first.
      {"rows replaced by as many",
       [&] {
         exec(c, "DELETE FROM t WHERE id <= 1900");
         add_rows(c, 1900);
       },
       {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(needing(c), step.needs);
    auto gathered = gather_needed_statistics(c);
    ASSERT_TRUE(gathered.ok()) << gathered.error().text();
    EXPECT_EQ(*gathered, step.needs.size());
    EXPECT_EQ(needing(c), std::vector<std::string>{});
    EXPECT_EQ(count(c, "PRAGMA analysis_limit"), 77) << "the connection's own limit is put back";
  }
  EXPECT_GT(count(c, "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 't'"), 0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'small'"), 0);
}

// One day of a sales report's payments per method, shaped as the report
// reads its days: without statistics SQLite reads every completed payment
// for each day (27 s over a year) instead of the day's orders' payments.
constexpr const char* kPaymentsOfTheDays =
    "SELECT o.business_date, p.payment_method, COUNT(*), SUM(p.amount) FROM json_each(?1) AS raw_day "
    "CROSS JOIN orders o ON o.business_date = raw_day.value JOIN payments p ON p.order_id = o.id "
    "WHERE p.status = 'completed' AND o.status IN ('completed', 'paid') "
    "GROUP BY o.business_date, o.order_type, p.payment_method";

bool reads_payments_by_order(Connection& c) {
  auto stmt = c.prepare(std::string("EXPLAIN QUERY PLAN ") + kPaymentsOfTheDays);
  EXPECT_TRUE(stmt.ok()) << stmt.error().text();
  bool by_order = false;
  while (stmt.ok() && stmt->step().value_or(false)) {
    const auto detail = stmt->row().get<std::string>(3).value_or("");
    if (detail.starts_with("SEARCH p ") && detail.find("order_id=?") != std::string::npos) by_order = true;
  }
  return by_order;
}

class OpenedYear : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_demo_credentials_env();
    file_ = testing::make_fresh_database_file(dir_.path());
    auto conn = open_connection(file_).value();
    // Eleven days of 100 orders, each paid.
    exec(conn,
         "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 1099) "
         "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, "
         "business_date, terminal_id, created_at, updated_at) SELECT 'o' || i, 'T1-' || i, 'dine_in', 'completed', "
         "100, 5, 105, date('2026-03-01', '+' || (i / 100) || ' days'), 'T1', '2026-03-01T12:00:00+05:30', "
         "'2026-03-01T12:00:00+05:30' FROM k;"
         "INSERT INTO payments (id, order_id, amount, payment_method, status) "
         "SELECT 'p' || id, id, grand_total, 'cash', 'completed' FROM orders");
  }
  testing::TempDir dir_;
  std::filesystem::path file_;
};

TEST_F(OpenedYear, TheNextOpeningGathersWhatTheFileLacksAndThePaymentsAreReadByOrder) {
  {
    auto before = open_connection(file_).value();
    EXPECT_FALSE(reads_payments_by_order(before)) << "the fault without statistics";
  }
  for (const char* opening : {"a file that never had statistics", "a table rebuilt since, its figures gone"}) {
    SCOPED_TRACE(opening);
    auto opened = init_database(file_);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    auto conn = (*opened)->lock();
    EXPECT_EQ(count(**conn, "SELECT COUNT(DISTINCT tbl) FROM sqlite_stat1 WHERE tbl IN ('orders', 'payments')"), 2);
    EXPECT_TRUE(reads_payments_by_order(**conn));
    exec(**conn, "DELETE FROM sqlite_stat1 WHERE tbl = 'payments'");
  }
}

TEST_F(OpenedYear, TheHostGathersOneTablePerWrite) {
  auto opened = init_database(file_);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  auto& db = **opened;
  {
    auto conn = db.lock();
    exec(**conn, "DELETE FROM sqlite_stat1");
  }
  auto gathered = gather_needed_statistics_in_steps(db);
  ASSERT_TRUE(gathered.ok()) << gathered.error();
  EXPECT_EQ(gathered->tables, (std::vector<std::string>{"orders", "payments"}));
  EXPECT_GT(gathered->longest_write.count(), 0);
  auto again = gather_needed_statistics_in_steps(db);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->tables.empty());
  auto conn = db.lock();
  EXPECT_TRUE(reads_payments_by_order(**conn));
}

}  // namespace
}  // namespace tavolyn::db
