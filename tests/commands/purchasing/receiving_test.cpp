/*
 * Exercises purchase order receipts and their reversals, comparing each command's reply with the
 * rows it left in the database. A test submits an order, which yields the order id and its line
 * ids in the order given, then books quantities with receive() and takes them back with reverse().
 * Quantities build up across the calls of one test, so each expected number depends on the calls
 * before it. The third argument of both helpers is an idempotency key, and a call meant to do
 * something needs a key not used before. A manager PIN is set before the first reversal.
 */
#include <random>
#include <string>
#include <thread>

#include "commands/kit/attempt_limiter.hpp"
#include "purchasing/purchasing_fixture.hpp"

namespace tavolyn::purchasing {
namespace {

using ReceivingTest = PurchasingTest;

// The third number of an ordered line is its unit cost: flour's 25 comes back below as the stock
// item's cost_per_unit.
TEST_F(ReceivingTest, AReceiptMovesTheOrderAndBooksEachLineIntoTheLocation) {
  auto [po, lines] = submitted({{"si_flour", 10, 25, 5}, {"si_rum", 6, 400, 0}});
  // Flour gets 4 of its 10 and rum all 6 of its 6, so the total is 10 and the order stays partial
  // with 6 flour still due.
  auto part = receive(po, {{lines[0], 4}, {lines[1], 6}}, "key-1");
  ASSERT_TRUE(part.ok()) << part.error();
  EXPECT_EQ(part->status, "partial");
  EXPECT_EQ(part->received_date, std::nullopt);
  EXPECT_DOUBLE_EQ(part->total_received, 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_id = '" + po + "'"), 2);
  // One call writes a movement per line, so the stored key is the call's key, an underscore and
  // the line id. That keeps the two rows of "key-1" apart.
  EXPECT_EQ(text("SELECT idempotency_key FROM stock_movements WHERE stock_item_id = 'si_flour'"),
            "key-1_" + lines[0]);
  EXPECT_DOUBLE_EQ(real("SELECT cost_per_unit FROM stock_items WHERE id = 'si_flour'"), 25);
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM location_stock WHERE stock_item_id = 'si_flour' AND location_id = "
                        "'loc_main_kitchen'"),
                   4);
  // Liquor arrives as sealed bottles.
  EXPECT_DOUBLE_EQ(real("SELECT current_sealed_bottles FROM stock_items WHERE id = 'si_rum'"), 6);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_rum'"), 6);
  // items_received counts lines, not units: 2 here, although 10 units came in.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'purchase_order_received'"),
            R"({"items_received":2,"po_number":"PO-000001","status":"partial"})");

  // The clock moves from 10:00 to 11:00 so that the received date can be told apart as the time of
  // the completing receipt.
  advance(std::chrono::seconds(3600));
  // Flour reaches 4 + 6 = 10. The zero for rum is accepted because another entry is above zero; a
  // list of nothing but zeros is refused, as a later test shows.
  auto rest = receive(po, {{lines[0], 6}, {lines[1], 0}}, "key-2");
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(rest->status, "received");
  EXPECT_EQ(rest->received_date, std::optional<std::string>("2026-03-14 11:00:00"));
  for (const char* item : {"si_flour", "si_rum"}) expect_stock_matches_locations(item);
}

TEST_F(ReceivingTest, ARepeatedKeyBooksNothingEvenWithADifferentList) {
  auto [po, lines] = submitted({{"si_flour", 10, 1, 0}, {"si_rum", 10, 1, 0}});
  ASSERT_TRUE(receive(po, {{lines[0], 3}, {lines[1], 2}}, "same").ok());
  // The key is looked up before the list is validated. With a new key, the -5 would be refused as
  // a negative quantity.
  auto again = receive(po, {{lines[1], -5}}, "same");  // invalid now, but a repeat
  ASSERT_TRUE(again.ok()) << again.error();
  // The reply to a repeat gives the order as it stands, 3 + 2 = 5, and not the quantities of the
  // repeated list.
  EXPECT_DOUBLE_EQ(again->total_received, 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'purchase_order'"), 2);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 3);
  // A key that only begins like the stored one is another receipt.
  ASSERT_TRUE(receive(po, {{lines[0], 1}}, "sam").ok());
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 4);
}

