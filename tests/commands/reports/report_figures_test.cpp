// The range reports' kept day figures: after every kind of write, a report
// that sums kept figures of its fresh days and raw rows of its stale ones
// answers exactly what the same report summed from the raw rows alone
// answers; the writes mark exactly their days stale; and the days a read
// met stale go to the host's refresher, never written by the read itself.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/reports/report_figures.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "reports_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

// Keeps the days a read hands over.
class RecordingRefresh final : public commands::ReportDayRefresh {
 public:
  void refresh_later(std::vector<std::string> days) override {
    std::lock_guard lock(mutex);
    for (auto& d : days) handed.insert(std::move(d));
  }
  std::set<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(handed, {});
  }
  std::mutex mutex;
  std::set<std::string> handed;
};

// Two answers alike: the same keys, texts and list lengths, and numbers
// that agree but for the order a float sum was added in (figures kept per
// day are added day by day, not line by line).
bool same_answer(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.to_double(), y = b.to_double();
    return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto &l = a.as_array(), &r = b.as_array();
    if (l.size() != r.size()) return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (!same_answer(l[i], r[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    const auto &l = a.as_object(), &r = b.as_object();
    if (l.size() != r.size()) return false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i].key != r[i].key || !same_answer(l[i].value, r[i].value)) return false;
    }
    return true;
  }
  return a == b;
}

bool same_answer(const std::string& a, const std::string& b) {
  auto l = json::parse(a);
  auto r = json::parse(b);
  return l.ok() && r.ok() ? same_answer(*l, *r) : a == b;
}

constexpr const char* kMonth = R"("startDate":"2025-04-01","endDate":"2025-04-30")";

class ReportFiguresTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    ctx_.services.report_days = &refresh_;
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    exec("UPDATE settings SET gst_number = '27AAAAA0000A1Z5' WHERE id = 1");
    exec("UPDATE menu_items SET hsn_code = '996331' WHERE id = 'mi-paneer'");
    exec("INSERT INTO tables (id, table_number, section) VALUES ('t1', 'A1', 'main'), ('t2', 'A2', 'patio')");
  }
  void TearDown() override {
    find_stale_days_from(kStaleDaysFoundSideBySide);
    ReportsTest::TearDown();
  }

  // What the day's close does for its day, here for every day of the month.
  void keep_month() {
    with_conn([&](db::Connection& c) {
      std::vector<std::string> days;
      for (int d = 1; d <= 30; ++d) days.push_back("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
      auto kept = refresh_report_days(c, days);
      ASSERT_TRUE(kept.ok()) << kept.error().text();
    });
  }

  std::set<std::string> fresh_days() {
    return with_conn([&](db::Connection& c) {
      auto days = c.query_column<std::string>("SELECT business_date FROM report_fresh_days");
      EXPECT_TRUE(days.ok());
      return days.ok() ? std::set<std::string>(days->begin(), days->end()) : std::set<std::string>{};
    });
  }

  // The reports' answers with the figures as they are now, and with none
  // kept at all (every day summed from its rows); the kept state is put back.
  void expect_reports_match_raw(const std::string& step) {
    const std::string month = kMonth;
    const std::vector<std::pair<const char*, std::string>> reports = {
        {"get_gstr1_data", month},
        {"get_hsn_summary", month},
        {"get_tax_report_extended", month},
        {"get_sales_report", month},
        {"get_sales_report", month + R"(,"orderType":"dine_in")"},
        {"get_sales_comparison", R"("startDate":"2025-04-06","endDate":"2025-04-07")"},
        {"get_item_sales_report", month},
        {"get_item_sales_report", month + R"(,"categoryId":"cat-food","searchQuery":"Naan","sortBy":"revenue")"},
        {"get_item_profitability", month},
        {"get_hourly_distribution", month},
        {"get_sales_heatmap", month},
        {"get_table_report", month},
        {"get_discount_report", month},
        {"get_kot_timing_report", month},
        {"get_waiter_sales_report", month},
        {"get_waiter_performance", month},
        {"get_aggregator_report", month},
        {"get_aggregator_report", month + R"(,"platform":"Zomato")"},
        {"preview_sales_report", month},
        {"preview_items_report", month},
        {"get_food_cost_report", month},
        {"get_food_cost_report", month + R"(,"costMode":"current","targetPercentage":30)"},
        {"get_food_cost_by_category_report", month},
        {"get_food_cost_by_category_report", month + R"(,"costMode":"current")"},
    };
    std::vector<std::string> kept;
    for (const auto& [report, args] : reports) kept.push_back(ok(report, args));
    exec("CREATE TABLE saved_fresh AS SELECT * FROM report_fresh_days; DELETE FROM report_fresh_days;");
    // Every stale day summed from its rows by each statement, and every
    // stale day's figures found side by side and read as kept.
    for (const std::size_t found_from : ways_) {
      const char* way = found_from == 1 ? "found:" : "raw:  ";
      find_stale_days_from(found_from);
      // A failed finding falls back to the rows' sums, which give the same answers.
      testing::LogCapture log("tavolyn_lib::commands::reports", std::nullopt);
      for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::string raw = ok(reports[i].first, reports[i].second);
        EXPECT_TRUE(same_answer(kept[i], raw))
            << reports[i].first << " after " << step << "\nkept:  " << kept[i] << "\n" << way << " " << raw;
      }
      EXPECT_FALSE(log.has("finding their figures failed")) << step << ": " << log.text();
    }
    find_stale_days_from(kStaleDaysFoundSideBySide);
    exec("INSERT INTO report_fresh_days SELECT * FROM saved_fresh; DROP TABLE saved_fresh;");
  }

  // Two days of invoices: a registered customer's bill with a charge and a
  // beer, walk-in bills at two rates, an aggregator's takeaway, a cancelled bill.
  void seed_two_days() {
    sale({.id = "o1", .date = "2025-04-05", .subtotal = 1200, .service = 100, .tax = 112.2, .vat = 20,
          .food = 1000, .liquor = 200, .grand_total = 1432.2, .created_at = "2025-04-05T20:10:00+05:30",
          .table = "A1", .customer_gstin = "29ABCDE1234F1Z5", .order_number = "INV-2"});
    line({.id = "l1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .unit_price = 300, .tax_rate = 5,
          .total = 600});
    line({.id = "l2", .order_id = "o1", .item_id = "mi-naan", .quantity = 4, .unit_price = 100, .tax_rate = 18,
          .total = 400});
    line({.id = "l3", .order_id = "o1", .item_id = "mi-beer", .quantity = 2, .tax_rate = 18, .total = 200,
          .is_liquor = 1});
    sale({.id = "o2", .date = "2025-04-05", .subtotal = 300, .service = 10, .tax = 15.5, .grand_total = 325.5,
          .created_at = "2025-04-05T13:30:00+05:30", .table = "A1", .order_number = "INV-3"});
    line({.id = "l4", .order_id = "o2", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 100});
    line({.id = "l5", .order_id = "o2", .item_id = "mi-paneer", .quantity = 1, .tax_rate = 12, .total = 200});
    sale({.id = "o3", .date = "2025-04-06", .type = "takeaway", .subtotal = 200, .grand_total = 200,
          .source = "zomato", .order_number = "INV-4"});
    line({.id = "l6", .order_id = "o3", .item_id = "mi-paneer", .quantity = 1, .tax_rate = 5, .total = 200});
    sale({.id = "o4", .date = "2025-04-06", .subtotal = 101, .tax = 5.05, .discount = 10, .grand_total = 106.05,
          .created_at = "2025-04-07T00:30:00+05:30", .table = "A2", .order_number = "INV-5"});
    line({.id = "l7", .order_id = "o4", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 101});
    sale({.id = "o5", .date = "2025-04-06", .status = "cancelled", .subtotal = 50, .grand_total = 50,
          .order_number = "INV-6"});
    exec("UPDATE orders SET created_by = '" + std::string(testing::kOwnerId) + "' WHERE id IN ('o1', 'o3', 'o4')");
    // The kitchen's costs: stored on some lines, and the paneer's recipe.
    exec("UPDATE order_items SET food_cost = 80 WHERE id IN ('l1', 'l6')");
    exec("UPDATE order_items SET food_cost = 12.5 WHERE id = 'l2'");
    exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', "
         "'unit_kg', 9, 400)");
    exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES ('r-paneer', "
         "'mi-paneer', 's-paneer', 0.2, 'unit_kg', 1)");
    exec("INSERT INTO kots (id, kot_number, order_id, station, status, business_date, created_at, acknowledged_at, "
         "completed_at) VALUES ('ka', 'K-T1-101', 'o1', 'kitchen', 'completed', '2025-04-05', "
         "'2025-04-05T20:12:00+05:30', '2025-04-05T20:13:00+05:30', '2025-04-05T20:30:00+05:30'), ('kb', "
         "'K-T1-102', 'o3', 'bar', 'pending', '2025-04-06', '2025-04-06T19:06:00+05:30', NULL, NULL)");
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission) "
         "VALUES ('ag1', 'o3', 'zomato', 'Z-1', 'delivered', 20)");
  }

  RecordingRefresh refresh_;
  // The ways stale days are read in expect_reports_match_raw, as the least
  // stale days that have their figures found side by side.
  std::vector<std::size_t> ways_ = {std::numeric_limits<std::size_t>::max(), 1};
};

