/*
 * Prepares the database state that the purchasing tests share and wraps the commands in short
 * helpers. SetUp fixes the clock, opens the owner's session and adds the supplier and stock items.
 * The command helpers then fill the input structs, call through ctx_ with owner_ as the token and
 * hand the Result back unchecked, so that tests can look at refusals; submitted is the exception
 * and checks its steps itself. Results that a command does not return are read by SQL with real
 * and text.
 */
#pragma once
// A primary terminal with the demonstration accounts, one supplier and two
// stock items (flour, and rum as a liquor item), and short ways to run the
// purchasing commands as the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "commands/purchasing/commands.hpp"
#include "crypto/credentials.hpp"

namespace tavolyn::purchasing {

class PurchasingTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // The clock is set before the supplier is created, so its times are known and tests can
    // compare them exactly.
    set_now("2026-03-14 10:00:00");
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    owner_ = session_for(testing::kOwnerId);
    commands::CreateSupplierInput in;
    in.name = "Fresh Farms";
    auto made = create_supplier_command(ctx_, {owner_, in});
    ASSERT_TRUE(made.ok()) << made.error();
    supplier_ = made->id;
    // The update time of 2026-03-01 lies well before the clock, so a synced row from later in
    // March counts as newer.
    exec("INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, "
         "created_at, updated_at) VALUES ('si_flour', 'Flour', 'kg', 0, 0, 20, '" + supplier_ +
         "', '2026-03-01 09:00:00', '2026-03-01 09:00:00')");
    exec("INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_liquor, "
         "bottle_size_ml, current_sealed_bottles, current_open_bottles, created_at, updated_at) VALUES ('si_rum', "
         "'Rum', 'bottle', 0, 0, 500, 1, 750, 0, 0, '2026-03-01 09:00:00', '2026-03-01 09:00:00')");
  }

  // SetUp does not call this: a test that reverses a receipt has to store the PIN first, and 4321
  // is what reverse sends by default. Only the hash is written.
  void set_manager_pin(const std::string& pin) {
    auto hash = crypto::hash_pin(pin);
    ASSERT_TRUE(hash.ok());
    with_conn([&](db::Connection& c) { return c.execute("UPDATE settings SET manager_pin = ?1", *hash).ok(); });
  }

  Result<models::PurchaseOrder> create_order(const std::string& supplier) {
    commands::CreatePurchaseOrderInput in;
    in.supplier_id = supplier;
    in.order_date = "2026-03-14 00:00:00";
    return create_purchase_order_command(ctx_, {owner_, in});
  }
  Result<models::PurchaseOrderDetail> add_line(const std::string& po, const std::string& item, double qty,
                                               double cost, std::optional<double> tax = std::nullopt) {
    commands::AddPOItemInput in;
    in.stock_item_id = item;
    in.ordered_quantity = qty;
    in.unit_cost = cost;
    // An empty tax is passed on as it is, so the default rate is the command's to choose.
    in.tax_rate = tax;
    return add_purchase_order_item_command(ctx_, {owner_, po, in});
  }
  // A submitted order with one line per (item, quantity, cost, tax); the
  // line ids in the same order.
  struct Line {
    std::string item;
    double qty;
    double cost;
    double tax;
  };
  std::pair<std::string, std::vector<std::string>> submitted(const std::vector<Line>& lines) {
    auto po = create_order(supplier_);
    // The helper returns a value, so it can use EXPECT but not ASSERT, which needs a void
    // function.
    EXPECT_TRUE(po.ok()) << po.error();
    std::vector<std::string> ids;
    for (const Line& l : lines) {
      auto detail = add_line(po->id, l.item, l.qty, l.cost, l.tax);
      EXPECT_TRUE(detail.ok()) << detail.error();
      // The detail lists all lines so far, so the new one is picked by its stock item. With flour
      // and then rum, the second round sees both lines and keeps only rum's id. An item may
      // therefore occur once per call.
      for (const auto& item : detail->items) {
        if (item.stock_item_id == l.item) ids.push_back(item.id);
      }
    }
    auto sent = submit_purchase_order_command(ctx_, {owner_, po->id});
    EXPECT_TRUE(sent.ok()) << sent.error();
    return {po->id, ids};
  }
  Result<models::PurchaseOrderDetail> receive(const std::string& po,
                                              const std::vector<std::pair<std::string, double>>& entries,
                                              const std::string& key, const std::string& location = "loc_main_kitchen") {
    commands::ReceivePurchaseOrderArgs args;
    args.token = owner_;
    args.id = po;
    for (const auto& [line, qty] : entries) args.items.push_back({line, qty, std::nullopt, std::nullopt});
    args.location_id = location;
    args.idempotency_key = key;
    return receive_purchase_order_command(ctx_, args);
  }
  Result<models::ReversePOReceiptResult> reverse(const std::string& po,
                                                 const std::vector<std::pair<std::string, double>>& entries,
                                                 const std::string& key, const std::string& pin = "4321") {
    commands::ReversePOReceiptInput in;
    in.purchase_order_id = po;
    for (const auto& [line, qty] : entries) in.items.push_back({line, qty, "damaged"});
    in.manager_pin = pin;
    in.idempotency_key = key;
    return reverse_po_receipt_command(ctx_, {owner_, in});
  }
  // A query that yields no value gives -9999, so it shows up as a failed comparison with the
  // expected figure.
  double real(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<double>(sql).value_or(-9999); });
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }
  // Stock equals what the locations hold (plus open bottles for liquor).
  void expect_stock_matches_locations(const std::string& item) {
    // COALESCE lets an item without location rows count as 0. For liquor, 4 bottles in the
    // locations and 1 open one need a current_stock of 5.
    EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = '" + item + "'"),
                     real("SELECT COALESCE((SELECT SUM(quantity) FROM location_stock WHERE stock_item_id = '" + item +
                          "'), 0) + COALESCE((SELECT CASE WHEN is_liquor = 1 THEN current_open_bottles ELSE 0 END "
                          "FROM stock_items WHERE id = '" + item + "'), 0)"))
        << item;
  }

  std::string owner_;
  std::string supplier_;
};

}  // namespace tavolyn::purchasing
