#pragma once
// What a received change leaves on this terminal's own audit log. The sync
// sits beneath the audit chain's writer (it needs the installation's key and
// the chain's rules), so the host hands the writer in once at start. A row
// goes on this terminal's chain, in the change's transaction, and names the
// terminal the change came from in its details: the receiver cannot check
// who at the sender made it, but it keeps the record of what changed here.

#include <functional>
#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::sync::full_sync {

struct ReceivedAudit {
  std::string action;
  std::string entity_type;
  std::string entity_id;
  std::string details;
};

using ReceivedAuditWriter = std::function<Status(db::Connection&, const ReceivedAudit&)>;

// The writer of the received changes applied to the database file
// `database_file` (as SQLite names it: sqlite3_db_filename of "main"):
// each host that starts on a file hands in its own, signed with that
// installation's key, and it replaces the one kept for that file. Several
// hosts in one process (a test's terminals) each keep theirs, and none
// writes another's chain with its key.
void keep_received_audit_writer_for(std::string database_file, ReceivedAuditWriter writer);

// The writer of any other file's received changes (one that no host keeps a
// writer for); replaces the one kept before. An empty writer keeps none.
void keep_received_audit_writer(ReceivedAuditWriter writer);

// Writes `entry` through the writer kept for the file `conn` is on, else the
// one kept for any file. With none (a program that set up no audit chain)
// nothing is written, and that is logged.
Status record_received_audit(db::Connection& conn, const ReceivedAudit& entry);

}  // namespace tavolyn::sync::full_sync
