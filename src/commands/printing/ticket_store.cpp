/*
 * Runs the SELECT statements behind the printed tickets and turns their rows into models, without
 * writing anything. Single rows and values go through the connection's query helpers, while lists
 * use one of two local collectors: collect_all gives up on the first bad row, collect_readable
 * keeps what it can. The loaders in ticket_print.cpp call these functions and decide which
 * failures stop a ticket. Column lists and the row readers belong together, so a change to one
 * usually needs a change to the other.
 */
#include "commands/printing/ticket_store.hpp"

#include <cctype>

#include "commands/kit/person_name.hpp"
#include "commands/printing/print_store.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/money/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/printing/projections.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;
using OptText = std::optional<std::string>;

// The bill's order columns (print_store's bill list) and, appended, the
// order's own regime, business date and tax-inclusive snapshot: without them
// every bill would print as a GST bill dated by its creation time.
constexpr std::string_view kBillOrderSql =
    "SELECT id, order_number, order_type, status, payment_mode, table_number, customer_id, customer_name, "
    "customer_phone, customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(discount_amount, 0), "
    "discount_type, discount_reason, coupon_id, coupon_code, COALESCE(offer_discount_amount, 0), offer_id, "
    "COALESCE(loyalty_points_redeemed, 0), COALESCE(loyalty_redemption_amount, 0), COALESCE(loyalty_points_earned, 0), "
    "COALESCE(loyalty_points_reversed, 0), COALESCE(loyalty_amount_restored, 0), service_charge, packaging_charge, "
    "round_off, grand_total, notes, cancel_reason, created_by, terminal_id, version, synced, synced_at, picked_up_at, "
    "created_at, updated_at, COALESCE(source, 'pos'), token_number, COALESCE(vat_amount, 0), "
    "COALESCE(food_subtotal, 0), COALESCE(liquor_subtotal, 0), billing_tax_regime, business_date, "
    "billing_tax_inclusive, " TAVOLYN_INVOICE_SERIAL("") " AS invoice_serial, " TAVOLYN_INVOICE_DATE("")
    " AS invoice_date FROM orders WHERE id = ?";

// LIMIT 1 caps the result at a single reference, since the bill has room for one platform and
// number.
constexpr std::string_view kAggregatorSql =
    "SELECT platform, platform_order_number FROM aggregator_orders WHERE order_id = ?1 LIMIT 1";
constexpr std::string_view kLoyaltySql = "SELECT loyalty_points FROM customers WHERE id = ?";
// COALESCE turns a NULL balance of an existing customer into 0; it doesn't help when the customer
// row itself is missing, as there is then no row to apply it to.
constexpr std::string_view kCreditBalanceSql = "SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1";

// The bill names the latest note that stands (a voided one refunded
// nothing), and its issuer as every screen names people.
constexpr std::string_view kCreditNoteSql =
    "SELECT id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, "
    "cgst_amount, sgst_amount, COALESCE(vat_amount, 0), total_amount, status, issued_by, "
    TAVOLYN_PERSON_NAME("issued_by", "issued_by_name") " AS issued_by_name, "
    "terminal_id, created_at, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0), COALESCE(packaging_charge_refund, 0), voided_at, voided_by, "
    "voided_by_name, void_reason, original_invoice_serial FROM credit_notes WHERE original_order_id = ? AND "
    "status <> 'voided' "
    "ORDER BY created_at DESC, rowid DESC LIMIT 1";

// Tax lines come back in display_order, so the ticket doesn't need to sort them.
constexpr std::string_view kOrderTaxSql =
    "SELECT id, order_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order "
    "FROM order_tax_breakdown WHERE order_id = ? ORDER BY display_order";
constexpr std::string_view kCreditNoteTaxSql =
    "SELECT id, credit_note_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order "
    "FROM credit_note_tax_breakdown WHERE credit_note_id = ? ORDER BY display_order";

// Decides between one whole-order copy and copies per station. An address made only of spaces
// still counts here; per_station_jobs later treats it as blank and falls back.
constexpr std::string_view kStationCounterCountSql =
    "SELECT COUNT(*) FROM station_printers WHERE counter_address IS NOT NULL AND counter_address != '' AND "
    "is_active = 1";
constexpr std::string_view kDisplayNamesSql = "SELECT name, display_name FROM kitchen_stations";

// Folds NULL and "" into one case, so the layout code has to test only for absence.
OptText empty_is_absent(std::string s) { return s.empty() ? OptText{} : OptText{std::move(s)}; }

// Only a stored 1 is true. NULL takes the fallback, while 0 or 2 gives false whatever the fallback
// is.
bool flag(std::optional<std::int32_t> stored, std::int32_t fallback) { return stored.value_or(fallback) == 1; }

