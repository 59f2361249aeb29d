/*
 * Checks the pull by which a client terminal fetches suppliers, stock items, purchase orders and
 * their lines from its primary and merges them into its own database. Each test hands
 * sync_purchase_data a LoopbackHttpClient, whose handler supplies the answer and which keeps the
 * requests it received, so no network is needed. The outcome is read from the returned summary or
 * error and, for the merges, from the tables. The last test swaps the fixed answers for the real
 * export functions.
 */
#include <string>

#include "commands/purchasing/purchasing.hpp"
#include "common/web_port.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "sync/full_sync/export.hpp"
#include "testing/db_fixture.hpp"
#include "purchasing/purchasing_fixture.hpp"

namespace tavolyn::purchasing {
namespace {

// A client terminal whose primary is a loopback stand-in of its route.
class PurchaseSyncTest : public PurchasingTest {
 protected:
  // The base runs first, so its supplier is made while the terminal is still a primary; only then
  // does the role change.
  void SetUp() override {
    PurchasingTest::SetUp();
    exec("UPDATE terminal_config SET role = 'client', primary_address = '192.168.1.100'");
  }
  Result<std::string> pull(const net::HttpClient& http) { return sync_purchase_data(ctx_, owner_, http); }
  static net::LoopbackHttpClient answering(unsigned status, std::string body) {
    // Status and body are captured by value because the handler is called after answering has
    // returned.
    return net::LoopbackHttpClient([status, body](const net::HttpRequest&) -> Result<net::HttpResponse> {
      net::HttpResponse r;
      r.status = status;
      r.body = body;
      return r;
    });
  }
};

TEST_F(PurchaseSyncTest, ThePrimaryAndAnUnconfiguredTerminalAreRefusedBeforeAnyRequest) {
  auto http = answering(200, "{}");
  exec("UPDATE terminal_config SET role = 'primary'");
  EXPECT_EQ(pull(http).error(), "Sync is only available on Client terminals");
  // A terminal without a configuration row gets the same refusal as a primary.
  exec("DELETE FROM terminal_config");
  EXPECT_EQ(pull(http).error(), "Sync is only available on Client terminals");
  // The role backup passes the role check, so this row is stopped later, by its missing
  // primary_address.
  exec("INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T2', 'backup')");
  EXPECT_EQ(pull(http).error(), "Primary terminal address not configured");
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(PurchaseSyncTest, TheAddressGetsTheWebPortOnlyWhenItHasNone) {
  // A JSON array holds none of the four lists, yet it counts as a valid answer with zero rows.
  auto http = answering(200, "[]");
  auto done = pull(http);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "Synced 0 suppliers, 0 stock items, 0 purchase orders, 0 items");
  exec("UPDATE terminal_config SET primary_address = '192.168.1.100:4000'");
  ASSERT_TRUE(pull(http).ok());
  ASSERT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(http.requests()[0].url,
            "http://192.168.1.100:" + std::to_string(primary_web_port()) + "/api/sync/purchase-data");
  EXPECT_EQ(http.requests()[1].url, "http://192.168.1.100:4000/api/sync/purchase-data");
  // The colons of a bare IPv6 address are not taken for a port: it is put in brackets and given
  // 3001. The address with :8080 keeps its own port, and 3001 is ignored.
  EXPECT_EQ(purchase_data_url("fe80::1", 3001), "http://[fe80::1]:3001/api/sync/purchase-data");
  EXPECT_EQ(purchase_data_url("[fe80::1]:8080", 3001), "http://[fe80::1]:8080/api/sync/purchase-data");
}

TEST_F(PurchaseSyncTest, FailuresOfThePrimaryAreReportedAndChangeNothing) {
  EXPECT_EQ(pull(answering(401, "")).error(), "Primary returned error: 401 Unauthorized");
  // Searching backwards from position 0 tests for the prefix only; the wording after it is left
  // open.
  EXPECT_EQ(pull(answering(200, "not json")).error().rfind("Failed to parse response: ", 0), 0u);
  net::LoopbackHttpClient down([](const net::HttpRequest&) -> Result<net::HttpResponse> {
    return err(std::string("Connection refused"));
  });
  EXPECT_EQ(pull(down).error(), "Failed to connect to Primary: Connection refused");
}

TEST_F(PurchaseSyncTest, TheMergeIsNewerWinsAndNeverLowersStockOrReceipts) {
  // Local state: the fixture's supplier (updated 10:00), flour with 40 kg,
  // and a submitted order with a line that received 6.
  exec("UPDATE stock_items SET current_stock = 40 WHERE id = 'si_flour'");
  // The order is built with the write commands, so the terminal plays primary for that step and
  // goes back to client afterwards.
  exec("UPDATE terminal_config SET role = 'primary'");
  auto [po, lines] = submitted({{"si_flour", 10, 2, 0}});
  exec("UPDATE terminal_config SET role = 'client'");
  // Written past the receive command, so the line shows 6 received while the stock stays at the 40
  // set above.
  exec("UPDATE purchase_order_items SET received_quantity = 6 WHERE id = '" + lines[0] + "'");
  // The answer mixes rows to take with rows to skip. The first supplier's time is written with T
  // and Z: compared as text it would sort after the local time, because T comes after a space, and
  // the older name would win. The merge has to compare the instants.
  const std::string answer = R"({
    "suppliers": [
      {"id": ")" + supplier_ + R"(", "name": "Old Name", "isActive": 1, "createdAt": "x",
       "updatedAt": "2026-03-14T04:00:00Z"},
      {"id": "sup-new", "name": "Spice Co", "isActive": 0, "createdAt": "2026-03-10 08:00:00",
       "updatedAt": "2026-03-10 08:00:00"},
      {"id": "sup-flag", "name": "Flagged", "isActive": false, "createdAt": "a", "updatedAt": "b"},
      {"name": "No Id"},
      {"id": "", "name": "Empty Id"}
    ],
    "stockItems": [
      {"id": "si_flour", "name": "Atta", "unit": "kg", "currentStock": 999, "updatedAt": "2026-03-14 12:00:00"},
      {"id": "si_salt", "name": "Salt", "currentStock": 7, "supplierId": "sup-new",
       "createdAt": "2026-03-10 08:00:00", "updatedAt": "2026-03-10 08:00:00"}
    ],
    "purchaseOrders": [
      {"id": "po-remote", "poNumber": "PO-000900", "supplierId": "sup-new", "status": "submitted",
       "orderDate": "2026-03-10", "total": 50, "createdAt": "2026-03-10 08:00:00", "updatedAt": "2026-03-10 08:00:00"},
      {"id": "po-clash", "poNumber": "PO-000001", "supplierId": "sup-new", "status": "draft", "orderDate": "d",
       "createdAt": "c", "updatedAt": "u"},
      {"id": "po-orphan", "poNumber": "PO-000901", "supplierId": "never-sent", "status": "draft",
       "orderDate": "d", "createdAt": "c", "updatedAt": "u"}
    ],
    "purchaseOrderItems": [
      {"id": ")" + lines[0] + R"(", "purchaseOrderId": ")" + po + R"(", "stockItemId": "si_flour",
       "orderedQuantity": 10, "receivedQuantity": 2, "unitCost": 3, "taxRate": 0, "totalCost": 30},
      {"id": "line-orphan", "purchaseOrderId": "po-orphan", "stockItemId": "si_salt", "orderedQuantity": 1}
    ]
  })";
  auto done = pull(answering(200, answer));
  ASSERT_TRUE(done.ok()) << done.error();
  // Accepted rows are counted even where the local copy is kept: the fixture's supplier, sup-new
  // and sup-flag make 3, and rows with a missing or empty id are left out. po-clash bears
  // PO-000001, which the local order already has, po-orphan names an unknown supplier, and
  // line-orphan falls with its order.
  EXPECT_EQ(*done, "Synced 3 suppliers, 2 stock items, 1 purchase orders, 1 items");

