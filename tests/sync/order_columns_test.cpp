// An order's own row travels as the columns its change wrote where every
// terminal holds the row the change was made on, and whole where one may
// not; a receiver lays the columns over the row it holds, and an order
// changed on two terminals at once still ends the same on both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture_testing.hpp"
#include "logged_terminal.hpp"
#include "sync/change_capture.hpp"
#include "sync/entry_seal.hpp"
#include "sync/handlers.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::sync {
namespace {

using testing::Terminal;

const OrderRecordsEvent& order_entry(const std::vector<SyncMessage>& entries) {
  static const OrderRecordsEvent none;
  for (const auto& m : entries) {
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&m.payload)) return *rows;
  }
  ADD_FAILURE() << "no entry of an order among " << entries.size();
  return none;
}

std::vector<std::string> keys_of(const OrderRecordsEvent& e) {
  std::vector<std::string> out;
  if (e.order_columns && e.order_columns->is_object()) {
    for (const auto& m : e.order_columns->as_object()) out.push_back(m.key);
  }
  return out;
}

constexpr const char* kOpen =
    "INSERT INTO orders (id, order_number, order_type, status, customer_name, notes, business_date, terminal_id, "
    "created_at, updated_at) VALUES ('o1', 'T2-001', 'takeaway', 'active', 'Asha', 'no onion', '2025-03-01', 'T2', "
    "'2025-03-01T18:45:07+05:30', '2025-03-01T18:45:07+05:30')";

std::string at(const char* stamp) { return std::string("'2025-03-01T") + stamp + "+05:30'"; }

TEST(OrderColumns, AChangeCarriesTheColumnsItWroteAndTheReceiverEndsWithTheSendersRow) {
  Terminal t2("T2"), t1("T1");
  auto opened = t2.write(kOpen);
  EXPECT_EQ(order_entry(opened).orders.size(), 1u);  // a new row goes whole
  EXPECT_FALSE(order_entry(opened).order_columns);
  t1.take(opened);

  // A bill rung up, and a customer's name taken off.
  auto changed = t2.write("UPDATE orders SET subtotal = 400, grand_total = 420, customer_name = NULL, updated_at = " +
                          at("18:50:00") + " WHERE id = 'o1'");
  const OrderRecordsEvent& e = order_entry(changed);
  EXPECT_TRUE(e.orders.empty());
  EXPECT_THAT(keys_of(e), ::testing::ElementsAre("customerName", "subtotal", "grandTotal", "updatedAt"));
  EXPECT_EQ(e.order_columns->find("customerName")->kind(), json::Value::Kind::Null);
  t1.take(changed);
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));

  // A change that writes the row without changing a column carries its stamp alone.
  auto same = t2.write("UPDATE orders SET subtotal = 400 WHERE id = 'o1'");
  EXPECT_THAT(keys_of(order_entry(same)), ::testing::ElementsAre("updatedAt"));
  t1.take(same);
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));
}

std::vector<std::string> tax_keys(const OrderRecordsEvent& e) {
  std::vector<std::string> out;
  if (e.tax_row_columns && e.tax_row_columns->is_array()) {
    for (const auto& row : e.tax_row_columns->as_array()) {
      std::string keys;
      for (const auto& m : row.as_object()) keys += (keys.empty() ? "" : ",") + m.key;
      out.push_back(keys);
    }
  }
  return out;
}

