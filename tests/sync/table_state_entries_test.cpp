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
#include "records/orders/order_store.hpp"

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

// What a receiver holds before another terminal's tables arrive: its own
// order o1 running T1, o2 opened at T1 afterwards on a till cut off from it,
// o3 open at T3 with no ticket yet, o4 paid at T2.
constexpr const char* kHeldOrders =
    "INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, created_at, "
    "updated_at) VALUES "
    "('o1', 'T1-001', 'dine_in', 'active', 'T1', '2025-03-01', 'T1', '2025-03-01T18:00:00+05:30', "
    "'2025-03-01T18:00:00+05:30'), "
    "('o2', 'T2-001', 'dine_in', 'active', 'T1', '2025-03-01', 'T2', '2025-03-01T18:10:00+05:30', "
    "'2025-03-01T18:10:00+05:30'), "
    "('o3', 'T1-002', 'dine_in', 'active', 'T3', '2025-03-01', 'T1', '2025-03-01T18:20:00+05:30', "
    "'2025-03-01T18:20:00+05:30'), "
    "('o4', 'T1-003', 'dine_in', 'paid', 'T2', '2025-03-01', 'T1', '2025-03-01T17:00:00+05:30', "
    "'2025-03-01T17:30:00+05:30');"
    "UPDATE tables SET status = 'occupied', current_order_id = 'o1', occupied_at = '2025-03-01T18:00:00+05:30', "
    "updated_at = '2025-03-01T18:00:00+05:30' WHERE id = 'tbl-1'";

SyncMessage seated_by_t2(std::string table_id, std::string number, std::string order) {
  TableStatusChangedEvent e{std::move(table_id), std::move(number), "available", "occupied", std::move(order)};
  e.occupied_at = "2025-03-01T19:00:00+05:30";
  e.updated_at = "2025-03-01T19:00:00.500+05:30";
  return new_sync_message("T2", e);
}

// The table as status|order.
std::string run_by(Till& t, const std::string& table_id) {
  return t.text("SELECT status || '|' || COALESCE(current_order_id, '-') FROM tables WHERE id = '" + table_id + "'");
}

// A received table state may seat only an open order whose table is that
// table: one pointing a table at an order seated at another, or at one
// settled, is refused and leaves the table as it was; one naming a second
// order seated there keeps the table on the order seated first; one naming
// an order not held yet seats it only if that order, once it comes, is
// seated there. And the rule that a table holds one open order reads the
// orders seated at it, never a pointer alone.
TEST(TableStateEntries, AReceivedTableSeatsOnlyAnOpenOrderSeatedAtIt) {
  struct Case {
    std::string what;
    std::string table_id, table_number, order;
    std::string refusal;  // empty: taken
    std::string ends;     // the table afterwards
  };
  const Case cases[] = {
      {"a free table pointed at an order seated at another", "tbl-4", "T4", "o1",
       "Table T4 cannot run order T1-001: it is seated at table T1", "available|-"},
      {"a table pointed at a paid order", "tbl-2", "T2", "o4", "Table T2 cannot run order T1-003: it is paid",
       "available|-"},
      {"the order seated at it", "tbl-3", "T3", "o3", "", "occupied|o3"},
      {"a second order seated at it, opened apart", "tbl-1", "T1", "o2", "", "occupied|o1"},
      {"an order not held yet", "tbl-4", "T4", "o9", "", "occupied|-"},
  };
  Till t1("T1");
  t1.write(kHeldOrders);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryOutcome out = t1.handler.apply_entry(seated_by_t2(c.table_id, c.table_number, c.order), {});
    if (c.refusal.empty()) {
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Applied) << out.reason;
    } else {
      EXPECT_EQ(out.kind, EntryOutcome::Kind::Refused);
      EXPECT_NE(out.reason.find(c.refusal), std::string::npos) << out.reason;
    }
    EXPECT_EQ(run_by(t1, c.table_id), c.ends);
  }

  // The order the last state named comes, seated at another table: it
  // seats no table it is not seated at.
  Till t2("T2");
  t1.take(t2.write("INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, "
                   "terminal_id, created_at, updated_at) VALUES ('o9', 'T2-002', 'dine_in', 'active', 'T2', "
                   "'2025-03-01', 'T2', '2025-03-01T19:00:00+05:30', '2025-03-01T19:00:00+05:30')"));
  EXPECT_EQ(run_by(t1, "tbl-4"), "occupied|-");

  // A table left pointing at an order seated elsewhere (as an earlier
  // pointer left it) holds no order for the rule of one open order a table.
  (void)t1.db->db->run([](db::LockedConnection& c) -> Status {
    auto w = c->execute("UPDATE tables SET status = 'occupied', current_order_id = 'o1' WHERE id = 'tbl-4'");
    if (!w) return err(w.error().text());
    auto free_t4 = orders::refuse_second_order_at(*c, "T4");
    EXPECT_TRUE(free_t4.ok()) << free_t4.error();
    auto at_t1 = orders::refuse_second_order_at(*c, "T1");
    EXPECT_NE((at_t1.ok() ? std::string() : at_t1.error()).find("Table T1 already has an open order, T1-001"),
              std::string::npos);
    return {};
  });
}

}  // namespace
}  // namespace tavolyn::sync
