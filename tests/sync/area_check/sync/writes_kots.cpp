// A fixture of the area check (tests/sync/CMakeLists.txt), never compiled: a
// file of the sync writing a ticket, a payment and, through a helper that
// builds the statement, a ticket line itself instead of through their
// stores, beside statements the check lets through.
const char* kCancelTicket = "UPDATE kots SET status = 'cancelled' WHERE id = ?1";
const char* kPutPayment = "INSERT INTO payments (id, order_id) VALUES (?1, ?2)";
const char* kReadTicket = "SELECT status FROM kots WHERE id = ?1";
const char* kOtherTable = "DELETE FROM kot_status_changes WHERE kot_id = ?1";
const auto kPutTicketLine = make_step<KotItem>("kot_item", "INSERT OR IGNORE", "kot_items", kColumns, "");
const auto kPutAudit = make_step<AuditLog>("audit_log", "INSERT OR IGNORE", "audit_logs", kColumns, "");
