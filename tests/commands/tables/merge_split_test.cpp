#include <gtest/gtest.h>

#include "commands/kots/commands.hpp"
#include "commands/tables/commands.hpp"
#include "json/json.hpp"
#include "logged_tables.hpp"
#include "orders/orders_fixture.hpp"
#include "records/orders/order_store.hpp"
#include "sync/messages/table_events.hpp"

namespace tavolyn::testing {
namespace {

using commands::MergeTablesInput;
using commands::SplitTableInput;

class MergeSplitTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES "
         "('dr-plain', 'm-whisky', NULL, 'peg')");
    logged_ = std::make_unique<LoggedTables>(test_db_->db);
  }
  std::unique_ptr<LoggedTables> logged_;
  // A dine-in order on `table` whose lines each go to the kitchen on a KOT of their own station.
  std::string seat(const std::string& table, const std::vector<std::string>& items,
                   std::vector<std::string>* lines = nullptr) {
    auto order = create("dine_in", table);
    int n = 0;
    for (const auto& item : items) {
      auto line = add(order.id, item, 1, table + std::to_string(n++));
      EXPECT_TRUE(line.ok()) << line.error();
      if (lines && line.ok()) lines->push_back(line->id);
    }
    auto kots = kots::create_kot_command(ctx_, {owner_, {order.id, std::nullopt}});
    EXPECT_TRUE(kots.ok()) << kots.error();
    return order.id;
  }
  Result<models::TableStatusView> merge(std::vector<std::string> sources, std::string target) {
    return tables::merge_tables_command(ctx_, {owner_, MergeTablesInput{std::move(sources), std::move(target)}});
  }
  Result<models::SplitTableResult> split(std::string table, std::vector<std::string> lines,
                                         std::optional<std::string> target = std::nullopt) {
    return tables::split_table_command(ctx_,
                                       {owner_, SplitTableInput{std::move(table), std::move(lines), std::move(target)}});
  }
  std::string details(const std::string& type) {
    return text("SELECT details FROM table_operations_audit WHERE operation_type = '" + type + "'");
  }
};

TEST_F(MergeSplitTest, MergeMovesLinesAndKotsCancelsTheSourceAndRecalculates) {
  std::string target = seat("T2", {"m-paneer"});
  std::string source = seat("T3", {"m-dal", "m-whisky"});
  ASSERT_TRUE(tables::update_covers_command(ctx_, {owner_, "tbl-3", 2}).ok());
  std::string number = text("SELECT order_number FROM orders WHERE id = '" + target + "'");
  logged_->take();
  // The same source twice is merged once.
  auto merged = merge({"tbl-3", "tbl-3"}, "tbl-2");
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged->current_order_id, std::optional<std::string>(target));
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + target + "'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE order_id = '" + target + "'"), 3);
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM orders WHERE id = '" + source + "'"),
            "cancelled|Merged into order #" + number + " (Table T2)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_cancellations WHERE order_id = '" + source +
                  "' AND cancel_type = 'full_order' AND auth_level = 'none'"),
            1);
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + target + "'"), 200 + 250 + 300);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE id = 'tbl-3' AND status = 'available' AND "
                  "current_order_id IS NULL AND covers IS NULL"),
            1);
  EXPECT_EQ(details("merge"), R"({"source_tables":["T3"],"target_table":"T2"})");
  // The table it freed is free on every terminal: its state goes with the merge's commit.
  auto freed = logged_->take();
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0].table_number, "T3");
  EXPECT_EQ(freed[0].old_status, "occupied");
  EXPECT_EQ(freed[0].new_status, "available");
  EXPECT_EQ(freed[0].order_id, std::nullopt);
  EXPECT_EQ(freed[0].covers, std::nullopt);
}