// The longest tests compare one way each, so that they run side by side.
enum class Way : std::uint8_t { raw, found };

class EveryWayTest : public ReportFiguresTest, public ::testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    ReportFiguresTest::SetUp();
    ways_ = {GetParam() == Way::raw ? std::numeric_limits<std::size_t>::max() : 1};
  }
};

INSTANTIATE_TEST_SUITE_P(StaleDays, EveryWayTest, ::testing::Values(Way::raw, Way::found),
                         [](const ::testing::TestParamInfo<Way>& way) {
                           return way.param == Way::raw ? "SummedFromTheRows" : "FoundSideBySide";
                         });

TEST_P(EveryWayTest, EveryReportEqualsTheRawSumsAfterEveryWrite) {
  seed_two_days();
  expect_reports_match_raw("the first two days, none kept");
  keep_month();
  expect_reports_match_raw("the month kept");

  struct Step {
    const char* name;
    std::function<void()> write;
    bool then_keep;  // the day's close (or the refresher) keeps the month afterwards
  };
  const std::vector<Step> steps = {
      {"a new day's orders",
       [&] {
         sale({.id = "o6", .date = "2025-04-07", .subtotal = 500, .tax = 25, .grand_total = 525,
               .order_number = "INV-7"});
         line({.id = "l8", .order_id = "o6", .item_id = "mi-paneer", .quantity = 5, .tax_rate = 5, .total = 500});
       },
       false},
      {"a line edited on a kept day", [&] { exec("UPDATE order_items SET total_price = 450 WHERE id = 'l1'"); }, true},
      // A line's own discount is the bill's only manual one; a reason and a
      // type on a bill without a discount count under none of them.
      {"a line discounted, a reason given without a discount",
       [&] {
         exec("UPDATE order_items SET discount_amount = 30, total_price = 420 WHERE id = 'l1'");
         exec("UPDATE orders SET discount_reason = 'Regular', discount_type = 'percentage' WHERE id = 'o3'");
       },
       true},
      {"a line's stored food cost changed", [&] { exec("UPDATE order_items SET food_cost = 95 WHERE id = 'l6'"); },
       true},
      {"a line added to a kept day",
       [&] { line({.id = "l9", .order_id = "o2", .item_id = "mi-naan", .quantity = 2, .tax_rate = 18, .total = 80}); },
       true},
      {"a line removed", [&] { exec("DELETE FROM order_items WHERE id = 'l4'"); }, true},
      {"a ticket completed on a kept day",
       [&] {
         exec("UPDATE kots SET status = 'completed', completed_at = '2025-04-06T19:20:00+05:30' WHERE id = 'kb'");
       },
       true},
      {"a platform order's status moved",
       [&] { exec("UPDATE aggregator_orders SET status = 'picked_up', platform_commission = 25 WHERE id = 'ag1'"); },
       true},
      {"an offer applied to a kept bill",
       [&] {
         exec("INSERT INTO offers (id, name, offer_type, valid_from) VALUES ('of1', 'Happy Hour', 'percentage', "
              "'2025-01-01')");
         exec("UPDATE orders SET offer_id = 'of1', offer_discount_amount = 15 WHERE id = 'o2'");
         exec("INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount) VALUES ('oo1', 'o2', "
              "'of1', 'Happy Hour', 15)");
       },
       true},
      {"a bill cancelled after it was kept", [&] { exec("UPDATE orders SET status = 'cancelled' WHERE id = 'o4'"); },
       false},
      {"a refund's reversal of the bill", [&] { exec("UPDATE orders SET status = 'refunded' WHERE id = 'o2'"); }, true},
      {"a prior-period credit note",
       [&] {
         exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
              "subtotal, cgst_amount, sgst_amount, vat_amount, total_amount, business_date, created_at, status) "
              "VALUES ('cn1', 'CN-000001', 'o1', 'INV-2', 'returned', 100, 2.5, 2.5, 0, 105, '2025-04-07', "
              "'2025-04-07T20:00:00+05:30', 'issued')");
       },
       false},
      {"an import writing an old day's bill",
       [&] {
         exec("INSERT OR REPLACE INTO orders (id, order_number, order_type, status, business_date, terminal_id, "
              "subtotal, tax_amount, grand_total, created_at, updated_at, source) VALUES ('o7', 'INV-1', 'dine_in', "
              "'completed', '2025-04-02', 'T2', 250, 12.5, 262.5, '2025-04-02T13:00:00+05:30', "
              "'2025-04-02T13:00:00+05:30', 'pos')");
         exec("INSERT OR IGNORE INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
              "total_price, is_liquor) VALUES ('l10', 'o7', 'mi-naan', 'mi-naan', 2, 125, 5, 250, 0)");
       },
       false},
      {"a bill moved to another day", [&] { exec("UPDATE orders SET business_date = '2025-04-08' WHERE id = 'o1'"); },
       true},
      {"an item's code changed", [&] { exec("UPDATE menu_items SET hsn_code = '2106' WHERE id = 'mi-naan'"); },
       false},
      // Only with the foreign keys off, as a repair or an older import might.
      {"a sold item removed from the menu",
       [&] { exec("PRAGMA foreign_keys = OFF; DELETE FROM menu_items WHERE id = 'mi-naan'; PRAGMA foreign_keys = ON;"); },
       true},
      {"prices now include tax", [&] { exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1"); }, true},
      {"the aggregator rule turned off",
       [&] { exec("UPDATE settings SET skip_tax_for_aggregators = 0 WHERE id = 1"); }, true},
  };
  for (const auto& step : steps) {
    step.write();
    expect_reports_match_raw(step.name);
    if (step.then_keep) {
      keep_month();
      expect_reports_match_raw(std::string(step.name) + ", then kept");
    }
  }
}

// A range whose stale days lie in several runs, fresh days between them:
// the range's first and last days, a single day among fresh ones, days
// without orders. Each report answers as the raw rows do, and a read hands
// over exactly the stale days.
TEST_P(EveryWayTest, StaleDaysInSeveralRunsAnswerAsTheRawRows) {
  seed_two_days();
  // Sales on the month's edges and between the two seeded days' neighbours,
  // at two rates, one of them a platform's takeaway with a charge.
  struct Edge {
    const char* day;
    const char* type;
    std::optional<std::string> source;
  };
  int n = 0;
  for (const Edge& edge : {Edge{"2025-04-01", "dine_in", {}}, Edge{"2025-04-02", "takeaway", "swiggy"},
                           Edge{"2025-04-10", "dine_in", {}}, Edge{"2025-04-15", "delivery", "zomato"},
                           Edge{"2025-04-29", "dine_in", {}}, Edge{"2025-04-30", "takeaway", {}}}) {
    const std::string id = "e" + std::to_string(++n);
    sale({.id = id, .date = edge.day, .type = edge.type, .subtotal = 330, .packaging = 20, .tax = 31.5,
          .grand_total = 381.5, .created_at = std::string(edge.day) + "T19:45:00+05:30", .source = edge.source,
          .order_number = "INV-" + std::to_string(10 + n)});
    line({.id = id + "a", .order_id = id, .item_id = "mi-paneer", .quantity = 1, .unit_price = 230, .tax_rate = 12,
          .total = 230});
    line({.id = id + "b", .order_id = id, .item_id = "mi-naan", .quantity = 1, .unit_price = 100, .tax_rate = 5,
          .total = 100});
  }
  const auto date = [](int d) { return "2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d); };
  struct Case {
    const char* name;
    std::set<int> stale;  // days of April; every other day of the month is kept
  };
  const Case cases[] = {
      {"runs at both edges and single days between fresh ones", {1, 2, 6, 10, 30}},
      {"the first and the last day alone", {1, 30}},
      {"a single day", {6}},
      {"a single day without orders", {4}},
      {"every day but one", [] {
         std::set<int> all;
         for (int d = 1; d <= 30; ++d) all.insert(d);
         all.erase(5);
         return all;
       }()},
      {"a run of days, some without orders, up to the last", {25, 26, 27, 28, 29, 30}},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM report_fresh_days");
    std::vector<std::string> kept;
    std::set<std::string> stale;
    for (int d = 1; d <= 30; ++d) {
      if (c.stale.contains(d)) {
        stale.insert(date(d));
      } else {
        kept.push_back(date(d));
      }
    }
    with_conn([&](db::Connection& conn) { ASSERT_TRUE(refresh_report_days(conn, kept).ok()); });
    refresh_.taken();
    ok("get_sales_report", kMonth);
    EXPECT_EQ(refresh_.taken(), stale) << c.name;
    expect_reports_match_raw(c.name);
  }
}

// A line whose number columns hold text (written behind the program's back)
// is summed as SQL sums it: the day's item figures are then made by SQL.
TEST_F(ReportFiguresTest, ALineWithTextInItsNumbersIsKeptAsSqlSumsIt) {
  seed_two_days();
  exec("UPDATE order_items SET is_liquor = 'yes' WHERE id = 'l3'");
  keep_month();
  // MAX ranks a text above every number.
  with_conn([&](db::Connection& c) {
    auto liquor = c.query_one<std::string>("SELECT liquor FROM report_day_items WHERE item_id = 'mi-beer'");
    ASSERT_TRUE(liquor.ok()) << liquor.error().text();
    EXPECT_EQ(*liquor, "yes");
  });
  expect_reports_match_raw("a line with text in its numbers");
}

// A kept count of a table's hour held as text (written behind the program's
// back) is summed as SQL sums it, as the number it reads as.
TEST_F(ReportFiguresTest, ATableHourWithTextInItsCountIsSummedAsSqlSumsIt) {
  seed_two_days();
  keep_month();
  const std::string numbers = ok("get_table_report", kMonth);
  ASSERT_NE(numbers.find(R"("sectionPeakHours":[{"section":"main")"), std::string::npos) << numbers;
  exec("UPDATE report_day_table_hours SET orders = CAST(orders AS TEXT)");
  EXPECT_EQ(ok("get_table_report", kMonth), numbers);
}

// Sales whose table number or order type is a blob (written behind the
// program's back) are kept as SQL groups them: apart from the same text.
TEST_F(ReportFiguresTest, SalesWithABlobWhereTheFiguresGroupAreKeptAsSqlGroupsThem) {
  seed_two_days();
  exec("UPDATE orders SET table_number = CAST('A1' AS BLOB) WHERE id = 'o2'");
  exec("UPDATE orders SET order_type = CAST('dine_in' AS BLOB) WHERE id = 'o4'");
  keep_month();
  expect_reports_match_raw("sales with blobs where the figures group");
}

// A discount's reason that is a blob, or an amount that is a text (written
// behind the program's back), is kept as SQL groups and sums it.
TEST_F(ReportFiguresTest, DiscountsWithABlobOrATextAreKeptAsSqlSumsThem) {
  seed_two_days();
  exec("UPDATE orders SET discount_amount = 10, discount_reason = CAST('Regular' AS BLOB) WHERE id = 'o3'");
  keep_month();
  expect_reports_match_raw("a discount's reason that is a blob");
  exec("UPDATE orders SET offer_discount_amount = 'five' WHERE id = 'o2'");
  keep_month();
  expect_reports_match_raw("an offer's amount that is a text");
}

TEST_F(ReportFiguresTest, EachWriteMarksExactlyItsDaysStale) {
  seed_two_days();
  sale({.id = "o8", .date = "2025-04-10", .subtotal = 100, .tax = 5, .grand_total = 105});
  const std::set<std::string> all = {"2025-04-05", "2025-04-06", "2025-04-10"};
  struct Case {
    const char* write;
    std::set<std::string> stale;
  };
  const Case cases[] = {
      {"INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, subtotal, "
       "grand_total, created_at, updated_at) VALUES ('o9', 'INV-9', 'dine_in', 'paid', '2025-04-06', 'T1', 10, 10, "
       "'2025-04-06T12:00:00+05:30', '2025-04-06T12:00:00+05:30')",
       {"2025-04-06"}},
      {"UPDATE orders SET tax_amount = 1 WHERE id = 'o1'", {"2025-04-05"}},
      {"UPDATE orders SET business_date = '2025-04-10' WHERE id = 'o2'", {"2025-04-05", "2025-04-10"}},
      {"DELETE FROM orders WHERE id = 'o5'", {"2025-04-06"}},
      {"INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
       "VALUES ('l11', 'o8', 'mi-naan', 'mi-naan', 1, 100, 5, 100)",
       {"2025-04-10"}},
      {"UPDATE order_items SET quantity = 3 WHERE id = 'l6'", {"2025-04-06"}},
      {"UPDATE order_items SET order_id = 'o8' WHERE id = 'l7'", {"2025-04-06", "2025-04-10"}},
      {"DELETE FROM order_items WHERE id = 'l2'", {"2025-04-05"}},
      // Sold on the 5th (o1), the 6th (o3) and, since o2 moved, the 10th;
      // lines outlive their item only with the foreign keys off.
      {"PRAGMA foreign_keys = OFF; DELETE FROM menu_items WHERE id = 'mi-paneer'; PRAGMA foreign_keys = ON;",
       {"2025-04-05", "2025-04-06", "2025-04-10"}},
      {"INSERT INTO menu_items (id, category_id, name, price) VALUES ('mi-paneer', 'cat-food', 'Paneer', 300)",
       {"2025-04-05", "2025-04-06", "2025-04-10"}},
      // The menu's names and codes are read with the report.
      {"UPDATE menu_items SET name = 'Garlic Naan', hsn_code = '1905' WHERE id = 'mi-naan'", {}},
      {"INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount) "
       "VALUES ('p1', 'o1', 10, 'cash', 'completed', 10, 0)",
       {"2025-04-05"}},
      // A ticket counts on its own date and on its order's.
      {"INSERT INTO kots (id, kot_number, order_id, station, status, business_date, created_at) VALUES ('k1', "
       "'K-T1-001', 'o8', 'kitchen', 'pending', '2025-04-06', '2025-04-10T12:00:00+05:30')",
       {"2025-04-06", "2025-04-10"}},
      {"INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES ('ag2', 'o8', "
       "'swiggy', 'S-1', 'placed')",
       {"2025-04-10"}},
  };
  for (const auto& c : cases) {
    with_conn([&](db::Connection& conn) {
      auto kept = refresh_report_days(conn, std::vector<std::string>(all.begin(), all.end()));
      ASSERT_TRUE(kept.ok()) << kept.error().text();
    });
    exec(c.write);
    std::set<std::string> expected_fresh;
    for (const auto& day : all) {
      if (!c.stale.contains(day)) expected_fresh.insert(day);
    }
    EXPECT_EQ(fresh_days(), expected_fresh) << c.write;
  }
}

TEST_F(ReportFiguresTest, ARangeReadHandsItsStaleDaysOverAndWritesNothing) {
  seed_two_days();
  with_conn([&](db::Connection& c) { ASSERT_TRUE(refresh_report_days(c, {"2025-04-05"}).ok()); });
  ok("get_hsn_summary", R"("startDate":"2025-04-04","endDate":"2025-04-07")");
  // The 5th is fresh; the days without orders are handed over too, and kept
  // as empty by the refresher, so that later reads sum nothing for them.
  EXPECT_EQ(refresh_.taken(), (std::set<std::string>{"2025-04-04", "2025-04-06", "2025-04-07"}));
  EXPECT_EQ(fresh_days(), (std::set<std::string>{"2025-04-05"}));
  ok("get_gstr1_data", R"("startDate":"2025-04-05","endDate":"2025-04-05")");
  EXPECT_TRUE(refresh_.taken().empty());
}

// Only the tax figures depend on the settings: after a change of the
// tax-inclusive setting or the aggregator rule the other reports still read
// their kept figures (no day of theirs is stale), the tax reports sum their
// rows, and each answers as the raw rows do.
// A month with one day kept: the other days' figures are found side by
// side for the read, which still hands them to the refresher and leaves the
// file and the pool's connections as they were.
TEST_F(ReportFiguresTest, ARangeWhoseStaleFiguresAreFoundSideBySideWritesNothing) {
  seed_two_days();
  with_conn([&](db::Connection& c) { ASSERT_TRUE(refresh_report_days(c, {"2025-04-05"}).ok()); });
  const auto kept_rows = [&] {
    return count("SELECT (SELECT COUNT(*) FROM report_day_items) * 1000000 + (SELECT COUNT(*) FROM "
                 "report_day_hsn) * 1000 + (SELECT COUNT(*) FROM report_day_orders)");
  };
  const std::int64_t before = kept_rows();
  ASSERT_GT(before, 0);
  const std::string items = ok("get_item_sales_report", kMonth);
  const std::string gstr1 = ok("get_gstr1_data", kMonth);
  std::set<std::string> april;
  for (int d = 1; d <= 30; ++d) april.insert("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  april.erase("2025-04-05");
  EXPECT_EQ(refresh_.taken(), april);
  EXPECT_EQ(fresh_days(), (std::set<std::string>{"2025-04-05"}));
  EXPECT_EQ(kept_rows(), before);
  const auto temp_objects = db().read([](db::Connection& c) -> Result<std::int64_t> {
    return c.query_one<std::int64_t>("SELECT COUNT(*) FROM temp.sqlite_schema").value_or(-1);
  });
  EXPECT_EQ(temp_objects.value_or(-1), 0);
  // The read found them (it did not fall back to the rows): its own
  // connection shows the 6th's item figures as kept, the 5th's as the file has them.
  const auto found = db().read([&](db::Connection& c) -> Result<bool> {
    auto days = figure_days(c, "2025-04-01", "2025-04-30", FigureKind::settings_free, family::items);
    if (!days.ok() || days->found == nullptr || days->stale_json != "[]" || days->stale.size() != 29) return false;
    const auto rows = [&](db::Connection& on, const char* day) {
      return on.query_one<std::int64_t>("SELECT COUNT(*) FROM report_day_items f JOIN report_fresh_days d ON "
                                        "d.business_date = f.business_date WHERE f.business_date = ?1", day)
          .value_or(-1);
    };
    return rows(days->reader(c), "2025-04-06") > 0 && rows(c, "2025-04-06") == 0 &&
           rows(days->reader(c), "2025-04-05") == rows(c, "2025-04-05") && rows(c, "2025-04-05") > 0;
  });
  EXPECT_TRUE(found.value_or(false));
  // The same answers once every day is kept.
  keep_month();
  EXPECT_TRUE(same_answer(items, ok("get_item_sales_report", kMonth)));
  EXPECT_TRUE(same_answer(gstr1, ok("get_gstr1_data", kMonth)));
}

// The file is read again on connections of their own by a name that a URI
// would otherwise read in part: a folder of a '#', a '?' and a '%'.
TEST_F(ReportFiguresTest, StaleFiguresAreFoundForAFileInAFolderOfAnyName) {
  seed_two_days();
  testing::TempDir dir;
  const auto folder = dir / "Cafe #1 ?50% off";
  std::filesystem::create_directories(folder);
  const std::string copy = (folder / "pos.db").string();
  with_conn([&](db::Connection& c) { ASSERT_TRUE(c.execute("VACUUM INTO ?1", copy).ok()); });
  auto conn = db::Connection::open(copy, db::OpenMode::ReadOnly);
  ASSERT_TRUE(conn.ok());
  auto days = figure_days(*conn, "2025-04-01", "2025-04-30", FigureKind::settings_free, family::items);
  ASSERT_TRUE(days.ok()) << days.error();
  ASSERT_NE(days->found, nullptr);
  EXPECT_EQ(days->stale_json, "[]");
  EXPECT_GT(days->reader(*conn)
                .query_one<std::int64_t>("SELECT COUNT(*) FROM report_day_items WHERE business_date = '2025-04-06'")
                .value_or(-1),
            0);
}

TEST_F(ReportFiguresTest, ASettingsChangeLeavesOnlyTheTaxFiguresStale) {
  seed_two_days();
  keep_month();
  const std::string month = kMonth;
  std::set<std::string> whole_month;
  for (int d = 1; d <= 30; ++d) whole_month.insert("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  for (const char* change : {"UPDATE settings SET tax_inclusive = 1 WHERE id = 1",
                             "UPDATE settings SET skip_tax_for_aggregators = 0 WHERE id = 1"}) {
    exec(change);
    for (const char* report : {"get_sales_report", "get_item_sales_report", "get_table_report",
                               "get_kot_timing_report", "get_waiter_sales_report", "get_aggregator_report",
                               "get_food_cost_report", "preview_sales_report"}) {
      ok(report, month);
      EXPECT_TRUE(refresh_.taken().empty()) << report << " after " << change;
    }
    for (const char* report : {"get_gstr1_data", "get_hsn_summary", "get_tax_report_extended"}) {
      ok(report, month);
      EXPECT_EQ(refresh_.taken(), whole_month) << report << " after " << change;
    }
    expect_reports_match_raw(change);
    keep_month();
    refresh_.taken();
  }
}

// After a settings change the refresher makes only a day's tax figures
// again; a day whose rows changed since it was kept is made whole.
TEST_F(ReportFiguresTest, ADayKeptUnderOtherSettingsHasOnlyItsTaxFiguresMadeAgain) {
  seed_two_days();
  keep_month();
  exec("CREATE TEMP TABLE made (family TEXT);"
       "CREATE TEMP TRIGGER made_orders AFTER INSERT ON report_day_orders BEGIN INSERT INTO made VALUES ('orders'); END;"
       "CREATE TEMP TRIGGER made_items AFTER INSERT ON report_day_items BEGIN INSERT INTO made VALUES ('items'); END;"
       "CREATE TEMP TRIGGER made_rates AFTER INSERT ON report_day_tax_rates BEGIN INSERT INTO made VALUES ('rates'); "
       "END;");
  const auto made = [&] {
    return with_conn([&](db::Connection& c) {
      auto families = c.query_column<std::string>("SELECT DISTINCT family FROM made ORDER BY family");
      EXPECT_TRUE(families.ok());
      (void)c.execute("DELETE FROM made");
      return families.ok() ? *families : std::vector<std::string>{};
    });
  };
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  auto kept = keep_report_day_in_steps(*test_db_->db, "2025-04-05");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(*kept);
  EXPECT_EQ(made(), std::vector<std::string>{"rates"});
  exec("UPDATE orders SET discount_amount = 7 WHERE id = 'o4'");
  kept = keep_report_day_in_steps(*test_db_->db, "2025-04-06");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(*kept);
  EXPECT_EQ(made(), (std::vector<std::string>{"items", "orders", "rates"}));
  exec("DROP TRIGGER made_orders; DROP TRIGGER made_items; DROP TRIGGER made_rates; DROP TABLE made;");
  expect_reports_match_raw("two days kept again after a settings change, one of them written");
}

TEST_F(ReportFiguresTest, TheHostRefresherKeepsTheDaysItIsHanded) {
  seed_two_days();
  // Days without orders are not found at the start; these two only come by hand.
  const std::vector<std::string> handed{"2025-04-03", "2025-04-04"};
  {
    ReportDayRefresher refresher(test_db_->db);
    refresher.refresh_later(handed);
    tavolyn::testing::eventually([&] { return fresh_days().size() >= 4; });
  }
  EXPECT_EQ(fresh_days(), (std::set<std::string>{"2025-04-03", "2025-04-04", "2025-04-05", "2025-04-06"}));
  expect_reports_match_raw("the refresher's keeping");
}

TEST_F(ReportFiguresTest, TheHostRefresherStartsWithEveryDayOfOrdersNotKept) {
  seed_two_days();
  with_conn([&](db::Connection& c) {
    auto unkept = unkept_order_days(c);
    ASSERT_TRUE(unkept.ok()) << unkept.error().text();
    EXPECT_EQ(*unkept, (std::vector<std::string>{"2025-04-05", "2025-04-06"}));
    ASSERT_TRUE(refresh_report_days(c, {"2025-04-05"}).ok());
    EXPECT_EQ(*unkept_order_days(c), std::vector<std::string>{"2025-04-06"});
  });
  {
    ReportDayRefresher refresher(test_db_->db);
    tavolyn::testing::eventually([&] { return fresh_days().size() >= 2; });
  }
  EXPECT_EQ(fresh_days(), (std::set<std::string>{"2025-04-05", "2025-04-06"}));
  with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()); });
  // A change of the settings the figures depend on makes every day unkept again.
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  with_conn([&](db::Connection& c) { EXPECT_EQ(unkept_order_days(c)->size(), 2u); });
  expect_reports_match_raw("the refresher's start");
}