  // The primary's copy is older (04:00 UTC against 10:00 here): kept.
  EXPECT_EQ(text("SELECT name FROM suppliers WHERE id = '" + supplier_ + "'"), "Fresh Farms");
  EXPECT_EQ(count("SELECT is_active FROM suppliers WHERE id = 'sup-new'"), 0);
  // The number 0 is stored as inactive, but a JSON false leaves the supplier active.
  EXPECT_EQ(count("SELECT is_active FROM suppliers WHERE id = 'sup-flag'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = '' OR name IN ('No Id', 'Empty Id')"), 0);
  // The primary's flour row is newer, so its name is taken, but not its stock of 999: the local 40
  // stands. Salt is new here, so its 7 is stored as sent.
  EXPECT_EQ(text("SELECT name FROM stock_items WHERE id = 'si_flour'"), "Atta");
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 40);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_salt'"), 7);
  // The higher received quantity stays, 6 against the 2 sent, while the unit cost goes from 2 to
  // 3.
  EXPECT_DOUBLE_EQ(real("SELECT received_quantity FROM purchase_order_items WHERE id = '" + lines[0] + "'"), 6);
  EXPECT_DOUBLE_EQ(real("SELECT unit_cost FROM purchase_order_items WHERE id = '" + lines[0] + "'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders WHERE id IN ('po-clash', 'po-orphan')"), 0);

  // A second pull of the same answer counts the same and changes nothing.
  auto again = pull(answering(200, answer));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *done);
  EXPECT_DOUBLE_EQ(real("SELECT current_stock FROM stock_items WHERE id = 'si_flour'"), 40);
}

