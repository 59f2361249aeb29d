#pragma once
// The reads of the print commands: small fixed queries on the caller's
// locked connection, their rows read through the records and projections
// that name their columns (models/*/projections.hpp); the settings row is
// still read by position.
//
// Column kinds: text refuses NULL and any other storage class; an optional
// text is absent for NULL; a real takes REAL or INTEGER; an integer takes only
// an INTEGER within 32 bits; a flag any INTEGER but 0. A few columns fall
// back instead of failing: a KOT's or an order's `version` to 1, an order's
// `source` to "pos", a KOT's `priority` to "normal".
//
// Single-row queries read the first row only; with none they fail with
// "Query returned no rows". List collectors keep every row that reads, leave
// out a row that does not, and end quietly when stepping fails; only a
// statement that cannot be prepared (or bound) is an error.
//
// Nothing here writes, keeps state or takes a lock of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/printing/printing_records.hpp"
#include "common/result.hpp"
#include "db/app_error.hpp"
#include "db/sqlite.hpp"
#include "models/kots/kot.hpp"
#include "models/money/payment.hpp"
#include "models/kots/projections.hpp"
#include "models/orders/order.hpp"
#include "models/orders/projections.hpp"
#include "models/printing/projections.hpp"
#include "printing/printer.hpp"

namespace tavolyn::print_commands {

// ---- KOTs ----

// The KOT row with no items; every field it does not select stays absent.
db::DbResult<models::Kot> query_kot_by_id(db::Connection& conn, std::string_view kot_id);

// A KOT's lines in the order the database returns them, each with status
// "pending" and no cancelled quantity (the stored ones are not read), and
// the names of their order lines' add-ons (a failed read of those is a
// query error).
struct KotItemsError {
  enum class Step { prepare, query } step;
  db::DbError error;
};
Result<std::vector<models::KotItem>, KotItemsError> query_kot_items(db::Connection& conn, std::string_view kot_id);

// The two column lists of the order: the same 45 expressions
// (models::OrderOnTicket), `customer_id` seventh (bill) or thirty-third
// (KOT). Both read into the same Order.
enum class OrderColumns { bill, kot };
db::DbResult<models::Order> order_from_print_row(const db::Row& row);
db::DbResult<models::Order> query_order_for_print(db::Connection& conn, std::string_view order_id, OrderColumns list);

// The delivery platform's number of an order; none for no row, NULL and any
// failure alike.
std::optional<std::string> query_platform_order_number(db::Connection& conn, std::string_view order_id);

// The active station printer of a station key (letter case ignored for
// ASCII): its address and whether its paper is 80 mm. None for no row and
// for any failure.
struct StationTarget {
  std::string address;
  bool is_80mm = true;
};
std::optional<StationTarget> find_station_printer(db::Connection& conn, std::string_view station);

// The counter printer of a station's own (counter copies).
db::DbResult<models::StationCounterPrinter> query_station_counter_printer(db::Connection& conn, std::string_view station);

// The token slip's settings with the defaults applied: currency "INR" and
// locale "en-IN" when NULL.
struct TokenSlipSetup {
  std::string restaurant_name;
  std::optional<std::string> printer_counter;
  std::optional<std::string> counter_paper_width;
  std::string currency;
  std::string locale;
};
db::DbResult<TokenSlipSetup> query_token_slip_settings(db::Connection& conn);

// The headers a KOT cancellation ticket is built from.
db::DbResult<models::KotSlipHeading> query_cancellation_kot_header(db::Connection& conn, std::string_view kot_id);
db::DbResult<models::OrderSlipHeading> query_cancellation_order_header(db::Connection& conn,
                                                                       std::string_view order_id);

// ---- printers ----

struct ReportPrinterRow {
  std::optional<std::string> printer_bill;
  std::optional<std::string> bill_paper_width;
};
db::DbResult<ReportPrinterRow> query_report_printer(db::Connection& conn);

// The bill printer as the target of reports, token slips, counter copies
// and credit receipts ("Report Printer"). "Printer not configured: Bill
// printer not configured" when `printer_bill` is NULL; an empty one counts
// as configured. A failed read is the database error.
Result<printing::PrinterConfig, AppError> resolve_report_printer(db::Connection& conn);

struct PrinterSettingsRow {
  std::optional<std::string> printer_bill;
  std::optional<std::string> printer_kot;
  std::optional<std::string> bill_paper_width;
  std::optional<std::string> kot_paper_width;
  std::int32_t relay_enabled = 0;
  std::int32_t relay_port = 9100;
  std::optional<std::string> printer_counter;
  std::optional<std::string> counter_paper_width;
};
db::DbResult<PrinterSettingsRow> query_printer_settings(db::Connection& conn);

// Every station printer, inactive ones included, by station.
db::DbResult<std::vector<commands::StationPrinter>> list_station_printers(db::Connection& conn);

// The station keys that menu items name, each once, in byte order.
db::DbResult<std::vector<std::string>> collect_distinct_stations(db::Connection& conn);

// The bill printer's paper as stored (the counter copy preview's fallback).
db::DbResult<std::optional<std::string>> query_bill_paper_width(db::Connection& conn);

// ---- receipts and bills ----

db::DbResult<models::CreditPaymentReceipt> query_credit_payment(db::Connection& conn,
                                                                std::string_view transaction_id);
db::DbResult<models::CustomerNameAndPhone> query_receipt_customer(db::Connection& conn, std::string_view customer_id);

// The completed payments of an order, with no card or gateway details.
db::DbResult<std::vector<models::Payment>> collect_bill_payments(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::print_commands