// Without any read meeting them, days that lost their figures after the
// refresher started are found by its next look and kept again: a change of
// the settings the figures depend on, and a write into an old day as a sync
// import makes it.
TEST_F(ReportFiguresTest, TheHostRefresherKeepsAgainTheDaysThatLostTheirFiguresWithoutARead) {
  seed_two_days();
  const auto unkept = [&] { return with_conn([&](db::Connection& c) { return unkept_order_days(c)->size(); }); };
  // A loaded machine may take long; the loop ends as soon as the days are kept.
  const auto until_all_kept = [&] {
    for (int i = 0; i < 3000 && unkept() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return unkept() == 0;
  };
  {
    ReportDayRefresher refresher(test_db_->db, std::chrono::milliseconds(50));
    ASSERT_TRUE(until_all_kept());
    exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
    ASSERT_TRUE(until_all_kept()) << "the days of the former settings' figures";
    exec("UPDATE orders SET discount_amount = 5 WHERE business_date = '2025-04-05'");
    ASSERT_TRUE(until_all_kept()) << "the day an import wrote into";
  }
  expect_reports_match_raw("kept again after a settings change and a write into an old day");
}

// Every kept row of every figure table, each as text, sorted: what two ways
// of keeping the same days must leave alike.
std::vector<std::string> kept_figure_rows(db::Connection& c) {
  std::vector<std::string> rows;
  auto tables = c.query_column<std::string>(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'report_day_%' OR name = "
      "'report_fresh_days') ORDER BY name");
  EXPECT_TRUE(tables.ok());
  for (const auto& table : tables.value_or(std::vector<std::string>{})) {
    auto stmt = c.prepare("SELECT * FROM " + table);
    EXPECT_TRUE(stmt.ok());
    while (stmt.ok() && stmt->step().value_or(false)) {
      const db::Row row = stmt->row();
      std::string text = table;
      for (int i = 0; i < row.column_count(); ++i) {
        const db::Value v = row.value(i);
        text += '|';
        if (const auto* t = std::get_if<std::string>(&v)) text += *t;
        if (const auto* n = std::get_if<std::int64_t>(&v)) text += std::to_string(*n);
        if (const auto* d = std::get_if<double>(&v)) {
          char exact[32];
          std::snprintf(exact, sizeof exact, "%.17g", *d);
          text += exact;
        }
      }
      rows.push_back(std::move(text));
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The same without report_fresh_days, whose row for a day kept again holds
// the variants it was kept under before.
std::vector<std::string> kept_figure_rows_alone(db::Connection& c) {
  auto rows = kept_figure_rows(c);
  std::erase_if(rows, [](const std::string& row) { return row.starts_with("report_fresh_days|"); });
  return rows;
}

// Each of `days` kept again on its own: `rows` of the kept tables then as
// `expected`, what a keeping of them all at once must have made.
void expect_each_days_own_keeping_makes(db::Database& db, const std::vector<std::string>& days,
                                        std::vector<std::string> (*rows)(db::Connection&),
                                        const std::vector<std::string>& expected) {
  auto kept = db.run([&](db::LockedConnection& locked) -> Result<bool> {
    for (const auto& day : days) {
      if (auto one = refresh_report_days(*locked, {day}); !one) return err(one.error().text());
    }
    EXPECT_EQ(rows(*locked), expected);
    return true;
  });
  ASSERT_TRUE(kept.ok()) << kept.error();
}

// A fresh terminal's imported history is kept at once, each family one
// write over every day: the same rows as each day's own keeping makes.
TEST_F(ReportFiguresTest, AnImportedHistoryKeptAtOnceHoldsWhatEachDaysOwnKeepingMakes) {
  seed_two_days();
  sale({.id = "o8", .date = "2025-04-20", .subtotal = 90, .tax = 4.5, .grand_total = 94.5, .order_number = "INV-8"});
  line({.id = "l10", .order_id = "o8", .item_id = "mi-naan", .quantity = 1, .tax_rate = 5, .total = 90});
  const std::vector<std::string> days{"2025-04-05", "2025-04-06", "2025-04-20"};
  auto kept = keep_imported_history(*test_db_->db);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->kept, days);
  with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()); });
  const auto at_once = with_conn([&](db::Connection& c) { return kept_figure_rows(c); });
  EXPECT_FALSE(at_once.empty());
  expect_reports_match_raw("the imported history kept at once");
  expect_each_days_own_keeping_makes(*test_db_->db, days, kept_figure_rows, at_once);
}

