// A fixture of the tier check (tests/commands/CMakeLists.txt), never compiled:
// a family other than the stock store's writing the stock tables, beside
// statements the check lets through.
const char* kTakeFromShelf = "UPDATE location_stock SET quantity = quantity - ?1 WHERE id = ?2";
const char* kMakeItem =
    "INSERT OR IGNORE INTO stock_items (id, name) VALUES (?1, ?2)";
const char* kReadStock = "SELECT current_stock FROM stock_items WHERE id = ?1";
const char* kOtherTable = "UPDATE stock_items_archive SET current_stock = 0";
