#include "commands/printing/ticket_store.hpp"

#include <cctype>

#include "commands/printing/print_store.hpp"
#include "models/money/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/printing/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;
using OptText = std::optional<std::string>;

// Every column a bill's settings are read with, in position order; the
// columns a bill does not print are still type-checked.
constexpr std::string_view kBillSettingsSql =
    "SELECT id, COALESCE(app_name, 'Tavolyn') as app_name, restaurant_name, address, phone, gst_number, "
    "COALESCE(fssai_number, '') as fssai_number, currency, COALESCE(locale, 'en-IN') as locale, tax_inclusive, "
    "COALESCE(service_charge_type, 'percent') as service_charge_type, service_charge_percent, "
    "COALESCE(service_charge_amount, 0) as service_charge_amount, "
    "COALESCE(apply_service_charge_dine_in, 1) as apply_service_charge_dine_in, "
    "COALESCE(apply_service_charge_takeaway, 0) as apply_service_charge_takeaway, "
    "COALESCE(apply_service_charge_delivery, 0) as apply_service_charge_delivery, packaging_charge, "
    "COALESCE(apply_packaging_charge_dine_in, 0) as apply_packaging_charge_dine_in, "
    "COALESCE(apply_packaging_charge_takeaway, 1) as apply_packaging_charge_takeaway, "
    "COALESCE(apply_packaging_charge_delivery, 1) as apply_packaging_charge_delivery, round_off_to, bill_prefix, "
    "kot_prefix, printer_bill, printer_kot, bill_paper_width, kot_paper_width, "
    "COALESCE(require_pin_for_void, 1) as require_pin_for_void, "
    "COALESCE(require_pin_for_refund, 1) as require_pin_for_refund, COALESCE(max_discount_percent, 50.0), "
    "COALESCE(max_discount_amount, 5000.0), COALESCE(discount_approval_threshold, 500.0), "
    "COALESCE(enable_dine_in, 1) as enable_dine_in, COALESCE(enable_takeaway, 1) as enable_takeaway, "
    "COALESCE(enable_delivery, 1) as enable_delivery, COALESCE(auto_deduction_enabled, 0), "
    "COALESCE(low_stock_alert_enabled, 1), COALESCE(kds_warning_threshold, 10), "
    "COALESCE(kds_overdue_threshold, 15), COALESCE(kds_heartbeat_interval, 60), "
    "COALESCE(kds_inactivity_timeout, 480), COALESCE(kds_max_connections, 1), COALESCE(state_code, ''), "
    "COALESCE(sac_code, '996331'), COALESCE(bill_footer_text, 'Authorized Signatory'), "
    "COALESCE(token_slip_mode, 'bill_as_token'), upi_id, COALESCE(upi_qr_on_bill, 0) as upi_qr_on_bill, "
    "COALESCE(tax_identification_number, '') as tax_identification_number, "
    "COALESCE(tax_region, '') as tax_region, "
    "COALESCE(skip_tax_for_aggregators, 1) as skip_tax_for_aggregators FROM settings WHERE id = 1";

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
    "billing_tax_inclusive FROM orders WHERE id = ?";

constexpr std::string_view kAggregatorSql =
    "SELECT platform, platform_order_number FROM aggregator_orders WHERE order_id = ?1 LIMIT 1";
constexpr std::string_view kLoyaltySql = "SELECT loyalty_points FROM customers WHERE id = ?";
constexpr std::string_view kCreditBalanceSql = "SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1";

constexpr std::string_view kCreditNoteSql =
    "SELECT id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, "
    "cgst_amount, sgst_amount, COALESCE(vat_amount, 0), total_amount, status, issued_by, issued_by_name, "
    "terminal_id, created_at, original_invoice_date, reason_code, recipient_gstin, "
    "COALESCE(service_charge_refund, 0), COALESCE(packaging_charge_refund, 0), voided_at, voided_by, "
    "voided_by_name, void_reason FROM credit_notes WHERE original_order_id = ? ORDER BY created_at DESC LIMIT 1";

constexpr std::string_view kOrderTaxSql =
    "SELECT id, order_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order "
    "FROM order_tax_breakdown WHERE order_id = ? ORDER BY display_order";
constexpr std::string_view kCreditNoteTaxSql =
    "SELECT id, credit_note_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order "
    "FROM credit_note_tax_breakdown WHERE credit_note_id = ? ORDER BY display_order";

constexpr std::string_view kStationCounterCountSql =
    "SELECT COUNT(*) FROM station_printers WHERE counter_address IS NOT NULL AND counter_address != '' AND "
    "is_active = 1";
constexpr std::string_view kDisplayNamesSql = "SELECT name, display_name FROM kitchen_stations";

OptText empty_is_absent(std::string s) { return s.empty() ? OptText{} : OptText{std::move(s)}; }

DbResult<bool> flag(const Row& r, int i) { return TRY(r.get<std::int32_t>(i)) == 1; }

