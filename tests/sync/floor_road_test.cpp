// A table's state reaches every terminal as that state, whichever command
// changed it, over real loopback links: a merge, a split and a transfer of
// tables opened on other tills leave every till's rows of the floor and its
// floor view (get_tables) alike within a second, and a new party seated at
// a table a merge or a transfer left is seated there on every floor. After
// a cut heals, no till's floor differs from the others'.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "floor_views.hpp"
#include "json/reader.hpp"
#include "order_acts_testing.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ActingTills;
using testing::Till;
using testing::eventually;
using testing::reply_value;
const auto text = testing::json_text;

// The floor's tables, each as every terminal must hold its live state.
std::vector<std::string> floor_rows(Till& till) {
  std::vector<std::string> rows;
  (void)till.db().run([&](db::LockedConnection& c) -> Status {
    auto got = c->query_column<std::string>(testing::kFloorRows);
    if (got) rows = std::move(*got);
    return {};
  });
  return rows;
}

// What the floor screen shows of each table, as get_tables answers it.
std::vector<std::string> floor_view(ActingTills& r, std::size_t n) {
  auto reply = r.call(n, "get_tables", "");
  auto parsed = json::parse(reply.json);
  if (!reply.ok || !parsed.ok()) return {"no floor: " + reply.json};
  return testing::floor_view_of(*parsed);
}

enum class Act { merge, split, transfer };

struct FloorCase {
  Act act;
  std::size_t opener;  // the till that seats the party the act moves (0 the primary T1, 1 T2, 2 T3)
  std::size_t actor;   // the till that makes the act
  std::string name;
};
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class FloorRoad : public ::testing::TestWithParam<FloorCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r_.linked());
    ASSERT_TRUE(r_.set_up_everywhere(
        "INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES "
        "('fl-1', 'L1', 'lawn', 4, 'available'), ('fl-2', 'L2', 'lawn', 4, 'available'), "
        "('fl-3', 'L3', 'lawn', 4, 'available'), ('fl-4', 'L4', 'lawn', 4, 'available')"));
  }

  commands::testing::Reply call(std::size_t n, const std::string& command, const std::string& args) {
    auto reply = r_.call(n, command, args);
    EXPECT_TRUE(reply.ok) << r_.till(n).id() << " " << command << ": " << reply.json;
    return reply;
  }

  // A party seated at table `number` on till `n`: its order, two lines, a
  // KOT sent (which seats it) and its covers; then the till lets the table
  // go, as its cashier closes the table's screen, and every till `hearing`
  // hears so.
  std::string seat(std::size_t n, const std::string& table_id, const std::string& number,
                   std::vector<std::size_t> hearing = {0, 1, 2}) {
    const std::string order =
        reply_value(call(n, "create_order", R"("input":{"orderType":"dine_in","tableNumber":")" + number + "\"}"), "id");
    for (const char* item : {"item-1", "item-4"}) {
      call(n, "add_order_item",
           R"("orderId":)" + text(order) + R"(,"input":{"itemId":")" + item + R"(","quantity":1,"idempotencyKey":")" +
               order + item + "\"}");
    }
    call(n, "create_kot", R"("input":{"orderId":)" + text(order) + "}");
    call(n, "update_covers", R"("id":")" + table_id + R"(","covers":2)");
    call(n, "release_table_lock", R"("tableId":")" + table_id + "\"");
    // A till that holds no lock may not have heard of the lock yet: the
    // party seated there is news that came after the lock's and before its
    // release.
    EXPECT_TRUE(eventually([&] {
      for (std::size_t t : hearing) {
        if (table_on(t, table_id) != "occupied/" + order || r_.till(t).manager().lookup_table_lock(number)) {
          return false;
        }
      }
      return true;
    })) << number << " still held, or its party not seated everywhere";
    return order;
  }

  // Every till's rows of the floor and its floor view as till 0's, within `limit`.
  ::testing::AssertionResult floors_agree(std::chrono::milliseconds limit) {
    return testing::floors_agree(3,
                                 {[&](std::size_t n) { return r_.till(n).id(); },
                                  [&](std::size_t n) { return floor_rows(r_.till(n)); },
                                  [&](std::size_t n) { return floor_view(r_, n); }},
                                 limit);
  }

  // Table `id`'s status and order on till `n`.
  std::string table_on(std::size_t n, const std::string& id) {
    return testing::scalar<std::string>(
        r_.till(n).db(), "SELECT status || '/' || COALESCE(current_order_id, '-') FROM tables WHERE id = '" + id + "'");
  }

  ActingTills r_;
};

