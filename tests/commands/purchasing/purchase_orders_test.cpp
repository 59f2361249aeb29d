/*
 * Exercises the purchase order commands on a test database, from numbering and line totals through
 * submit, receive, cancel and shortage close to the list. The PurchaseOrdersTest cases call the
 * command functions directly with the owner's session and read the outcome from the returned
 * record or by SQL. The PurchaseOrderFrameTest cases send commands by name through a
 * CommandRuntime and compare the JSON reply as text, which brings in terminal role, permission and
 * key order. Steps within a test build on each other, since order numbers and stored figures carry
 * over.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include "command_runtime_fixture.hpp"
#include "command_steps.hpp"
#include "purchasing/purchasing_fixture.hpp"

namespace tavolyn::purchasing {
namespace {

using commands::UpdatePurchaseOrderInput;

using PurchaseOrdersTest = PurchasingTest;

// A number is used up even when its insert fails: the first three calls take 1, 2 (refused by the
// foreign key) and 3. A higher number already in the table pushes the counter past it, so 120
// makes the next one 121.
TEST_F(PurchaseOrdersTest, NumbersRunOnSkipARefusedInsertAndStayAboveRestoredOrders) {
  auto first = create_order(supplier_);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->po_number, "PO-000001");
  EXPECT_EQ(first->status, "draft");
  EXPECT_EQ(first->supplier_name, std::optional<std::string>("Fresh Farms"));
  EXPECT_EQ(first->created_by, std::optional<std::string>(testing::kOwnerId));
  EXPECT_EQ(first->terminal_id, std::optional<std::string>("T1"));

  auto refused = create_order("no-such-supplier");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("FOREIGN KEY"), std::string::npos) << refused.error();
  EXPECT_EQ(create_order(supplier_)->po_number, "PO-000003");

  // Written by SQL and not by the command, so the counter has not moved when the next order is
  // created.
  exec("INSERT INTO purchase_orders (id, po_number, supplier_id, order_date, created_at, updated_at) VALUES "
       "('restored', 'PO-000120', '" + supplier_ + "', '2026-01-01', '2026-01-01 00:00:00', '2026-01-01 00:00:00')");
  EXPECT_EQ(create_order(supplier_)->po_number, "PO-000121");
  EXPECT_EQ(count("SELECT current_value FROM counters WHERE id = 'po_number'"), 121);
  // Three entries, for numbers 1, 3 and 121; the refused order and the one inserted by SQL leave
  // none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'purchase_order_created'"), 3);
}

TEST_F(PurchaseOrdersTest, LineTotalsAndTheOrdersTotalsFollowTheLines) {
  auto po = create_order(supplier_);
  ASSERT_TRUE(po.ok());
  // 10 x 25.5 is a subtotal of 255 and 5 percent tax adds 12.75; the line's total_cost of 267.75
  // includes that tax.
  auto detail = add_line(po->id, "si_flour", 10, 25.5, 5);
  ASSERT_TRUE(detail.ok()) << detail.error();
  ASSERT_EQ(detail->items.size(), 1u);
  EXPECT_DOUBLE_EQ(detail->items[0].total_cost, 267.75);
  EXPECT_EQ(detail->items[0].stock_item_name, std::optional<std::string>("Flour"));
  EXPECT_DOUBLE_EQ(detail->subtotal, 255);
  EXPECT_DOUBLE_EQ(detail->tax_amount, 12.75);
  EXPECT_DOUBLE_EQ(detail->total, 267.75);
  EXPECT_DOUBLE_EQ(detail->total_ordered, 10);
  EXPECT_EQ(detail->line_unit, std::optional<std::string>("kg"));

  auto second = add_line(po->id, "si_rum", 2, 10);  // no tax given: 0
  ASSERT_TRUE(second.ok());
  EXPECT_DOUBLE_EQ(second->total, 287.75);
  // Kilograms and bottles: the quantities' sum means nothing, so no unit goes with it.
  auto listed = get_purchase_orders_command(ctx_, {owner_, std::nullopt, std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].line_unit, std::nullopt);
  EXPECT_EQ((*listed)[0].line_count, 2);
  EXPECT_EQ((*listed)[0].lines_received, 0);
  EXPECT_EQ(add_line(po->id, "si_flour", 1, 1).error(), "Item already exists in this purchase order");

  // The discount may equal the order's value but not exceed it: 287.75 brings the total to 0, and
  // one hundredth more is refused.
  UpdatePurchaseOrderInput discount;
  discount.discount_amount = 287.75;
  auto full = update_purchase_order_command(ctx_, {owner_, po->id, discount});
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_DOUBLE_EQ(full->total, 0);
  discount.discount_amount = 287.76;
  EXPECT_EQ(update_purchase_order_command(ctx_, {owner_, po->id, discount}).error(),
            "Discount cannot exceed order value");
  discount.discount_amount = -1;
  EXPECT_EQ(update_purchase_order_command(ctx_, {owner_, po->id, discount}).error(), "Discount cannot be negative");

  std::string rum_line;
  for (const auto& line : second->items) {
    if (line.stock_item_id == "si_rum") rum_line = line.id;
  }
  // The full discount is still stored from the first update. It is cleared so that the removal
  // leaves the flour line's plain 267.75.
  discount.discount_amount = 0;
  ASSERT_TRUE(update_purchase_order_command(ctx_, {owner_, po->id, discount}).ok());
  ASSERT_TRUE(remove_purchase_order_item_command(ctx_, {owner_, rum_line}).ok());
  auto after = get_purchase_order_command(ctx_, {owner_, po->id});
  ASSERT_TRUE(after.ok());
  EXPECT_DOUBLE_EQ(after->total, 267.75);
  EXPECT_EQ(after->line_unit, std::optional<std::string>("kg"));
  EXPECT_EQ(after->line_count, 1);
  EXPECT_EQ(remove_purchase_order_item_command(ctx_, {owner_, rum_line}).error(), "Item not found");
}

// A case can break several rules at once, and the message tells which check ran first. The first
// row has a bad quantity, cost and tax and must be refused for the quantity; the second mends only
// the quantity and must be refused for the cost.
TEST_F(PurchaseOrdersTest, LineChecksRunInTheirOrder) {
  auto po = create_order(supplier_);
  ASSERT_TRUE(po.ok());
  struct Case {
    double qty;
    double cost;
    std::optional<double> tax;
    const char* refusal;
  };
  // A NaN tax compares false with both 0 and 100, so a plain test for below or above the range
  // would let it through. In the last row 100,000 x 100 is exactly the limit of 10,000,000 and 5
  // percent tax makes it 10,500,000, so the bound applies to the total with tax.
  const Case cases[] = {
      {0, -1, 200, "Ordered quantity must be greater than 0"},
      {1, -1, 200, "Unit cost cannot be negative"},
      {1, 0, 100.5, "Invalid tax rate \u2014 must be between 0 and 100"},
      {1, 0, -0.1, "Invalid tax rate \u2014 must be between 0 and 100"},
      {1, 0, std::nan(""), "Invalid tax rate \u2014 must be between 0 and 100"},
      // A line's figures stay within the bound of any amount, so that the
      // order's sums keep their paise: 1e15 of anything at 130 is a typo.
      {1e15, 130, std::nullopt, "Invalid quantity: Ordered quantity must not be above 10000000.00"},
      {std::nan(""), 130, std::nullopt, "Invalid quantity: Ordered quantity must be a finite number"},
      {1, 1e15, std::nullopt, "Invalid amount: Unit cost must not be above 10000000.00"},
      {100'000, 100, 5, "Invalid amount: Line total must not be above 10000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(add_line(po->id, "si_flour", c.qty, c.cost, c.tax).error(), c.refusal);
  // Zero cost and 100 percent tax are still allowed. The refused calls used the same item, so a
  // line stored by one of them would make this a duplicate.
  EXPECT_TRUE(add_line(po->id, "si_flour", 1, 0, 100).ok());
  EXPECT_EQ(add_line("nope", "si_rum", 1, 1).error(), "Purchase order not found");
}

TEST_F(PurchaseOrdersTest, TheLifecycleRefusesWhatEachStatusForbids) {
  auto empty = create_order(supplier_);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(submit_purchase_order_command(ctx_, {owner_, empty->id}).error(), "Cannot submit an order with no items");
  EXPECT_EQ(text("SELECT status FROM purchase_orders WHERE id = '" + empty->id + "'"), "draft");

  auto [po, lines] = submitted({{"si_flour", 10, 100, 5}});
  EXPECT_EQ(submit_purchase_order_command(ctx_, {owner_, po}).error(), "Only draft orders can be submitted");
  EXPECT_EQ(add_line(po, "si_rum", 1, 1).error(), "Items can only be added to draft orders");
  EXPECT_EQ(delete_purchase_order_command(ctx_, {owner_, po}).error(), "Only draft orders can be deleted");
  EXPECT_EQ(update_purchase_order_command(ctx_, {owner_, po, {}}).error(), "Only draft orders can be updated");
  // The audit text is compared whole: the order is number 2 because the empty draft took 1, and
  // its total is 10 x 100 plus 5 percent, written as 1050.0.
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'purchase_order_submitted'"),
            R"({"item_count":1,"po_number":"PO-000002","total":1050.0})");

  ASSERT_TRUE(receive(po, {{lines[0], 4}}, "k1").ok());
  EXPECT_EQ(cancel_purchase_order_command(ctx_, {owner_, po, "late"}).error(),
            "Cannot cancel a partially received order. Stock has already been added.");

  // The draft gets a line first, so that the last count proves the delete takes the lines along
  // with the order.
  ASSERT_TRUE(add_line(empty->id, "si_flour", 1, 1).ok());
  ASSERT_TRUE(delete_purchase_order_command(ctx_, {owner_, empty->id}).ok());
  EXPECT_EQ(get_purchase_order_command(ctx_, {owner_, empty->id}).error(), "Purchase order not found");
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = '" + empty->id + "'"), 0);
}

// The marker follows any old notes after one space, and the reason is added only if it has text. A
// null and an empty reason must give the same result, with no trailing space.
TEST_F(PurchaseOrdersTest, CancellingAppendsItsNoteOnce) {
  struct Case {
    std::optional<std::string> old_notes;
    std::optional<std::string> reason;
    const char* notes;
  };
  const Case cases[] = {
      {"Call first", "Supplier closed", "Call first [CANCELLED] Supplier closed"},
      {std::nullopt, std::nullopt, "[CANCELLED]"},
      {std::nullopt, "", "[CANCELLED]"},
  };
  for (const Case& c : cases) {
    commands::CreatePurchaseOrderInput in{supplier_, "2026-03-14 00:00:00", std::nullopt, c.old_notes};
    auto po = create_purchase_order_command(ctx_, {owner_, in});
    ASSERT_TRUE(po.ok());
    auto cancelled = cancel_purchase_order_command(ctx_, {owner_, po->id, c.reason});
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    EXPECT_EQ(cancelled->status, "cancelled");
    EXPECT_EQ(cancelled->notes, std::optional<std::string>(c.notes));
    EXPECT_EQ(cancel_purchase_order_command(ctx_, {owner_, po->id, std::nullopt}).error(),
              "Cannot cancel a received or already cancelled order");
  }
}

TEST_F(PurchaseOrdersTest, ListsFilterByStatusAndSupplierNewestFirst) {
  auto a = create_order(supplier_);
  // Without these five seconds both orders could carry the same creation time, and newest first
  // would not settle their sequence.
  advance(std::chrono::seconds(5));
  auto [b, lines] = submitted({{"si_flour", 1, 1, 0}});
  ASSERT_TRUE(a.ok());
  auto ids = [&](std::optional<std::string> status, std::optional<std::string> supplier) {
    std::string out;
    auto list = get_purchase_orders_command(ctx_, {owner_, status, supplier});
    EXPECT_TRUE(list.ok()) << list.error();
    for (const auto& o : *list) out += o.po_number + "|";
    return out;
  };
  EXPECT_EQ(ids(std::nullopt, std::nullopt), "PO-000002|PO-000001|");
  // Both filters have to match, and an unknown supplier or status gives an empty list, not an
  // error.
  EXPECT_EQ(ids("draft", supplier_), "PO-000001|");
  EXPECT_EQ(ids("draft", "other"), "");
  EXPECT_EQ(ids("bogus", std::nullopt), "");
}

// Flour arrives 6 of 10 and rum 4 of 4, so only 4 kg of flour are short: 4 x 50 plus 5 percent tax
// is 210. The note adds quantities across units, 14 ordered and 10 received.
TEST_F(PurchaseOrdersTest, ShortageCloseValuesWhatNeverCame) {
  auto [po, lines] = submitted({{"si_flour", 10, 50, 5}, {"si_rum", 4, 20, 0}});
  ASSERT_TRUE(receive(po, {{lines[0], 6}, {lines[1], 4}}, "k").ok());
  // Set by SQL because the update command takes only draft orders.
  exec("UPDATE purchase_orders SET notes = 'Weekly' WHERE id = '" + po + "'");
  // Read after the receipt, so the later comparison shows that closing itself moves no stock.
  const double stock_before = real("SELECT SUM(current_stock) FROM stock_items WHERE id IN ('si_flour', 'si_rum')");
  auto closed = close_purchase_order_with_shortage_command(ctx_, {owner_, po, "Supplier out of stock"});
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_EQ(closed->status, "received");
  EXPECT_DOUBLE_EQ(closed->shortage_amount, 210);
  EXPECT_EQ(closed->received_date, std::optional<std::string>("2026-03-14 10:00:00"));
  EXPECT_EQ(closed->notes,
            std::optional<std::string>("Weekly [CLOSED WITH SHORTAGE] Ordered: 14, Received: 10, Shortage Qty: 4, "
                                       "Shortage Value: 210.00. Reason: Supplier out of stock"));
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'purchase_order_closed_shortage'"),
            R"({"po_number":"PO-000001","shortage_amount":210.0})");
  EXPECT_DOUBLE_EQ(real("SELECT SUM(current_stock) FROM stock_items WHERE id IN ('si_flour', 'si_rum')"), stock_before);
  // The first close made the status received, so the order no longer counts as partially received.
  EXPECT_EQ(close_purchase_order_with_shortage_command(ctx_, {owner_, po, ""}).error(),
            "Only partially received orders can be closed with shortage");
}

// Through the command table, as a window calls it: on a client terminal
// every write is refused for the terminal before the session is looked at.
class PurchaseOrderFrameTest : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  }
  // The runtime goes first, while io_ and ctx_, from which it was built, still exist.
  void TearDown() override { runtime_.reset(); }
  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

TEST_F(PurchaseOrderFrameTest, AClientIsRefusedBeforeTheSessionAndAWaiterForThePermission) {
  // Each pair is a command name and its arguments as JSON members without the outer braces. The
  // order and line ids name nothing that exists, so a reply about permission also shows that this
  // check comes before the lookup.
  const char* writes[][2] = {
      {"create_purchase_order", R"("input":{"supplierId":"s","orderDate":"2026-03-14"})"},
      {"update_purchase_order", R"("id":"x","input":{})"},
      {"delete_purchase_order", R"("id":"x")"},
      {"submit_purchase_order", R"("id":"x")"},
      {"cancel_purchase_order", R"("id":"x")"},
      {"add_purchase_order_item", R"("poId":"x","input":{"stockItemId":"s","orderedQuantity":1,"unitCost":1})"},
      {"remove_purchase_order_item", R"("itemId":"x")"},
      {"receive_purchase_order", R"("id":"x","items":[],"locationId":"loc_bar","idempotencyKey":"k")"},
      {"close_purchase_order_with_shortage", R"("id":"x","reason":"r")"},
  };
  const std::string waiter = session_for(testing::kWaiterId);
  for (const auto& w : writes) {
    EXPECT_EQ(commands::testing::call_with_token(*runtime_, waiter, w[0], w[1]).json,
              R"("Permission denied: purchase_order:manage permission required")")
        << w[0];
  }
  EXPECT_EQ(commands::testing::call_with_token(*runtime_, waiter, "create_supplier", R"("input":{"name":"x"})").json,
            R"("Permission denied: supplier:manage permission required")");
  // From here on the terminal is a client. The token is no session at all, so a reply about the
  // session would mean the checks run in the wrong order.
  exec("UPDATE terminal_config SET role = 'client'");
  for (const auto& w : writes) {
    EXPECT_EQ(commands::testing::call_with_token(*runtime_, "not-a-session", w[0], w[1]).json,
              R"("This feature is only available on the Primary terminal")")
        << w[0];
  }
  // Reading stays open to a waiter on a client terminal. The empty list also shows that none of
  // the refused creates got through.
  auto list = commands::testing::call_with_token(*runtime_, waiter, "get_purchase_orders", "");
  EXPECT_TRUE(list.ok) << list.json;
  EXPECT_EQ(list.json, "[]");
}

// The replies are compared as whole strings, so a renamed, added or reordered key breaks the test.
// Amounts and quantities carry a decimal, as in 255.0, the line counts are plain integers, and
// empty optionals appear as null instead of being left out.
TEST_F(PurchaseOrderFrameTest, TheDetailAndTheReversalAnswerInTheirRecordsKeyOrder) {
  auto po = create_order(supplier_);
  ASSERT_TRUE(po.ok());
  auto detail = add_line(po->id, "si_flour", 10, 25.5, 5);
  ASSERT_TRUE(detail.ok());
  const std::string line = detail->items[0].id;
  auto reply = commands::testing::call_with_token(*runtime_, owner_, "get_purchase_order", R"("id":")" + po->id + "\"");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"id":")" + po->id + R"(","poNumber":"PO-000001","supplierId":")" + supplier_ +
                R"(","supplierName":"Fresh Farms","status":"draft","orderDate":"2026-03-14 00:00:00",)"
                R"("expectedDate":null,"receivedDate":null,"subtotal":255.0,"taxAmount":12.75,"discountAmount":0.0,)"
                R"("total":267.75,"notes":null,"createdBy":"user_default_owner","terminalId":"T1",)"
                R"("createdAt":"2026-03-14 10:00:00","updatedAt":"2026-03-14 10:00:00","totalOrdered":10.0,)"
                R"("totalReceived":0.0,"shortageAmount":0.0,"lineUnit":"kg","lineCount":1,"linesReceived":0,)"
                R"("items":[{"id":")" + line + R"(","purchaseOrderId":")" +
                po->id +
                R"(","stockItemId":"si_flour","stockItemName":"Flour","stockItemUnit":"kg","orderedQuantity":10.0,)"
                R"("receivedQuantity":0.0,"unitCost":25.5,"taxRate":5.0,"totalCost":267.75,"notes":null}]})");
  // The line is submitted and fully received first, which gives the reversal 10 units to take 2.5
  // from.
  ASSERT_TRUE(submit_purchase_order_command(ctx_, {owner_, po->id}).ok());
  ASSERT_TRUE(receive(po->id, {{line, 10}}, "r").ok());
  set_manager_pin("4321");
  auto reversed = commands::testing::call_with_token(
      *runtime_, owner_, "reverse_po_receipt",
      R"("input":{"purchaseOrderId":")" + po->id + R"(","items":[{"poItemId":")" + line +
          R"(","quantity":2.5,"reason":"torn"}],"managerPin":"4321","idempotencyKey":"k"})");
  EXPECT_EQ(reversed.json, R"({"itemsReversed":1,"totalQuantityReversed":2.5})");
}

// submit_purchase_order and get_suppliers pass the lock's error text on as it is, while
// sync_purchase_data puts its own prefix before it.
TEST_F(PurchaseOrderFrameTest, APoisonedLockIsReportedInEachCommandsWords) {
  try {
    // The guard must still be alive when the exception is thrown; its destruction during unwinding
    // is what poisons the lock for later calls.
    auto c = db().lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(commands::testing::call_with_token(*runtime_, owner_, "submit_purchase_order", R"("id":"x")").json,
            R"("poisoned lock: another task failed inside")");
  EXPECT_EQ(commands::testing::call_with_token(*runtime_, owner_, "get_suppliers", "").json,
            R"("poisoned lock: another task failed inside")");
  // The terminal is a primary here, which the sync would refuse, but the failed lock is reported
  // first.
  EXPECT_EQ(commands::testing::call_with_token(*runtime_, owner_, "sync_purchase_data", "").json,
            R"("DB lock failed: poisoned lock: another task failed inside")");
}

}  // namespace
}  // namespace tavolyn::purchasing
