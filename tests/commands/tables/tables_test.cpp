/*
 * Runs the table commands directly on a test database, with no host between. Most tests seat
 * guests through seat_order, which creates an order, adds two lines and sends a KOT, then call a
 * command and compare its result or exact error text. Side effects are checked in the rows, in the
 * audit log, in the table messages collected by logged_ and in the events collected by sender_.
 * Several tests pass input that breaks two rules at once, so the error returned shows which rule
 * is checked first.
 */
#include <gtest/gtest.h>

#include <map>

#include "sync_manager_testing.hpp"

#include "commands/kots/commands.hpp"
#include "commands/tables/commands.hpp"
#include "json/json.hpp"
#include "logged_tables.hpp"
#include "records/orders/order_store.hpp"
#include "records/table_state.hpp"
#include "orders/orders_fixture.hpp"
#include "sync/messages/table_events.hpp"
#include "testing/time_zone.hpp"

namespace tavolyn::testing {
namespace {

using commands::UpdateTableInput;
using commands::UpdateTableStatusInput;

// The demonstration floor: T1..T3 in "main" (4, 4, 6 seats), T4 "outdoor" (2).
class TablesTest : public OrdersTest {
 protected:
  // A dine-in order on `table` with two kitchen lines sent as one KOT: the table is occupied.
  std::string seat_order(const std::string& table, std::vector<std::string>* lines = nullptr) {
    auto order = create("dine_in", table);
    auto a = add(order.id, "m-paneer", 1, "a-" + table);
    auto b = add(order.id, "m-dal", 1, "b-" + table);
    EXPECT_TRUE(a.ok() && b.ok());
    // The ids are handed out only when both lines were added, so a caller's vector is never half
    // filled; a null pointer means the caller does not want them.
    if (lines && a.ok() && b.ok()) *lines = {a->id, b->id};
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok()) << kots.error();
    return order.id;
  }
  // Takes the table's id (tbl-1), unlike seat_order, which takes its number (T1). The Result comes
  // back unchecked, so that tests can look at errors too.
  Result<models::TableStatusView> table(const std::string& id) { return tables::get_table_command(ctx_, {owner_, id}); }
  // The tables' states the commands' commits logged for the other terminals.
  std::vector<sync::TableStatusChangedEvent> table_messages() { return logged_->take(); }
  void SetUp() override {
    OrdersTest::SetUp();
    // Built after the base SetUp because it needs the database opened there.
    logged_ = std::make_unique<LoggedTables>(test_db_->db);
  }
  // Taking the messages also empties the log, so each call to table_messages gives only what was
  // logged since the one before. Tests rely on this to drop the messages of their own preparation.
  std::unique_ptr<LoggedTables> logged_;
  std::vector<std::string> audit_details(const std::string& type) {
    std::vector<std::string> out;
    with_conn([&](db::Connection& c) {
      // Entries written within one time stamp would tie on created_at; rowid then keeps them in
      // the order of insertion, so tests can index the result.
      auto rows = c.query_map(
          "SELECT details FROM table_operations_audit WHERE operation_type = ?1 ORDER BY created_at, rowid",
          [](const db::Row& r) { return r.get<std::string>(0); }, type);
      EXPECT_TRUE(rows.ok());
      if (rows.ok()) out = *rows;
    });
    return out;
  }
};

TEST_F(TablesTest, CreateChecksCapacityBeforeTheSessionAndKeepsNumbersExact) {
  // The first two cases carry an invalid session and still get the capacity error, which shows
  // that capacity is checked first. 50 is the highest capacity accepted. The last case meets the
  // floor's own T1, while "t1" and "T1 " are new numbers. A null token stands for the owner's
  // session.
  struct Case {
    const char* number;
    std::int32_t capacity;
    const char* token;
    const char* want;  // error text, or nullptr for success
  } cases[] = {
      {"N0", 0, "not-a-session", "Table capacity must be a positive number"},
      {"N51", 51, "not-a-session", "Table capacity cannot exceed 50"},
      {"N50", 50, nullptr, nullptr},
      {"t1", 4, nullptr, nullptr},   // numbers are case-sensitive
      {"T1 ", 4, nullptr, nullptr},  // and not trimmed
      {"T1", 4, nullptr, "Table with number 'T1' already exists"},
  };
  for (const auto& c : cases) {
    auto made = tables::create_table_command(ctx_, {c.token ? c.token : owner_, c.number, "patio", c.capacity});
    if (c.want) {
      ASSERT_FALSE(made.ok()) << c.number;
      EXPECT_EQ(made.error(), c.want) << c.number;
    } else {
      ASSERT_TRUE(made.ok()) << c.number << ": " << made.error();
      EXPECT_EQ(made->status, "available");
      EXPECT_EQ(made->id.size(), 36u);
      // A new table gets one time stamp for both fields; two separate clock reads could differ.
      EXPECT_EQ(made->created_at, made->updated_at);
    }
  }
}

TEST_F(TablesTest, KitchenStaffCannotManageOrTransferTables) {
  std::string kitchen = session_for(kKitchenId);
  auto made = tables::create_table_command(ctx_, {kitchen, "K9", "main", 4});
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Permission denied: table:manage permission required");
  auto moved = tables::transfer_table_command(ctx_, {kitchen, "tbl-1", "tbl-2"});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "Permission denied: table:transfer permission required");
  // The same session may list the tables, so the two refusals above come from the missing
  // permissions and not from the session.
  EXPECT_TRUE(tables::get_tables_command(ctx_, {kitchen, std::nullopt, std::nullopt}).ok());
}