// Found side by side, the figures replace a day's older kept rows as the
// day's own keeping does: a day a write met after it was kept has them all
// made again, and a day kept under the former tax setting its tax figures.
TEST_F(ReportFiguresTest, FiguresFoundSideBySideReplaceADaysOlderRowsAsItsOwnKeepingDoes) {
  seed_two_days();
  const std::vector<std::string> days{"2025-04-05", "2025-04-06"};
  with_conn([&](db::Connection& c) { ASSERT_TRUE(refresh_report_days(c, days).ok()); });
  exec("UPDATE orders SET discount_amount = discount_amount + 2 WHERE business_date = '2025-04-05'");
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  auto kept = keep_report_days_side_by_side(*test_db_->db, days);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->kept, days);
  const auto side_by_side = with_conn([&](db::Connection& c) { return kept_figure_rows_alone(c); });
  expect_reports_match_raw("older rows replaced side by side");
  expect_each_days_own_keeping_makes(*test_db_->db, days, kept_figure_rows_alone, side_by_side);
}

// One family that fails side by side leaves no family's figures written and
// every day stale, wherever it comes among them.
TEST_F(ReportFiguresTest, AFamilyThatFailsSideBySideLeavesEveryDayStaleAndNoFigureWritten) {
  seed_two_days();
  const FigureFamily failing{"failing",
                             [](db::Connection& c, const FigureSettings&, const std::string&) -> db::DbResult<void> {
                               TRY(c.execute("SELECT no_such_column FROM orders"));
                               return {};
                             },
                             FigureKind::settings_free};
  const auto every = figure_families();
  for (const std::size_t at : {std::size_t{0}, every.size() / 2, every.size()}) {
    SCOPED_TRACE(at);
    std::vector<FigureFamily> families(every.begin(), every.end());
    families.insert(families.begin() + static_cast<std::ptrdiff_t>(at), failing);
    auto kept = keep_report_days_side_by_side(*test_db_->db, {"2025-04-05", "2025-04-06"}, families);
    EXPECT_FALSE(kept.ok());
    with_conn([&](db::Connection& c) { EXPECT_EQ(kept_figure_rows_alone(c), std::vector<std::string>{}); });
    with_conn([&](db::Connection& c) { EXPECT_EQ(unkept_order_days(c)->size(), 2u); });
  }
  expect_reports_match_raw("a failed keeping side by side");
}