TEST_P(FloorRoad, EveryFloorShowsTheActAndANewPartyAtTheTableItLeft) {
  const FloorCase& c = GetParam();
  // The party the act moves, seated on one till; for a merge, the party it
  // joins on another.
  const std::string moved = seat(c.opener, "fl-1", "L1");
  std::string kept;
  if (c.act == Act::merge) kept = seat((c.opener + 1) % 3, "fl-2", "L2");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(floors_agree(5s)) << "seated";

  std::string left_table;  // the table the act leaves free, if any
  std::string arrived;     // where the moved lines sit now
  if (c.act == Act::merge) {
    call(c.actor, "merge_tables", R"("input":{"sourceTableIds":["fl-1"],"targetTableId":"fl-2"})");
    left_table = "fl-1";
  } else if (c.act == Act::transfer) {
    call(c.actor, "transfer_table", R"("fromTableId":"fl-1","toTableId":"fl-3")");
    left_table = "fl-1";
  } else {
    auto lines = r_.call(c.actor, "get_order_items", R"("orderId":)" + text(moved));
    const std::string line = reply_value(lines, "0.id");
    ASSERT_FALSE(line.empty()) << lines.json;
    arrived = reply_value(
        call(c.actor, "split_table", R"("input":{"tableId":"fl-1","orderItemIds":[)" + text(line) +
                                         R"(],"targetTableId":"fl-3"})"),
        "newOrder.id");
  }
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_agree(1s)) << "after the act";
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(r_.till(n).id());
    if (c.act == Act::merge) {
      EXPECT_EQ(table_on(n, "fl-1"), "available/-");
      EXPECT_EQ(table_on(n, "fl-2"), "occupied/" + kept);
    } else if (c.act == Act::transfer) {
      EXPECT_EQ(table_on(n, "fl-1"), "available/-");
      EXPECT_EQ(table_on(n, "fl-3"), "occupied/" + moved);
    } else {
      EXPECT_EQ(table_on(n, "fl-1"), "occupied/" + moved);
      EXPECT_EQ(table_on(n, "fl-3"), "occupied/" + arrived);
    }
  }
  if (left_table.empty()) return;

  // A new party at the table the act left, seated on the till that had it.
  const std::string newcomer = seat(c.opener, "fl-1", "L1");
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(floors_agree(1s)) << "after the new party";
  for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(table_on(n, "fl-1"), "occupied/" + newcomer) << r_.till(n).id();
}

INSTANTIATE_TEST_SUITE_P(
    TablesOfOtherTills, FloorRoad,
    ::testing::Values(FloorCase{Act::merge, 1, 0, "MergeOnThePrimaryOfTheClientsTables"},
                      FloorCase{Act::merge, 0, 2, "MergeOnAClientOfThePrimarysAndAnotherClientsTables"},
                      FloorCase{Act::split, 1, 2, "SplitOnAClientOfAnotherClientsTable"},
                      FloorCase{Act::transfer, 2, 0, "TransferOnThePrimaryOfAClientsTable"},
                      FloorCase{Act::transfer, 0, 1, "TransferOnAClientOfThePrimarysTable"}),
    [](const ::testing::TestParamInfo<FloorCase>& p) { return p.param.name; });