TEST_F(TablesTest, UpdateRulesOnOccupiedAndFreeTables) {
  seat_order("T1");
  auto refuse = [&](const std::string& id, UpdateTableInput in) {
    auto r = tables::update_table_command(ctx_, {owner_, id, in});
    return r.ok() ? std::string("ok") : r.error();
  };
  // The section given is the one T1 already has. It is refused all the same: on an occupied table
  // the presence of the field counts, not whether its value differs.
  UpdateTableInput same_section;
  same_section.section = "main";
  EXPECT_EQ(refuse("tbl-1", same_section), "Cannot change table number, section, or capacity while table is occupied");
  UpdateTableInput notes_only;
  notes_only.notes = "window seat";
  EXPECT_EQ(refuse("tbl-1", notes_only), "ok");
  EXPECT_EQ(table("tbl-1")->notes, std::optional<std::string>("window seat"));

  UpdateTableInput taken_and_zero;  // the number is checked before the capacity
  taken_and_zero.table_number = "T3";
  taken_and_zero.capacity = 0;
  EXPECT_EQ(refuse("tbl-2", taken_and_zero), "Table number 'T3' already exists");
  // A table may be sent its own number: T2 does not count as a duplicate of itself, so the check
  // goes on to the capacity, where 51 fails and 8 is stored.
  UpdateTableInput own_number;
  own_number.table_number = "T2";
  own_number.capacity = 51;
  EXPECT_EQ(refuse("tbl-2", own_number), "Capacity cannot exceed 50");
  own_number.capacity = 8;
  EXPECT_EQ(refuse("tbl-2", own_number), "ok");
  EXPECT_EQ(table("tbl-2")->capacity, 8);
  EXPECT_EQ(refuse("nope", own_number), "Table not found");

  auto deleted = tables::delete_table_command(ctx_, {owner_, "tbl-1"});
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error(), "Cannot delete an occupied table");
  // Deleting an unknown table gives a longer text than updating one: the database's own message
  // follows the prefix here.
  deleted = tables::delete_table_command(ctx_, {owner_, "nope"});
  EXPECT_EQ(deleted.error(), "Table not found: Query returned no rows");
  EXPECT_TRUE(tables::delete_table_command(ctx_, {owner_, "tbl-4"}).ok());
  // The last outdoor table is gone, so is its section.
  auto sections = tables::get_sections_command(ctx_, {owner_});
  ASSERT_TRUE(sections.ok()) << sections.error();
  ASSERT_EQ(sections->size(), 1u);
  // With T1 seated and T2 and T3 free, main has total 3 = 2 available + 1 occupied. The capacity
  // change on T2 leaves these counts alone.
  EXPECT_EQ(json::to_json((*sections)[0]),
            R"({"section":"main","total":3,"available":2,"occupied":1,"reserved":0,"blocked":0})");
}