// The order's tax rows, which every line rewrites where they stand, and its
// lines, whose statuses a ticket moves, travel as their changed columns too;
// a tax row the change did not write by its id.
TEST(OrderColumns, TaxRowsAndLinesRewrittenWhereTheyStandTravelByTheirChangedColumns) {
  Terminal t2("T2"), t1("T1");
  const std::string taxes = "SELECT group_concat(id || '=' || component_code || ':' || rate || ':' || taxable_amount || "
                            "':' || tax_amount, ' ') FROM (SELECT * FROM order_tax_breakdown ORDER BY id)";
  auto opened = t2.write(std::string(kOpen) +
                         "; INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, "
                         "taxable_amount, tax_amount, display_order) VALUES ('tx-c', 'o1', 'CGST', 'CGST', 2.5, 200, "
                         "5, 1), ('tx-s', 'o1', 'SGST', 'SGST', 2.5, 200, 5, 2)");
  EXPECT_EQ(order_entry(opened).order_tax_breakdowns.size(), 2u);
  t1.take(opened);

  auto rebilled = t2.write("UPDATE order_tax_breakdown SET taxable_amount = 400, tax_amount = 10 WHERE id = 'tx-c';"
                           "UPDATE order_tax_breakdown SET tax_amount = 10 WHERE id = 'tx-s';"
                           "UPDATE orders SET subtotal = 400, updated_at = " + at("18:50:00") + " WHERE id = 'o1'");
  const OrderRecordsEvent& e = order_entry(rebilled);
  EXPECT_TRUE(e.order_tax_breakdowns.empty());
  EXPECT_THAT(tax_keys(e), ::testing::UnorderedElementsAre("id,taxableAmount,taxAmount", "id,taxAmount"));
  t1.take(rebilled);
  EXPECT_EQ(t1.text(taxes), t2.text(taxes));
  EXPECT_EQ(t1.text(taxes), "tx-c=CGST:2.5:400.0:10.0 tx-s=SGST:2.5:200.0:10.0");

  // A ticket moves a line's status: the line goes by its id and status.
  t1.take(t2.write("INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                   "total_price, status) SELECT 'oi1', 'o1', id, name, 2, 100, 5, 200, 'pending' FROM menu_items "
                   "ORDER BY id LIMIT 1"));
  auto sent = t2.write("UPDATE order_items SET status = 'sent_to_kitchen' WHERE id = 'oi1'");
  const OrderRecordsEvent& line = order_entry(sent);
  EXPECT_TRUE(line.order_items.empty());
  ASSERT_TRUE(line.line_columns);
  EXPECT_EQ(json::to_string(*line.line_columns), R"([{"id":"oi1","status":"sent_to_kitchen"}])");
  t1.take(sent);
  const std::string lines = "SELECT group_concat(id || ':' || quantity || ':' || status, ' ') FROM order_items";
  EXPECT_EQ(t1.text(lines), "oi1:2:sent_to_kitchen");
  EXPECT_EQ(t1.text(lines), t2.text(lines));
}

// A change of the order alone names its tax rows, so that none is taken for
// gone.
TEST(OrderColumns, AChangeOfTheOrderAloneNamesItsTaxRows) {
  Terminal t2("T2"), t1("T1");
  t1.take(t2.write(std::string(kOpen) +
                   "; INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, "
                   "taxable_amount, tax_amount, display_order) VALUES ('tx-c', 'o1', 'CGST', 'CGST', 2.5, 0, 0, 1)"));
  auto noted = t2.write("UPDATE orders SET notes = 'mild', updated_at = " + at("18:51:00") + " WHERE id = 'o1'");
  EXPECT_THAT(tax_keys(order_entry(noted)), ::testing::ElementsAre("id"));
  t1.take(noted);
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));
  EXPECT_EQ(t1.text("SELECT CAST(COUNT(*) AS TEXT) FROM order_tax_breakdown WHERE order_id = 'o1'"), "1");
}

// A component that a bill no longer carries goes from the sender's tax rows;
// its change names the row, and a receiver deletes that one by name.
TEST(OrderColumns, ATaxRowTheChangeDeletedIsNamedAndGoesEverywhere) {
  Terminal t2("T2"), t1("T1");
  const std::string taxes = "SELECT COALESCE(group_concat(id, ' '), '-') FROM (SELECT id FROM order_tax_breakdown "
                            "ORDER BY id)";
  t1.take(t2.write(std::string(kOpen) +
                   "; INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, "
                   "taxable_amount, tax_amount, display_order) VALUES ('tx-c', 'o1', 'CGST', 'CGST', 2.5, 200, 5, 1), "
                   "('tx-v', 'o1', 'VAT', 'VAT', 10, 100, 10, 2)"));
  ASSERT_EQ(t1.text(taxes), "tx-c tx-v");
  auto dropped = t2.write("DELETE FROM order_tax_breakdown WHERE id = 'tx-v';"
                          "UPDATE orders SET tax_amount = 5, updated_at = " + at("18:52:00") + " WHERE id = 'o1'");
  EXPECT_THAT(order_entry(dropped).removed_tax_row_ids, ::testing::ElementsAre("tx-v"));
  t1.take(dropped);
  EXPECT_EQ(t1.text(taxes), "tx-c");
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));
}

