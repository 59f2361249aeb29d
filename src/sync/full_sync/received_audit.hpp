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

// The writer every later received change goes through; replaces the one kept
// before. Set by the host before the sync starts.
void keep_received_audit_writer(ReceivedAuditWriter writer);

// Writes `entry` through the writer kept. With none kept (a program that set
// up no audit chain) nothing is written, and that is logged.
Status record_received_audit(db::Connection& conn, const ReceivedAudit& entry);

}  // namespace tavolyn::sync::full_sync
