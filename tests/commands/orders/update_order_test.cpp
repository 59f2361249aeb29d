/*
 * Runs the order edit command against a seeded database and judges it by its result, its error
 * texts, the rows it leaves and the messages it sends. Tests put orders, lines and KOTs in place
 * through the fixture or with plain SQL, call update, then read the tables back as joined strings.
 * Two outgoing channels are watched separately: the events collected in sender_, and the messages
 * to other terminals that sync_sent() returns. Setup steps fill these channels too, so a test
 * empties them, or skips the known leading messages, before it judges an edit.
 */
#include <gtest/gtest.h>

#include "commands/orders/orders.hpp"
#include "printing/print_fixture.hpp"
#include "json/json.hpp"
#include "orders_fixture.hpp"

namespace tavolyn::orders {
namespace {

using testing::OrdersTest;

// Leaves the other fields of the input unset, so the edit asks for a status change and nothing
// else.
UpdateOrderInput with_status(const std::string& status) {
  UpdateOrderInput in;
  in.status = status;
  return in;
}

// Adds a text view of the recorded events to the orders fixture, so that a test can compare names
// and payloads as plain strings, key order included.
class UpdateOrderTest : public OrdersTest {
 protected:
  // The events announced since the last call, as "name payload" lines.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : sender_.events) out.push_back(name + " " + json::to_string(payload));
    // Clearing here makes each call a checkpoint: a test calls events() once to drop what its
    // setup announced, and again to see only what the edit announced.
    sender_.events.clear();
    return out;
  }
};

// Walks a table of status pairs, comparing refusals by their full text. The cancel cases show that
// a cancellation of a paid or partially paid order gets its own message, even though the table for
// 'partially_paid' lists "cancelled" as allowed.
TEST_F(UpdateOrderTest, KeepsToTheTransitionTable) {
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // nullptr: allowed
  } cases[] = {
      {"active", "held", nullptr},
      {"active", "completed", nullptr},
      {"active", "paid", nullptr},
      {"active", "cancelled", nullptr},
      {"held", "active", nullptr},
      {"held", "cancelled", nullptr},
      {"partially_paid", "paid", nullptr},
      {"completed", "paid", nullptr},
      {"active", "active",
       R"(Invalid status transition: active -> active. Allowed transitions from 'active': ["held", "completed", "cancelled", "paid"])"},
      {"held", "held", R"(Invalid status transition: held -> held. Allowed transitions from 'held': ["active", "cancelled"])"},
      {"partially_paid", "active",
       R"(Invalid status transition: partially_paid -> active. Allowed transitions from 'partially_paid': ["paid", "cancelled"])"},
      {"partially_paid", "cancelled",
       "Cannot cancel a paid/completed order via update_order. Use cancel_order instead, which handles credit notes and "
       "payment refunds."},
      {"paid", "cancelled",
       "Cannot cancel a paid/completed order via update_order. Use cancel_order instead, which handles credit notes and "
       "payment refunds."},
      {"paid", "active", "Invalid status transition: paid -> active. Allowed transitions from 'paid': []"},
      {"cancelled", "active", "Invalid status transition: cancelled -> active. Allowed transitions from 'cancelled': []"},
      {"voided", "active", "Invalid status transition: voided -> active. Allowed transitions from 'voided': []"},
      {"active", "Active",
       R"(Invalid status: Active. Must be one of: ["active", "held", "completed", "cancelled", "paid", "partially_paid"])"},
      {"active", "partially_paid",
       R"(Invalid status transition: active -> partially_paid. Allowed transitions from 'active': ["held", "completed", "cancelled", "paid"])"},
  };
  // Numbers the orders o0, o1 and so on. A fresh order per case keeps an accepted change from
  // becoming the starting status of the next case.
  int n = 0;
  for (const auto& c : cases) {
    // The row is inserted directly in its starting status, which makes starts such as "voided"
    // possible although the list of valid target statuses does not contain it.
    std::string id = insert_order("o" + std::to_string(n++), "takeaway", c.from);
    auto r = update(id, with_status(c.to));
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok()) << c.from << " -> " << c.to << ": " << r.error();
      EXPECT_EQ(r->status, c.to);
    } else {
      ASSERT_FALSE(r.ok()) << c.from << " -> " << c.to;
      EXPECT_EQ(r.error(), c.error);
      // A refused change must also leave the stored status alone, not just return an error.
      EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + id + "'"), c.from);
    }
  }
  // A missing order is reported in two ways: an edit with a status puts "Order not found: " before
  // the query's error, while an empty edit returns the bare query error.
  EXPECT_EQ(update("nobody", with_status("held")).error(), "Order not found: Query returned no rows");
  EXPECT_EQ(update("nobody", {}).error(), "Query returned no rows");
  // The first case moved o0 from active to held, so held again would be an invalid transition.
  // Getting the permission error instead shows that the session's rights are checked before the
  // transition.
  EXPECT_EQ(orders::update_order_command(ctx_, {"o0", with_status("held"), session_for(testing::kKitchenId)}).error(),
            "Permission denied: order:edit permission required");
}