TEST_F(TablesTest, ListsFilterAndOrderAsTextAndShowTheRunningOrder) {
  exec("INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-10', 'T10', 'main', 4, "
       "'blocked')");
  std::string order = seat_order("T2");
  // A cancelled payment on an order that is still open sets needs_repayment. Once the order is
  // partially_paid, the same payment row no longer does, as the check further down shows.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES ('p1', '" + order +
       "', 10, 'cash', 'cancelled')");
  auto all = tables::get_tables_command(ctx_, {owner_, std::string("main"), std::nullopt});
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> numbers;
  for (const auto& t : *all) numbers.push_back(t.table_number);
  // Numbers sort as text, so T10 comes before T2: the second characters are compared and '1' is
  // below '2'. The blocked T10 is listed as well, since no status filter is given.
  EXPECT_EQ(numbers, (std::vector<std::string>{"T1", "T10", "T2", "T3"}));
  auto occupied = tables::get_tables_command(ctx_, {owner_, std::nullopt, std::string("occupied")});
  ASSERT_TRUE(occupied.ok()) << occupied.error();
  ASSERT_EQ(occupied->size(), 1u);
  const auto& t2 = (*occupied)[0];
  EXPECT_EQ(t2.current_order_id, std::optional<std::string>(order));
  EXPECT_TRUE(t2.order_number.has_value());
  EXPECT_TRUE(t2.needs_repayment);
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + order + "'");
  EXPECT_FALSE(table("tbl-2")->needs_repayment);
  auto by_number = tables::get_table_by_number_command(ctx_, {owner_, "T9"});
  EXPECT_EQ(by_number.error(), "Table not found: Query returned no rows");
}

