// A fixture of the tier check (tests/commands/CMakeLists.txt), never compiled:
// a family other than the orders store's writing an order and its lines,
// beside statements the check lets through.
const char* kMoveDay = "UPDATE orders SET business_date = ?2 WHERE id = ?1";
const char* kPutLine =
    "INSERT OR REPLACE INTO order_items (id, quantity) VALUES (?1, ?2)";
const char* kDropLine = "DELETE FROM order_items WHERE id = ?1";
const char* kReadOrder = "SELECT status FROM orders WHERE id = ?1";
const char* kOtherTable = "INSERT INTO order_offers (id, order_id) VALUES (?1, ?2)";
const char* kDropOther = "DELETE FROM order_offers WHERE order_id = ?1";