// An input with no field set is still a valid edit. It moves updated_at and works out the totals
// again from the lines: 100 plus 5 tax gives 105.
TEST_F(UpdateOrderTest, AnEmptyInputStampsAndRecalculates) {
  auto order = create("takeaway");
  insert_line(order.id, "l1", 100, 5);
  advance(std::chrono::seconds(30));
  auto r = update(order.id, {});
  ASSERT_TRUE(r.ok()) << r.error();
  // Only the first 19 characters, up to the seconds, are compared; the :30 comes from the clock
  // having been moved on by 30 seconds.
  EXPECT_EQ(r->updated_at.substr(0, 19), "2025-03-14T09:15:30");
  EXPECT_DOUBLE_EQ(r->grand_total, 105);
}

// Checks the limits of a manual discount at their edges. The same input object is reused
// throughout, so a field set for one step stays set for the following ones.
TEST_F(UpdateOrderTest, DiscountsWithinTheOrderTotal) {
  auto order = create("takeaway");
  insert_line(order.id, "l1", 100, 5);
  // The empty edit brings the order's totals up to date with the inserted line, which gives the
  // checks below a total of 105 to measure against.
  ASSERT_TRUE(update(order.id, {}).ok());  // subtotal 100 + tax 5

  UpdateOrderInput in;
  in.discount_amount = -1;
  EXPECT_EQ(update(order.id, in).error(), "Discount amount cannot be negative");
  // One hundredth above the total is refused, while exactly 105 is accepted further down, so the
  // limit itself is allowed.
  in.discount_amount = 105.01;
  EXPECT_EQ(update(order.id, in).error(), "Discount (105.01) cannot exceed order total (105.00)");
  // Zero is an ordinary value: it is accepted and read back as 0.
  in.discount_amount = 0;
  EXPECT_DOUBLE_EQ(update(order.id, in)->discount_amount, 0);
  // The limit is the total with tax, 105, but the amount kept is no more than the subtotal. A
  // discount of 105 therefore passes the check and is stored as 100.
  in.discount_amount = 105;
  in.discount_reason = "";
  auto full = update(order.id, in);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_DOUBLE_EQ(full->discount_amount, 100);  // capped at the subtotal by the recalculation
  EXPECT_EQ(full->discount_reason, "");

  // A partially paid order's bill stays until it is settled or cancelled.
  exec("UPDATE orders SET payment_locked = 1 WHERE id = '" + order.id + "'");
  // The order has received no payment here and its status was not touched, so the payment_locked
  // flag alone is enough to block the discount.
  in.discount_amount = 10;
  EXPECT_EQ(update(order.id, in).error(),
            "Cannot modify a partially paid order. Collect remaining balance or cancel the order.");
  // The stored discount is still the 100 from the earlier edit, not the refused 10.
  EXPECT_DOUBLE_EQ(real("SELECT discount_amount FROM orders WHERE id = '" + order.id + "'"), 100);

  // The schema refuses a manual discount beside an offer discount.
  auto offered = create("takeaway");
  insert_line(offered.id, "l2", 100, 5);
  // The offer discount is written by hand, as is the subtotal, since no edit has recalculated this
  // order yet.
  exec("UPDATE orders SET offer_discount_amount = 10, subtotal = 100 WHERE id = '" + offered.id + "'");
  // Both discounts, 10 and 5, are small beside the subtotal of 100, so it is the pairing that is
  // refused and not the size.
  in.discount_amount = 5;
  EXPECT_EQ(update(offered.id, in).error(), "Cannot stack manual discount and offer discount on the same order");
}