// Where the row held here is not the version this terminal's own last entry
// carried, the next change carries it whole: a receiver may hold another.
TEST(OrderColumns, AfterAnotherTerminalsChangeOrAReopenedFileTheRowGoesWhole) {
  Terminal t2("T2"), t3("T3");
  t3.take(t2.write(kOpen));
  // T3's first change of T2's order: its row is T2's version.
  auto first = t3.write("UPDATE orders SET notes = 'extra spicy', updated_at = " + at("18:46:00") + " WHERE id = 'o1'");
  EXPECT_EQ(order_entry(first).orders.size(), 1u);
  auto second = t3.write("UPDATE orders SET notes = 'mild', updated_at = " + at("18:47:00") + " WHERE id = 'o1'");
  EXPECT_TRUE(order_entry(second).orders.empty());
  EXPECT_THAT(keys_of(order_entry(second)), ::testing::ElementsAre("notes", "updatedAt"));

  // T2 applies T3's change: its row is T3's version now.
  t2.take(first);
  t2.take(second);
  auto after_theirs = t2.write("UPDATE orders SET notes = 'very mild', updated_at = " + at("18:48:00") + " WHERE id = 'o1'");
  EXPECT_EQ(order_entry(after_theirs).orders.size(), 1u);

  // A connection made anew (a restored file) knows no row as its own.
  ASSERT_TRUE(capture_changes(*t2.db->db, t2.log, [&](std::vector<SyncMessage> sealed) {
                for (auto& m : sealed) t2.entries.push_back(std::move(m));
              }).ok());
  auto reopened = t2.write("UPDATE orders SET notes = 'plain', updated_at = " + at("18:49:00") + " WHERE id = 'o1'");
  EXPECT_EQ(order_entry(reopened).orders.size(), 1u);
}

TEST(OrderColumns, TheColumnsOfAnOrderNotHeldHereWaitForIt) {
  Terminal t2("T2"), t1("T1");
  auto opened = t2.write(kOpen);
  auto changed = t2.write("UPDATE orders SET notes = 'mild', updated_at = " + at("18:50:00") + " WHERE id = 'o1'");
  ASSERT_TRUE(order_entry(changed).order_columns);
  EntryOutcome early = t1.handler.apply_entry(changed.front(), {});
  EXPECT_EQ(early.kind, EntryOutcome::Kind::Retry);
  EXPECT_THAT(early.reason, ::testing::HasSubstr("FOREIGN KEY constraint failed: order o1 is not held here yet"));
  t1.take(opened);
  t1.take(changed);
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));
}

// A line and a KOT moved to another order (a merge or split of tables) travel
// in that order's entry, by the columns the move wrote, with the entry of
// the order they left inside it: a receiver moves them and takes both bills
// in one. An entry naming the order left follows, carrying nothing, for a
// terminal of an older release, which is sent each order's copy whole.
TEST(OrderColumns, ALineAndAKotMovedToAnotherOrderGoInItsEntryWithTheOrderTheyLeft) {
  Terminal t2("T2"), t1("T1");
  auto opened = t2.write(
      std::string(kOpen) +
      "; INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, "
      "updated_at) VALUES ('o2', 'T2-002', 'dine_in', 'active', '2025-03-01', 'T2', " + at("18:45:30") + ", " +
      at("18:45:30") + ");"
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "status) SELECT 'oi1', 'o1', id, name, 2, 100, 5, 200, 'pending' FROM menu_items ORDER BY id LIMIT 1;"
      "INSERT INTO kots (id, order_id, kot_number, station, terminal_id) VALUES ('k1', 'o1', 'K-T2-001', "
      "'kitchen', 'T2');"
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki1', 'k1', 'oi1', "
      "'Dal', 2)");
  t1.take(opened);

  auto moved = t2.write("UPDATE order_items SET order_id = 'o2' WHERE id = 'oi1';"
                        "UPDATE kots SET order_id = 'o2' WHERE id = 'k1';"
                        "UPDATE orders SET status = 'cancelled', updated_at = " + at("18:50:00") + " WHERE id = 'o1';"
                        "UPDATE orders SET subtotal = 200, grand_total = 210, updated_at = " + at("18:50:00") +
                        " WHERE id = 'o2'");
  ASSERT_EQ(moved.size(), 2u);
  // First the order the line left, naming only itself and where its rows went.
  const auto& note = std::get<OrderRecordsEvent>(moved[0].payload);
  EXPECT_EQ(note.order_id, "o1");
  EXPECT_EQ(serialize_sync_payload(note), R"({"type":"order_records","orderId":"o1","movedTo":"o2"})");
  const auto& into = std::get<OrderRecordsEvent>(moved[1].payload);
  EXPECT_EQ(into.order_id, "o2");
  ASSERT_TRUE(into.line_columns);
  EXPECT_EQ(json::to_string(*into.line_columns), R"([{"id":"oi1","orderId":"o2"}])");
  ASSERT_EQ(into.kots.size(), 1u);
  EXPECT_EQ(into.kots[0].order_id, "o2");
  ASSERT_EQ(into.moved_from.size(), 1u);
  EXPECT_EQ(into.moved_from[0].order_id, "o1");
  EXPECT_THAT(keys_of(into.moved_from[0]), ::testing::ElementsAre("status", "updatedAt"));
  // The text the log keeps and a receiver reads carries the order left whole.
  auto back = deserialize_sync_message(serialize_sync_message(moved[1]));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(json::to_value(back->payload), json::to_value(moved[1].payload));

  t1.take(moved);
  const std::string where =
      "SELECT (SELECT order_id FROM order_items WHERE id = 'oi1') || ' ' || (SELECT order_id FROM kots WHERE id = "
      "'k1') || ' ' || (SELECT kot_id FROM kot_items WHERE id = 'ki1')";
  EXPECT_EQ(t1.text(where), "o2 o2 k1");
  EXPECT_EQ(t1.row("o1"), t2.row("o1"));
  EXPECT_EQ(t1.row("o2"), t2.row("o2"));
}