// A merged-away order names the order it went into, and on through the
// orders that one went into in turn: by its number, that of its own business
// day before another day's, or by its id where the merge could not read the
// number. An order not merged away, or merged into one not held, names none.
TEST_F(MergeSplitTest, AMergedAwayOrderNamesTheOrderItWentInto) {
  const std::string into = seat("T2", {"m-paneer"});
  const std::string away = seat("T3", {"m-dal"});
  const std::string last = seat("T4", {"m-dal"});
  const auto merged_into = [&](const std::string& order) {
    auto found = db().run([&](db::LockedConnection& c) -> Result<std::optional<std::string>> {
      auto named = orders::merged_into(*c, order);
      if (!named) return err(named.error().text());
      return std::move(named).value();
    });
    EXPECT_TRUE(found.ok()) << found.error();
    return found.value_or(std::nullopt).value_or("none");
  };
  ASSERT_TRUE(merge({"tbl-3"}, "tbl-2").ok());
  EXPECT_EQ(merged_into(away), into);
  EXPECT_EQ(merged_into(into), "none");
  ASSERT_TRUE(merge({"tbl-2"}, "tbl-4").ok());
  EXPECT_EQ(merged_into(away), last);
  EXPECT_EQ(merged_into(into), last);
  // Another day's order of the same number, opened later, is not the one.
  const std::string number = text("SELECT order_number FROM orders WHERE id = '" + last + "'");
  insert_order("o-other-day", "dine_in");
  exec("UPDATE orders SET order_number = '" + number + "', business_date = '2020-01-01', created_at = "
       "'2099-01-01T00:00:00+00:00' WHERE id = 'o-other-day'");
  EXPECT_EQ(merged_into(into), last);
  exec("UPDATE orders SET cancel_reason = 'Merged into order #" + last + " (Table T4)' WHERE id = '" + into + "'");
  EXPECT_EQ(merged_into(into), last);
  exec("UPDATE orders SET cancel_reason = 'Merged into order #T9-999 (Table T9)' WHERE id = '" + into + "'");
  EXPECT_EQ(merged_into(into), "none");
  EXPECT_EQ(merged_into(away), "none");
}

// A table holds an order from the moment one is opened there, before any
// line or ticket seats it (as a waiter opens the next guests' order on a
// handheld): a merge onto it puts the source's lines and tickets on that
// order, seats it at its table and frees the source; the bill is its lines.
TEST_F(MergeSplitTest, AMergeOntoAFreshOrderPutsTheLinesOnItAndSeatsIt) {
  const std::string source = seat("T3", {"m-dal", "m-whisky"});
  const std::string fresh = create("dine_in", "T4").id;
  exec("UPDATE orders SET created_by = 'user-waiter-1' WHERE id = '" + fresh + "'");
  ASSERT_EQ(text("SELECT status || ' ' || COALESCE(current_order_id, '-') FROM tables WHERE id = 'tbl-4'"),
            "available -");
  ASSERT_EQ(tables::get_table_command(ctx_, {owner_, "tbl-4"})->status, "occupied") << "the floor's reading";

  auto merged = merge({"tbl-3"}, "tbl-4");
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(merged->current_order_id, std::optional<std::string>(fresh));
  EXPECT_EQ(text("SELECT status || ' ' || current_order_id FROM tables WHERE id = 'tbl-4'"), "occupied " + fresh);
  EXPECT_EQ(text("SELECT status || ' ' || COALESCE(current_order_id, '-') FROM tables WHERE id = 'tbl-3'"),
            "available -");
  EXPECT_EQ(text("SELECT group_concat(item_id, ',') FROM (SELECT item_id FROM order_items WHERE order_id = '" + fresh +
                 "' ORDER BY item_id)"),
            "m-dal,m-whisky");
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE order_id = '" + fresh + "'"), 2);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + source + "'"), "cancelled");
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + fresh + "'"),
                   real("SELECT SUM(unit_price * quantity) FROM order_items WHERE order_id = '" + fresh + "'"));
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + fresh + "'"), 250 + 300);
  EXPECT_EQ(details("merge"), R"({"source_tables":["T3"],"target_table":"T4"})");
  // A free table with no order is still no target.
  EXPECT_EQ(merge({"tbl-4"}, "tbl-1").error(), "Target table must be occupied");
}