// Blank values are treated differently by field: an empty name is kept as an empty text, while a
// GSTIN of nothing but spaces ends up as no value at all.
TEST_F(UpdateOrderTest, CustomerFieldsAndGstin) {
  auto order = create("dine_in");
  UpdateOrderInput in;
  in.customer_name = "";
  in.customer_gstin = "   ";
  auto r = update(order.id, in);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->customer_name, "");
  EXPECT_FALSE(r->customer_gstin.has_value());

  // The leading space and the trailing tab are cut off before the number is stored.
  in.customer_gstin = " 22AAAAA0000A1Z5\t";
  EXPECT_EQ(update(order.id, in)->customer_gstin, "22AAAAA0000A1Z5");

  // A good name travels with a bad number, to show that the edit is applied as a whole or not at
  // all. The lower-case letters are what make this number fail, as the same number in capitals was
  // accepted above.
  in.customer_name = "Ravi";
  in.customer_gstin = "22aaaaa0000A1Z5";
  EXPECT_EQ(update(order.id, in).error(),
            "Invalid GSTIN format. Expected: 15-character alphanumeric (e.g., 22AAAAA0000A1Z5)");
  EXPECT_EQ(text("SELECT customer_name FROM orders WHERE id = '" + order.id + "'"), "");  // rolled back
  // A dine-in order announces no customer change.
  EXPECT_TRUE(events().empty());
}