// T3 changes the notes of T2's order while T2, a moment later, takes the
// customer's name off: neither has heard of the other's change. T2's
// change is the newer and carries only its columns; T3 lays them over its
// own notes. T2, whose row the newer is, finds T3's copy older and its notes
// not its own, and sends its row again whole: both end with T2's row, as
// whole copies would have them.
TEST(OrderColumns, AnOrderChangedOnTwoTerminalsAtOnceEndsTheSameOnBoth) {
  Terminal t2("T2"), t3("T3");
  t3.take(t2.write(kOpen));
  (void)t2.write("UPDATE orders SET grand_total = 100, updated_at = " + at("18:46:00") + " WHERE id = 'o1'");
  t3.take(t2.since(1));
  ASSERT_EQ(t3.row("o1"), t2.row("o1"));

  auto t3s = t3.write("UPDATE orders SET notes = 'extra spicy', updated_at = " + at("18:47:00") + " WHERE id = 'o1'");
  auto t2s = t2.write("UPDATE orders SET customer_name = NULL, updated_at = " + at("18:47:30") + " WHERE id = 'o1'");
  ASSERT_TRUE(order_entry(t2s).order_columns);

  auto again = t2.take(t3s);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(order_entry(again).orders.size(), 1u);
  EXPECT_TRUE(t3.take(t2s).empty());  // laid over T3's notes: not yet T2's row
  // Taken as it stands (stamped anew), and nothing more goes back and forth.
  EXPECT_TRUE(t3.take(again).empty());
  EXPECT_EQ(t3.row("o1"), t2.row("o1"));
  EXPECT_THAT(t2.row("o1"), ::testing::HasSubstr("'no onion'"));
}

