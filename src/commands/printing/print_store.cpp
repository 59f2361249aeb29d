/*
 * Holds the fixed SELECT statements behind tickets, bills, slips and printer lookups, and turns
 * their rows into model records. Single-row reads go through query_row and pass its error on,
 * except the station printer and platform number lookups, which turn failure into an absent value.
 * Lists go through collect, which tolerates bad rows, and settings go through read_settings.
 * Functions share no state beyond the connection they are given, so they can be called in any
 * order, though some callers need the key that one read returns for the next.
 */
#include "commands/printing/print_store.hpp"

#include "commands/printing/print_results.hpp"
#include "models/money/projections.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "printing/driver.hpp"
#include "printing/kot.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;

constexpr std::string_view kKotByIdSql =
    "SELECT id, order_id, kot_number, station, status, priority, printed, printed_at, terminal_id, version, created_at\n"
    "                 FROM kots WHERE id = ?1";

constexpr std::string_view kKotItemsSql =
    "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, created_at\n"
    "                 FROM kot_items WHERE kot_id = ?1";

// COALESCE replaces NULL before the row reader sees it: an order with a NULL discount_amount and a
// NULL source reads as 0 and 'pos'. Columns selected bare, such as service_charge and round_off,
// reach the reader as stored.
constexpr std::string_view kOrderKotListSql =
    "SELECT id, order_number, order_type, status, payment_mode, table_number, customer_name, customer_phone, "
    "customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(discount_amount, 0), discount_type, "
    "discount_reason, coupon_id, coupon_code, COALESCE(offer_discount_amount, 0), offer_id, "
    "COALESCE(loyalty_points_redeemed, 0), COALESCE(loyalty_redemption_amount, 0), COALESCE(loyalty_points_earned, 0), "
    "COALESCE(loyalty_points_reversed, 0), COALESCE(loyalty_amount_restored, 0), service_charge, packaging_charge, "
    "round_off, grand_total, notes, cancel_reason, created_by, customer_id, terminal_id, version, synced, synced_at, "
    "picked_up_at, created_at, updated_at, COALESCE(source, 'pos'), token_number, COALESCE(vat_amount, 0), "
    "COALESCE(food_subtotal, 0), COALESCE(liquor_subtotal, 0) FROM orders WHERE id = ?";

// An expression added to or dropped from this list must change in the KOT list as well, since
// order_from_print_row reads rows of both.
constexpr std::string_view kOrderBillListSql =
    "SELECT id, order_number, order_type, status, payment_mode, table_number, customer_id, customer_name, "
    "customer_phone, customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(discount_amount, 0), "
    "discount_type, discount_reason, coupon_id, coupon_code, COALESCE(offer_discount_amount, 0), offer_id, "
    "COALESCE(loyalty_points_redeemed, 0), COALESCE(loyalty_redemption_amount, 0), COALESCE(loyalty_points_earned, 0), "
    "COALESCE(loyalty_points_reversed, 0), COALESCE(loyalty_amount_restored, 0), service_charge, packaging_charge, "
    "round_off, grand_total, notes, cancel_reason, created_by, terminal_id, version, synced, synced_at, picked_up_at, "
    "created_at, updated_at, COALESCE(source, 'pos'), token_number, COALESCE(vat_amount, 0), "
    "COALESCE(food_subtotal, 0), COALESCE(liquor_subtotal, 0) FROM orders WHERE id = ?";

constexpr std::string_view kPlatformNumberSql =
    "SELECT platform_order_number FROM aggregator_orders WHERE order_id = ?1 LIMIT 1";

// The is_active test makes a switched-off printer look like no row at all, so choose_kot_printer
// moves on to the settings' printer.
constexpr std::string_view kStationPrinterSql =
    "SELECT address, paper_width FROM station_printers WHERE station = ?1 COLLATE NOCASE AND is_active = 1";

constexpr std::string_view kStationCounterPrinterSql =
    "SELECT counter_address, counter_paper_width FROM station_printers WHERE station = ?1 COLLATE NOCASE AND "
    "is_active = 1";

// The order_id selected here is the key for the order heading query below.
constexpr std::string_view kCancellationKotSql = "SELECT kot_number, station, order_id FROM kots WHERE id = ?1";

constexpr std::string_view kCancellationOrderSql =
    "SELECT order_number, order_type, table_number, customer_name FROM orders WHERE id = ?1";


// There is no is_active filter, and the flag is selected instead, so a reader of the list can tell
// active printers from inactive ones.
constexpr std::string_view kStationPrintersSql =
    "SELECT station, address, paper_width, is_active, counter_address, counter_paper_width FROM station_printers "
    "ORDER BY station";

// Stations are compared here by bytes, so "Bar" and "bar" come back as two entries, although the
// NOCASE printer lookup matches both to the same row.
constexpr std::string_view kDistinctStationsSql =
    "SELECT DISTINCT station FROM menu_items WHERE station IS NOT NULL AND station != '' ORDER BY station";

// The type test means that the id of a credit transaction that is not a payment finds no row and
// fails like an unknown id.
constexpr std::string_view kCreditPaymentSql =
    "SELECT customer_id, amount, payment_method, reference_number, balance_after, created_at\n"
    "                 FROM credit_transactions WHERE id = ?1 AND transaction_type = 'payment'";