// Follows one cancellation through the tables and channels it touches: KOTs, stock, audit log,
// offers, aggregator events, sync messages and local events. The three order lines sit on KOTs in
// different stages, because the stage decides what happens to the stock.
TEST_F(UpdateOrderTest, CancellingWithdrawsKotsBooksWastageAndAudits) {
  exec("UPDATE settings SET auto_deduction_enabled = 1");
  // The terminal id T4 must show up later in the status history and the stock movements. One
  // portion of the dish uses 0.25 of the stock item, and one add-on uses 0.5.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T4', 'client');"
       "INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s1', 'Paneer', 'unit_kg', 10, 400);"
       "INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r1', 'm-paneer', 's1', 0.25, 'unit_kg');"
       "INSERT INTO recipes (id, addon_id, stock_item_id, quantity, unit) VALUES ('r2', 'a-cheese', 's1', 0.5, 'unit_kg')");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "cooking", std::nullopt, std::vector<std::string>{"a-cheese"}).ok());
  ASSERT_TRUE(add(order.id, "m-paneer", 1, "served").ok());
  ASSERT_TRUE(add(order.id, "m-dal", 1, "waiting").ok());
  // The add command is given a key per line, and this looks up the generated line id by that key
  // so the KOTs can refer to it.
  auto line = [&](const std::string& key) {
    return text("SELECT id FROM order_items WHERE idempotency_key = '" + key + "'");
  };
  insert_kot(order.id, "k-prep", "preparing", {line("cooking")});
  insert_kot(order.id, "k-ready", "ready", {line("served")});
  insert_kot(order.id, "k-pend", "pending", {line("waiting")});
  // A KOT that is already completed and must come through the cancellation unchanged.
  insert_kot(order.id, "k-done", "completed");
  // The captain and the table number are set so that the sync messages below have something to
  // carry in those fields.
  exec("UPDATE kots SET captain_id = 'cap-7' WHERE id = 'k-pend'; UPDATE orders SET table_number = 'T9' WHERE id = '" +
       order.id + "'");
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES "
       "('ag-1', '" + order.id + "', 'swiggy', 'SW-77', 'accepted');"
       "INSERT INTO offers (id, name, offer_type, valid_from, usage_count) VALUES ('off-1', 'Any', 'x', '2025-01-01', 3);"
       "INSERT INTO offer_usages (id, offer_id, order_id, discount_applied) VALUES ('u1', 'off-1', '" + order.id + "', 5)");
  // Drops the events of the setup. The sync messages are not emptied here, which is why they are
  // counted and trimmed further down.
  events();

  UpdateOrderInput in;
  in.status = "cancelled";
  // Quotes and a backslash in the note test the escaping wherever the text is reused: in SQL, in
  // the movement reasons, and in the JSON of the audit log and the aggregator event.
  in.notes = "Guest said \"no\" \\ left";
  auto r = update(order.id, in);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, "cancelled");
  EXPECT_EQ(r->notes, in.notes);

  // The inner ORDER BY fixes the order in which group_concat sees the rows, so the joined text can
  // be compared as a whole.
  EXPECT_EQ(text("SELECT group_concat(id || '=' || status, ',') FROM (SELECT * FROM kots ORDER BY id)"),
            "k-done=completed,k-pend=cancelled,k-prep=cancelled,k-ready=cancelled");
  // In SQLite a null in any of the joined columns would turn that row's text into null, and
  // group_concat would skip it. A full match therefore also shows that the user and the terminal
  // were filled in.
  EXPECT_EQ(text("SELECT group_concat(kot_id || ':' || old_status || '>' || new_status || ':' || changed_by || ':' || "
                 "changed_by_name || ':' || terminal_id, ',') FROM (SELECT * FROM kot_status_changes ORDER BY kot_id)"),
            "k-pend:pending>cancelled:user_default_owner:owner:T4,k-prep:preparing>cancelled:user_default_owner:owner:T4,"
            "k-ready:ready>cancelled:user_default_owner:owner:T4");

  // The KOT being prepared lowers the stock now (2 x 0.25, and 2 x 0.5 for the
  // add-on); the ready one was deducted already and only books wastage.
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 's1'"), 10 - 0.5 - 1.0);
  // Quantities are negative, so the add-on's -1.0 sorts before the dish's -0.5. The ready KOT held
  // one portion and books -0.25.
  EXPECT_EQ(text("SELECT group_concat(reference_id || ' ' || quantity || ' ' || reason, '; ') FROM (SELECT * FROM "
                 "stock_movements WHERE movement_type = 'wastage' AND reference_type = 'kot_cancel' ORDER BY reference_id, quantity)"),
            "k-prep -1.0 Wastage - KOT addon cancelled: Guest said \"no\" \\ left; "
            "k-prep -0.5 Wastage - KOT cancelled: Guest said \"no\" \\ left; "
            "k-ready -0.25 Wastage - KOT cancelled: Guest said \"no\" \\ left");
  // This counts movements of any type, so the three wastage rows are the only ones carrying T4;
  // lowering the stock for k-prep adds no fourth.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE terminal_id = 'T4'"), 3);

  // The text is compared exactly, including the space after the colon, and is then parsed to show
  // that the escaped note reads back as it was entered.
  EXPECT_EQ(text("SELECT action || ' ' || entity_type || ' ' || entity_id || ' ' || details FROM audit_logs "
                 "WHERE action = 'order_cancel'"),
            "order_cancel order " + order.id + R"( {"reason": "Guest said \"no\" \\ left"})");
  auto details = json::parse(text("SELECT details FROM audit_logs WHERE action = 'order_cancel'"));
  ASSERT_TRUE(details.ok());
  EXPECT_EQ(details->find("reason")->as_string(), *in.notes);

  // The usage row of this order is deleted, and the offer's counter goes from 3 to 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM offer_usages"), 0);
  EXPECT_EQ(count("SELECT usage_count FROM offers WHERE id = 'off-1'"), 2);
  EXPECT_EQ(text("SELECT event_type || ' ' || payload FROM aggregator_events"),
            "order_rejected {\"platformOrderId\":\"SW-77\",\"posOrderId\":\"" + order.id +
                "\",\"reason\":\"Guest said \\\"no\\\" \\\\ left\"}");

  // The other terminals hear of the order, then of each KOT withdrawn.
  auto messages = sync_sent();
  ASSERT_EQ(messages.size(), 11u);  // the creation, two for each of the three lines, then the edit's four
  messages.erase(messages.begin(), messages.begin() + 7);
  // The total is formatted from the returned order, so this checks that the message agrees with
  // the result without fixing an amount.
  EXPECT_EQ(messages[0], R"({"type":"order_updated","orderId":")" + order.id +
                             R"(","changedFields":["updated","status"],"status":"cancelled","grandTotal":)" +
                             json::to_json(r->grand_total) + R"(,"tableNumber":"T9"})");
  // Searched for rather than indexed, so the test does not depend on the order in which the KOTs
  // are withdrawn. k-pend is chosen because it has a captain.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      R"({"type":"kot_status_changed","kotId":"k-pend","orderId":")" + order.id +
                          R"(","kotNumber":"K-k-pend","oldStatus":"pending","newStatus":"cancelled",)"
                          R"("station":"kitchen","captainId":"cap-7","tableNumber":"T9"})"),
            messages.end());

  // One announcement per withdrawn KOT, keys in their order.
  auto seen = events();
  ASSERT_EQ(seen.size(), 3u);
  // rfind with position 0 can only match at the start, which makes it a prefix test.
  for (const auto& e : seen) EXPECT_EQ(e.rfind("kot:status_changed {\"kotId\":\"k-", 0), 0u) << e;
  // The order has table T9, yet the local event has no tableNumber key, unlike the sync message
  // above.
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      "kot:status_changed {\"kotId\":\"k-prep\",\"orderId\":\"" + order.id +
                          "\",\"kotNumber\":\"K-k-prep\",\"oldStatus\":\"preparing\",\"newStatus\":\"cancelled\","
                          "\"station\":\"kitchen\"}"),
            seen.end());
}