// Six threads race with the same key. One books and the other five must be answered as repeats, so
// all six succeed.
TEST_F(ReceivingTest, ConcurrentCallsWithOneKeyBookOnce) {
  auto [po, lines] = submitted({{"si_flour", 100, 1, 0}, {"si_rum", 100, 1, 0}});
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  for (int i = 0; i < 6; ++i) {
    // The line ids are copied into the closure, while po and the counter are captured by
    // reference. That holds because every thread is joined before they go out of scope.
    callers.emplace_back([&, line0 = lines[0], line1 = lines[1]] {
      if (receive(po, {{line0, 5}, {line1, 7}}, "one-key").ok()) ++answered;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(answered.load(), 6);
  // Two lines booked once make 2 movements; six bookings would make 12 and bring flour to 30
  // instead of 5.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'purchase_order'"), 2);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 5);
  EXPECT_DOUBLE_EQ(real("SELECT received_quantity FROM purchase_order_items WHERE id = '" + lines[1] + "'"), 7);
}

TEST_F(ReceivingTest, ARefusedReceiptLeavesNothingBehind) {
  auto [po, lines] = submitted({{"si_flour", 10, 1, 0}, {"si_rum", 10, 1, 0}});
  struct Case {
    std::vector<std::pair<std::string, double>> entries;
    std::string location;
    std::string refusal;
  };
  // Two cases put a valid entry of 2 before a bad one. A receipt that applied lines as it went
  // would leave those 2 units behind, and the sums after the loop would show them.
  const std::vector<Case> cases = {
      {{{lines[0], 1}}, "loc_nowhere", "Invalid or inactive storage location"},
      {{{lines[0], 0}, {lines[1], 0}}, "loc_main_kitchen", "At least one item must have a received quantity > 0"},
      {{{lines[0], 2}, {lines[1], -1.5}}, "loc_main_kitchen", "Negative received quantity (-1.5) for item " + lines[1]},
      {{{lines[0], 2}, {lines[1], 11}}, "loc_main_kitchen", "Received quantity (11) exceeds ordered quantity (10)"},
      {{{"ghost", 1}}, "loc_main_kitchen", "Item ghost not found in purchase order " + po},
  };
  for (const Case& c : cases) {
    // The key is built from the refusal text, so no case can be answered as a repeat of another.
    auto refused = receive(po, c.entries, "k-" + c.refusal, c.location);
    ASSERT_FALSE(refused.ok()) << c.refusal;
    EXPECT_EQ(refused.error(), c.refusal);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE reference_type = 'purchase_order'"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT SUM(received_quantity) FROM purchase_order_items"), 0);
  EXPECT_DOUBLE_EQ(real("SELECT SUM(current_stock) FROM stock_items WHERE id IN ('si_flour', 'si_rum')"), 0);
  EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = '" + po + "'"), "submitted");

  // The closed period covers the fixture's date, 14 March 2026, so a receipt that was otherwise
  // valid is refused.
  exec("INSERT INTO inventory_periods (period_start, period_end, frozen_by) VALUES ('2026-03-01', '2026-03-31', 'x')");
  EXPECT_EQ(receive(po, {{lines[0], 1}}, "frozen").error(),
            "Cannot modify stock in a closed period. Create adjustments in the current period instead.");
  auto draft = create_order(supplier_);
  // The period goes first, so that the next refusal can only come from the draft status. The line
  // id used there belongs to the other order, which shows that the status is judged before the
  // lines are looked up.
  exec("DELETE FROM inventory_periods");
  EXPECT_EQ(receive(draft->id, {{lines[0], 1}}, "draft").error(), "Only submitted or partial orders can receive items");
}

// An item carries one expiry date for all its stock, so the earliest one has to win: a missing
// date is filled, a later one gives way, an earlier one stays, and an empty batch date changes
// nothing.
TEST_F(ReceivingTest, ABatchDateOnlyMovesTheExpiryEarlier) {
  struct Case {
    std::optional<std::string> stored;
    std::string batch;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {std::nullopt, "2025-03-01", "2025-03-01"},
      {"2025-06-01", "2025-03-01", "2025-03-01"},
      {"2025-01-15", "2025-03-01", "2025-01-15"},
      {"2025-01-15", "", "2025-01-15"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each round sets the stored date anew, because the round before may have changed it on the
    // same item.
    exec(c.stored ? "UPDATE stock_items SET expiry_date = '" + *c.stored + "' WHERE id = 'si_flour'"
                  : "UPDATE stock_items SET expiry_date = NULL WHERE id = 'si_flour'");
    auto [po, lines] = submitted({{"si_flour", 1, 1, 0}});
    // The arguments are built by hand to carry a batch number and a batch date, which the id and
    // quantity pairs given to receive() have no place for.
    commands::ReceivePurchaseOrderArgs args{owner_, po, {{lines[0], 1, "B7", c.batch}}, "loc_main_kitchen",
                                           "batch-" + std::to_string(n++)};
    ASSERT_TRUE(receive_purchase_order_command(ctx_, args).ok());
    EXPECT_EQ(text("SELECT COALESCE(expiry_date, '<null>') FROM stock_items WHERE id = 'si_flour'"),
              c.after.value_or("<null>"))
        << c.batch;
  }
}

TEST_F(ReceivingTest, ReversalTakesBackFromTheReceivingLocation) {
  set_manager_pin("4321");
  auto [po, lines] = submitted({{"si_flour", 10, 2, 0}, {"si_rum", 6, 400, 0}});
  // The goods go to the bar and not to the default kitchen. The reversals below name no location,
  // so the command has to find it from the receipt.
  ASSERT_TRUE(receive(po, {{lines[0], 10}, {lines[1], 6}}, "r1", "loc_bar").ok());

  EXPECT_EQ(reverse(po, {{lines[1], 7}}, "rv0").error(), "Cannot reverse 7.00 \u2014 only 6.00 received");
  auto back = reverse(po, {{lines[0], 4}, {lines[1], 2}}, "rv1");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->items_reversed, 2);
  // This total adds units over the lines, 4 + 2 = 6, while items_reversed counts the lines.
  EXPECT_DOUBLE_EQ(back->total_quantity_reversed, 6);
  EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = '" + po + "'"), "partial");
  // A partial reversal sets the status back but keeps the received date; it is cleared only once
  // everything has been returned, as checked further down.
  EXPECT_EQ(text("SELECT received_date FROM purchase_orders WHERE id = '" + po + "'"), "2026-03-14 10:00:00");
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM location_stock WHERE stock_item_id = 'si_flour' AND location_id = "
                        "'loc_bar'"),
                   6);
  // A reversal's movement is negative and refers to the order line, whereas a receipt's movement
  // refers to the order.
  EXPECT_DOUBLE_EQ(real("SELECT quantity FROM stock_movements WHERE reference_id = '" + lines[0] + "'"), -4);
  EXPECT_EQ(text("SELECT created_by FROM stock_movements WHERE reference_id = '" + lines[0] + "'"), "owner");
  EXPECT_DOUBLE_EQ(real("SELECT current_sealed_bottles FROM stock_items WHERE id = 'si_rum'"), 4);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'purchase_order_receipt_reversed'"),
            "2 items reversed, total qty 6.00");
  for (const char* item : {"si_flour", "si_rum"}) expect_stock_matches_locations(item);

  // The same key again, whatever it names, reverses nothing.
  auto repeat = reverse(po, {{lines[0], 1}}, "rv1");
  ASSERT_TRUE(repeat.ok());
  EXPECT_EQ(repeat->items_reversed, 0);
  // Flour stays at 10 - 4 = 6; a second booking under "rv1" would have made it 5.
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 6);

  // This returns exactly what is left, 6 flour and 4 rum, so the order is submitted again and can
  // take a new receipt.
  auto rest = reverse(po, {{lines[0], 6}, {lines[1], 4}}, "rv2");
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = '" + po + "'"), "submitted");
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders WHERE received_date IS NULL"), 1);
  EXPECT_TRUE(receive(po, {{lines[0], 1}}, "r2").ok());
}

