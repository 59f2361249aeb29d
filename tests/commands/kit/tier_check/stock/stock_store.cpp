// A fixture of the tier check (tests/commands/CMakeLists.txt), never compiled:
// the stock store itself writes the stock tables.
const char* kSetStock = "UPDATE stock_items SET current_stock = 0 WHERE id = ?1";
const char* kMakeRow = "INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES (?1, ?2, ?3, ?4)";
