#include "db/audit_origins.hpp"

namespace tavolyn::db {

DbResult<void> create_audit_log_origins(Connection& conn) {
  return conn.execute_batch(
      "CREATE TABLE IF NOT EXISTS audit_log_origins (audit_log_id TEXT PRIMARY KEY, terminal_id TEXT NOT NULL) "
      "WITHOUT ROWID");
}

DbResult<void> note_audit_row_sender(Connection& conn, std::string_view audit_log_id, std::string_view sender) {
  // A note left by a row that was refused earlier gives way to this sender's.
  TRY(conn.execute("INSERT INTO audit_log_origins (audit_log_id, terminal_id) SELECT ?1, ?2 "
                   "WHERE NOT EXISTS (SELECT 1 FROM audit_logs WHERE id = ?1) "
                   "ON CONFLICT(audit_log_id) DO UPDATE SET terminal_id = excluded.terminal_id",
                   audit_log_id, sender));
  return {};
}

DbResult<void> drop_untaken_audit_row_sender(Connection& conn, std::string_view audit_log_id) {
  TRY(conn.execute("DELETE FROM audit_log_origins WHERE audit_log_id = ?1 AND "
                   "NOT EXISTS (SELECT 1 FROM audit_logs WHERE id = ?1)",
                   audit_log_id));
  return {};
}

DbResult<void> note_unnamed_audit_rows_of(Connection& conn, std::string_view writer) {
  TRY(conn.execute("INSERT INTO audit_log_origins (audit_log_id, terminal_id) SELECT id, ?1 FROM audit_logs "
                   "WHERE terminal_id IS NULL ON CONFLICT(audit_log_id) DO NOTHING",
                   writer));
  return {};
}

}  // namespace tavolyn::db
