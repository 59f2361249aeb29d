// A client meets a change of the primary's under a number it applied to
// another (the primary's log went back below what it holds): the change is
// taken beside the log. One that fails for a moment (its order not here
// yet, the database locked) is tried again once that has passed, and is
// kept as refused by no try that could not have held.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logged_terminal.hpp"
#include "queue_testing.hpp"
#include "sync/log_follower.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::sync {
namespace {

using testing::Terminal;

constexpr const char* kOrder =
    "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, updated_at) "
    "VALUES ('{id}', 'T1-{id}', 'takeaway', 'active', '2025-03-01', 'T1', '2025-03-01T18:45:07+05:30', "
    "'2025-03-01T18:45:07+05:30')";

std::string order(const std::string& id) {
  std::string sql = kOrder;
  for (auto at = sql.find("{id}"); at != std::string::npos; at = sql.find("{id}")) sql.replace(at, 4, id);
  return sql;
}

TEST(BesideTheLog, AChangeThatFailsForAMomentIsTriedAgainAndNeverKeptAsRefused) {
  Terminal t1("T1"), t2("T2");
  ASSERT_TRUE(t1.make_primary());
  auto handler = std::make_shared<MessageHandler>(std::make_shared<TableLockManager>(), "T2", &t2.host);
  auto link = std::make_shared<testing::FakeClient>();
  LogFollower follower(t2.log, handler, "T2", link, [] { return std::uint64_t{1}; });
  follower.take(new_sync_message("T1", LogPositionEvent{"T1", {}}));

  const auto first = t1.write(order("o1"));
  ASSERT_EQ(first.size(), 1u);
  follower.take(first.front());
  ASSERT_EQ(t2.log->applied("T1"), first.front().seq.value_or(0));
  const auto second = t1.write(order("o2"));
  const auto line = t1.write(
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status) "
      "SELECT 'oi2', 'o2', id, name, 1, 100, 5, 100, 'pending' FROM menu_items ORDER BY id LIMIT 1");
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(line.size(), 1u);

  // The line of o2, met under the number o1's order was applied under here,
  // while o2 is not here yet.
  SyncMessage again = line.front();
  again.seq = first.front().seq;
  follower.take(again);
  EXPECT_EQ(t2.text("SELECT CAST(COUNT(*) AS TEXT) FROM change_refusals"), "0");
  EXPECT_EQ(t2.text("SELECT CAST(COUNT(*) AS TEXT) FROM order_items WHERE id = 'oi2'"), "0");

  // o2 comes; the line is tried again and taken.
  ASSERT_EQ(handler->apply_entry(second.front(), {}).kind, EntryOutcome::Kind::Applied);
  EXPECT_TRUE(tavolyn::testing::eventually([&] {
    follower.tick();
    return t2.text("SELECT CAST(COUNT(*) AS TEXT) FROM order_items WHERE id = 'oi2'") == "1";
  }));
  EXPECT_EQ(t2.text("SELECT CAST(COUNT(*) AS TEXT) FROM change_refusals"), "0");
}

}  // namespace
}  // namespace tavolyn::sync
