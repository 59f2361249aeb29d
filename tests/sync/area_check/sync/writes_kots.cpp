// A fixture of the area check (tests/sync/CMakeLists.txt), never compiled: a
// file of the sync writing a ticket and a payment itself instead of through
// their stores, beside statements the check lets through.
const char* kCancelTicket = "UPDATE kots SET status = 'cancelled' WHERE id = ?1";
const char* kPutPayment = "INSERT INTO payments (id, order_id) VALUES (?1, ?2)";
const char* kReadTicket = "SELECT status FROM kots WHERE id = ?1";
const char* kOtherTable = "DELETE FROM kot_status_changes WHERE kot_id = ?1";