// The next guests' order, opened at a free table on one till and let go
// with nothing on it yet, holds that table on every till: no till seats
// another order there, by a new order, a transfer or a split, each refused
// with the order's number, and every floor still shows that order there.
TEST_F(FloorRoad, EveryTillRefusesToSeatAnOrderWhereAnotherTillsFreshOrderStands) {
  const std::string moved = seat(1, "fl-1", "L1");
  const std::string fresh =
      reply_value(call(0, "create_order", R"("input":{"orderType":"dine_in","tableNumber":"L3"})"), "id");
  call(0, "release_table_lock", R"("tableId":"fl-3")");
  const std::string number =
      testing::scalar<std::string>(r_.till(0).db(), "SELECT order_number FROM orders WHERE id = '" + fresh + "'");
  ASSERT_FALSE(HasFailure());
  // Every till holds the fresh order and no lock of L3: the news of a lock comes before the order's rows,
  // and its release after them. A refused new order lets go of the lock it took alike.
  const auto let_go_everywhere = [&] {
    return eventually([&] {
      for (std::size_t n = 0; n < 3; ++n) {
        if (testing::scalar<std::int64_t>(r_.till(n).db(), "SELECT COUNT(*) FROM orders WHERE id = '" + fresh + "'") !=
                1 ||
            r_.till(n).manager().lookup_table_lock("L3")) {
          return false;
        }
      }
      return true;
    });
  };
  ASSERT_TRUE(let_go_everywhere());
  ASSERT_TRUE(floors_agree(5s));
  const auto before = floor_view(r_, 0);
  const std::string stands = "Table L3 already has an open order, " + number + ", opened on ";
  auto line = reply_value(r_.call(1, "get_order_items", R"("orderId":)" + text(moved)), "0.id");
  ASSERT_FALSE(line.empty());
  struct Door {
    const char* what;
    std::string command, args, todo;
  };
  const std::vector<Door> doors = {
      {"a new order", "create_order", R"("input":{"orderType":"dine_in","tableNumber":"L3"})",
       ": open that order from the floor to go on with it"},
      {"a transfer", "transfer_table", R"("fromTableId":"fl-1","toTableId":"fl-3")",
       ": move to a free table, or merge the two tables instead"},
      {"a split", "split_table", R"("input":{"tableId":"fl-1","orderItemIds":[)" + text(line) + R"(],"targetTableId":"fl-3"})",
       ": split onto a free table, or onto no table"},
  };
  for (std::size_t n = 0; n < 3; ++n) {
    for (const Door& d : doors) {
      SCOPED_TRACE(r_.till(n).id() + ": " + d.what);
      auto reply = r_.call(n, d.command, d.args);
      ASSERT_FALSE(reply.ok) << reply.json;
      auto refusal = json::parse(reply.json);
      ASSERT_TRUE(refusal.ok() && refusal->is_string()) << reply.json;
      const std::string said(refusal->as_string());
      EXPECT_EQ(said.rfind(stands, 0), 0u) << said;
      EXPECT_TRUE(said.ends_with(d.todo)) << said;
      ASSERT_TRUE(let_go_everywhere());
    }
  }
  EXPECT_TRUE(floors_agree(1s));
  EXPECT_EQ(floor_view(r_, 0), before);
  for (std::size_t n = 0; n < 3; ++n) {
    EXPECT_EQ(testing::scalar<std::int64_t>(r_.till(n).db(), "SELECT COUNT(*) FROM orders WHERE table_number = 'L3' "
                                                               "AND status = 'active'"),
              1)
        << r_.till(n).id();
  }
}

// While one till is cut off, the others move tables it holds and it seats
// and frees tables of its own: once its link is back, every floor is alike.
TEST_F(FloorRoad, TablesChangedOnBothSidesOfACutAgreeOnceItHeals) {
  const std::string on_t2 = seat(1, "fl-1", "L1");
  const std::string on_t3 = seat(2, "fl-2", "L2");
  const std::string leaving = seat(2, "fl-4", "L4");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(floors_agree(5s));

  r_.cut(2);
  // T3 does not hear that T2's table joins its own, nor of the party seated
  // at the table that frees, nor of the transfer.
  call(0, "merge_tables", R"("input":{"sourceTableIds":["fl-1"],"targetTableId":"fl-2"})");
  ASSERT_TRUE(eventually([&] { return table_on(1, "fl-1") == "available/-"; }));
  const std::string newcomer = seat(1, "fl-1", "L1", {0, 1});
  // Meanwhile T3 moves its own party from L4 to L3.
  call(2, "transfer_table", R"("fromTableId":"fl-4","toTableId":"fl-3")");
  ASSERT_FALSE(HasFailure());
  r_.heal(2);
  EXPECT_TRUE(floors_agree(5s));
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(r_.till(n).id());
    EXPECT_EQ(table_on(n, "fl-1"), "occupied/" + newcomer);
    EXPECT_EQ(table_on(n, "fl-2"), "occupied/" + on_t3);
    EXPECT_EQ(table_on(n, "fl-3"), "occupied/" + leaving);
    EXPECT_EQ(table_on(n, "fl-4"), "available/-");
    EXPECT_EQ(testing::scalar<std::string>(r_.till(n).db(), "SELECT status FROM orders WHERE id = '" + on_t2 + "'"),
              "cancelled");
  }
}

}  // namespace
}  // namespace tavolyn::sync
