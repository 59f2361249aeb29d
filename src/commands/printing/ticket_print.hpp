#pragma once
// Bills, token slips, counter copies and credit payment receipts: reading
// what each is printed from, laying it out, and sending it.
//
// A print runs in three steps (commands/kit/run.hpp run_staged): under the
// lock it reads and lays out every job; with no lock held it sends each job
// (3 attempts); the last step only hands back the outcome. Nothing is
// written: printing the same ticket twice sends it twice. A printer that
// cannot be reached is an answer {success false, error <text>}, never an
// error of the command. Previews read the same data and answer the text.
//
// Errors, each before anything is read that follows it:
//   bills       "Database error: <cause>" (settings, the lines' or payments'
//               statement), "Printer not configured: Bill printer not
//               configured" (print only, before the order is read), "Order
//               not found: <id>", a tax line's database text unprefixed
//   token slips the bill printer's error (print only), "Failed to read
//               settings: <cause>", "Order not found: <id>", "Order does not
//               have a token number assigned", "Database error: <cause>"
//   counter     the token slip's loading errors, then "Printer not
//               configured: Counter/Bill printer not configured"
//   receipts    the bill printer's error, "Payment transaction not found:
//               <cause>", "Customer not found: <cause>"
// Log target "tavolyn_lib::commands::printing".

#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/bill.hpp"
#include "printing/driver.hpp"
#include "printing/printer.hpp"
#include "printing/token.hpp"

namespace tavolyn::print_commands {

using commands::Actor;
using commands::Services;

// The bill of an order with the settings already read (the bill print checks
// its printer in between).
Result<printing::BillData> load_bill_data(db::Connection& conn, printing::BillSettings settings,
                                          std::string_view order_id);

// The token slip's record: settings, the order (which must have a token
// number) and its lines.
Result<printing::TokenSlipData> load_token_slip_data(db::Connection& conn, std::string_view order_id);

struct PrintJob {
  printing::PrinterConfig target;  // its name is the job's label
  printing::Document document;
};

// What the first step hands to the send, and what the send answers.
struct TicketPrint {
  enum class Kind { bill, token_slip, counter_copy, credit_receipt } kind{};
  std::vector<PrintJob> jobs;
  printing::PrintResult outcome;
};

Result<TicketPrint> prepare_bill_print(db::Connection& conn, const Services& services, const Actor& actor,
                                       std::string_view order_id);
Result<std::string> preview_bill(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view order_id);

Result<TicketPrint> prepare_token_slip_print(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view order_id);
Result<std::string> preview_token_slip(db::Connection& conn, const Services& services, const Actor& actor,
                                       std::string_view order_id);

// One copy of the whole order on the counter printer (else the bill
// printer) while no active station printer has a counter printer; otherwise
// one copy per counter printer holding the lines of its stations (a station
// without one of its own falls back to the counter printer).
Result<TicketPrint> prepare_counter_copy_print(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view order_id);
Result<std::string> preview_counter_copy(db::Connection& conn, const Services& services, const Actor& actor,
                                         std::string_view order_id);

Result<TicketPrint> prepare_credit_receipt_print(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::string_view transaction_id);

// Sends every job in order (3 attempts each) and fills `outcome`: success
// when any job went out; else the last failure's text ("Print failed: "
// before it for receipts), or "No print jobs generated" when there was none.
void send_ticket_print(const printing::Printers& printers, TicketPrint& print);

}  // namespace tavolyn::print_commands
