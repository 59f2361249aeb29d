#pragma once
// Reading the audit log back and adding to it by hand, and a manager's
// acknowledgement of a known break in the chain. Every operation runs on the
// locked connection of its command; the queries read only.
//
// The queries return rows of every terminal, newest first. A limit is
// bounded on both sides: above by 1000 (list) or 100 (one entity's history),
// below by 0, so no call can ask for the whole table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/audit/audit_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::audit {

using commands::Actor;
using commands::Services;

// The filter's conditions in the order user, action, entity type, from, to;
// the dates are compared with `created_at` (local "YYYY-MM-DD HH:MM:SS.mmm"),
// `dateTo` up to 23:59:59.999 of that day. Default limit 100.
Result<std::vector<models::AuditLog>> get_audit_logs(db::Connection& conn, const Services& services,
                                                     const Actor& actor,
                                                     const std::optional<commands::AuditLogFilter>& filter);

// One entity's history; default limit 20.
Result<std::vector<models::AuditLog>> get_entity_audit_logs(db::Connection& conn, const Services& services,
                                                            const Actor& actor, const std::string& entity_type,
                                                            const std::string& entity_id,
                                                            std::optional<std::int32_t> limit);

// A manual entry, chained like every other. With `user_id` (which must be the
// actor's own: "Cannot record an audit entry for another user") it carries
// that user's current name; without, no user and the name "[SYSTEM]". Gives
// back the row as stored. Errors: those of the chain's writer.
Result<models::AuditLog> create_audit_log(db::Connection& conn, const Services& services, const Actor& actor,
                                          const commands::CreateAuditLogArgs& args);

// After the manager PIN was checked: one entry "audit_integrity_acknowledged"
// (details = the reason as given), then the acknowledged id in settings. The
// two writes are separate: when the second fails ("Failed to persist
// acknowledged failure ID: " + cause) the entry stays.
Status acknowledge_audit_integrity_failure(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& failure_reason, const std::string& failure_id);

}  // namespace tavolyn::audit