// Two tills cut off from each other each opened an order at T2; once they
// meet, the floor's card of T2 runs the one seated first and says how many
// open orders are seated there; the table read alone lists each, that one
// first, so that none is on no floor. A table of one order says nothing of
// the kind, and the floor carries no list: what it shows is the count.
TEST_F(TablesTest, ATableOfMoreThanOneOpenOrderCountsThemAndListsEachWhenReadAlone) {
  const std::string first = seat_order("T2");
  const std::string number = text("SELECT order_number FROM orders WHERE id = '" + first + "'");
  // T3 has exactly one open order and serves as the contrast: a single order must give neither a
  // count nor a list.
  seat_order("T3");
  // What the other tills opened there meanwhile, as their copies left it
  // here: two after this till's order, and one settled, which the floor
  // does not list.
  exec("INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, "
       "created_at, updated_at, grand_total) SELECT v.id, v.number, 'dine_in', v.status, 'T2', o.business_date, "
       "v.terminal, strftime('%Y-%m-%dT%H:%M:%SZ', o.created_at, v.shift), o.updated_at, v.total FROM orders o, (SELECT "
       "'apart-1' AS id, 'T2-001' AS number, 'active' AS status, 'T2' AS terminal, '+1 hour' AS shift, 120.5 AS "
       "total UNION ALL SELECT 'apart-2', 'T3-001', 'held', 'T3', '+2 hours', 80 UNION ALL SELECT 'settled', "
       "'T3-002', 'paid', 'T3', '-1 hour', 50) v WHERE o.id = '" + first + "'");

  auto floor = tables::get_tables_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(floor.ok()) << floor.error();
  std::map<std::string, std::string> cards;
  for (const auto& t : *floor) {
    // Each card is folded into one string of status, order id and count, for example "available -
    // []" for the free T1, so that one comparison covers all three.
    cards[t.table_number] = t.status + " " + t.current_order_id.value_or("-") + " [" +
                            (t.open_order_count ? std::to_string(*t.open_order_count) : "") + "]";
    EXPECT_TRUE(t.open_orders.empty()) << t.table_number;
  }
  // The count is 3: the first order, the active apart-1 and the held apart-2. The paid one was
  // opened an hour before the first, so if settled orders counted it would take over the card as
  // well as raise the count.
  EXPECT_EQ(cards["T2"], "occupied " + first + " [3]");
  EXPECT_EQ(cards["T3"].substr(cards["T3"].size() - 3), " []");
  EXPECT_EQ(cards["T1"], "available - []");
  const std::string polled = json::to_json(*floor);
  // An empty list leaves no key at all in the JSON, not an empty array. The next check also fixes
  // openOrderCount as the last field of its object, through the closing brace.
  EXPECT_EQ(polled.find("openOrders"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("needsRepayment":false,"openOrderCount":3})"), std::string::npos) << polled;

  auto t2 = table("tbl-2");
  ASSERT_TRUE(t2.ok()) << t2.error();
  std::string listed;
  for (const auto& o : t2->open_orders) listed += (listed.empty() ? "" : " ") + o.order_number;
  // The list follows opening time: the first order, then the one an hour later, then the one two
  // hours later.
  EXPECT_EQ(listed, number + " T2-001 T3-001");
  EXPECT_EQ(t2->open_order_count, std::optional<std::int32_t>(3));
  ASSERT_EQ(t2->open_orders.size(), 3u);
  EXPECT_EQ(t2->open_orders[1].id, "apart-1");
  EXPECT_DOUBLE_EQ(t2->open_orders[1].order_total, 120.5);
  const std::string one = json::to_json(*table("tbl-3"));
  // The search text is the common start of openOrders and openOrderCount, so one check rules out
  // both keys.
  EXPECT_EQ(one.find("openOrder"), std::string::npos) << one;
}

// Two open orders at T2 as two tills apart leave them: the one opened first
// and one opened five seconds later, their stamps in the forms the tills
// wrote (an older till's without a zone, on the clock of the zone it
// stands in, this terminal's). Every read that decides which order the
// table runs takes the first by the instant, whatever the text: the floor
// of a free table and of the table read alone, the order the doors find
// standing there, and a taken table put back on its first order. At one
// instant, the lower id.
TEST_F(TablesTest, ATableRunsTheOrderSeatedFirstByTheInstantWithOrWithoutAZone) {
  // In the first case 20:00:00+05:30 is 14:30:00Z and the zoneless 20:00:05 in Kolkata is
  // 14:30:05Z. Compared as text, the later stamp would win, because a space sorts before the T. In
  // the third, 20:00:00-04:00 is 00:00:00Z on 2 July; reading the zoneless 20:00:05 as UTC would
  // put it almost four hours too early. The last pair are both 14:30:00Z, so a-first wins on its
  // id.
  struct Case {
    const char* zone;
    const char* first;
    const char* later;
  } cases[] = {
      {"Asia/Kolkata", "2026-07-01T20:00:00+05:30", "2026-07-01 20:00:05"},
      {"Asia/Kolkata", "2026-07-01T20:00:00.5+05:30", "2026-07-01T20:00:05"},
      {"America/New_York", "2026-07-01T20:00:00-04:00", "2026-07-01 20:00:05"},
      {"America/New_York", "2026-07-01 20:00:00", "2026-07-02T00:00:05Z"},
      {"Asia/Kolkata", "2026-07-01T20:00:00+05:30", "2026-07-01T14:30:05Z"},
      {"UTC", "2026-07-01 20:00:00", "2026-07-01 20:00:05"},
      {"Asia/Kolkata", "2026-07-01T20:00:00+05:30", "2026-07-01 20:00:00"},  // one instant: the lower id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.first + " then " + c.later);
    // Zoneless stamps are read on this terminal's clock, so the zone is set before any read. The
    // object needs a name: a temporary would be destroyed at the end of this statement.
    const ZoneFor zone(c.zone);
    // Only orders are inserted and the row of T2 is not touched, yet the floor below shows it
    // occupied: the card is worked out from the open orders. One order is active and one held, so
    // both states count as open.
    exec(std::string("INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, "
                     "terminal_id, created_at, updated_at, grand_total) VALUES "
                     "('a-first', 'T1-101', 'dine_in', 'active', 'T2', '2026-07-01', 'T1', '") +
         c.first + "', '" + c.first + "', 100), ('b-later', 'T2-101', 'dine_in', 'held', 'T2', '2026-07-01', 'T2', '" +
         c.later + "', '" + c.later + "', 200)");

    auto floor = tables::get_tables_command(ctx_, {owner_, std::nullopt, std::nullopt});
    ASSERT_TRUE(floor.ok()) << floor.error();
    for (const auto& t : *floor) {
      if (t.table_number != "T2") continue;
      EXPECT_EQ(t.status + " " + t.current_order_id.value_or("-") + " " + t.order_number.value_or("-"),
                "occupied a-first T1-101");
      EXPECT_EQ(t.open_order_count, std::optional<std::int32_t>(2));
    }
    auto alone = table("tbl-2");
    ASSERT_TRUE(alone.ok()) << alone.error();
    ASSERT_EQ(alone->open_orders.size(), 2u);
    EXPECT_EQ(alone->open_orders[0].id + " " + alone->open_orders[1].id, "a-first b-later");
    with_conn([&](db::Connection& conn) {
      auto standing = orders::order_at_table(conn, "T2");
      ASSERT_TRUE(standing.ok() && standing->has_value());
      EXPECT_EQ((*standing)->id, "a-first");
      // Taken, but on the later order, as a received copy may leave it.
      ASSERT_TRUE(conn.execute("UPDATE tables SET status = 'occupied', current_order_id = 'b-later' WHERE id = 'tbl-2'")
                      .ok());
      // The call gets the table's number, not its id, and must replace the link to b-later that
      // the update above stored.
      ASSERT_TRUE(commands::table_state::keep_tables_on_first_orders(conn, "T2").ok());
    });
    // Read from the row itself, so the check sees what was stored and not what a table read works
    // out.
    EXPECT_EQ(text("SELECT current_order_id FROM tables WHERE id = 'tbl-2'"), "a-first");
    // The link is cleared before the orders are deleted, because current_order_id is bound to
    // orders by a foreign key. Both ids must be gone before the next case inserts them again.
    exec("UPDATE tables SET status = 'available', current_order_id = NULL WHERE id = 'tbl-2';"
         "DELETE FROM orders WHERE id IN ('a-first', 'b-later')");
  }
}

TEST_F(TablesTest, StatusIsCheckedFirstAndAnnouncedOnlyWhenItChanges) {
  auto set = [&](const std::string& id, const std::string& status, std::optional<std::string> order = std::nullopt) {
    return tables::update_table_status_command(ctx_, {owner_, id, UpdateTableStatusInput{status, std::move(order)}});
  };
  // Both the table and the status are wrong here, and the status is reported, so it is checked
  // before the table is looked up. The capital A alone makes it invalid: statuses are matched
  // exactly.
  auto bad = set("nope", "Available");
  EXPECT_EQ(bad.error(),
            R"(Invalid status: Available. Must be one of: ["available", "occupied", "reserved", "blocked"])");
  EXPECT_EQ(set("nope", "blocked").error(), "Table not found");
  auto blocked = set("tbl-3", "blocked");
  ASSERT_TRUE(blocked.ok()) << blocked.error();
  auto sent = table_messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].old_status, "available");
  EXPECT_EQ(sent[0].new_status, "blocked");
  // Setting the status a table already has succeeds but sends nothing. The earlier message was
  // already taken, so an empty log here speaks for this call alone.
  EXPECT_TRUE(set("tbl-3", "blocked").ok());
  EXPECT_TRUE(table_messages().empty());
  // The order id is not looked up beforehand; the database refuses the link and its own message
  // reaches the caller.
  EXPECT_EQ(set("tbl-3", "occupied", std::string("no-such-order")).error(), "FOREIGN KEY constraint failed");
}