constexpr std::string_view kReceiptCustomerSql = "SELECT name, phone FROM customers WHERE id = ?1";

// Payments in any status but 'completed' are filtered out here, before a row is read. No ORDER BY
// is given, so callers cannot count on a sequence.
constexpr std::string_view kBillPaymentsSql =
    "SELECT id, order_id, amount, payment_method, reference_number,\n"
    "                status, received_amount, change_amount, created_at\n"
    "                FROM payments WHERE order_id = ? AND status = 'completed'";

using OptText = std::optional<std::string>;

// Every row of a prepared and bound statement that `read` accepts; a row it
// refuses is left out, a failing step ends the list.
template <class Read>
auto collect(db::Statement& stmt, Read&& read) {
  using T = typename std::invoke_result_t<Read&, const Row&>::value_type;
  // The element type is taken from the reader's result type, so a reader must return a result
  // wrapper with a value_type, not a bare value.
  std::vector<T> out;
  for (;;) {
    // The end of the rows and a failing step leave the loop the same way. Of rows A, B and C with
    // B refused by the reader, the list is A, C; if the step after A fails, it is A alone.
    auto has = stmt.step();
    if (!has.ok() || !*has) break;
    auto item = read(stmt.row());
    if (item.ok()) out.push_back(std::move(item).value());
  }
  return out;
}

template <class Read, class... Args>
auto collect_query(db::Connection& conn, std::string_view sql, Read&& read, const Args&... args)
    -> DbResult<decltype(collect(std::declval<db::Statement&>(), read))> {
  // Prepare and bind errors return from here through TRY. After that the call succeeds, with an
  // empty list when nothing matched.
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  return collect(stmt, read);
}

}  // namespace

DbResult<models::Kot> query_kot_by_id(db::Connection& conn, std::string_view kot_id) {
  // The row is first read as the narrower KotOnTicket, which matches the selected columns, and
  // ticket_kot() then builds the full Kot from it.
  return conn.query_row(
      kKotByIdSql,
      [](const Row& r) -> DbResult<models::Kot> { return TRY(models::from_row<models::KotOnTicket>(r)).ticket_kot(); },
      kot_id);
}

Result<std::vector<models::KotItem>, KotItemsError> query_kot_items(db::Connection& conn, std::string_view kot_id) {
  auto stmt = conn.prepare_cached(kKotItemsSql);
  if (!stmt) return err(KotItemsError{KotItemsError::Step::prepare, std::move(stmt).error()});
  // A bind failure is reported as Step::query, so Step::prepare means only that the statement
  // could not be prepared.
  if (auto bound = stmt->bind_all(kot_id); !bound) {
    return err(KotItemsError{KotItemsError::Step::query, std::move(bound).error()});
  }
  // All rows are copied out and the statement is reset before the add-on names are read on the
  // same connection.
  auto items = collect(*stmt, [](const Row& r) -> DbResult<models::KotItem> {
    return TRY(models::from_row<models::KotItemOnTicket>(r)).ticket_line();
  });
  (void)stmt->reset();
  // These pointers aim into items, so they are taken once the vector is complete. Adding or
  // removing an item before attach_addon_names returns could leave them dangling.
  std::vector<models::KotItem*> lines;
  for (auto& item : items) lines.push_back(&item);
  // A failure here discards the whole list, unlike an unreadable line, which collect merely leaves
  // out.
  if (auto named = orders::attach_addon_names(conn, lines); !named) {
    return err(KotItemsError{KotItemsError::Step::query, std::move(named).error()});
  }
  return items;
}

DbResult<models::Order> order_from_print_row(const Row& r) {
  return TRY(models::from_row<models::OrderOnTicket>(r)).ticket_order();
}

DbResult<models::Order> query_order_for_print(db::Connection& conn, std::string_view order_id, OrderColumns list) {
  // Only the SQL differs between the two lists; the row reader is the same, and a value other than
  // bill selects the KOT list.
  return conn.query_row(list == OrderColumns::bill ? kOrderBillListSql : kOrderKotListSql,
                        order_from_print_row, order_id);
}

std::optional<std::string> query_platform_order_number(db::Connection& conn, std::string_view order_id) {
  auto number = conn.query_one<OptText>(kPlatformNumberSql, order_id);
  // A stored NULL arrives as a success holding nothing and a missing row as an error. Both become
  // nullopt, so complete_kot_ticket can assign the result without checking it.
  return number.ok() ? std::move(number).value() : std::nullopt;
}

std::optional<StationTarget> find_station_printer(db::Connection& conn, std::string_view station) {
  auto found = conn.query_row(
      kStationPrinterSql,
      [](const Row& r) -> DbResult<StationTarget> {
        auto printer = TRY(models::from_row<models::StationPrinterPaper>(r));
        // Only kWidth58 counts as narrow; a different stored width is treated as 80 mm.
        return StationTarget{std::move(printer.address), printer.paper_width != printing::kWidth58};
      },
      station);
  // The error is dropped here, so callers cannot tell a failed read from a station without a
  // printer.
  if (!found) return std::nullopt;
  return std::move(found).value();
}

