// What undoes an order reaches every terminal whole, over real loopback
// links: a refund, a whole cancel and the cancel of an order's last KOT, each
// made on one of the three tills right after another change of the same
// order within the same second, leave the three holding the same rows, the
// kitchen's lines of the KOTs included.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "order_acts_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ActingTills;
using testing::eventually;
using testing::scalar;

using testing::reply_value;
const auto text = testing::json_text;

// The arguments of a refund or a whole cancel of `order`, under the manager PIN.
std::string undo_args(const std::string& order) {
  return R"("id":)" + text(order) + R"(,"input":{"reason":"Guest left","managerPin":")" + testing::kActsPin + "\"}";
}

// What the act is, and what it leaves on the till that made it.
enum class Act { refund, whole_cancel, last_kot_cancel };

struct ActCase {
  Act act;
  std::size_t till;  // 0 the primary T1, 1 and 2 the clients T2 and T3
  std::string name;
};

void PrintTo(const ActCase& c, std::ostream* os) { *os << c.name; }

class OrderActsRoad : public ::testing::TestWithParam<ActCase> {};

// An order with two KOTs: the first with one line, the second with three.
std::string order_with_two_kots(ActingTills& r, std::size_t n) {
  auto opened = r.call(n, "create_order", R"("input":{"orderType":"takeaway"})");
  EXPECT_TRUE(opened.ok) << opened.json;
  const std::string order = reply_value(opened, "id");
  const auto line = [&](const std::string& item, int k) {
    auto added = r.call(n, "add_order_item",
                        R"("orderId":)" + text(order) + R"(,"input":{"itemId":")" + item + R"(","quantity":1,)" +
                            R"("idempotencyKey":")" + order + "-" + std::to_string(k) + "\"}");
    EXPECT_TRUE(added.ok) << added.json;
  };
  const auto kot = [&] {
    auto sent = r.call(n, "create_kot", R"("input":{"orderId":)" + text(order) + "}");
    EXPECT_TRUE(sent.ok) << sent.json;
  };
  line("item-1", 1);
  kot();
  line("item-4", 2);
  line("item-7", 3);
  line("item-1", 4);
  kot();
  return order;
}

TEST_P(OrderActsRoad, LeavesEveryTerminalHoldingTheSameRowsKitchenLinesIncluded) {
  const ActCase& c = GetParam();
  ActingTills r;
  ASSERT_TRUE(r.linked());
  const std::size_t n = c.till;
  std::string order;
  if (c.act == Act::last_kot_cancel) {
    auto opened = r.call(n, "create_order", R"("input":{"orderType":"takeaway"})");
    ASSERT_TRUE(opened.ok) << opened.json;
    order = reply_value(opened, "id");
    ASSERT_TRUE(r.call(n, "add_order_item",
                       R"("orderId":)" + text(order) +
                           R"(,"input":{"itemId":"item-1","quantity":2,"idempotencyKey":"only-line"})")
                    .ok);
    ASSERT_TRUE(r.call(n, "create_kot", R"("input":{"orderId":)" + text(order) + "}").ok);
  } else {
    order = order_with_two_kots(r, n);
  }
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(eventually([&] { return r.alike(order, n); })) << r.rows_text(order);
  const std::string kot = scalar<std::string>(r.till(n).db(), "SELECT id FROM kots WHERE order_id = '" + order + "'");

  // The change just before, and the act, within one second.
  testing::at_the_start_of_a_second();
  switch (c.act) {
    case Act::refund: {
      const double bill = testing::bill_of(r.till(n), order);
      auto paid = r.call(n, "create_payment",
                         R"("input":{"orderId":)" + text(order) + R"(,"amount":)" + json::to_json(bill) +
                             R"(,"paymentMethod":"cash","receivedAmount":)" + json::to_json(bill) +
                             R"(,"idempotencyKey":"pay-)" + order + "\"}");
      ASSERT_TRUE(paid.ok) << paid.json;
      auto refunded = r.call(n, "refund_order", undo_args(order));
      ASSERT_TRUE(refunded.ok) << refunded.json;
      break;
    }
    case Act::whole_cancel: {
      ASSERT_TRUE(r.call(n, "update_order", R"("id":)" + text(order) + R"(,"input":{"notes":"Window seat"})").ok);
      auto cancelled = r.call(n, "cancel_order", undo_args(order));
      ASSERT_TRUE(cancelled.ok) << cancelled.json;
      break;
    }
    case Act::last_kot_cancel: {
      ASSERT_TRUE(r.call(n, "update_order", R"("id":)" + text(order) + R"(,"input":{"notes":"No onions"})").ok);
      auto cancelled = r.call(n, "cancel_kot", R"("id":)" + text(kot) + R"(,"input":{"reason":"Wrong table"})");
      ASSERT_TRUE(cancelled.ok) << cancelled.json;
      EXPECT_EQ(reply_value(cancelled, "orderCancelled"), "true") << cancelled.json;
      break;
    }
  }
  const auto acted = std::chrono::steady_clock::now();

  // What the act left where it was made.
  EXPECT_EQ(scalar<std::string>(r.till(n).db(), "SELECT status FROM orders WHERE id = '" + order + "'"), "cancelled");
  const auto kot_lines = scalar<std::int64_t>(
      r.till(n).db(), "SELECT COUNT(*) FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE k.order_id = '" +
                          order + "'");
  EXPECT_EQ(kot_lines, c.act == Act::last_kot_cancel ? 0 : 4);

  ASSERT_TRUE(eventually([&] { return r.heard(n); }));
  EXPECT_TRUE(eventually([&] { return r.alike(order, n); }, 1s)) << r.rows_text(order);
  RecordProperty("alike_after_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - acted)
                                                        .count()));
  for (auto& t : r.tills()) {
    EXPECT_EQ(scalar<std::string>(t->db(), "SELECT status FROM orders WHERE id = '" + order + "'"), "cancelled")
        << t->id();
  }
}

INSTANTIATE_TEST_SUITE_P(
    OnEachTill, OrderActsRoad,
    ::testing::Values(ActCase{Act::refund, 0, "RefundOnThePrimary"}, ActCase{Act::refund, 1, "RefundOnTheBar"},
                      ActCase{Act::refund, 2, "RefundOnTheTerrace"},
                      ActCase{Act::whole_cancel, 0, "WholeCancelOnThePrimary"},
                      ActCase{Act::whole_cancel, 1, "WholeCancelOnTheBar"},
                      ActCase{Act::whole_cancel, 2, "WholeCancelOnTheTerrace"},
                      ActCase{Act::last_kot_cancel, 0, "LastKotCancelOnThePrimary"},
                      ActCase{Act::last_kot_cancel, 1, "LastKotCancelOnTheBar"},
                      ActCase{Act::last_kot_cancel, 2, "LastKotCancelOnTheTerrace"}),
    [](const ::testing::TestParamInfo<ActCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tavolyn::sync