TEST_F(TablesTest, NotesAreLimitedToOccupiedTablesAnd500Characters) {
  std::string long_note(501, 'x');
  // Session and table are both invalid, yet the length is what gets reported, so it is checked
  // before either of them.
  auto refused = tables::update_table_notes_command(ctx_, {"not-a-session", "nope", long_note});
  EXPECT_EQ(refused.error(), "Notes cannot exceed 500 characters");
  // 500 characters of two bytes each are 500, not 1000.
  std::string wide;
  for (int i = 0; i < 500; ++i) wide += "\xC3\xA9";
  // The 500-character note gets past the length check and fails only on the next rule, as T1 is
  // still free. After the seating below, the same text is accepted.
  EXPECT_EQ(tables::update_table_notes_command(ctx_, {owner_, "tbl-1", wide}).error(),
            "Can only update notes for occupied tables");
  seat_order("T1");
  auto noted = tables::update_table_notes_command(ctx_, {owner_, "tbl-1", wide});
  ASSERT_TRUE(noted.ok()) << noted.error();
  // No note at all clears the stored one. That is logged as an entry of its own, with an explicit
  // null and not a missing key.
  auto cleared = tables::update_table_notes_command(ctx_, {owner_, "tbl-1", std::nullopt});
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared->notes, std::nullopt);
  auto details = audit_details("update_notes");
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[1], R"({"notes":null,"table":"T1"})");
}