DbResult<printing::BillSettings> bill_settings_from_row(const Row& r) {
  printing::BillSettings s;
  TRY(r.get<std::int32_t>(0));
  TRY(r.get<std::string>(1));
  s.restaurant_name = TRY(r.get<std::string>(2));
  s.address = TRY(r.get<OptText>(3));
  s.phone = TRY(r.get<OptText>(4));
  s.gst_number = TRY(r.get<OptText>(5));
  s.fssai_number = empty_is_absent(TRY(r.get<std::string>(6)));
  s.currency = TRY(r.get<std::string>(7));
  TRY(r.get<std::string>(8));
  s.tax_inclusive = TRY(r.get<std::int32_t>(9)) != 0;
  TRY(r.get<std::string>(10));
  TRY(r.get<double>(11));
  TRY(r.get<double>(12));
  for (int i = 13; i <= 15; ++i) TRY(flag(r, i));
  TRY(r.get<double>(16));
  for (int i = 17; i <= 19; ++i) TRY(flag(r, i));
  TRY(r.get<double>(20));
  TRY(r.get<std::string>(21));
  TRY(r.get<std::string>(22));
  s.printer_bill = TRY(r.get<OptText>(23));
  TRY(r.get<OptText>(24));
  s.bill_paper_width = TRY(r.get<OptText>(25));
  TRY(r.get<OptText>(26));
  for (int i = 27; i <= 28; ++i) TRY(flag(r, i));
  for (int i = 29; i <= 31; ++i) TRY(r.get<double>(i));
  for (int i = 32; i <= 36; ++i) TRY(flag(r, i));
  for (int i = 37; i <= 41; ++i) TRY(r.get<std::int32_t>(i));
  s.state_code = empty_is_absent(TRY(r.get<std::string>(42)));
  s.sac_code = empty_is_absent(TRY(r.get<std::string>(43)));
  s.bill_footer_text = empty_is_absent(TRY(r.get<std::string>(44)));
  s.token_slip_mode = TRY(r.get<std::string>(45));
  s.upi_id = TRY(r.get<OptText>(46));
  s.upi_qr_on_bill = TRY(flag(r, 47));
  s.tax_identification_number = TRY(r.get<std::string>(48));
  s.tax_region = TRY(r.get<std::string>(49));
  s.skip_tax_for_aggregators = TRY(flag(r, 50));
  return s;
}

// All rows or the first row's error.
template <class Read>
auto collect_all(db::Connection& conn, std::string_view sql, std::string_view id, Read&& read)
    -> DbResult<std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type>> {
  std::vector<typename std::invoke_result_t<Read&, const Row&>::value_type> out;
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(id));
  for (;;) {
    bool has = TRY(stmt.step());
    if (!has) break;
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
    auto has = stmt.step();
    if (!has.ok() || !*has) break;
    auto item = read(stmt.row());
    if (item.ok()) out.push_back(std::move(item).value());
  }
  return out;
}

}  // namespace

DbResult<printing::BillSettings> query_bill_settings(db::Connection& conn) {
  return conn.query_row(kBillSettingsSql, bill_settings_from_row);
}

DbResult<BillOrder> query_bill_order(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      kBillOrderSql,
      [](const Row& r) -> DbResult<BillOrder> {
        BillOrder b;
        b.order = TRY(order_from_print_row(r));
        auto snapshot = TRY(models::from_row<models::OrderBillingSnapshot>(r));
        b.order.billing_tax_regime = std::move(snapshot.billing_tax_regime);
        b.order.business_date = std::move(snapshot.business_date);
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
  static const std::string sql =
      "SELECT " + std::string(models::ORDER_ITEM_COLUMNS) + " FROM order_items WHERE order_id = ?";
  return collect_readable(conn, sql, order_id, models::order_item_from_row);
}

DbResult<std::vector<StationItem>> collect_station_items(db::Connection& conn, std::string_view order_id) {
  static const std::string sql = "SELECT " + std::string(models::ORDER_ITEM_COLUMNS_OI) +
                                 ", COALESCE(mi.station, 'kitchen') AS station FROM order_items oi LEFT JOIN "
                                 "menu_items mi ON oi.item_id = mi.id WHERE oi.order_id = ?1";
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

DbResult<models::CreditNote> query_latest_credit_note(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      kCreditNoteSql,
      [](const Row& r) -> DbResult<models::CreditNote> {
        return models::CreditNote(TRY(models::from_row<models::CreditNoteOnBill>(r)));
      },
      order_id);
}

DbResult<std::vector<models::OrderTaxBreakdown>> collect_order_tax_lines(db::Connection& conn,
                                                                        std::string_view order_id) {
  return collect_all(conn, kOrderTaxSql, order_id,
                     models::RowReader<models::OrderTaxBreakdown>{});
}

DbResult<std::vector<models::CreditNoteTaxBreakdown>> collect_credit_note_tax_lines(db::Connection& conn,
                                                                                   std::string_view note_id) {
  return collect_all(
      conn, kCreditNoteTaxSql, note_id,
      models::RowReader<models::CreditNoteTaxBreakdown>{});
}

bool any_station_counter_printer(db::Connection& conn) {
  auto count = conn.query_one<std::int64_t>(kStationCounterCountSql);
  return count.ok() && *count > 0;
}

std::vector<std::pair<std::string, std::string>> query_station_display_names(db::Connection& conn) {
  std::vector<std::pair<std::string, std::string>> out;
  auto stmt = conn.prepare_cached(kDisplayNamesSql);
  if (!stmt) return out;
  for (;;) {
    auto has = stmt->step();
    if (!has.ok() || !*has) break;
    auto station = models::from_row<models::StationDisplayName>(stmt->row());
    if (!station.ok()) continue;
    std::string key = std::move(station->name);
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.emplace_back(std::move(key), std::move(station->display_name));
  }
  return out;
}

}  // namespace tavolyn::print_commands