TEST_F(ReceivingTest, AKeyWithPatternCharactersIsItsOwnKey) {
  set_manager_pin("4321");
  auto [po, lines] = submitted({{"si_flour", 10, 2, 0}});
  ASSERT_TRUE(receive(po, {{lines[0], 10}}, "r").ok());
  ASSERT_EQ(reverse(po, {{lines[0], 1}}, "abc")->items_reversed, 1);
  // In SQL's LIKE, % matches any run of characters and _ matches one. As patterns, "a_c" and "ab%"
  // would match the stored "abc" and pass for repeats that reverse nothing.
  for (const char* key : {"%", "_", "a_c", "ab%"}) {
    auto r = reverse(po, {{lines[0], 1}}, key);
    ASSERT_TRUE(r.ok()) << key << ": " << r.error();
    EXPECT_EQ(r->items_reversed, 1) << key;
  }
  // One unit under "abc" and one under each of the four other keys: 10 - 5 = 5.
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 5);
}

TEST_F(ReceivingTest, AReversalOfNothingChangesNothing) {
  set_manager_pin("4321");
  auto [po, lines] = submitted({{"si_flour", 10, 2, 0}});
  ASSERT_TRUE(receive(po, {{lines[0], 10}}, "r").ok());
  // Zero and negative entries are skipped here and the call succeeds, unlike a receipt, which
  // refuses them. With nothing left to reverse, neither the status nor the audit log may change.
  auto none = reverse(po, {{lines[0], 0}, {lines[0], -3}}, "zero");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none->items_reversed, 0);
  EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = '" + po + "'"), "received");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'purchase_order_receipt_reversed'"), 0);
}

