#include "commands/printing/print_store.hpp"

#include "commands/orders/order_store.hpp"
#include "commands/printing/print_results.hpp"
#include "printing/driver.hpp"
#include "printing/kot.hpp"

namespace tavolyn::print_commands {
namespace {

using db::DbResult;
using db::Row;

constexpr std::string_view kKotPrinterSettingsSql = "SELECT printer_kot, kot_paper_width FROM settings WHERE id = 1";

constexpr std::string_view kKotByIdSql =
    "SELECT id, order_id, kot_number, station, status, priority, printed, printed_at, terminal_id, version, created_at\n"
    "                 FROM kots WHERE id = ?1";

constexpr std::string_view kKotItemsSql =
    "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, created_at\n"
    "                 FROM kot_items WHERE kot_id = ?1";

constexpr std::string_view kOrderKotListSql =
    "SELECT id, order_number, order_type, status, payment_mode, table_number, customer_name, customer_phone, "
    "customer_gstin, subtotal, tax_amount, cgst_amount, sgst_amount, COALESCE(discount_amount, 0), discount_type, "
    "discount_reason, coupon_id, coupon_code, COALESCE(offer_discount_amount, 0), offer_id, "
    "COALESCE(loyalty_points_redeemed, 0), COALESCE(loyalty_redemption_amount, 0), COALESCE(loyalty_points_earned, 0), "
    "COALESCE(loyalty_points_reversed, 0), COALESCE(loyalty_amount_restored, 0), service_charge, packaging_charge, "
    "round_off, grand_total, notes, cancel_reason, created_by, customer_id, terminal_id, version, synced, synced_at, "
    "picked_up_at, created_at, updated_at, COALESCE(source, 'pos'), token_number, COALESCE(vat_amount, 0), "
    "COALESCE(food_subtotal, 0), COALESCE(liquor_subtotal, 0) FROM orders WHERE id = ?";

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

constexpr std::string_view kStationPrinterSql =
    "SELECT address, paper_width FROM station_printers WHERE station = ?1 COLLATE NOCASE AND is_active = 1";

constexpr std::string_view kStationCounterPrinterSql =
    "SELECT counter_address, counter_paper_width FROM station_printers WHERE station = ?1 COLLATE NOCASE AND "
    "is_active = 1";

constexpr std::string_view kTokenSlipSettingsSql =
    "SELECT restaurant_name, printer_counter, counter_paper_width, COALESCE(currency, 'INR'), COALESCE(locale, "
    "'en-IN') FROM settings WHERE id = 1";

constexpr std::string_view kCancellationKotSql = "SELECT kot_number, station, order_id FROM kots WHERE id = ?1";

constexpr std::string_view kCancellationOrderSql =
    "SELECT order_number, order_type, table_number, customer_name FROM orders WHERE id = ?1";

constexpr std::string_view kReportPrinterSql = "SELECT printer_bill, bill_paper_width FROM settings WHERE id = 1";

constexpr std::string_view kPrinterSettingsSql =
    "SELECT printer_bill, printer_kot, bill_paper_width, kot_paper_width,\n"
    "                COALESCE(print_relay_enabled, 0), COALESCE(print_relay_port, 9100),\n"
    "                printer_counter, counter_paper_width\n"
    "                FROM settings WHERE id = 1";

constexpr std::string_view kStationPrintersSql =
    "SELECT station, address, paper_width, is_active, counter_address, counter_paper_width FROM station_printers "
    "ORDER BY station";

constexpr std::string_view kDistinctStationsSql =
    "SELECT DISTINCT station FROM menu_items WHERE station IS NOT NULL AND station != '' ORDER BY station";

constexpr std::string_view kBillPaperWidthSql = "SELECT bill_paper_width FROM settings WHERE id = 1";

constexpr std::string_view kCreditPaymentSql =
    "SELECT customer_id, amount, payment_method, reference_number, balance_after, created_at\n"
    "                 FROM credit_transactions WHERE id = ?1 AND transaction_type = 'payment'";

constexpr std::string_view kReceiptCustomerSql = "SELECT name, phone FROM customers WHERE id = ?1";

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
  std::vector<T> out;
  for (;;) {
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
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  return collect(stmt, read);
}

DbResult<models::Kot> kot_from_row(const Row& r) {
  models::Kot k;
  k.id = TRY(r.get<std::string>(0));
  k.order_id = TRY(r.get<std::string>(1));
  k.kot_number = TRY(r.get<std::string>(2));
  k.station = TRY(r.get<std::string>(3));
  k.status = TRY(r.get<std::string>(4));
  k.priority = TRY(r.get<OptText>(5)).value_or("normal");
  k.printed = TRY(r.get<std::int32_t>(6)) != 0;
  k.printed_at = TRY(r.get<OptText>(7));
  k.terminal_id = TRY(r.get<OptText>(8));
  k.version = r.get<std::int32_t>(9).value_or(1);
  k.created_at = TRY(r.get<std::string>(10));
  return k;
}

DbResult<models::KotItem> kot_item_from_row(const Row& r) {
  models::KotItem i;
  i.id = TRY(r.get<std::string>(0));
  i.kot_id = TRY(r.get<std::string>(1));
  i.order_item_id = TRY(r.get<std::string>(2));
  i.item_name = TRY(r.get<std::string>(3));
  i.variant_name = TRY(r.get<OptText>(4));
  i.quantity = TRY(r.get<std::int32_t>(5));
  i.notes = TRY(r.get<OptText>(6));
  i.created_at = TRY(r.get<std::string>(7));
  i.status = "pending";
  return i;
}

DbResult<commands::StationPrinter> station_printer_from_row(const Row& r) {
  commands::StationPrinter p;
  p.station = TRY(r.get<std::string>(0));
  p.address = TRY(r.get<std::string>(1));
  p.paper_width = TRY(r.get<std::string>(2));
  p.is_active = TRY(r.get<std::int32_t>(3)) != 0;
  p.counter_address = TRY(r.get<OptText>(4));
  p.counter_paper_width = TRY(r.get<OptText>(5));
  return p;
}

DbResult<models::Payment> bill_payment_from_row(const Row& r) {
  models::Payment p;
  p.id = TRY(r.get<std::string>(0));
  p.order_id = TRY(r.get<std::string>(1));
  p.amount = TRY(r.get<double>(2));
  p.payment_method = TRY(r.get<std::string>(3));
  p.reference_number = TRY(r.get<OptText>(4));
  p.status = TRY(r.get<std::string>(5));
  p.received_amount = TRY(r.get<std::optional<double>>(6));
  p.change_amount = TRY(r.get<std::optional<double>>(7));
  p.created_at = TRY(r.get<std::string>(8));
  return p;
}

}  // namespace

DbResult<KotPrinterSettings> query_kot_printer_settings(db::Connection& conn) {
  return conn.query_row(kKotPrinterSettingsSql, [](const Row& r) -> DbResult<KotPrinterSettings> {
    return KotPrinterSettings{TRY(r.get<OptText>(0)), TRY(r.get<OptText>(1))};
  });
}

DbResult<models::Kot> query_kot_by_id(db::Connection& conn, std::string_view kot_id) {
  return conn.query_row(kKotByIdSql, kot_from_row, kot_id);
}

Result<std::vector<models::KotItem>, KotItemsError> query_kot_items(db::Connection& conn, std::string_view kot_id) {
  auto stmt = conn.prepare_cached(kKotItemsSql);
  if (!stmt) return err(KotItemsError{KotItemsError::Step::prepare, std::move(stmt).error()});
  if (auto bound = stmt->bind_all(kot_id); !bound) {
    return err(KotItemsError{KotItemsError::Step::query, std::move(bound).error()});
  }
  auto items = collect(*stmt, kot_item_from_row);
  (void)stmt->reset();
  std::vector<models::KotItem*> lines;
  for (auto& item : items) lines.push_back(&item);
  if (auto named = orders::attach_addon_names(conn, lines); !named) {
    return err(KotItemsError{KotItemsError::Step::query, std::move(named).error()});
  }
  return items;
}

DbResult<models::Order> order_from_print_row(const Row& r, OrderColumns list) {
  // Positions in the KOT list; the bill list has `customer_id` seventh, which
  // moves the columns between it and `terminal_id` one place on.
  const bool bill = list == OrderColumns::bill;
  auto at = [bill](int kot_position) { return bill && kot_position >= 6 && kot_position < 32 ? kot_position + 1 : kot_position; };
  models::Order o;
  o.id = TRY(r.get<std::string>(at(0)));
  o.order_number = TRY(r.get<std::string>(at(1)));
  o.order_type = TRY(r.get<std::string>(at(2)));
  o.status = TRY(r.get<std::string>(at(3)));
  o.payment_mode = TRY(r.get<OptText>(at(4)));
  o.table_number = TRY(r.get<OptText>(at(5)));
  if (bill) o.customer_id = TRY(r.get<OptText>(6));
  o.customer_name = TRY(r.get<OptText>(at(6)));
  o.customer_phone = TRY(r.get<OptText>(at(7)));
  o.customer_gstin = TRY(r.get<OptText>(at(8)));
  o.subtotal = TRY(r.get<double>(at(9)));
  o.tax_amount = TRY(r.get<double>(at(10)));
  o.cgst_amount = TRY(r.get<double>(at(11)));
  o.sgst_amount = TRY(r.get<double>(at(12)));
  o.discount_amount = TRY(r.get<double>(at(13)));
  o.discount_type = TRY(r.get<OptText>(at(14)));
  o.discount_reason = TRY(r.get<OptText>(at(15)));
  o.coupon_id = TRY(r.get<OptText>(at(16)));
  o.coupon_code = TRY(r.get<OptText>(at(17)));
  o.offer_discount_amount = TRY(r.get<double>(at(18)));
  o.offer_id = TRY(r.get<OptText>(at(19)));
  o.loyalty_points_redeemed = TRY(r.get<std::int32_t>(at(20)));
  o.loyalty_redemption_amount = TRY(r.get<double>(at(21)));
  o.loyalty_points_earned = TRY(r.get<std::int32_t>(at(22)));
  o.loyalty_points_reversed = TRY(r.get<std::int32_t>(at(23)));
  o.loyalty_amount_restored = TRY(r.get<double>(at(24)));
  o.service_charge = TRY(r.get<double>(at(25)));
  o.packaging_charge = TRY(r.get<double>(at(26)));
  o.round_off = TRY(r.get<double>(at(27)));
  o.grand_total = TRY(r.get<double>(at(28)));
  o.notes = TRY(r.get<OptText>(at(29)));
  o.cancel_reason = TRY(r.get<OptText>(at(30)));
  o.created_by = TRY(r.get<OptText>(at(31)));
  if (!bill) o.customer_id = TRY(r.get<OptText>(32));
  o.terminal_id = TRY(r.get<OptText>(33));
  o.version = r.get<std::int32_t>(34).value_or(1);
  o.synced = TRY(r.get<std::int32_t>(35)) != 0;
  o.synced_at = TRY(r.get<OptText>(36));
  o.picked_up_at = TRY(r.get<OptText>(37));
  o.created_at = TRY(r.get<std::string>(38));
  o.updated_at = TRY(r.get<std::string>(39));
  o.source = r.get<std::string>(40).value_or(std::string(models::kDefaultOrderSource));
  o.token_number = TRY(r.get<std::optional<std::int32_t>>(41));
  o.vat_amount = TRY(r.get<double>(42));
  o.food_subtotal = TRY(r.get<double>(43));
  o.liquor_subtotal = TRY(r.get<double>(44));
  return o;
}

DbResult<models::Order> query_order_for_print(db::Connection& conn, std::string_view order_id, OrderColumns list) {
  return conn.query_row(list == OrderColumns::bill ? kOrderBillListSql : kOrderKotListSql,
                        [list](const Row& r) { return order_from_print_row(r, list); }, order_id);
}

std::optional<std::string> query_platform_order_number(db::Connection& conn, std::string_view order_id) {
  auto number = conn.query_row(kPlatformNumberSql, [](const Row& r) { return r.get<OptText>(0); }, order_id);
  return number.ok() ? std::move(number).value() : std::nullopt;
}

std::optional<StationTarget> find_station_printer(db::Connection& conn, std::string_view station) {
  auto found = conn.query_row(
      kStationPrinterSql,
      [](const Row& r) -> DbResult<StationTarget> {
        std::string address = TRY(r.get<std::string>(0));
        std::string width = TRY(r.get<std::string>(1));
        return StationTarget{std::move(address), width != printing::kWidth58};
      },
      station);
  if (!found) return std::nullopt;
  return std::move(found).value();
}

DbResult<StationCounterPrinter> query_station_counter_printer(db::Connection& conn, std::string_view station) {
  return conn.query_row(
      kStationCounterPrinterSql,
      [](const Row& r) -> DbResult<StationCounterPrinter> {
        return StationCounterPrinter{TRY(r.get<OptText>(0)), TRY(r.get<OptText>(1))};
      },
      station);
}

DbResult<TokenSlipSettings> query_token_slip_settings(db::Connection& conn) {
  return conn.query_row(kTokenSlipSettingsSql, [](const Row& r) -> DbResult<TokenSlipSettings> {
    return TokenSlipSettings{TRY(r.get<std::string>(0)), TRY(r.get<OptText>(1)), TRY(r.get<OptText>(2)),
                             TRY(r.get<std::string>(3)), TRY(r.get<std::string>(4))};
  });
}

DbResult<CancellationKotHeader> query_cancellation_kot_header(db::Connection& conn, std::string_view kot_id) {
  return conn.query_row(
      kCancellationKotSql,
      [](const Row& r) -> DbResult<CancellationKotHeader> {
        return CancellationKotHeader{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                                     TRY(r.get<std::string>(2))};
      },
      kot_id);
}

DbResult<CancellationOrderHeader> query_cancellation_order_header(db::Connection& conn, std::string_view order_id) {
  return conn.query_row(
      kCancellationOrderSql,
      [](const Row& r) -> DbResult<CancellationOrderHeader> {
        return CancellationOrderHeader{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                                       TRY(r.get<OptText>(2)), TRY(r.get<OptText>(3))};
      },
      order_id);
}

DbResult<ReportPrinterRow> query_report_printer(db::Connection& conn) {
  return conn.query_row(kReportPrinterSql, [](const Row& r) -> DbResult<ReportPrinterRow> {
    return ReportPrinterRow{TRY(r.get<OptText>(0)), TRY(r.get<OptText>(1))};
  });
}

Result<printing::PrinterConfig, AppError> resolve_report_printer(db::Connection& conn) {
  auto row = query_report_printer(conn);
  if (!row) return err(AppError::database(std::move(row).error()));
  if (!row->printer_bill) return err(printer_not_configured_error("Bill"));
  return printing::make_printer_target("Report Printer", *row->printer_bill, printing::is_80mm(row->bill_paper_width));
}

DbResult<PrinterSettingsRow> query_printer_settings(db::Connection& conn) {
  return conn.query_row(kPrinterSettingsSql, [](const Row& r) -> DbResult<PrinterSettingsRow> {
    PrinterSettingsRow s;
    s.printer_bill = TRY(r.get<OptText>(0));
    s.printer_kot = TRY(r.get<OptText>(1));
    s.bill_paper_width = TRY(r.get<OptText>(2));
    s.kot_paper_width = TRY(r.get<OptText>(3));
    s.relay_enabled = TRY(r.get<std::int32_t>(4));
    s.relay_port = TRY(r.get<std::int32_t>(5));
    s.printer_counter = TRY(r.get<OptText>(6));
    s.counter_paper_width = TRY(r.get<OptText>(7));
    return s;
  });
}

DbResult<std::vector<commands::StationPrinter>> list_station_printers(db::Connection& conn) {
  return collect_query(conn, kStationPrintersSql, station_printer_from_row);
}

DbResult<std::vector<std::string>> collect_distinct_stations(db::Connection& conn) {
  return collect_query(conn, kDistinctStationsSql, [](const Row& r) { return r.get<std::string>(0); });
}

DbResult<std::optional<std::string>> query_bill_paper_width(db::Connection& conn) {
  return conn.query_row(kBillPaperWidthSql, [](const Row& r) { return r.get<OptText>(0); });
}

DbResult<CreditPaymentRow> query_credit_payment(db::Connection& conn, std::string_view transaction_id) {
  return conn.query_row(
      kCreditPaymentSql,
      [](const Row& r) -> DbResult<CreditPaymentRow> {
        return CreditPaymentRow{TRY(r.get<std::string>(0)), TRY(r.get<double>(1)), TRY(r.get<OptText>(2)),
                                TRY(r.get<OptText>(3)),     TRY(r.get<double>(4)), TRY(r.get<std::string>(5))};
      },
      transaction_id);
}

DbResult<CustomerRow> query_receipt_customer(db::Connection& conn, std::string_view customer_id) {
  return conn.query_row(
      kReceiptCustomerSql,
      [](const Row& r) -> DbResult<CustomerRow> {
        return CustomerRow{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      },
      customer_id);
}

DbResult<std::vector<models::Payment>> collect_bill_payments(db::Connection& conn, std::string_view order_id) {
  return collect_query(conn, kBillPaymentsSql, bill_payment_from_row, order_id);
}

}  // namespace tavolyn::print_commands
