// A fixture of the tier check (tests/commands/CMakeLists.txt), never compiled:
// the orders store itself writes the order and its lines.
const char* kMarkPaid = "UPDATE orders SET status = 'paid' WHERE id = ?1";
const char* kAddLine = "INSERT INTO order_items (id, order_id) VALUES (?1, ?2)";
const char* kDropLine = "DELETE FROM order_items WHERE id = ?1";
