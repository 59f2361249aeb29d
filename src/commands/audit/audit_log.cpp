/*
 * Reads rows of `audit_logs` back and adds entries by hand. The two queries build on one column
 * list and pass the caller's limit through `bounded`, then turn each row into a model. The two
 * writers only fill in an entry and hand it to the chain's writer, which links and signs it, so no
 * row is inserted here directly. The queries ignore the actor they are given: whether the caller
 * may read is settled before they run.
 */
#include "commands/audit/audit_log.hpp"

#include <algorithm>

#include "commands/audit/audit_chain.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::audit {
namespace {

constexpr const char* kLogColumns =
    "SELECT id, user_id, username, action, entity_type, entity_id, details, terminal_id, created_at, previous_hash, "
    "entry_hash FROM audit_logs ";

// The default is returned as it is; only a given limit is clamped. With most = 1000, 5000 gives
// 1000 and -1 gives 0, hence no rows. The lower bound matters because SQLite reads a negative
// LIMIT as no limit at all.
std::int32_t bounded(std::optional<std::int32_t> limit, std::int32_t absent, std::int32_t most) {
  if (!limit) return absent;
  return std::clamp(*limit, std::int32_t{0}, most);
}

}  // namespace

Result<std::vector<models::AuditLog>> get_audit_logs(db::Connection& conn, const Services&, const Actor&,
                                                     const std::optional<commands::AuditLogFilter>& filter) {
  const commands::AuditLogFilter f = filter.value_or(commands::AuditLogFilter{});
  std::vector<std::string> conditions;
  std::vector<std::string> values;
  // The value is pushed first, so the list's new size is its placeholder number. With only action
  // and date_from set, the conditions become "action = ?1" and "created_at >= ?2", matching the
  // bind loop below, which counts from 1.
  auto add = [&](const char* column_test, std::optional<std::string> value) {
    if (!value) return;
    values.push_back(std::move(*value));
    conditions.push_back(column_test + std::to_string(values.size()));
  };
  add("user_id = ?", f.user_id);
  add("action = ?", f.action);
  add("entity_type = ?", f.entity_type);
  add("created_at >= ?", f.date_from);
  // Times compare as text, so a bare "2024-05-03" would sort before every row of that day and drop
  // them all. For date_from that same order is what includes the whole day.
  add("created_at <= ?", f.date_to ? std::optional(*f.date_to + " 23:59:59.999") : std::nullopt);

  std::string sql = kLogColumns;
  for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? "WHERE " : " AND ") + conditions[i];
  sql += " ORDER BY created_at DESC LIMIT " + std::to_string(bounded(f.limit, 100, 1000));

  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  std::vector<models::AuditLog> rows;
  models::RowReader<models::AuditLog> read;
  while (TRY(stmt.step())) rows.push_back(TRY(read(stmt.row())));
  return rows;
}

Result<std::vector<models::AuditLog>> get_entity_audit_logs(db::Connection& conn, const Services&, const Actor&,
                                                            const std::string& entity_type,
                                                            const std::string& entity_id,
                                                            std::optional<std::int32_t> limit) {
  return TRY(conn.query_map(std::string(kLogColumns) +
                                "WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY created_at DESC LIMIT ?3",
                            models::RowReader<models::AuditLog>{}, entity_type, entity_id,
                            static_cast<std::int64_t>(bounded(limit, 20, 100))));
}

Result<models::AuditLog> create_audit_log(db::Connection& conn, const Services& services, const Actor& actor,
                                          const commands::CreateAuditLogArgs& args) {
  AuditEntry entry{.action = args.action,
                   .entity_type = args.entity_type,
                   .entity_id = args.entity_id,
                   .details = args.details,
                   .terminal_id = db::read_terminal_id(conn)};
  // Checked before anything is written. A failed lookup, an unknown id or a NULL name leaves the
  // username empty, and the entry is still appended.
  if (args.user_id) {
    if (*args.user_id != actor.user_id) return err("Cannot record an audit entry for another user");
    entry.user_id = *args.user_id;
    auto name = conn.query_optional<std::optional<std::string>>("SELECT username FROM users WHERE id = ?1",
                                                                *args.user_id);
    if (name && name->has_value()) entry.username = **name;
  } else {
    entry.username = "[SYSTEM]";
  }
  return append_audit_entry(conn, services, entry);
}

Status acknowledge_audit_integrity_failure(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& failure_reason, const std::string& failure_id) {
  // The entry goes first: if it fails, the function returns here and settings never name an
  // acknowledgement that the log lacks.
  TRY(record_audit_entry(conn, services,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "audit_integrity_acknowledged",
                          .entity_type = "audit_log",
                          .details = failure_reason,
                          .terminal_id = db::read_terminal_id(conn)}));
  if (auto r = conn.execute("UPDATE settings SET acknowledged_audit_failure_id = ?1 WHERE id = 1", failure_id); !r) {
    return err("Failed to persist acknowledged failure ID: " + r.error().text());
  }
  return {};
}

}  // namespace tavolyn::audit