// A write to a day's rows while its families are written (here from inside
// one of those writes, as a till's write between two of them would come)
// leaves the day stale, as it does between the steps.
TEST_F(ReportFiguresTest, ADayKeptSideBySideStaysStaleWhenAWriteMeetsItMeanwhile) {
  seed_two_days();
  exec("CREATE TEMP TRIGGER a_till_writes AFTER INSERT ON report_day_orders WHEN NEW.business_date = '2025-04-06' "
       "BEGIN UPDATE orders SET discount_amount = discount_amount + 1 WHERE business_date = NEW.business_date; END");
  auto kept = keep_report_days_side_by_side(*test_db_->db, {"2025-04-05", "2025-04-06"});
  exec("DROP TRIGGER a_till_writes");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->kept, std::vector<std::string>{"2025-04-05"});
  EXPECT_EQ(fresh_days(), std::set<std::string>{"2025-04-05"});
  expect_reports_match_raw("a day kept side by side and one met by a write");
}

// Written in writes of a few statements each, a day's figures spread over
// several writes; each write stays within its bound, and what it keeps is
// what each day's own keeping makes.
TEST_F(ReportFiguresTest, FiguresFoundSideBySideAreWrittenInWritesOfBoundedSize) {
  seed_two_days();
  const std::vector<std::string> days{"2025-04-05", "2025-04-06"};
  for (const std::size_t bound : {std::size_t{3}, std::size_t{4}, std::size_t{9}, kStatementsPerWrite}) {
    SCOPED_TRACE(bound);
    exec("DELETE FROM report_fresh_days");
    auto kept = keep_report_days_side_by_side(*test_db_->db, days, figure_families(), bound);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->kept, days);
    EXPECT_GT(kept->most_statements_in_a_write, 0u);
    EXPECT_LE(kept->most_statements_in_a_write, bound);
    const auto rows = with_conn([&](db::Connection& c) { return kept_figure_rows_alone(c); });
    expect_reports_match_raw("figures written in bounded writes");
    expect_each_days_own_keeping_makes(*test_db_->db, days, kept_figure_rows_alone, rows);
  }
}