TEST_F(TablesTest, CoversWithinFiftyAndTheCapacityReachTheOrder) {
  // The cases follow the order of the checks: the range 1 to 50 comes before the table is looked
  // up, then the table must exist, be occupied, and seat that many. On T1 with 4 seats, 6 is
  // refused and 4, the full capacity, is accepted. No value clears the covers.
  struct Case {
    std::optional<std::int32_t> covers;
    const char* table;
    const char* want;
  } cases[] = {
      {0, "nope", "Covers must be at least 1"},
      {-3, "nope", "Covers must be at least 1"},
      {51, "nope", "Covers cannot exceed 50"},
      {3, "nope", "Table not found"},
      {3, "tbl-3", "Can only update covers for occupied tables"},
      {6, "tbl-1", "Covers (6) cannot exceed table capacity (4)"},
      {4, "tbl-1", nullptr},
      {std::nullopt, "tbl-1", nullptr},
  };
  std::string order = seat_order("T1");
  for (const auto& c : cases) {
    auto r = tables::update_covers_command(ctx_, {owner_, c.table, c.covers});
    if (c.want) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.want);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->covers, c.covers);
    // IS matches a number as well as NULL; with = a comparison to NULL is never true, and the case
    // that clears the covers would find no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = '" + order + "' AND covers IS " +
                    (c.covers ? std::to_string(*c.covers) : "NULL")),
              1);
  }
  // Only the two accepted changes are logged; the six refusals leave no entry.
  EXPECT_EQ(audit_details("update_covers"),
            (std::vector<std::string>{R"({"covers":4,"table":"T1"})", R"({"covers":null,"table":"T1"})"}));
}

