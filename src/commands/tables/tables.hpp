#pragma once
// The floor: tables with sections, statuses, covers and notes, and the
// operations that move a running order between tables (transfer, merge,
// split), each with one entry in the table operations log.
//
// Every operation runs on the caller's locked connection (commands/kit/run.hpp)
// after the session check; table-status messages for the other terminals and
// events are handed to `services` and delivered once the lock is released.
// Refusal texts reach the user unchanged. Log lines go to
// `tavolyn_lib::commands::tables`. Time stamps are local RFC 3339 with the
// offset, read once per operation.
//
// A failed log entry never fails an operation: it is logged and the
// operation stands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "commands/tables/tables_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/floor/table.hpp"

namespace tavolyn::tables {

using commands::Actor;
using commands::Services;

// A section's tables counted by status; a table of another status counts only in `total`.
struct SectionSummary {
  std::string section;
  std::int64_t total = 0;
  std::int64_t available = 0;
  std::int64_t occupied = 0;
  std::int64_t reserved = 0;
  std::int64_t blocked = 0;
};
// A table as every floor shows it (the till's tables and sections, the
// handhelds' /tables and sections), by one rule: its running order is the
// order it runs, or, for a free table, the order opened there that no
// ticket has seated yet (orders::kOpenedAtTableCondition), which takes the
// table: it reads "occupied" with that order, as every door refuses a
// second order there. The join brings that order in as `o` beside the
// table `t`; the status is the table's as shown.
const std::string& floor_order_join();
const std::string& floor_status();
// Every section's summary, by section name (byte order), its tables counted
// by the status the floor shows.
const std::string& section_summary_select();
template <class = void>
constexpr auto json_record(std::type_identity<SectionSummary>) {
  using namespace tavolyn::json;
  using S = SectionSummary;
  return record<S>("SectionSummary", field("section", &S::section).column("section"),
                   field("total", &S::total).column("total"), field("available", &S::available).column("available"),
                   field("occupied", &S::occupied).column("occupied"),
                   field("reserved", &S::reserved).column("reserved"), field("blocked", &S::blocked).column("blocked"));
}

// ---- tables and sections ----

// Ordered by section then number, as text. A table that holds more than one
// open order says how many in `open_order_count`; get_table also lists them
// in `open_orders`, the one it runs first, for the card that is opened: the
// floor, read again on every change while it is shown, carries one card's
// worth per table however many orders tills apart left at one.
Result<std::vector<models::TableStatusView>> get_tables(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::optional<std::string>& section,
                                                        const std::optional<std::string>& status);
Result<models::TableStatusView> get_table(db::Connection& conn, const Services& services, const Actor& actor,
                                          std::string_view id);
Result<models::TableStatusView> get_table_by_number(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view table_number);
Result<std::vector<SectionSummary>> get_sections(db::Connection& conn, const Services& services, const Actor& actor);

// 1 to 50 seats; checked before the session.
Status check_new_table_capacity(std::int32_t capacity);
Result<models::Table> create_table(db::Connection& conn, const Services& services, const Actor& actor,
                                   const std::string& table_number, const std::string& section,
                                   std::int32_t capacity);
// Number, section and capacity only while the table is not occupied; the note always.
Result<models::TableStatusView> update_table(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view id, const commands::UpdateTableInput& input);
// Refused for an occupied table, and by the database for a table a booking or wait-list entry names.
Status delete_table(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// ---- status, notes, covers ----

// Any status may follow any other; announces a change of status only.
Result<models::TableStatusView> update_table_status(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id,
                                                    const commands::UpdateTableStatusInput& input);
// At most 500 code points; checked before the session.
Status check_table_notes(const std::optional<std::string>& notes);
Result<models::TableStatusView> update_table_notes(db::Connection& conn, const Services& services,
                                                   const Actor& actor, std::string_view id,
                                                   const std::optional<std::string>& notes);
// 1 to 50 and at most the table's capacity, on an occupied table; the
// running order gets the same number.
Result<models::TableStatusView> update_covers(db::Connection& conn, const Services& services, const Actor& actor,
                                              std::string_view id, std::optional<std::int32_t> covers);

// ---- the log ----

// Newest first, at most 500.
Result<std::vector<models::SyncTableOperationsAudit>> get_table_operations_audit(
    db::Connection& conn, const Services& services, const Actor& actor,
    const commands::GetTableOperationsAuditArgs& filter);

// ---- moving orders ----

// The destination table after the transfer, and the "TABLE CHANGED"
// reprints to send once the lock is released.
struct TransferredTable {
  models::TableStatusView table;
  std::string from_table_number;
  std::string to_table_number;
  std::vector<print_commands::KotReprintJob> reprints;
};
// Moves the running order of an occupied table, with its covers and note, to
// an available table in one transaction. Announces "kot:table_changed" when
// the order has printed open KOTs, and both tables' status changes.
Result<TransferredTable> transfer_table(db::Connection& conn, const Services& services, const Actor& actor,
                                        std::string_view from_table_id, std::string_view to_table_id);
void send_transfer_reprints(const printing::Printers& printers, const TransferredTable& transferred);

// Moves every line and KOT of the source tables' orders to the target's
// order, cancels the source orders and frees their tables, in one
// transaction. Each source id counts once; a source holding the target
// order itself is refused. Announces nothing.
Result<models::TableStatusView> merge_tables(db::Connection& conn, const Services& services, const Actor& actor,
                                             const commands::MergeTablesInput& input);

// Moves the listed lines, and the KOTs left with no other live line, to a new
// order on an available table or on none, in one transaction.
Result<models::SplitTableResult> split_table(db::Connection& conn, const Services& services, const Actor& actor,
                                             const commands::SplitTableInput& input);

}  // namespace tavolyn::tables