// Between two writes of figures found side by side the tills write (here
// from inside a write, before its next one): a day a write met, or that
// another keeping took meanwhile, stays stale, with nothing of it counted;
// a change of the settings leaves every day not yet fresh stale; a write
// that fails keeps what the writes before it made. Each time the reports
// answer as the raw rows do, and the next keeping makes what each day's
// own keeping makes, whatever the broken one left.
TEST_F(ReportFiguresTest, ADayWrittenBetweenTheWritesOfItsFiguresStaysStale) {
  seed_two_days();
  const std::vector<std::string> days{"2025-04-05", "2025-04-06"};
  struct Case {
    const char* name;
    const char* meanwhile;  // the trigger's body, on the first row made for its day
    const char* day;
    bool fails;
    std::set<std::string> fresh;
  };
  const Case cases[] = {
      {"a till's write to the newest day", "UPDATE orders SET discount_amount = discount_amount + 1 WHERE id = 'o4'",
       "2025-04-06", false, {"2025-04-05"}},
      {"a till's write to the oldest day", "UPDATE orders SET tax_amount = tax_amount WHERE id = 'o2'", "2025-04-05",
       false, {"2025-04-06"}},
      {"another keeping took the day",
       "UPDATE report_fresh_days SET variant = variant - 4 WHERE business_date = NEW.business_date", "2025-04-06",
       false, {"2025-04-05"}},
      {"the settings changed", "UPDATE settings SET tax_inclusive = 1 WHERE id = 1", "2025-04-06", false, {}},
      {"a write that fails", "SELECT RAISE(ABORT, 'no room')", "2025-04-05", true, {"2025-04-06"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM report_fresh_days; UPDATE settings SET tax_inclusive = 0 WHERE id = 1");
    exec(std::string("CREATE TEMP TABLE met (done INTEGER); CREATE TEMP TRIGGER meanwhile AFTER INSERT ON "
                     "report_day_items WHEN NEW.business_date = '") +
         c.day + "' AND NOT EXISTS (SELECT 1 FROM met) BEGIN INSERT INTO met VALUES (1); " + c.meanwhile + "; END");
    auto kept = keep_report_days_side_by_side(*test_db_->db, days, figure_families(), 3);
    exec("DROP TRIGGER meanwhile; DROP TABLE met");
    EXPECT_EQ(kept.ok(), !c.fails) << (kept.ok() ? std::string() : kept.error());
    std::set<std::string> fresh(days.begin(), days.end());
    for (const auto& day : with_conn([&](db::Connection& conn) { return *unkept_order_days(conn); })) {
      fresh.erase(day);
    }
    EXPECT_EQ(fresh, c.fresh);
    expect_reports_match_raw(c.name);
    auto again = keep_report_days_side_by_side(*test_db_->db, days);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->kept, days);
    const auto rows = with_conn([&](db::Connection& conn) { return kept_figure_rows_alone(conn); });
    expect_each_days_own_keeping_makes(*test_db_->db, days, kept_figure_rows_alone, rows);
  }
}

// An opening that left many days stale (an upgrade) keeps the newest of
// them before the first answer and leaves the rest to the refresher; one
// that left a few, as an ordinary opening may, keeps none itself.
TEST_F(ReportFiguresTest, AnOpeningThatLeftManyDaysStaleKeepsTheNewestOfThem) {
  // One sale on each of `count` days, the newest `from` days before the last of April.
  const auto sales_on_days = [&](int from, int count) {
    exec("WITH RECURSIVE k(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM k WHERE i < " +
         std::to_string(from + count - 1) +
         ") INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, "
         "business_date, terminal_id, created_at, updated_at) SELECT 'd' || i, 'D-' || i, 'takeaway', 'completed', "
         "10 + i, 0.5, 10.5 + i, date('2025-04-30', '-' || i || ' days'), 'T1', '2025-03-01T12:00:00+05:30', "
         "'2025-03-01T12:00:00+05:30' FROM k");
  };
  const auto unkept = [&] { return with_conn([&](db::Connection& c) { return *unkept_order_days(c); }); };
  sales_on_days(0, static_cast<int>(kManyStaleDaysAtOpening) - 1);
  auto few = keep_stale_days_at_opening(*test_db_->db);
  ASSERT_TRUE(few.ok()) << few.error();
  EXPECT_TRUE(few->kept.empty());
  EXPECT_EQ(unkept().size(), kManyStaleDaysAtOpening - 1);

  const int days = static_cast<int>(kDaysKeptAtOpening) + 20;
  sales_on_days(static_cast<int>(kManyStaleDaysAtOpening) - 1, days - static_cast<int>(kManyStaleDaysAtOpening) + 1);
  const std::vector<std::string> all = unkept();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(days));
  auto many = keep_stale_days_at_opening(*test_db_->db);
  ASSERT_TRUE(many.ok()) << many.error();
  EXPECT_EQ(many->kept, std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(kDaysKeptAtOpening), all.end()));
  EXPECT_EQ(unkept(), std::vector<std::string>(all.begin(), all.begin() + 20));
  expect_reports_match_raw("the newest days kept at the opening");
}