TEST_F(TablesTest, AuditReadFiltersByLocalDayTypeAndLimit) {
  // The rows sit on both sides of midnight at +05:30. In UTC, a2 would be 18:30:01 on 13 March,
  // yet the filter for 14 March must return it, while a1, 61 seconds earlier, stays out.
  exec(R"SQL(INSERT INTO table_operations_audit (id, operation_type, details, created_at) VALUES
    ('a1', 'merge', '{}', '2025-03-13T23:59:00+05:30'),
    ('a2', 'split', '{}', '2025-03-14T00:00:01+05:30'),
    ('a3', 'merge', '{}', '2025-03-14T23:59:59+05:30'),
    ('a4', 'transfer', '{}', '2025-03-15T08:00:00+05:30'))SQL");
  auto ids = [&](commands::GetTableOperationsAuditArgs args) {
    // The session is filled in here, so the argument lists below leave their first member empty.
    args.token = owner_;
    auto rows = tables::get_table_operations_audit_command(ctx_, args);
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::string out;
    for (const auto& r : rows.value_or({})) out += r.id + " ";
    return out;
  };
  using A = commands::GetTableOperationsAuditArgs;
  EXPECT_EQ(ids(A{}), "a4 a3 a2 a1 ");
  // Both ends of the date range are inclusive: the same day given twice covers that whole day. The
  // newest entry comes first.
  EXPECT_EQ(ids(A{"", std::string("2025-03-14"), std::string("2025-03-14"), std::nullopt, std::nullopt}), "a3 a2 ");
  EXPECT_EQ(ids(A{"", std::nullopt, std::nullopt, std::string("merge"), std::nullopt}), "a3 a1 ");
  EXPECT_EQ(ids(A{"", std::nullopt, std::nullopt, std::string("nothing"), std::nullopt}), "");
  EXPECT_EQ(ids(A{"", std::nullopt, std::nullopt, std::nullopt, std::int64_t{2}}), "a4 a3 ");
  // A limit of 0 means no rows; it is not taken as no limit.
  EXPECT_EQ(ids(A{"", std::nullopt, std::nullopt, std::nullopt, std::int64_t{0}}), "");
}

TEST_F(TablesTest, TransferMovesThisTerminalsTableLockAndRefusesATableAnotherHolds) {
  seat_order("T1");
  RunningSyncManager sync("T1", ctx_.services);
  // The first argument is the table's number and the second the terminal's id, and "T1" is used
  // for both in this test. Here terminal T2 holds table T1, while the commands run on terminal T1.
  ASSERT_TRUE(sync.locks().lock_table("T1", "T2", std::nullopt).success);
  auto refused = tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-4"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "T1 is open on terminal T2: ask its cashier to close it, or take it over with the manager PIN");
  // A refused transfer leaves both the table and the other terminal's lock as they were.
  EXPECT_EQ(table("tbl-1")->status, "occupied");
  EXPECT_EQ(sync.locks().lookup_table_lock("T1")->terminal_id, "T2");

  sync.locks().remove_table_lock("T1");
  ASSERT_TRUE(sync.locks().lock_table("T1", "T1", std::nullopt).success);
  auto moved = tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-4"});
  ASSERT_TRUE(moved.ok()) << moved.error();
  // With the lock in this terminal's own hands the transfer goes through, and the lock follows the
  // guests from T1 to T4.
  EXPECT_FALSE(sync.locks().lookup_table_lock("T1"));
  auto taken = sync.locks().lookup_table_lock("T4");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->terminal_id, "T1");
  EXPECT_FALSE(taken->order_id);
  // The services belong to the fixture and outlive the local sync manager, so the slot is emptied
  // before that object is destroyed.
  ctx_.services.sync_slot = nullptr;
}

