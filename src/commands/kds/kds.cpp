/*
 * Reads and changes the display thresholds in the settings row and the device sessions in
 * kds_sessions. Access has been checked by the time these functions run, and each works on the
 * connection it is handed. A threshold update validates, writes, announces the settings record and
 * reads the row again, so the caller gets what is stored.
 */
#include "commands/kds/kds.hpp"

#include <string>

#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::kds {
namespace {

// Both sides as instants: the sign-in writes RFC 3339 UTC, which a text
// comparison would still misorder across forms ("Z" against "+00:00", fractions).
constexpr const char* kLiveSessionsSql =
    "SELECT id, device_id, device_name, created_at, expires_at, last_activity_at, (is_active = 1) AS is_active "
    "FROM kds_sessions WHERE is_active = 1 AND julianday(expires_at) > julianday(?1) "
    "ORDER BY julianday(last_activity_at) DESC";

Result<KdsThresholds> read_thresholds(db::Connection& conn) {
  auto read = models::read_settings<models::KdsSettings>(conn);
  if (!read) return err("Failed to get KDS settings: " + read.error().text());
  // Each column falls back on its own: a NULL warning beside a stored overdue of 20 gives 10 and
  // 20.
  return KdsThresholds{read->kds_warning_threshold.value_or(10), read->kds_overdue_threshold.value_or(15)};
}

std::string utc_rfc3339(SystemTime t) {
  std::string text = format_utc(t);  // "YYYY-MM-DD HH:MM:SS"
  // The date fills indexes 0 to 9, so index 10 is the space before the time.
  text[10] = 'T';
  return text + "Z";
}

}  // namespace

Result<KdsThresholds> get_kds_settings(db::Connection& conn, const Services&, const Actor&) {
  return read_thresholds(conn);
}

Result<KdsThresholds> update_kds_settings(db::Connection& conn, const Services& services, const Actor&,
                                          std::optional<std::int32_t> warning, std::optional<std::int32_t> overdue) {
  // Both ranges are checked before the write, so a good warning beside an overdue of 121 changes
  // nothing. An absent value skips its check.
  if (warning && (*warning < 1 || *warning > 60)) return err("Warning threshold must be between 1 and 60 minutes");
  if (overdue && (*overdue < 1 || *overdue > 120)) {
    return err("Overdue threshold must be between 1 and 120 minutes");
  }
  // The row's stamp moves with it, as every change of the settings moves it.
  if (warning || overdue) {
    // An absent threshold binds NULL and COALESCE keeps the column: a warning of 12 alone stores
    // 12 and leaves overdue as it was, even if NULL.
    TRY(conn.execute("UPDATE settings SET kds_warning_threshold = COALESCE(?1, kds_warning_threshold), "
                     "kds_overdue_threshold = COALESCE(?2, kds_overdue_threshold), updated_at = ?3 WHERE id = 1",
                     warning, overdue, services.now_stamp()));
  }
  // Reached only after the UPDATE succeeded, since TRY returns on failure. A call with neither
  // threshold writes and announces nothing.
  if (warning || overdue) sync::announce_records(services.sync(), {"settings"});
  return read_thresholds(conn);
}

Result<std::vector<KdsSessionInfo>> get_kds_sessions(db::Connection& conn, const Services& services,
                                                     const Actor&) {
  return conn.query_map(kLiveSessionsSql, models::RowReader<KdsSessionInfo>{}, utc_rfc3339(services.now()));
}

Result<bool> revoke_kds_session(db::Connection& conn, std::string_view session_id) {
  auto changed = conn.execute("UPDATE kds_sessions SET is_active = 0 WHERE id = ?1", session_id);
  if (!changed) return err("Failed to revoke session: " + changed.error().text());
  if (*changed == 0) return err("Session not found");
  return true;
}

Result<std::int64_t> revoke_all_kds_sessions(db::Connection& conn) {
  // Expiry is not tested, so the count can exceed the number of sessions get_kds_sessions lists.
  // No active session gives 0, not an error.
  auto changed = conn.execute("UPDATE kds_sessions SET is_active = 0 WHERE is_active = 1");
  if (!changed) return err("Failed to revoke sessions: " + changed.error().text());
  return std::int64_t{*changed};
}

}  // namespace tavolyn::kds