// A table's order is a move's source from the moment it is opened, ticket
// or none (a handheld's order with its lines, no KOT sent, the table let
// go): the floor shows the table taken, and a transfer, a split and a merge
// each take that order as they take a seated one.
TEST_F(MergeSplitTest, AnOrderBeforeItsFirstTicketIsEveryMovesSource) {
  const auto fresh_at_t3 = [&](std::vector<std::string>* lines) {
    const std::string order = create("dine_in", "T3").id;
    for (const char* item : {"m-paneer", "m-dal"}) {
      auto line = add(order, item, 1, order + item);
      EXPECT_TRUE(line.ok()) << line.error();
      if (line.ok()) lines->push_back(line->id);
    }
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = 'tbl-3'"), "available") << "no ticket has seated it";
    EXPECT_EQ(tables::get_table_command(ctx_, {owner_, "tbl-3"})->status, "occupied") << "the floor's reading";
    return order;
  };
  const auto table_of = [&](const std::string& id) {
    return text("SELECT status || ' ' || COALESCE(current_order_id, '-') FROM tables WHERE id = '" + id + "'");
  };

  std::vector<std::string> moved_lines;
  const std::string moved = fresh_at_t3(&moved_lines);
  auto transferred = tables::transfer_table_command(ctx_, {owner_, "tbl-3", "tbl-1"});
  ASSERT_TRUE(transferred.ok()) << transferred.error();
  EXPECT_EQ(table_of("tbl-1"), "occupied " + moved);
  EXPECT_EQ(text("SELECT table_number FROM orders WHERE id = '" + moved + "'"), "T1");
  EXPECT_EQ(tables::get_table_command(ctx_, {owner_, "tbl-3"})->status, "available");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + moved + "'"), 2);

  std::vector<std::string> split_lines;
  const std::string halved = fresh_at_t3(&split_lines);
  auto split_off = split("tbl-3", {split_lines[0]}, std::string("tbl-4"));
  ASSERT_TRUE(split_off.ok()) << split_off.error();
  EXPECT_EQ(table_of("tbl-4"), "occupied " + split_off->new_order.id);
  EXPECT_EQ(text("SELECT order_id FROM order_items WHERE id = '" + split_lines[0] + "'"), split_off->new_order.id);
  EXPECT_EQ(text("SELECT order_id FROM order_items WHERE id = '" + split_lines[1] + "'"), halved);

  const std::string into = seat("T2", {"m-whisky"});
  auto merged = merge({"tbl-3"}, "tbl-2");
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = '" + halved + "'"), "cancelled");
  EXPECT_EQ(text("SELECT order_id FROM order_items WHERE id = '" + split_lines[1] + "'"), into);
  EXPECT_EQ(tables::get_table_command(ctx_, {owner_, "tbl-3"})->status, "available");
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + into + "'"), 300 + 250);
}

TEST_F(MergeSplitTest, MergeRefusalsWriteNothing) {
  std::string target = seat("T2", {"m-paneer"});
  std::string source = seat("T3", {"m-dal"});
  auto refused = [&](std::vector<std::string> sources, std::string to) {
    auto r = merge(std::move(sources), std::move(to));
    return r.ok() ? std::string("ok") : r.error();
  };
  EXPECT_EQ(refused({}, "nope"), "At least one source table is required");
  EXPECT_EQ(refused({"tbl-2"}, "tbl-2"), "Target table cannot be in source tables list");
  EXPECT_EQ(refused({"tbl-3"}, "nope"), "Target table not found");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-1"), "Target table must be occupied");
  // Tables are named by their numbers, as the floor shows them.
  EXPECT_EQ(refused({"tbl-1"}, "tbl-2"), "Source table T1 is not occupied");
  // A second table pointing at the target's own order is refused, not cancelled.
  exec("UPDATE tables SET status = 'occupied', current_order_id = '" + target + "' WHERE id = 'tbl-4'");
  EXPECT_EQ(refused({"tbl-4"}, "tbl-2"), "Source table T4 holds the target order");
  exec("UPDATE tables SET status = 'available', current_order_id = NULL WHERE id = 'tbl-4'");
  // A held bill is no merge's side; the refusal says how to make it one.
  const std::string recall = ": recall it from Held Orders on the billing screen first";
  exec("UPDATE orders SET status = 'held' WHERE id = '" + target + "'");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-2"), "Target order is 'held' \u2014 only active orders can be merged" + recall);
  EXPECT_EQ(refused({"tbl-2"}, "tbl-3"),
            "Source table T2 has a 'held' order \u2014 only active orders can be merged" + recall);
  exec("UPDATE orders SET status = 'partially_paid' WHERE id = '" + target + "'");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-2"), "Target order is 'partially_paid' \u2014 only active orders can be merged");
  exec("UPDATE orders SET status = 'active' WHERE id = '" + target + "'");

  exec("INSERT INTO payments (id, order_id, amount, payment_method, status) VALUES ('p1', '" + source +
       "', 10, 'cash', 'completed')");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-2"),
            "Cannot merge: a source table has payments. Cancel or refund the payment before merging.");
  exec("UPDATE payments SET status = 'cancelled'");
  exec("UPDATE orders SET billing_tax_inclusive = NULL WHERE id = '" + source + "'");
  exec("UPDATE orders SET billing_tax_inclusive = 0 WHERE id = '" + target + "'");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-2"),
            "Cannot merge: source and target orders have different tax settings. This can happen if billing "
            "settings were changed between order creation times.");
  exec("UPDATE orders SET billing_tax_inclusive = 0, discount_amount = 5 WHERE id = '" + source + "'");
  EXPECT_EQ(refused({"tbl-3"}, "tbl-2"),
            "Cannot merge: a source table has a discount or offer applied. Remove it before merging.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE status = 'cancelled'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_operations_audit"), 0);
}

