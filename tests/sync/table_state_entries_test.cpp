// A table's live state travels as an entry of the change log, written with
// the change that made it, whichever command made it: the table's whole
// state and its stamp, after the entries of the orders it names. A
// receiver takes it over an older state only, so that terminals that hear
// two changes of one table in either order end alike; a status that an
// earlier release sends live is stored as it comes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logged_terminal.hpp"

namespace tavolyn::sync {
namespace {

using testing::Terminal;

std::vector<TableStatusChangedEvent> tables_of(const std::vector<SyncMessage>& entries) {
  std::vector<TableStatusChangedEvent> out;
  for (const auto& m : entries) {
    if (const auto* t = std::get_if<TableStatusChangedEvent>(&m.payload)) {
      EXPECT_TRUE(m.seq.has_value()) << "a table's entry is numbered in its origin's log";
      out.push_back(*t);
    }
  }
  return out;
}

// A terminal whose floor was set up before the day's first change.
struct Till : Terminal {
  explicit Till(std::string id) : Terminal(std::move(id)) {
    (void)write("UPDATE tables SET updated_at = '2025-03-01 00:00:00'");
  }
};

// The live state of table tbl-1 here, in one text.
std::string state(Till& t) {
  return t.text(
      "SELECT status || '|' || COALESCE(current_order_id, '-') || '|' || COALESCE(covers, '-') || '|' || "
      "COALESCE(notes, '-') || '|' || COALESCE(occupied_at, '-') || '|' || COALESCE(updated_at, '-') FROM tables "
      "WHERE id = 'tbl-1'");
}

constexpr const char* kSeated =
    "INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, created_at, "
    "updated_at) VALUES ('o1', 'T2-001', 'dine_in', 'active', 'T1', '2025-03-01', 'T2', '2025-03-01T18:45:07+05:30', "
    "'2025-03-01T18:45:07+05:30');"
    "UPDATE tables SET status = 'occupied', current_order_id = 'o1', occupied_at = '2025-03-01T18:45:07+05:30', "
    "covers = 3, notes = 'window', updated_at = '2025-03-01T18:45:07.250+05:30' WHERE id = 'tbl-1'";

TEST(TableStateEntries, AChangeOfATablesStateLogsItsWholeStateAfterTheOrdersItNames) {
  Till t2("T2"), t1("T1");
  auto seated = t2.write(kSeated);
  ASSERT_EQ(seated.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<OrderRecordsEvent>(seated[0].payload)) << "the order first";
  EXPECT_EQ(serialize_sync_payload(seated[1].payload),
            R"({"type":"table_status_changed","tableId":"tbl-1","tableNumber":"T1","oldStatus":"available",)"
            R"("newStatus":"occupied","orderId":"o1","covers":3,"notes":"window",)"
            R"("occupiedAt":"2025-03-01T18:45:07+05:30","updatedAt":"2025-03-01T18:45:07.250+05:30"})");
  t1.take(seated);
  EXPECT_EQ(state(t1), state(t2));

  // The party leaves: the freed state, its first status as the old one.
  auto freed = t2.write(
      "UPDATE tables SET covers = 4, updated_at = '2025-03-01T19:00:00+05:30' WHERE id = 'tbl-1';"
      "UPDATE tables SET status = 'available', current_order_id = NULL, occupied_at = NULL, covers = NULL, "
      "notes = NULL, updated_at = '2025-03-01T19:00:01+05:30' WHERE id = 'tbl-1'");
  auto table = tables_of(freed);
  ASSERT_EQ(table.size(), 1u) << "one entry of the table for its transaction";
  EXPECT_EQ(table[0].old_status, "occupied");
  EXPECT_EQ(table[0].new_status, "available");
  EXPECT_EQ(table[0].covers, std::nullopt);
  t1.take(freed);
  EXPECT_EQ(state(t1), "available|-|-|-|-|2025-03-01T19:00:01+05:30");

  // What moves none of the live state (the set-up's columns, the stamp
  // alone) logs no table entry from a till.
  EXPECT_TRUE(tables_of(t2.write("UPDATE tables SET updated_at = '2025-03-01T19:05:00+05:30', capacity = 6 "
                                 "WHERE id = 'tbl-1'"))
                  .empty());
}

// Two terminals change one table about the same moment: each hears the
// other's change after its own. Whatever the order, both keep the later.
TEST(TableStateEntries, TwoChangesOfOneTableHeardInEitherOrderLeaveTheLaterOnBoth) {
  struct Case {
    std::string name;
    const char* t2_stamp;
    const char* t3_stamp;
    std::string kept;  // the status both end with
  };
  const Case cases[] = {
      {"the freeing is the later", "2025-03-01T19:00:00.500+05:30", "2025-03-01T19:00:00.400+05:30", "available"},
      {"the seating is the later", "2025-03-01T19:00:00.400+05:30", "2025-03-01T19:00:00.500+05:30", "occupied"},
      // The same instants written in another offset and in whole seconds.
      {"stamps in two forms", "2025-03-01T13:30:01Z", "2025-03-01 13:30:00", "available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Till t2("T2"), t3("T3");
    t3.take(t2.write(kSeated));
    auto freed = t2.write(std::string("UPDATE tables SET status = 'available', current_order_id = NULL, "
                                      "occupied_at = NULL, covers = NULL, notes = NULL, updated_at = '") +
                          c.t2_stamp + "' WHERE id = 'tbl-1'");
    auto reseated = t3.write(std::string("UPDATE tables SET status = 'occupied', covers = 2, updated_at = '") +
                             c.t3_stamp + "' WHERE id = 'tbl-1'");
    t2.take(reseated);
    t3.take(freed);
    EXPECT_EQ(state(t2), state(t3));
    EXPECT_EQ(t2.text("SELECT status FROM tables WHERE id = 'tbl-1'"), c.kept);
    // The receiver logs nothing of what it took: the change is its sender's.
    EXPECT_TRUE(t2.take(reseated).empty());
  }
}

// A terminal of an earlier release tells a table's status alone, live: the
// status is stored as it comes, the order it names once it is held here.
TEST(TableStateEntries, AnEarlierReleasesStatusIsStoredAsItComesAndPointsAtItsOrderOnceHeld) {
  Till t1("T1");
  HandlerHost& host = t1.host;
  MessageDeduplicator filter;
  TableLockManager locks;
  auto older = new_sync_message("T2", TableStatusChangedEvent{"tbl-1", "T1", "available", "occupied", "o1"});
  handle_sync_message(older, locks, "T1", &host, &filter);
  EXPECT_EQ(t1.text("SELECT status || '|' || COALESCE(current_order_id, '-') FROM tables WHERE id = 'tbl-1'"),
            "occupied|-");
  Till t2("T2");
  auto seated = t2.write(kSeated);
  ASSERT_FALSE(seated.empty());
  t1.take({seated.front()});  // the order's entry alone, as an earlier release logged it
  EXPECT_EQ(t1.text("SELECT current_order_id FROM tables WHERE id = 'tbl-1'"), "o1");
}

}  // namespace
}  // namespace tavolyn::sync
