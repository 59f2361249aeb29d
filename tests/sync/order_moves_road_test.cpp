// Lines and KOTs moved between orders reach every terminal, over real
// loopback links: a merge of two tables and a split of one, each made on
// one of the three tills right after another change of the same order within
// the same second, leave the three holding the same rows of both orders (the
// lines with their add-ons, the KOTs and their lines, the tax rows and the
// bills), every line under one order only.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "order_acts_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ActingTills;
using testing::eventually;
using testing::reply_value;
using testing::scalar;
const auto text = testing::json_text;

enum class Move { merge, split };

struct MoveCase {
  Move move;
  std::size_t till;  // 0 the primary T1, 1 and 2 the clients T2 and T3
  std::string name;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class OrderMovesRoad : public ::testing::TestWithParam<MoveCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r_.linked());
    ASSERT_TRUE(r_.set_up_everywhere(
        "INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES "
        "('mv-a', 'MA', 'main', 4, 'available'), ('mv-b', 'MB', 'main', 4, 'available'), "
        "('mv-c', 'MC', 'main', 4, 'available')"));
  }

  commands::testing::Reply call(std::size_t n, const std::string& command, const std::string& args) {
    auto reply = r_.call(n, command, args);
    EXPECT_TRUE(reply.ok) << r_.till(n).id() << " " << command << ": " << reply.json;
    return reply;
  }

  // A dine-in order seated at `table` on till `n`, its lines (item, quantity,
  // add-ons) sent to the kitchen: the kitchen's and the bar's KOT.
  std::string seated(std::size_t n, const std::string& table_id, const std::string& number,
                     const std::vector<std::string>& lines) {
    const std::string order =
        reply_value(call(n, "create_order", R"("input":{"orderType":"dine_in","tableNumber":")" + number + "\"}"), "id");
    int k = 0;
    for (const std::string& line : lines) {
      line_ids_.push_back(reply_value(
          call(n, "add_order_item",
               R"("orderId":)" + text(order) + R"(,"input":{)" + line + R"(,"idempotencyKey":")" + order + "-" +
                   std::to_string(++k) + "\"}"),
          "id"));
    }
    call(n, "create_kot", R"("input":{"orderId":)" + text(order) + "}");
    call(n, "update_table_status",
         R"("id":")" + table_id + R"(","input":{"status":"occupied","currentOrderId":)" + text(order) + "}");
    return order;
  }

  bool alike(const std::vector<std::string>& orders, std::size_t n) {
    for (const auto& o : orders) {
      if (!r_.alike(o, n)) return false;
    }
    return true;
  }
  std::string rows_text(const std::vector<std::string>& orders) {
    std::string out;
    for (const auto& o : orders) out += r_.rows_text(o);
    return out;
  }

  ActingTills r_;
  std::vector<std::string> line_ids_;
};

TEST_P(OrderMovesRoad, LeavesEveryTerminalHoldingBothOrdersAlike) {
  const MoveCase& c = GetParam();
  const std::size_t n = c.till;
  // Two units with an add-on and a dish for the kitchen, a tea for the bar.
  const std::string source = seated(n, "mv-a", "MA",
                                    {R"("itemId":"item-1","quantity":2,"addonIds":["addon-1"])",
                                     R"("itemId":"item-4","quantity":1)", R"("itemId":"item-7","quantity":1)"});
  std::string target;
  if (c.move == Move::merge) target = seated(n, "mv-b", "MB", {R"("itemId":"item-4","quantity":2)"});
  ASSERT_FALSE(HasFailure());
  const std::string tea = line_ids_[2];
  ASSERT_TRUE(eventually([&] { return r_.heard(n) && alike({source}, n) && (target.empty() || alike({target}, n)); }))
      << rows_text({source, target});

  testing::at_the_start_of_a_second();
  call(n, "update_order", R"("id":)" + text(source) + R"(,"input":{"notes":"Window seat"})");
  if (c.move == Move::merge) {
    call(n, "merge_tables", R"("input":{"sourceTableIds":["mv-a"],"targetTableId":"mv-b"})");
  } else {
    auto split = call(n, "split_table",
                      R"("input":{"tableId":"mv-a","orderItemIds":[)" + text(tea) + R"(],"targetTableId":"mv-c"})");
    target = reply_value(split, "newOrder.id");
  }
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(target.empty());
  const std::vector<std::string> both{source, target};
  const auto acted = std::chrono::steady_clock::now();

  // What the act left where it was made: the lines and KOTs that moved.
  const auto lines_of = [&](std::size_t t, const std::string& order) {
    return scalar<std::int64_t>(r_.till(t).db(), "SELECT COUNT(*) FROM order_items WHERE order_id = '" + order + "'", -1);
  };
  const auto kots_of = [&](std::size_t t, const std::string& order) {
    return scalar<std::int64_t>(r_.till(t).db(), "SELECT COUNT(*) FROM kots WHERE order_id = '" + order + "'", -1);
  };
  const std::int64_t source_lines = c.move == Move::merge ? 0 : 2;
  const std::int64_t target_lines = c.move == Move::merge ? 4 : 1;
  EXPECT_EQ(lines_of(n, source), source_lines);
  EXPECT_EQ(lines_of(n, target), target_lines);
  EXPECT_EQ(kots_of(n, target), c.move == Move::merge ? 3 : 1);

  ASSERT_TRUE(eventually([&] { return r_.heard(n); }));
  EXPECT_TRUE(eventually([&] { return alike(both, n); }, 1s)) << rows_text(both);
  RecordProperty("alike_after_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - acted)
                                                        .count()));
  for (std::size_t t = 0; t < 3; ++t) {
    SCOPED_TRACE(r_.till(t).id());
    EXPECT_EQ(lines_of(t, source), source_lines);
    EXPECT_EQ(lines_of(t, target), target_lines);
    // Each order's bill is the bill of the lines it holds, its tax rows
    // those of its tax: the merged-away order alone keeps the bill it was
    // closed at.
    EXPECT_EQ(scalar<std::int64_t>(
                  r_.till(t).db(),
                  "SELECT COUNT(*) FROM orders o WHERE o.id IN ('" + source + "', '" + target + "') AND "
                  "o.status <> 'cancelled' AND (ABS(o.subtotal - (SELECT COALESCE(SUM(i.total_price), 0) FROM "
                  "order_items i WHERE i.order_id = o.id)) > 0.005 OR ABS((SELECT COALESCE(SUM(t.tax_amount), 0) FROM order_tax_breakdown t WHERE "
                  "t.order_id = o.id) - o.tax_amount - COALESCE(o.vat_amount, 0)) > 0.015)",
                  -1),
              0);
  }
  EXPECT_EQ(scalar<std::string>(r_.till(2).db(), "SELECT status FROM orders WHERE id = '" + source + "'"),
            c.move == Move::merge ? "cancelled" : "active");
}

INSTANTIATE_TEST_SUITE_P(
    OnEachTill, OrderMovesRoad,
    ::testing::Values(MoveCase{Move::merge, 0, "MergeOnThePrimary"}, MoveCase{Move::merge, 1, "MergeOnTheBar"},
                      MoveCase{Move::merge, 2, "MergeOnTheTerrace"}, MoveCase{Move::split, 0, "SplitOnThePrimary"},
                      MoveCase{Move::split, 1, "SplitOnTheBar"}, MoveCase{Move::split, 2, "SplitOnTheTerrace"}),
    [](const ::testing::TestParamInfo<MoveCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tavolyn::sync