// Takes the row by value so its strings can be moved out one field at a time. Defaults are applied
// here, so the layouts never see which columns were NULL.
printing::BillSettings bill_settings_from(models::BillSettingsRow r) {
  printing::BillSettings s;
  s.restaurant_name = std::move(r.restaurant_name);
  s.address = std::move(r.address);
  s.phone = std::move(r.phone);
  s.gst_number = std::move(r.gst_number);
  s.fssai_number = empty_is_absent(std::move(r.fssai_number).value_or(""));
  s.currency = std::move(r.currency);
  s.tax_inclusive = r.tax_inclusive != 0;
  s.printer_bill = std::move(r.printer_bill);
  s.bill_paper_width = std::move(r.bill_paper_width);
  s.state_code = empty_is_absent(std::move(r.state_code).value_or(""));
  // NULL and empty mean different things here: a column never set takes the default code, while
  // one stored as "" ends up absent. The footer text on the next line follows the same rule.
  s.sac_code = empty_is_absent(std::move(r.sac_code).value_or("996331"));
  s.bill_footer_text = empty_is_absent(std::move(r.bill_footer_text).value_or("Authorized Signatory"));
  s.token_slip_mode = std::move(r.token_slip_mode).value_or("bill_as_token");
  s.upi_id = std::move(r.upi_id);
  s.upi_qr_on_bill = flag(r.upi_qr_on_bill, 0);
  s.tax_identification_number = std::move(r.tax_identification_number).value_or("");
  s.tax_region = std::move(r.tax_region).value_or("");
  // The fallback is 1, so an unset column means tax is skipped for aggregators, whereas the UPI QR
  // flag above is off until it is set.
  s.skip_tax_for_aggregators = flag(r.skip_tax_for_aggregators, 1);
  return s;
}

// All rows or the first row's error.
template <class Read>
auto collect_all(db::Connection& conn, std::string_view sql, std::string_view id, Read&& read)
    -> DbResult<std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type>> {
  // The reader returns a result wrapper, and value_type is the model inside it, so the vector's
  // element type follows from the reader passed in.
  std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type> out;
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(id));
  for (;;) {
    bool has = TRY(stmt.step());
    if (!has) break;
    // An unreadable row discards the rows gathered so far and returns the error. Tax lines use
    // this collector, because a list with one line missing would no longer add up to the order's
    // tax.
    out.push_back(TRY(read(stmt.row())));
  }
  return out;
}

// The rows that read; a failing step ends the list.
template <class Read>
auto collect_readable(db::Connection& conn, std::string_view sql, std::string_view id, Read&& read)
    -> DbResult<std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type>> {
  std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type> out;
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(id));
  for (;;) {
    // TRY is left out on purpose of the contract: a step error ends the loop and the rows read so
    // far are returned as a success. Callers therefore see an error only when preparing or binding
    // fails.
    auto has = stmt.step();
    if (!has.ok() || !*has) break;
    auto item = read(stmt.row());
    // A row that can't be read is passed over and the loop goes on to the next.
    if (item.ok()) out.push_back(std::move(item).value());
  }
  return out;
}

}  // namespace

DbResult<printing::BillSettings> query_bill_settings(db::Connection& conn) {
  return bill_settings_from(TRY(models::read_settings<models::BillSettingsRow>(conn)));
}

// Two readers share one row: order_from_print_row fills the general order fields, then the
// snapshot reader supplies the regime, business date, invoice fields and tax flag. Both must
// succeed, or the order counts as unread.
DbResult<BillOrder> query_bill_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      kBillOrderSql,
      [](const Row& r) -> DbResult<BillOrder> {
        BillOrder b;
        b.order = TRY(order_from_print_row(r));
        auto snapshot = TRY(models::from_row<models::OrderBillingSnapshot>(r));
        b.order.billing_tax_regime = std::move(snapshot.billing_tax_regime);
        b.order.business_date = std::move(snapshot.business_date);
        b.order.invoice_serial = std::move(snapshot.invoice_serial);
        b.order.invoice_date = std::move(snapshot.invoice_date);
        // Kept in two places: load_bill_data takes the value beside the order to choose between
        // snapshot and setting, and the order model carries its own copy.
        b.tax_inclusive = snapshot.billing_tax_inclusive;
        b.order.billing_tax_inclusive = b.tax_inclusive;
        return b;
      },
      order_id);
}

DbResult<models::OrderPlatformReference> query_aggregator_platform(db::Connection& conn,
                                                                   std::string_view order_id) {
  return conn.query_row(kAggregatorSql, models::RowReader<models::OrderPlatformReference>{}, order_id);
}