TEST_F(TablesTest, TransferCarriesOrderCoversAndNoteAndFreesTheSource) {
  std::string order = seat_order("T1");
  ASSERT_TRUE(tables::update_covers_command(ctx_, {owner_, "tbl-1", 3}).ok());
  ASSERT_TRUE(tables::update_table_notes_command(ctx_, {owner_, "tbl-1", std::string("VIP")}).ok());
  exec("UPDATE kots SET printed = 1");
  // Drops what seating and the updates have logged, so that the two messages and the one event
  // counted below come from the transfer alone.
  table_messages();
  sender_.events.clear();

  // T4 seats only 2: a transfer carries the guests whatever the seats.
  auto moved = tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-4"});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->status, "occupied");
  EXPECT_EQ(moved->current_order_id, std::optional<std::string>(order));
  EXPECT_EQ(moved->covers, std::optional<std::int32_t>(3));
  EXPECT_EQ(moved->notes, std::optional<std::string>("VIP"));
  // The source keeps nothing: covers and note go with the order, so the next guests at T1 start
  // with an empty table.
  auto source = table("tbl-1");
  EXPECT_EQ(source->status, "available");
  EXPECT_EQ(source->current_order_id, std::nullopt);
  EXPECT_EQ(source->covers, std::nullopt);
  EXPECT_EQ(source->notes, std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = '" + order + "' AND table_number = 'T4'"), 1);
  EXPECT_EQ(audit_details("transfer"), (std::vector<std::string>{R"({"from_table":"T1","to_table":"T4"})"}));
  auto sent = table_messages();
  // Two tables changed, so two messages go out, the freed source first and the newly taken table
  // second.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].table_number, "T1");
  EXPECT_EQ(sent[0].new_status, "available");
  EXPECT_EQ(sent[0].order_id, std::nullopt);
  EXPECT_EQ(sent[1].table_number, "T4");
  EXPECT_EQ(sent[1].order_id, std::optional<std::string>(order));
  ASSERT_EQ(sender_.events.size(), 1u);
  EXPECT_EQ(sender_.events[0].first, "kot:table_changed");
  EXPECT_NE(json::to_json(sender_.events[0].second).find(R"("newTable":"T4","oldTable":"T1","orderId":")"),
            std::string::npos);
}

// A table its guests' order runs on is refused in the words every door uses
// for a table that holds an order, with an act that works (a merge); a
// table taken with no order, or blocked, by its status.
TEST_F(TablesTest, TransferRefusals) {
  std::string order = seat_order("T1");
  const std::string t2 = seat_order("T2");
  const std::string t2_number = text("SELECT order_number FROM orders WHERE id = '" + t2 + "'");
  exec("UPDATE tables SET status = 'blocked' WHERE id = 'tbl-3'");
  // Each row shows one step in the order of the checks. The second row has a free source and a
  // blocked destination, and the source is reported, so it is checked first. Moving T1 onto itself
  // is refused by its status, not with the words for another open order. Refusals change nothing,
  // so the same tables serve all the cases.
  struct Case {
    const char* from;
    const char* to;
    std::string want;
  } cases[] = {
      {"nope", "tbl-4", "Source table not found: Query returned no rows"},
      {"tbl-4", "tbl-3", "Source table is not occupied"},
      {"tbl-1", "tbl-1", "Destination table is not available (status: occupied)"},
      {"tbl-1", "tbl-2",
       "Table T2 already has an open order, " + t2_number +
           ", opened on terminal T1 by Owner: move to a free table, or merge the two tables instead"},
      {"tbl-1", "tbl-3", "Destination table is not available (status: blocked)"},
      {"tbl-1", "nope", "Destination table not found: Query returned no rows"},
  };
  for (const auto& c : cases) {
    auto r = tables::transfer_table_command(ctx_, {owner_, c.from, c.to});
    ASSERT_FALSE(r.ok()) << c.from << " -> " << c.to;
    EXPECT_EQ(r.error(), c.want);
  }
  // A held order there is no merge's target: the advice is a free table alone.
  exec("UPDATE orders SET status = 'held' WHERE id = '" + t2 + "'");
  EXPECT_EQ(tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-2"}).error(),
            "Table T2 already has a held order, " + t2_number + ", opened on terminal T1 by Owner: move to a free table");
  // T3 now counts as taken but has no order, so there is nothing to name or merge and the status
  // is all the refusal gives.
  exec("UPDATE tables SET status = 'occupied' WHERE id = 'tbl-3'");
  EXPECT_EQ(tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-3"}).error(),
            "Destination table is not available (status: occupied)");
  // The destination is now the free T4, so only the state of the source's order can stop the move.
  exec("UPDATE orders SET status = 'completed' WHERE id = '" + order + "'");
  EXPECT_EQ(tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-4"}).error(),
            "Source order is 'completed' \u2014 only active orders can be transferred");
  // T1 is still marked occupied but has lost its link to the order. That gets its own message,
  // distinct from a source that is not occupied.
  exec("UPDATE tables SET current_order_id = NULL WHERE id = 'tbl-1'");
  EXPECT_EQ(tables::transfer_table_command(ctx_, {owner_, "tbl-1", "tbl-4"}).error(), "Source table has no order");
}

}  // namespace
}  // namespace tavolyn::testing