// Each entry the primary writes of an order, whole, by its changed columns
// or stamped anew and sent whole again, carries its seal; the text it is
// stored as and the message sent are the one sealed, and a copy kept by
// another terminal, read back and handed over, still carries it. A column
// changed on the way does not. A client, which never takes its own back,
// seals nothing.
TEST(OrderColumns, EveryEntryOfThePrimarysOrderWholeOrByItsColumnsCarriesItsSealThroughACopy) {
  Terminal t2("T2"), t3("T3");
  crypto::Key key{};
  key.fill(2);
  t2.log->set_seal_key(key);
  t3.log->set_seal_key(key);
  ASSERT_TRUE(t2.make_primary());
  t3.take(t2.write(std::string(kOpen) +
                   "; INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, "
                   "taxable_amount, tax_amount, display_order) VALUES ('tx-c', 'o1', 'CGST', 'CGST', 2.5, 0, 0, 1);"
                   "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                   "total_price, status) SELECT 'oi1', 'o1', id, 'Paneer ½ plate', 3, 333.3333333333333, 5, "
                   "999.9999999999999, 'pending' FROM menu_items ORDER BY id LIMIT 1"));
  (void)t2.write("UPDATE orders SET subtotal = 0.30000000000000004, grand_total = 1e15, customer_name = NULL, "
                 "notes = 'Ré\"sumé'' \\ 辛 \n tab\t', updated_at = " +
                 at("18:46:00") + " WHERE id = 'o1';"
                 "UPDATE order_tax_breakdown SET taxable_amount = 1e-7, tax_amount = 2.5e-9 WHERE id = 'tx-c';"
                 "UPDATE order_items SET status = 'sent_to_kitchen' WHERE id = 'oi1'");
  t3.take(t2.since(1));
  auto t3s = t3.write("UPDATE orders SET notes = 'extra spicy', updated_at = " + at("18:47:00") + " WHERE id = 'o1'");
  ASSERT_FALSE(t3s.empty());
  for (const SyncMessage& m : t3s) EXPECT_FALSE(m.seal.has_value());
  (void)t2.write("UPDATE orders SET customer_name = 'Asha', updated_at = " + at("18:47:30") + " WHERE id = 'o1'");
  auto again = t2.take(t3s);  // T3's older copy met T2's newer row: stamped anew, whole
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(order_entry(again).orders.size(), 1u);

  bool by_columns = false, lines_by_columns = false, tax_by_columns = false;
  for (const SyncMessage& sent : t2.entries) {
    SCOPED_TRACE(serialize_sync_message(sent).substr(0, 200));
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&sent.payload)) {
      by_columns = by_columns || rows->order_columns.has_value();
      lines_by_columns = lines_by_columns || rows->line_columns.has_value();
      tax_by_columns = tax_by_columns || rows->tax_row_columns.has_value();
    }
    EXPECT_TRUE(t2.log->seal_holds(sent));
    const std::string stored = t2.text("SELECT message FROM change_log WHERE origin = 'T2' AND seq = " +
                                       std::to_string(sent.seq.value_or(0)));
    EXPECT_EQ(stored, serialize_sync_message(sent));
    // As a client keeps it and hands it back.
    auto kept = deserialize_sync_message(stored);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(t2.log->seal_holds(*kept));
    auto handed_back = deserialize_sync_message(serialize_sync_message(*kept));
    ASSERT_TRUE(handed_back.ok()) << handed_back.error();
    EXPECT_TRUE(t2.log->seal_holds(*handed_back));
  }
  EXPECT_TRUE(by_columns && lines_by_columns && tax_by_columns);

  SyncMessage bent;
  for (const SyncMessage& sent : t2.entries) {
    const auto* rows = std::get_if<OrderRecordsEvent>(&sent.payload);
    if (rows != nullptr && rows->order_columns && rows->order_columns->find("grandTotal") != nullptr) bent = sent;
  }
  ASSERT_TRUE(bent.seq.has_value());
  *std::get<OrderRecordsEvent>(bent.payload).order_columns->find("grandTotal") = json::Value(1.0);
  EXPECT_FALSE(t2.log->seal_holds(bent));
}

