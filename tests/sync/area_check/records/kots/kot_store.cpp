// A fixture of the area check (tests/sync/CMakeLists.txt), never compiled:
// the KOT store writing its own tables, which the check lets through.
const char* kCancelTicket = "UPDATE kots SET status = 'cancelled' WHERE id = ?1";
const char* kDropLine = "DELETE FROM kot_items WHERE id = ?1";
