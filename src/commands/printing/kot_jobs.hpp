#pragma once
// The KOT prints that other features start in the background: the reprint
// after a table transfer ("TABLE CHANGED") or a customer change ("CUSTOMER
// UPDATED"), the cancellation slip of a KOT or of an order line sent to the
// kitchen, and the automatic print of KOTs that the waiters' handheld
// application creates.
//
// Each follows one pattern. A builder runs on the connection its caller has
// locked, loads what it needs, chooses the printer and returns a
// self-contained job (target and bytes), or nothing. The caller releases the
// lock and then hands each job to a sender, which needs no database. A print
// that cannot be built or sent is a log line (target
// "tavolyn_lib::commands::printing"); it never fails or rolls back the
// caller's own work, and none of these writes to the database.
//
// The callers (transfer_table, update_order, cancel_kot, cancel_order_item
// and the handheld application's create-KOT route) list the KOTs, release
// the lock, send, and raise their own events.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/driver.hpp"
#include "printing/kot.hpp"

namespace tavolyn::print_commands {

struct KotReprintJob {
  printing::PrinterConfig target;
  printing::Document bytes;
  std::string kot_id;
  std::string banner;  // for the log lines: "TABLE CHANGED", "CUSTOMER UPDATED"
};

struct CaptainKotPrintJob {
  std::string kot_id;
  printing::PrinterConfig target;
  printing::Document bytes;
};

struct KotCancellationPrintJob {
  std::string kot_number;
  printing::PrinterConfig target;
  printing::Document bytes;
};

// The printed KOTs of an order that are neither completed nor cancelled:
// the ones a transfer or a customer change reprints.
db::DbResult<std::vector<std::string>> query_reprintable_kot_ids(db::Connection& conn, std::string_view order_id);

// Nothing when the KOT is already printed or no printer is configured (a
// warning). Errors: "Failed to read printer settings: ", "KOT <id> not
// found: ", "Failed to prepare KOT items query: ", "Failed to query KOT
// items: ", "Order not found for KOT <id>: ", each followed by the cause.
Result<std::optional<CaptainKotPrintJob>> auto_print_captain_kot(db::Connection& conn, std::string_view kot_id);

// The KOT with its banner (`old_table` switches on TABLE CHANGED, the flag
// CUSTOMER UPDATED). Nothing, silently, when the settings, the KOT, its lines
// or its order cannot be read; nothing with a warning when no printer is
// configured.
std::optional<KotReprintJob> build_kot_reprint(db::Connection& conn, std::string_view kot_id,
                                               std::optional<std::string> old_table, bool customer_updated,
                                               std::string_view banner);

// Sends with 3 attempts; logs "Reprinted KOT <id> with <banner> banner" or
// "Failed to reprint KOT <id> with <banner>: <text> — not blocking caller".
void send_kot_reprint(const printing::Printers& printers, const KotReprintJob& job);

// The cancellation slip of a KOT as it stood before its cancellation: KOT,
// order and lines read, the station's display name added. Errors: "KOT <id>
// not found: ", "Order not found for KOT <id>: ", "Failed to prepare KOT
// items query: ", "Failed to query KOT items: ", each followed by the cause.
Result<printing::KotCancellationSlipData> load_kot_cancellation_slip(db::Connection& conn, std::string_view kot_id,
                                                                     std::string reason, std::string cancelled_by,
                                                                     std::string cancelled_at);

// The slips of cancelling `cancelled` units of one order line (all of them
// when absent), read before the cancellation changes anything: one for each
// KOT that carries the line and is still in the kitchen (neither completed
// nor cancelled), holding the line with the units taken off that KOT, newest
// KOT first as the cancellation takes them. None for a line on no such KOT;
// a KOT whose headings cannot be read is left out.
std::vector<printing::KotCancellationSlipData> load_line_cancellation_slips(
    db::Connection& conn, std::string_view order_item_id, std::optional<std::int32_t> cancelled, std::string_view reason,
    std::string_view cancelled_by, std::string_view cancelled_at);

// The slips of cancelling a whole order, read before the cancellation changes
// anything: one per station that still has tickets of the order in the kitchen
// (neither completed nor cancelled), naming those tickets' numbers (", "
// between them, oldest first) and holding all their lines. A ticket whose
// slip cannot be read is left out.
std::vector<printing::KotCancellationSlipData> load_order_cancellation_slips(db::Connection& conn,
                                                                             std::string_view order_id,
                                                                             std::string_view reason,
                                                                             std::string_view cancelled_by,
                                                                             std::string_view cancelled_at);

// Nothing, silently, when the settings cannot be read; nothing with a
// warning when no printer is configured.
std::optional<KotCancellationPrintJob> build_kot_cancellation_slip(db::Connection& conn,
                                                                   const printing::KotCancellationSlipData& slip);

// Sends with 3 attempts; logs "Printed cancellation slip for KOT #<n>" or
// "Failed to print cancellation slip for KOT #<n>: <text> — cancellation not affected".
void print_kot_cancellation_slip(const printing::Printers& printers, const KotCancellationPrintJob& job);

}  // namespace tavolyn::print_commands