// A host runs for days while its tables grow: its refresher gathers the
// planner's statistics of a table that has reached their size, one table
// per write, without a restart.
TEST_F(ReportFiguresTest, TheHostRefresherGathersThePlannersStatisticsOfATableThatGrew) {
  const auto analysed = [&] {
    return with_conn([&](db::Connection& c) {
      return c.query_one<std::int64_t>("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'orders'").value_or(0);
    });
  };
  ReportDayRefresher refresher(test_db_->db, std::chrono::milliseconds(20), kRefreshDaysPerBatch,
                               SettingsTwins::skip, std::chrono::milliseconds(20));
  exec("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 1199) "
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, business_date, "
       "terminal_id, created_at, updated_at) SELECT 'g' || i, 'G-' || i, 'takeaway', 'completed', 10, 0, 10, "
       "'2025-03-01', 'T1', '2025-03-01T12:00:00+05:30', '2025-03-01T12:00:00+05:30' FROM k");
  EXPECT_TRUE(tavolyn::testing::eventually([&] { return analysed() > 0; }));
}

// The refresher keeps a day one figure family per write; a write to the
// day's rows while it does (here from inside one of its steps, as a till's
// write between two of them would come) leaves the day stale, never kept
// with figures older than its rows.
TEST_F(ReportFiguresTest, ADayKeptInStepsStaysStaleWhenAWriteMeetsItMeanwhile) {
  seed_two_days();
  auto kept = keep_report_day_in_steps(*test_db_->db, "2025-04-05");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(*kept);
  EXPECT_EQ(fresh_days(), std::set<std::string>{"2025-04-05"});
  exec("CREATE TEMP TRIGGER a_till_writes AFTER INSERT ON report_day_orders BEGIN "
       "UPDATE orders SET discount_amount = discount_amount + 1 WHERE business_date = NEW.business_date; END");
  auto met = keep_report_day_in_steps(*test_db_->db, "2025-04-06");
  exec("DROP TRIGGER a_till_writes");
  ASSERT_TRUE(met.ok()) << met.error();
  EXPECT_FALSE(*met);
  EXPECT_EQ(fresh_days(), std::set<std::string>{"2025-04-05"});
  expect_reports_match_raw("a day kept in steps and one met by a write");
}

// Each kind of change that takes days' figures away is found by the look
// for unkept days (no read needed), and the month kept again in steps, many
// days per write, answers as its raw rows do.
TEST_F(ReportFiguresTest, EveryKindOfStalingChangeIsFoundAndKeptAgainInSteps) {
  seed_two_days();
  std::vector<std::string> month;
  for (int d = 1; d <= 30; ++d) month.push_back("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  struct Change {
    const char* name;
    const char* write;
    std::vector<std::string> unkept;  // the days of orders it leaves without figures
  };
  const Change changes[] = {
      {"an upgrade that made the figures anew", "DELETE FROM report_fresh_days", {"2025-04-05", "2025-04-06"}},
      {"prices now include tax", "UPDATE settings SET tax_inclusive = 1 WHERE id = 1", {"2025-04-05", "2025-04-06"}},
      {"the aggregator rule turned off", "UPDATE settings SET skip_tax_for_aggregators = 0 WHERE id = 1",
       {"2025-04-05", "2025-04-06"}},
      {"an import into an old day",
       "INSERT OR REPLACE INTO orders (id, order_number, order_type, status, business_date, terminal_id, subtotal, "
       "tax_amount, grand_total, created_at, updated_at, source) VALUES ('o7', 'INV-1', 'dine_in', 'completed', "
       "'2025-04-02', 'T2', 250, 12.5, 262.5, '2025-04-02T13:00:00+05:30', '2025-04-02T13:00:00+05:30', 'pos')",
       {"2025-04-02"}},
      {"a line edited on a kept day", "UPDATE order_items SET total_price = 450 WHERE id = 'l1'", {"2025-04-05"}},
  };
  for (const auto& change : changes) {
    auto first = keep_report_days_in_steps(*test_db_->db, month);
    ASSERT_TRUE(first.ok()) << first.error();
    exec(change.write);
    with_conn([&](db::Connection& c) { EXPECT_EQ(*unkept_order_days(c), change.unkept) << change.name; });
    auto kept = keep_report_days_in_steps(*test_db_->db, month);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->kept, month) << change.name;
    with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()) << change.name; });
    expect_reports_match_raw(std::string(change.name) + ", kept again in steps");
  }
}

// Keeping several days in steps, a write that meets one of them between two
// steps leaves that day stale and the others kept.
TEST_F(ReportFiguresTest, DaysKeptTogetherInStepsLoseOnlyTheDayAWriteMet) {
  seed_two_days();
  exec("CREATE TEMP TRIGGER a_till_writes AFTER INSERT ON report_day_orders WHEN NEW.business_date = '2025-04-06' "
       "BEGIN UPDATE orders SET discount_amount = discount_amount + 1 WHERE id = 'o4'; END");
  auto kept = keep_report_days_in_steps(*test_db_->db, {"2025-04-04", "2025-04-05", "2025-04-06"});
  exec("DROP TRIGGER a_till_writes");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept->kept, (std::vector<std::string>{"2025-04-04", "2025-04-05"}));
  EXPECT_EQ(fresh_days(), (std::set<std::string>{"2025-04-04", "2025-04-05"}));
  expect_reports_match_raw("days kept together, one met by a write");
}