// The rows of an order's entry name the order once, in the text the primary
// seals, stores and sends: read back from that text (as a client keeps it,
// or the primary takes it back) every row is whole, the seal holds, and
// another terminal screens and applies it as before, ending with the same
// rows. The same entry with every row naming its order, as an older log or
// an older terminal wrote it, ends the same on a third. The receivers are
// neither the till the order names (T2) nor its writer.
// What a copy says of an order's status beside its payments: the receiver
// ends as a till's own command leaves it, part paid and locked while a
// completed payment stands, open and free when none does. The lock is the
// receiver's own column and never travels.
TEST(OrderColumns, AnOrdersStatusAndLockFollowItsPaymentsWhateverTheCopySays) {
  Terminal t2("T2"), t1("T1");
  t1.take(t2.write(std::string(kOpen) + "; UPDATE orders SET subtotal = 500, grand_total = 500 WHERE id = 'o1'"));
  const std::string state = "SELECT status || ' lock ' || COALESCE(payment_locked, 0) FROM orders WHERE id = 'o1'";
  struct Case {
    const char* what;
    std::string sql;
    const char* held;
  };
  const Case cases[] = {
      {"a part payment taken on the sender",
       "INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES ('p1', 'o1', 200, 'cash', "
       "'completed'); UPDATE orders SET status = 'partially_paid', payment_locked = 1, updated_at = " +
           at("18:50:00") + " WHERE id = 'o1'",
       "partially_paid lock 1"},
      {"the order called open beside that payment",
       "UPDATE orders SET status = 'active', updated_at = " + at("18:51:00") + " WHERE id = 'o1'",
       "partially_paid lock 1"},
      {"the payment cancelled, the order still called part paid",
       "UPDATE payments SET status = 'cancelled' WHERE id = 'p1'; UPDATE orders SET status = 'partially_paid', "
       "updated_at = " + at("18:52:00") + " WHERE id = 'o1'",
       "active lock 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t1.take(t2.write(c.sql));
    EXPECT_EQ(t1.text(state), c.held);
  }
}

TEST(OrderColumns, AnEntrysRowsNameItsOrderOnceAndReadBackWholeWhereverTheyLand) {
  Terminal t1("T1"), t2("T3"), t3("T4");
  crypto::Key key{};
  key.fill(5);
  t1.log->set_seal_key(key);
  ASSERT_TRUE(t1.make_primary());
  (void)t1.write(std::string(kOpen) +
                 "; INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                 "total_price, status) SELECT 'oi1', 'o1', id, 'Paneer Tikka', 2, 250, 5, 500, 'pending' FROM "
                 "menu_items ORDER BY id LIMIT 1;"
                 "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, "
                 "taxable_amount, tax_amount, display_order) VALUES ('tx-c', 'o1', 'CGST', 'CGST', 2.5, 500, 12.5, 1),"
                 " ('tx-s', 'o1', 'SGST', 'SGST', 2.5, 500, 12.5, 2)");
  (void)t1.write(
      "INSERT INTO kots (id, order_id, kot_number, station, status, priority, terminal_id, created_at) "
      "VALUES ('k1', 'o1', 'K-T1-001', 'kitchen', 'pending', 'normal', 'T1', '2025-03-01 18:46:00');"
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) "
      "VALUES ('k1-l1', 'k1', 'oi1', 'Paneer Tikka', 2, 'pending', '2025-03-01 18:46:00');");
  (void)t1.write("INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES "
                 "('p1', 'o1', 525, 'cash', 'completed')");

  std::vector<SyncMessage> read, older;
  std::size_t order_entries = 0;
  for (const SyncMessage& sent : t1.entries) {
    const std::string stored = t1.text("SELECT message FROM change_log WHERE origin = 'T1' AND seq = " +
                                       std::to_string(sent.seq.value_or(0)));
    SCOPED_TRACE(stored);
    EXPECT_EQ(stored, serialize_sync_message(sent));
    auto back = deserialize_sync_message(stored);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(t1.log->seal_holds(*back));
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&back->payload)) {
      ++order_entries;
      EXPECT_EQ(stored.find(R"("orderId":"o1")"), stored.rfind(R"("orderId":"o1")")) << "a row repeats its order";
      auto named = [](const auto& list) {
        return std::all_of(list.begin(), list.end(), [](const auto& r) { return r.order_id == "o1"; });
      };
      EXPECT_TRUE(named(rows->order_items) && named(rows->order_tax_breakdowns) && named(rows->kots) &&
                  named(rows->payments));
    }
    // What an older log holds: every row whole, in the tree form.
    auto whole = deserialize_sync_message(json::to_string(json::to_value(sent)));
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(serialize_sync_message(*whole), stored);
    read.push_back(std::move(back).value());
    older.push_back(std::move(whole).value());
  }
  EXPECT_GE(order_entries, 3u);

  t2.take(read);
  t3.take(older);
  for (const char* sql : {"SELECT group_concat(id || ':' || order_id, ',') FROM (SELECT * FROM order_items ORDER BY id)",
                          "SELECT group_concat(id || ':' || order_id || ':' || tax_amount, ',') FROM (SELECT * FROM "
                          "order_tax_breakdown ORDER BY id)",
                          "SELECT group_concat(id || ':' || order_id, ',') FROM kots",
                          "SELECT group_concat(id || ':' || kot_id, ',') FROM kot_items",
                          "SELECT group_concat(id || ':' || order_id || ':' || amount, ',') FROM payments"}) {
    SCOPED_TRACE(sql);
    const std::string held = t1.text(sql);
    EXPECT_FALSE(held.empty() || held.starts_with("<failed")) << held;
    EXPECT_EQ(t2.text(sql), held);
    EXPECT_EQ(t3.text(sql), held);
  }
  // Whichever form it came in, the order's bill is made alike of those rows.
  EXPECT_EQ(t3.row("o1"), t2.row("o1"));
}

}  // namespace
}  // namespace tavolyn::sync