DbResult<models::StationCounterPrinter> query_station_counter_printer(db::Connection& conn,
                                                                      std::string_view station) {
  // Unlike find_station_printer, this passes the failure on, including the one for a station with
  // no active row.
  return conn.query_row(kStationCounterPrinterSql, models::RowReader<models::StationCounterPrinter>{}, station);
}

DbResult<TokenSlipSetup> query_token_slip_settings(db::Connection& conn) {
  auto s = TRY(models::read_settings<models::TokenSlipSettings>(conn));
  // The fields are filled by position, so this order must match the declaration of TokenSlipSetup.
  // The defaults replace NULL only; an empty currency or locale stays empty.
  return TokenSlipSetup{std::move(s.restaurant_name), std::move(s.printer_counter), std::move(s.counter_paper_width),
                        std::move(s.currency).value_or("INR"), std::move(s.locale).value_or("en-IN")};
}

DbResult<models::KotSlipHeading> query_cancellation_kot_header(db::Connection& conn, std::string_view kot_id) {
  // A KOT id with no row is an error, not an empty heading.
  return conn.query_row(kCancellationKotSql, models::RowReader<models::KotSlipHeading>{}, kot_id);
}

DbResult<models::OrderSlipHeading> query_cancellation_order_header(db::Connection& conn,
                                                                   std::string_view order_id) {
  return conn.query_row(kCancellationOrderSql, models::RowReader<models::OrderSlipHeading>{}, order_id);
}

DbResult<ReportPrinterRow> query_report_printer(db::Connection& conn) {
  auto s = TRY(models::read_settings<models::BillPrinterSettings>(conn));
  return ReportPrinterRow{std::move(s.printer_bill), std::move(s.bill_paper_width)};
}

Result<printing::PrinterConfig, AppError> resolve_report_printer(db::Connection& conn) {
  auto row = query_report_printer(conn);
  // A failed read and a NULL printer_bill are kept apart: the first is a database error, the
  // second "not configured". An empty address passes both tests and becomes a target.
  if (!row) return err(AppError::database(std::move(row).error()));
  if (!row->printer_bill) return err(printer_not_configured_error("Bill"));
  return printing::make_printer_target("Report Printer", *row->printer_bill, printing::is_80mm(row->bill_paper_width));
}

DbResult<PrinterSettingsRow> query_printer_settings(db::Connection& conn) {
  auto read = TRY(models::read_settings<models::PrinterColumns>(conn));
  PrinterSettingsRow s;
  s.printer_bill = std::move(read.printer_bill);
  s.printer_kot = std::move(read.printer_kot);
  s.bill_paper_width = std::move(read.bill_paper_width);
  s.kot_paper_width = std::move(read.kot_paper_width);
  // A NULL relay flag reads as 0 and a NULL port as 9100. PrinterSettingsRow declares the same
  // defaults, but these assignments overwrite them, so a changed default has to be changed in both
  // places.
  s.relay_enabled = read.print_relay_enabled.value_or(0);
  s.relay_port = read.print_relay_port.value_or(9100);
  s.printer_counter = std::move(read.printer_counter);
  s.counter_paper_width = std::move(read.counter_paper_width);
  return s;
}

DbResult<std::vector<commands::StationPrinter>> list_station_printers(db::Connection& conn) {
  return collect_query(conn, kStationPrintersSql, models::RowReader<commands::StationPrinter>{});
}

DbResult<std::vector<std::string>> collect_distinct_stations(db::Connection& conn) {
  return collect_query(conn, kDistinctStationsSql, db::first_column<std::string>);
}

DbResult<std::optional<std::string>> query_bill_paper_width(db::Connection& conn) {
  // A NULL width is a success holding no value, while a failed settings read is an error.
  return TRY(models::read_settings<models::BillPaperSettings>(conn)).bill_paper_width;
}

DbResult<models::CreditPaymentReceipt> query_credit_payment(db::Connection& conn,
                                                            std::string_view transaction_id) {
  return conn.query_row(kCreditPaymentSql, models::RowReader<models::CreditPaymentReceipt>{}, transaction_id);
}

DbResult<models::CustomerNameAndPhone> query_receipt_customer(db::Connection& conn, std::string_view customer_id) {
  // The id comes from the caller, and query_credit_payment selects a customer_id that can serve as
  // it. An id without a customer row is an error.
  return conn.query_row(kReceiptCustomerSql, models::RowReader<models::CustomerNameAndPhone>{}, customer_id);
}

DbResult<std::vector<models::Payment>> collect_bill_payments(db::Connection& conn, std::string_view order_id) {
  return collect_query(
      conn, kBillPaymentsSql,
      [](const Row& r) -> DbResult<models::Payment> {
        // The reader yields the narrower PaymentOnBill, and this explicit conversion makes the
        // full Payment. An order without completed payments gives an empty list, not an error.
        return models::Payment(TRY(models::from_row<models::PaymentOnBill>(r)));
      },
      order_id);
}

}  // namespace tavolyn::print_commands