DbResult<std::vector<models::OrderItem>> collect_order_items(db::Connection& conn, std::string_view order_id) {
  // Static, so the text is joined once and reused by later calls.
  static const std::string sql =
      "SELECT " + std::string(models::ORDER_ITEM_COLUMNS) + " FROM order_items WHERE order_id = ?";
  return collect_readable(conn, sql, order_id, models::order_item_from_row);
}

DbResult<std::vector<StationItem>> collect_station_items(db::Connection& conn, std::string_view order_id) {
  // The LEFT JOIN keeps lines whose menu item no longer exists, and COALESCE sends them to
  // 'kitchen', as it does for items with no station. An inner join would silently drop such lines
  // from the counter copies.
  static const std::string sql = "SELECT " + std::string(models::ORDER_ITEM_COLUMNS_OI) +
                                 ", COALESCE(mi.station, 'kitchen') AS station FROM order_items oi LEFT JOIN "
                                 "menu_items mi ON oi.item_id = mi.id WHERE oi.order_id = ?1";
  // Both readers work on the same row, and if either fails collect_readable leaves that line out.
  return collect_readable(conn, sql, order_id, [](const Row& r) -> DbResult<StationItem> {
    auto item = TRY(models::order_item_from_row(r));
    auto station = TRY(models::from_row<models::LineStation>(r));
    return StationItem{std::move(item), std::move(station.station)};
  });
}

DbResult<std::int32_t> query_loyalty_points(db::Connection& conn, std::string_view customer_id) {
  return conn.query_one<std::int32_t>(kLoyaltySql, customer_id);
}

DbResult<double> query_customer_credit_balance(db::Connection& conn, std::string_view customer_id) {
  return conn.query_one<double>(kCreditBalanceSql, customer_id);
}

// An order with no standing note gives no row, and load_bill_data then leaves the note off the
// bill. If two notes share a created_at, the one with the higher rowid is taken.
DbResult<models::CreditNote> query_latest_credit_note(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      kCreditNoteSql,
      [](const Row& r) -> DbResult<models::CreditNote> {
        // The row is read in the shape this statement returns and then converted to the general
        // CreditNote model.
        return models::CreditNote(TRY(models::from_row<models::CreditNoteOnBill>(r)));
      },
      order_id);
}

DbResult<std::vector<models::OrderTaxBreakdown>> collect_order_tax_lines(db::Connection& conn,
                                                                        std::string_view order_id) {
  return collect_all(conn, kOrderTaxSql, order_id,
                     models::RowReader<models::OrderTaxBreakdown>{});
}

// Adds up the rounding of the note's completed refunds: 0.25 and -0.10 give 0.15, and a refund in
// any other status is ignored. SUM over no rows is NULL, hence the outer COALESCE, and a failed
// query also gives 0.
double query_credit_note_round_off(db::Connection& conn, std::string_view note_id) {
  return conn
      .query_one<double>("SELECT COALESCE(SUM(COALESCE(round_off, 0)), 0) FROM payment_refunds "
                         "WHERE credit_note_id = ?1 AND status = 'completed'",
                         std::string(note_id))
      .value_or(0.0);
}

DbResult<std::vector<models::CreditNoteTaxBreakdown>> collect_credit_note_tax_lines(db::Connection& conn,
                                                                                   std::string_view note_id) {
  // Uses the strict collector for the same reason as the order's tax lines.
  return collect_all(
      conn, kCreditNoteTaxSql, note_id,
      models::RowReader<models::CreditNoteTaxBreakdown>{});
}

// A failed count reads as "none", which makes prepare_counter_copy_print produce a single copy of
// the whole order.
bool any_station_counter_printer(db::Connection& conn) {
  auto count = conn.query_one<std::int64_t>(kStationCounterCountSql);
  return count.ok() && *count > 0;
}

std::vector<std::pair<std::string, std::string>> query_station_display_names(db::Connection& conn) {
  std::vector<std::pair<std::string, std::string>> out;
  auto stmt = conn.prepare_cached(kDisplayNamesSql);
  // Display names are cosmetic, so a failure gives an empty or shorter list instead of an error,
  // and station_display_name falls back to the capitalised key.
  if (!stmt) return out;
  for (;;) {
    auto has = stmt->step();
    if (!has.ok() || !*has) break;
    auto station = models::from_row<models::StationDisplayName>(stmt->row());
    if (!station.ok()) continue;
    std::string key = std::move(station->name);
    // Lower-cased to match the lookup in station_display_name; changing one side alone would make
    // mixed-case names miss.
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.emplace_back(std::move(key), std::move(station->display_name));
  }
  return out;
}

}  // namespace tavolyn::print_commands