// The primary's own export, as its purchase-data route writes it, read back
// by the pull: a second database stands in for the primary.
TEST_F(PurchaseSyncTest, WhatThePrimaryExportsIsWhatTheClientStores) {
  auto primary = testing::open_fresh_database();
  {
    // The guard lives only in this block, so the lock is free again when the route takes it on the
    // same database.
    auto conn = primary->db->lock();
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE((*conn)->execute_batch(R"SQL(
      INSERT INTO suppliers (id, name, phone, is_active, created_at, updated_at)
      VALUES ('sup-p', 'Primary Supplier', '555', 1, '2026-03-10 08:00:00', '2026-03-10 08:00:00');
      INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, is_liquor,
                               bottle_size_ml, current_sealed_bottles, current_open_bottles, created_at, updated_at)
      VALUES ('si-gin', 'Gin', 'bottle', 5, 2, 900, 'sup-p', 1, 750, 4, 1, '2026-03-10 08:00:00',
              '2026-03-10 08:00:00');
      INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount,
                                   discount_amount, total, shortage_amount, created_at, updated_at)
      VALUES ('po-p', 'PO-000500', 'sup-p', 'partial', '2026-03-10', 900, 0, 0, 900, 0, '2026-03-10 08:00:00',
              '2026-03-10 09:00:00');
      INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity,
                                        unit_cost, tax_rate, total_cost, created_at)
      VALUES ('poi-p', 'po-p', 'si-gin', 2, 1, 450, 0, 900, '2026-03-10 08:00:00');
    )SQL").ok());
  }
  net::LoopbackHttpClient route([&](const net::HttpRequest&) -> Result<net::HttpResponse> {
    auto conn = primary->db->lock();
    if (!conn) return err(std::string("lock"));
    namespace fs = sync::full_sync;
    const fs::ExportMode every{true, std::nullopt, std::chrono::system_clock::now()};
    // The four keys must be the ones the pull looks for. TRY leaves the handler with the error if
    // an export fails, and the pull then gets that error in place of a response.
    std::string body = "{\"suppliers\":" + json::to_json(TRY(fs::export_suppliers(**conn))) +
                       ",\"stockItems\":" + json::to_json(TRY(fs::export_stock_items(**conn))) +
                       ",\"purchaseOrders\":" + json::to_json(TRY(fs::export_purchase_orders(**conn, every))) +
                       ",\"purchaseOrderItems\":" +
                       json::to_json(TRY(fs::export_purchase_order_items(**conn, every))) + "}";
    net::HttpResponse r;
    r.status = 200;
    r.body = std::move(body);
    return r;
  });
  auto done = pull(route);
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_NE(done->find("1 purchase orders, 1 items"), std::string::npos) << *done;
  EXPECT_EQ(text("SELECT phone FROM suppliers WHERE id = 'sup-p'"), "555");
  EXPECT_DOUBLE_EQ(real("SELECT current_sealed_bottles FROM stock_items WHERE id = 'si-gin'"), 4);
  EXPECT_EQ(count("SELECT current_open_bottles FROM stock_items WHERE id = 'si-gin'"), 1);
  // The detail draws on several of the merged tables: the line can show the name Gin only if the
  // stock item was stored too.
  auto order = get_purchase_order_command(ctx_, {owner_, "po-p"});
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->po_number, "PO-000500");
  EXPECT_EQ(order->status, "partial");
  ASSERT_EQ(order->items.size(), 1u);
  EXPECT_DOUBLE_EQ(order->items[0].received_quantity, 1);
  EXPECT_EQ(order->items[0].stock_item_name, std::optional<std::string>("Gin"));
}

}  // namespace
}  // namespace tavolyn::purchasing