// The reason is taken from the notes sent with the edit, not from those already stored. The first
// order has a stored note but sends none, so the default text is logged and the note is kept.
TEST_F(UpdateOrderTest, TheCancellationReasonComesFromTheNotes) {
  auto kept = insert_order("kept", "takeaway");
  exec("UPDATE orders SET notes = 'window seat' WHERE id = 'kept'");
  ASSERT_TRUE(update(kept, with_status("cancelled")).ok());
  EXPECT_EQ(text("SELECT notes FROM orders WHERE id = 'kept'"), "window seat");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE entity_id = 'kept'"), R"({"reason": "Order cancelled"})");

  auto blank = insert_order("blank", "takeaway");
  UpdateOrderInput in = with_status("cancelled");
  // An empty note counts as given: it is stored and logged as an empty reason instead of being
  // replaced by the default.
  in.notes = "";
  ASSERT_TRUE(update(blank, in).ok());
  EXPECT_EQ(text("SELECT notes FROM orders WHERE id = 'blank'"), "");
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE entity_id = 'blank'"), R"({"reason": ""})");
}

// Of the three KOTs, the pending and the acknowledged one are withdrawn, while the one in
// preparation goes on. This is narrower than a cancellation, which also withdraws KOTs being
// prepared or ready.
TEST_F(UpdateOrderTest, ParkingWithdrawsOnlyWhatTheKitchenHasNotStarted) {
  auto order = insert_order("o", "dine_in");
  insert_kot(order, "k-pend", "pending");
  insert_kot(order, "k-ack", "acknowledged");
  insert_kot(order, "k-prep", "preparing");
  events();
  ASSERT_TRUE(update(order, with_status("held")).ok());
  EXPECT_EQ(text("SELECT group_concat(id || '=' || status, ',') FROM (SELECT * FROM kots ORDER BY id)"),
            "k-ack=cancelled,k-pend=cancelled,k-prep=preparing");
  // One history row and one event for each of the two withdrawn KOTs; k-prep adds neither.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes"), 2);
  EXPECT_EQ(events().size(), 2u);
  // Holding an order is not logged as a cancellation, although KOTs were cancelled along the way.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'order_cancel'"), 0);

  // Recalling leaves the withdrawn KOTs as they are.
  ASSERT_TRUE(update(order, with_status("active")).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE status = 'cancelled'"), 2);
  EXPECT_TRUE(events().empty());
}

// Only k1 and k2 count towards kotsReprinted: k3 was inserted with 0 as its last argument where
// the others have 1, and k4 is already completed.
TEST_F(UpdateOrderTest, ACustomerChangeOnATakeawayOrderAnnouncesItsPrintedKots) {
  auto order = create("takeaway");
  insert_kot(order.id, "k1", "pending", {}, 1);
  insert_kot(order.id, "k2", "ready", {}, 1);
  insert_kot(order.id, "k3", "pending", {}, 0);
  insert_kot(order.id, "k4", "completed", {}, 1);
  events();
  UpdateOrderInput in;
  in.customer_phone = "9876543210";
  ASSERT_TRUE(update(order.id, in).ok());
  EXPECT_EQ(events(), std::vector<std::string>{"kot:customer_changed {\"orderId\":\"" + order.id +
                                               "\",\"orderNumber\":\"T1-001\",\"customerName\":null,"
                                               "\"customerPhone\":\"9876543210\",\"kotsReprinted\":2}"});

  // The GST number alone is no customer change.
  in = {};
  // The input was reset first; otherwise the phone number from the previous edit would be sent
  // again with the GSTIN.
  in.customer_gstin = "22AAAAA0000A1Z5";
  ASSERT_TRUE(update(order.id, in).ok());
  EXPECT_TRUE(events().empty());
}

// The reprints go to the printer once the database is free again.
TEST_F(UpdateOrderTest, ACustomerChangeReprintsThePrintedKotsWithoutHoldingTheDatabase) {
  // The printer double is given the database so that it can note, for each job, whether the lock
  // was free. The context receives only its address, so it has to outlive the edit.
  testing::TwinPrinters printers(test_db_->db);
  printers.answer_only = true;
  ctx_.services.printers = &printers;
  exec("UPDATE settings SET printer_kot = 'POS-KOT'");
  auto order = create("takeaway");
  ASSERT_TRUE(add(order.id, "m-paneer", 2, "k1").ok());
  // The KOT refers to a real order line and is marked as printed, which makes it eligible for a
  // reprint.
  insert_kot(order.id, "k1", "pending", {text("SELECT id FROM order_items WHERE idempotency_key = 'k1'")}, 1);
  UpdateOrderInput in;
  in.customer_name = "Ravi";
  ASSERT_TRUE(update(order.id, in).ok());
  auto calls = printers.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].lock_was_free);
  EXPECT_NE(calls[0].bytes.find("CUSTOMER UPDATED"), std::string::npos);
  // The target is the printer name set in printer_kot above.
  EXPECT_EQ(calls[0].target.address, "POS-KOT");
}