TEST_F(MergeSplitTest, SplitMovesChosenLinesAndWholeKotsToANewOrderOnAFreeTable) {
  std::vector<std::string> lines;
  std::string source = seat("T3", {"m-paneer", "m-dal", "m-whisky"}, &lines);  // kitchen KOT: 0, 1; bar KOT: 2
  exec("UPDATE orders SET business_date = '2025-03-13' WHERE id = '" + source + "'");
  logged_->take();
  auto done = split("tbl-3", {lines[0], lines[2]}, std::string("tbl-1"));
  ASSERT_TRUE(done.ok()) << done.error();
  const auto& fresh = done->new_order;
  EXPECT_EQ(fresh.status, "active");
  EXPECT_EQ(fresh.table_number, std::optional<std::string>("T1"));
  // The bar KOT moved whole; the kitchen KOT keeps the dal on the source.
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE order_id = '" + fresh.id + "' AND station = 'bar'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots WHERE order_id = '" + source + "' AND station = 'kitchen'"), 1);
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + fresh.id + "'"), 200 + 300);
  EXPECT_DOUBLE_EQ(real("SELECT subtotal FROM orders WHERE id = '" + source + "'"), 250);
  // Booked on the source bill's business day, under its tax rules.
  EXPECT_EQ(text("SELECT business_date FROM orders WHERE id = '" + fresh.id + "'"), "2025-03-13");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders n, orders s WHERE n.id = '" + fresh.id + "' AND s.id = '" + source +
                  "' AND n.billing_tax_regime IS s.billing_tax_regime"),
            1);
  EXPECT_EQ(text("SELECT status || '|' || current_order_id FROM tables WHERE id = 'tbl-1'"), "occupied|" + fresh.id);
  EXPECT_EQ(details("split"), R"({"items_moved":2,"source_table":"T3","target_table":"T1"})");
  auto sent = logged_->take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].table_number, "T1");
  EXPECT_EQ(sent[0].order_id, std::optional<std::string>(fresh.id));
}

TEST_F(MergeSplitTest, SplitRefusalsAndARolledBackTarget) {
  std::vector<std::string> lines;
  std::string source = seat("T3", {"m-paneer", "m-dal", "m-whisky"}, &lines);
  seat("T2", {"m-paneer"});
  auto refused = [&](std::string table, std::vector<std::string> ids, std::optional<std::string> target) {
    auto r = split(std::move(table), std::move(ids), std::move(target));
    return r.ok() ? std::string("ok") : r.error();
  };
  EXPECT_EQ(refused("nope", {}, std::nullopt), "At least one order item is required");
  EXPECT_EQ(refused("tbl-1", {lines[0]}, std::nullopt), "Source table must be occupied");
  EXPECT_EQ(refused("tbl-3", {"x"}, std::nullopt), "Order item x not found");
  EXPECT_EQ(refused("tbl-3", {lines[0], lines[0], lines[1]}, std::nullopt),
            "Cannot split all items \u2014 at least one item must remain on the source table.");
  EXPECT_EQ(refused("tbl-3", {lines[0]}, std::string("nope")), "Target table not found");
  EXPECT_EQ(refused("tbl-3", {lines[0]}, std::string("tbl-2")),
            "Target table T2 is not available (status: occupied): split onto a free table, or onto no table");
  // The refused target left no new order, no moved line and no spent number.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + source + "'"), 3);
  auto check = split("tbl-3", {lines[1]});
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(check->new_order.table_number, std::nullopt);
  EXPECT_EQ(details("split"), R"({"items_moved":1,"source_table":"T3","target_table":null})");
  exec("UPDATE orders SET loyalty_points_redeemed = 5, discount_amount = 5 WHERE id = '" + source + "'");
  EXPECT_EQ(refused("tbl-3", {lines[0]}, std::nullopt),
            "Cannot split: source order has loyalty points redeemed. Remove the redemption before splitting.");
}

}  // namespace
}  // namespace tavolyn::testing