// A day whose tax figures were made under the other tax-inclusive setting
// too stays fresh through a change of it, either way, and answers as its raw
// rows do; a write to the day takes both away, and a write that meets a day
// while its twin figures are made leaves it without them.
TEST_F(ReportFiguresTest, TaxFiguresMadeUnderTheOtherTaxInclusiveSettingSpareItsChange) {
  seed_two_days();
  keep_month();
  std::vector<std::string> month;
  for (int d = 1; d <= 30; ++d) month.push_back("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  with_conn([&](db::Connection& c) {
    EXPECT_EQ(*untwinned_order_days(c), (std::vector<std::string>{"2025-04-05", "2025-04-06"}));
  });
  auto twins = keep_tax_inclusive_twins_in_steps(*test_db_->db, month);
  ASSERT_TRUE(twins.ok()) << twins.error();
  EXPECT_EQ(twins->kept, month);
  with_conn([&](db::Connection& c) { EXPECT_TRUE(untwinned_order_days(c)->empty()); });
  const std::string month_args = kMonth;
  for (const char* change : {"UPDATE settings SET tax_inclusive = 1 WHERE id = 1",
                             "UPDATE settings SET tax_inclusive = 0 WHERE id = 1"}) {
    exec(change);
    for (const char* report : {"get_gstr1_data", "get_hsn_summary", "get_tax_report_extended"}) {
      ok(report, month_args);
      EXPECT_TRUE(refresh_.taken().empty()) << report << " after " << change;
    }
    with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()) << change; });
    expect_reports_match_raw(std::string(change) + ", the twin figures made beforehand");
    refresh_.taken();
  }
  exec("UPDATE order_items SET total_price = 450 WHERE id = 'l1'");
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  ok("get_gstr1_data", month_args);
  EXPECT_EQ(refresh_.taken(), std::set<std::string>{"2025-04-05"});
  expect_reports_match_raw("a write to a day with twin figures, then the setting changed");
  refresh_.taken();

  // Both days written and kept again under these settings need their twins
  // again; a write to one while they are made leaves that one without.
  exec("UPDATE orders SET discount_amount = 3 WHERE id = 'o4'");
  ASSERT_TRUE(keep_report_days_in_steps(*test_db_->db, month).ok());
  with_conn([&](db::Connection& c) {
    EXPECT_EQ(*untwinned_order_days(c), (std::vector<std::string>{"2025-04-05", "2025-04-06"}));
  });
  // The write comes between two steps, and the day's close keeps the day
  // again under these settings right after it (here in one go).
  exec("CREATE TEMP TRIGGER a_till_writes AFTER INSERT ON report_day_tax_rates WHEN NEW.business_date = "
       "'2025-04-06' AND NEW.kind = 'b2cs' BEGIN UPDATE orders SET discount_amount = discount_amount + 1 WHERE id = "
       "'o4'; INSERT OR REPLACE INTO report_fresh_days (business_date, variant) SELECT '2025-04-06', variant FROM "
       "report_fresh_days WHERE business_date = '2025-04-05'; END");
  twins = keep_tax_inclusive_twins_in_steps(*test_db_->db, month);
  exec("DROP TRIGGER a_till_writes");
  ASSERT_TRUE(twins.ok()) << twins.error();
  EXPECT_EQ(twins->kept, std::vector<std::string>{"2025-04-05"});
  with_conn([&](db::Connection& c) {
    EXPECT_EQ(*untwinned_order_days(c), std::vector<std::string>{"2025-04-06"});
    ASSERT_TRUE(refresh_report_days(c, {"2025-04-06"}).ok());
  });
  exec("UPDATE settings SET tax_inclusive = 0 WHERE id = 1");
  ok("get_hsn_summary", month_args);
  EXPECT_EQ(refresh_.taken(), std::set<std::string>{"2025-04-06"});
  expect_reports_match_raw("twin figures made while a write met one of the days");
}

// The twin tax figures found side by side, in writes of any bound, are
// those made in steps, and spare a change of the setting; a write that
// meets a day between two of their writes leaves it without them.
TEST_F(ReportFiguresTest, TwinTaxFiguresFoundSideBySideAreThoseMadeInSteps) {
  seed_two_days();
  keep_month();
  std::vector<std::string> month;
  for (int d = 1; d <= 30; ++d) month.push_back("2025-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
  const std::vector<std::string> days{"2025-04-05", "2025-04-06"};
  auto in_steps = keep_tax_inclusive_twins_in_steps(*test_db_->db, month);
  ASSERT_TRUE(in_steps.ok()) << in_steps.error();
  const auto made_in_steps = with_conn([&](db::Connection& c) { return kept_figure_rows(c); });
  for (const std::size_t bound : {std::size_t{3}, kStatementsPerWrite}) {
    SCOPED_TRACE(bound);
    exec("UPDATE report_fresh_days SET tax_variants = 0");
    auto twins = keep_tax_inclusive_twins_side_by_side(*test_db_->db, month, bound);
    ASSERT_TRUE(twins.ok()) << twins.error();
    EXPECT_EQ(twins->kept, in_steps->kept);
    EXPECT_LE(twins->most_statements_in_a_write, bound);
    EXPECT_EQ(with_conn([&](db::Connection& c) { return kept_figure_rows(c); }), made_in_steps);
  }
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()); });
  expect_reports_match_raw("the setting changed after the twins were found side by side");

  exec("UPDATE settings SET tax_inclusive = 0 WHERE id = 1; UPDATE report_fresh_days SET tax_variants = 0");
  exec("CREATE TEMP TABLE met (done INTEGER); CREATE TEMP TRIGGER meanwhile AFTER INSERT ON report_day_tax_rates "
       "WHEN NEW.business_date = '2025-04-06' AND NOT EXISTS (SELECT 1 FROM met) BEGIN INSERT INTO met VALUES (1); "
       "UPDATE orders SET discount_amount = discount_amount + 1 WHERE id = 'o4'; END");
  auto met = keep_tax_inclusive_twins_side_by_side(*test_db_->db, days, 3);
  exec("DROP TRIGGER meanwhile; DROP TABLE met");
  ASSERT_TRUE(met.ok()) << met.error();
  EXPECT_EQ(met->kept, std::vector<std::string>{"2025-04-05"});
  with_conn([&](db::Connection& c) {
    EXPECT_EQ(*unkept_order_days(c), std::vector<std::string>{"2025-04-06"});
    EXPECT_TRUE(untwinned_order_days(c)->empty());
  });
  expect_reports_match_raw("twin figures found side by side while a write met one of the days");
}

// The host's refresher, told to, makes the twin figures once it has kept
// every day, so that a change of the tax-inclusive setting afterwards finds
// no day unkept.
TEST_F(ReportFiguresTest, TheHostRefresherMakesTheTwinTaxFiguresOnceEveryDayIsKept) {
  seed_two_days();
  const auto untwinned = [&] {
    return with_conn([&](db::Connection& c) { return untwinned_order_days(c)->size() + unkept_order_days(c)->size(); });
  };
  {
    ReportDayRefresher refresher(test_db_->db, std::chrono::milliseconds(50), kRefreshDaysPerBatch,
                                 SettingsTwins::keep);
    tavolyn::testing::eventually([&] { return untwinned() == 0; });
  }
  ASSERT_EQ(untwinned(), 0u);
  exec("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  with_conn([&](db::Connection& c) { EXPECT_TRUE(unkept_order_days(c)->empty()); });
  expect_reports_match_raw("the setting changed after the refresher made the twins");
}

// The refresher's commits skip the wait for the disk (its figures can be
// made again), and leave the shared connection as durable as they found it
// for the tills' writes, after a failed step too.
TEST_F(ReportFiguresTest, KeepingInStepsLeavesTheWriteConnectionsDurabilityAsItWas) {
  seed_two_days();
  const auto level = [&] {
    return with_conn([&](db::Connection& c) { return *c.query_one<std::int64_t>("PRAGMA synchronous"); });
  };
  const std::int64_t before = level();
  ASSERT_GE(before, 2) << "the tills' writes wait for the disk";
  ASSERT_TRUE(keep_report_days_in_steps(*test_db_->db, {"2025-04-05", "2025-04-06"}).ok());
  EXPECT_EQ(level(), before);
  exec("CREATE TEMP TRIGGER a_step_fails AFTER INSERT ON report_day_items BEGIN SELECT RAISE(ABORT, 'no room'); END");
  exec("UPDATE orders SET discount_amount = 4 WHERE id = 'o4'");
  EXPECT_FALSE(keep_report_days_in_steps(*test_db_->db, {"2025-04-06"}).ok());
  exec("DROP TRIGGER a_step_fails");
  EXPECT_EQ(level(), before);
}

}  // namespace
}  // namespace tavolyn::reports