TEST_F(ReceivingTest, AReversalNeedsTheManagerPinAndAnOpenPeriod) {
  set_manager_pin("4321");
  auto [po, lines] = submitted({{"si_flour", 10, 2, 0}});
  EXPECT_EQ(reverse(po, {{lines[0], 1}}, "a").error(),
            "Cannot reverse receipt on a submitted purchase order. Only partial or received POs can be reversed.");
  ASSERT_TRUE(receive(po, {{lines[0], 10}}, "r").ok());
  EXPECT_EQ(reverse(po, {{lines[0], 1}}, "b", "9999").error(), "Invalid manager PIN");
  EXPECT_EQ(reverse(po, {{lines[0], 1}}, "c", "").error(), "Manager PIN is required");
  exec("INSERT INTO inventory_periods (period_start, period_end, frozen_by) VALUES ('2026-03-01', '2026-03-31', 'x')");
  EXPECT_EQ(reverse(po, {{lines[0], 1}}, "d").error(),
            "Cannot modify stock in a closed period. Create adjustments in the current period instead.");
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 10);
  exec("DELETE FROM inventory_periods");

  // Wrong PINs are limited per source: the fifth holds even the right one back.
  commands::AttemptLimiter attempts;
  // The services hold a plain pointer to this local limiter, so it must be set back to null before
  // the limiter is destroyed.
  ctx_.services.pin_attempts = &attempts;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(reverse(po, {{lines[0], 1}}, "w" + std::to_string(i), "1111").error(), "Invalid manager PIN") << i;
  }
  // The PIN is right this time, yet the lock from the five wrong ones decides the answer.
  EXPECT_EQ(reverse(po, {{lines[0], 1}}, "w5").error(), "Too many incorrect PIN attempts. Try again in 60 seconds.");
  ctx_.services.pin_attempts = nullptr;
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 10);

  const std::string waiter = session_for(testing::kWaiterId);
  // The input is built by hand so that it can carry the waiter's session. Even with the right PIN,
  // the missing permission refuses it.
  commands::ReversePOReceiptInput in{po, {{lines[0], 1, "x"}}, "4321", "e"};
  EXPECT_EQ(reverse_po_receipt_command(ctx_, {waiter, in}).error(),
            "Permission denied: purchase_order:manage permission required");
}

// Receipts and reversals in any order keep the money and the stock sound:
// received stays between 0 and ordered, stock equals the locations' sum.
TEST_F(ReceivingTest, ASequenceOfReceiptsAndReversalsKeepsTheInvariants) {
  set_manager_pin("4321");
  auto [po, lines] = submitted({{"si_flour", 20, 3, 5}, {"si_rum", 12, 400, 0}});
  // The fixed seed gives the same 40 steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  for (int step = 0; step < 40; ++step) {
    const std::string& line = lines[rng() % 2];
    const double qty = 1 + rng() % 5;
    const std::string key = "s" + std::to_string(step);
    // About two steps in three receive and the rest reverse. Many are refused for going past a
    // limit, so their results are ignored and only the state after each step counts.
    if (rng() % 3 != 0) {
      (void)receive(po, {{line, qty}}, key, rng() % 2 ? "loc_main_kitchen" : "loc_bar");
    } else {
      (void)reverse(po, {{line, qty}}, key);
    }
    ASSERT_EQ(count("SELECT COUNT(*) FROM purchase_order_items WHERE received_quantity < 0 OR received_quantity > "
                    "ordered_quantity"),
              0)
        << step;
    for (const char* item : {"si_flour", "si_rum"}) expect_stock_matches_locations(item);
    // Flour moves only through this order and starts at zero, so its stock must equal the received
    // quantity of its line.
    EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"),
                     real("SELECT received_quantity FROM purchase_order_items WHERE id = '" + lines[0] + "'"));
  }
}

}  // namespace
}  // namespace tavolyn::purchasing
