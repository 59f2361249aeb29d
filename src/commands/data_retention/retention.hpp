#pragma once
// Taking old rows out of the busiest tables: a count of what lies before a
// cutoff date, a financial archive (old orders, lines, payments, credit notes
// and refunds, with every row that belongs to them, written to a JSON file,
// then deleted), an operational archive
// (old kitchen history, queue entries and change logs deleted), and the list
// of what earlier runs did. Every run writes one `archive_logs` row per table
// of its list; nothing else records it (no sync message, no event, no audit
// entry). The restaurant's owner alone may run any of them.
//
// Each operation runs on the locked connection (commands.hpp takes the lock
// for the whole body, the financial export file included, and the financial
// archive's one transaction spans it too, so the file and the deletion
// always cover the same rows). A row lies before the cutoff when its
// own `created_at` text sorts below the cutoff text.
//
// Thread safety: none of its own; the caller holds the database lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/audit/audit.hpp"

namespace tavolyn::data_retention {

inline constexpr const char* kOwnerOnly = "Only owner can manage data retention";
inline constexpr const char* kBadCutoff = "Invalid cutoff_date format. Expected YYYY-MM-DD";

// True for a real calendar date written exactly YYYY-MM-DD.
bool is_cutoff_date(std::string_view text);

// The latest cutoff a financial archive accepts: `today` (local YYYY-MM-DD)
// 72 months back, the day lowered to the target month's last day when that
// month is shorter. Error: "Failed to calculate date 6 years ago".
Result<std::string> six_years_before(std::string_view today);

// One exported row: its columns by name in ascending byte order.
struct ExportRow {
  std::vector<std::pair<std::string, db::Value>> columns;
};
struct ExportTable {
  std::string name;
  std::vector<ExportRow> rows;
};

// The export file's text: one object whose members are the tables (sorted by
// name; the cleared keys as one more, archive_rows.hpp), each an array of row objects; two spaces per level, no final line
// break. REAL values in their shortest exact form (infinite as null), BLOBs
// as padded standard base64.
std::string export_document(std::vector<ExportTable> tables);

// Refusals common to every command: "Only owner can manage data retention",
// then, where a cutoff is given, kBadCutoff.
Status check_owner(const commands::Actor& actor);

// The ten counts. "Error counting <table>: <cause>".
Result<models::ArchivePreview> preview_archive(db::Connection& conn, const commands::Services& services,
                                               const commands::Actor& actor, const std::string& cutoff_date);

// Checks the six-year limit against today's local date, then, in one
// transaction: gathers the old rows of the five tables and every row that
// names one of them by a key that may not be empty, and so on down
// (archive_rows.hpp: a tax row, a KOT, a refund, a note's lines, whatever
// their own dates), writes them all to the file at `export_path` (which must
// be one that a save dialog of this run returned; a host without save
// dialogs: a file inside the backup folder or the automatic export folder of
// the settings) and reads it back, clears the keys that may be empty on rows
// that stay, deletes the rows, clears orphaned queue entries and writes a log
// row per table of the file: the five, then the others. Any failure rolls
// everything back (a file already written stays). Answers the
// `payment_refunds` log row.
Result<models::ArchiveLog> archive_financial_data(db::Connection& conn, const commands::Services& services,
                                                  const commands::Actor& actor, const std::string& cutoff_date,
                                                  const std::string& export_path);

// Deletes the old rows of the six operational tables in one transaction and
// writes six log rows; answers the `table_operations_audit` row.
Result<models::ArchiveLog> archive_operational_data(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor, const std::string& cutoff_date);

// Every log row, newest first; a database failure is its own text.
Result<std::vector<models::ArchiveLog>> get_archive_logs(db::Connection& conn, const commands::Services& services,
                                                         const commands::Actor& actor);

}  // namespace tavolyn::data_retention