// Compares two customers with equal balances: the first cancellation reverses the points normally,
// the second meets a failing ledger.
TEST_F(UpdateOrderTest, CancellingReversesLoyaltyInASavepoint) {
  exec("INSERT INTO customers (id, phone, name, loyalty_points, lifetime_spent) VALUES "
       "('c1', '9876543210', 'Asha', 100, 3000), ('c2', '9876543211', 'Ravi', 100, 3000)");
  auto first = insert_order("o1", "takeaway");
  auto second = insert_order("o2", "takeaway");
  // The balance of 100 already includes the 50 points earned, as balance_after shows, so a
  // reversal must bring it down to 50.
  exec("UPDATE orders SET customer_id = 'c1', loyalty_points_earned = 50 WHERE id = 'o1';"
       "UPDATE orders SET customer_id = 'c2', loyalty_points_earned = 50 WHERE id = 'o2';"
       "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id) VALUES "
       "('lt-e1', 'c1', 'earn', 50, 100, 'o1'), ('lt-e2', 'c2', 'earn', 50, 100, 'o2')");

  ASSERT_TRUE(update(first, with_status("cancelled")).ok());
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'c1'"), 50);
  EXPECT_DOUBLE_EQ(real("SELECT lifetime_spent FROM customers WHERE id = 'c1'"), 2500);
  // The order also records how many points were taken back, next to the ledger entry checked
  // below.
  EXPECT_EQ(count("SELECT loyalty_points_reversed FROM orders WHERE id = 'o1'"), 50);
  EXPECT_EQ(text("SELECT transaction_type || ' ' || points || ' ' || reference_id || ' ' || description "
                 "FROM loyalty_transactions WHERE order_id = 'o1' AND transaction_type = 'reversal'"),
            "reversal -50 reversal:o1 Reversed 50 points: Full order cancellation");

  // A reversal that fails leaves none of its rows, and the order is cancelled all the same.
  exec("CREATE TRIGGER no_ledger BEFORE INSERT ON loyalty_transactions BEGIN SELECT RAISE(ABORT, 'ledger closed'); END");
  ASSERT_TRUE(update(second, with_status("cancelled")).ok());
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o2'"), "cancelled");
  // The balance and the order's reversed count are unchanged although the status was saved, so
  // only the loyalty part was undone.
  EXPECT_EQ(count("SELECT loyalty_points FROM customers WHERE id = 'c2'"), 100);
  EXPECT_EQ(count("SELECT loyalty_points_reversed FROM orders WHERE id = 'o2'"), 0);
}

}  // namespace
}  // namespace tavolyn::orders
