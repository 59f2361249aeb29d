#include "commands/report_printing/orders_reports_data.hpp"

#include <iterator>

#include "commands/credit/statements.hpp"
#include "commands/day_end/report_dates.hpp"
#include "commands/printing/report_rows.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "commands/report_printing/report_reads.hpp"
#include "commands/reports/delivery_reports.hpp"
#include "common/time.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::report_printing {
namespace {

namespace layout = printing::report;
using models::column;

constexpr std::string_view kPurchaseOrder =
    "SELECT po_number, status, order_date, expected_date, COALESCE(subtotal, 0) AS subtotal, "
    "COALESCE(tax_amount, 0) AS tax_amount, COALESCE(discount_amount, 0) AS discount_amount, "
    "COALESCE(total, 0) AS total, notes, supplier_id FROM purchase_orders WHERE id = ?1";
constexpr std::string_view kSupplier =
    "SELECT name, contact_person, phone, gst_number FROM suppliers WHERE id = ?1";
constexpr std::string_view kPurchaseOrderLines =
    "SELECT si.name AS item_name, si.unit AS unit, poi.ordered_quantity AS ordered_quantity, "
    "poi.unit_cost AS unit_cost, poi.total_cost AS total_cost FROM purchase_order_items poi "
    "LEFT JOIN stock_items si ON si.id = poi.stock_item_id WHERE poi.purchase_order_id = ?1 ORDER BY poi.id";


constexpr std::string_view kStatementCustomer =
    "SELECT c.name AS name, c.phone AS phone, COALESCE(c.credit_balance, 0) AS credit_balance, "
    "c.credit_limit AS credit_limit FROM customers c WHERE c.id = ?1";

struct OrderColumns {
  std::string po_number;
  std::string status;
  std::string order_date;
  std::optional<std::string> expected_date;
  double subtotal = 0;
  double tax_amount = 0;
  double discount_amount = 0;
  double total = 0;
  std::optional<std::string> notes;
  std::string supplier_id;
};
constexpr auto json_record(std::type_identity<OrderColumns>) {
  using O = OrderColumns;
  return json::record<O>("PurchaseOrderColumns", column("po_number", &O::po_number), column("status", &O::status),
                         column("order_date", &O::order_date), column("expected_date", &O::expected_date),
                         column("subtotal", &O::subtotal), column("tax_amount", &O::tax_amount),
                         column("discount_amount", &O::discount_amount), column("total", &O::total),
                         column("notes", &O::notes), column("supplier_id", &O::supplier_id));
}

struct SupplierColumns {
  std::string name;
  std::optional<std::string> contact_person;
  std::optional<std::string> phone;
  std::optional<std::string> gst_number;
};
constexpr auto json_record(std::type_identity<SupplierColumns>) {
  using S = SupplierColumns;
  return json::record<S>("PurchaseOrderSupplier", column("name", &S::name),
                         column("contact_person", &S::contact_person), column("phone", &S::phone),
                         column("gst_number", &S::gst_number));
}

struct StatementCustomer {
  std::string name;
  std::string phone;
  double credit_balance = 0;
  std::optional<double> credit_limit;  // none: the settings' default limit
};
constexpr auto json_record(std::type_identity<StatementCustomer>) {
  using C = StatementCustomer;
  return json::record<C>("StatementCustomer", column("name", &C::name), column("phone", &C::phone),
                         column("credit_balance", &C::credit_balance), column("credit_limit", &C::credit_limit));
}

// The lines of a query read through their column record.
template <class Line, class Columns>
db::DbResult<std::vector<Line>> sliced(db::Connection& conn, std::string_view sql, const std::string& start_date,
                                       const std::string& end_date) {
  auto rows = TRY(readable_rows<Columns>(conn, sql, start_date, end_date));
  return std::vector<Line>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

}  // namespace

Result<layout::PurchaseOrderPrintData> fetch_purchase_order_print_data(db::Connection& conn,
                                                                       const std::string& po_id) {
  layout::PurchaseOrderPrintData d;
  d.header = read_report_header(conn);
  if (auto contact = models::read_settings<models::ContactSettings>(conn)) {
    d.restaurant_address = contact->address.value_or("");
    d.restaurant_phone = contact->phone.value_or("");
  }
  auto order = conn.query_row(kPurchaseOrder, models::from_row<OrderColumns>, po_id);
  if (!order) {
    const std::string& text = order.error().message;
    return err(text.find("no rows") != std::string::npos ? std::string("Purchase order not found") : text);
  }
  d.po_number = std::move(order->po_number);
  d.status = std::move(order->status);
  d.order_date = std::move(order->order_date);
  d.expected_date = std::move(order->expected_date);
  d.subtotal = order->subtotal;
  d.tax_amount = order->tax_amount;
  d.discount_amount = order->discount_amount;
  d.total = order->total;
  d.notes = std::move(order->notes);
  if (auto supplier = conn.query_row(kSupplier, models::from_row<SupplierColumns>, order->supplier_id)) {
    d.supplier_name = std::move(supplier->name);
    d.supplier_contact = std::move(supplier->contact_person);
    d.supplier_phone = std::move(supplier->phone);
    d.supplier_gst = std::move(supplier->gst_number);
  }
  auto stmt = TRY(conn.prepare_cached(kPurchaseOrderLines));
  TRY(stmt.bind_all(po_id));
  for (auto& line : TRY(print_commands::collect_report_rows(stmt, print_commands::read_purchase_order_line_row))) {
    d.items.push_back({std::move(line.item_name), std::move(line.unit), line.ordered_quantity, line.unit_cost,
                       line.total_cost});
  }
  return d;
}

Result<layout::AggregatorReportPrintData> fetch_aggregator_report_print_data(db::Connection& conn,
                                                                             const commands::Services& services,
                                                                             const commands::Actor& actor,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date) {
  layout::AggregatorReportPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  // A range that holds no business date (reversed, or not dates) prints the
  // report of no orders, as a query over it would find none.
  if (!day_end::validate_report_date_range(start_date, end_date)) return d;
  // The screen's report: its figures are kept per business day, so a year
  // reads a few hundred kept rows instead of every platform order's lines.
  auto report = TRY(reports::get_aggregator_report(conn, services, actor, start_date, end_date, std::nullopt));
  for (auto& p : report.by_platform) {
    d.platforms.push_back({std::move(p.platform), p.order_count, p.revenue, p.cancelled_count, p.commission_total});
  }
  for (auto& t : report.gst_summary) {
    d.tax_split.push_back({std::move(t.platform), t.tax_exempt_orders, t.tax_exempt_value, t.tax_collected_orders,
                           t.tax_collected_value});
  }
  for (auto& c : report.cancellations) {
    d.cancellations.push_back({std::move(c.platform), c.cancelled_count, c.cancelled_amount});
  }
  constexpr std::size_t kTopItems = 10;
  for (auto& item : report.top_items) {
    if (d.top_items.size() == kTopItems) break;
    d.top_items.push_back({std::move(item.platform), std::move(item.item_name), item.quantity_sold});
  }
  d.total_revenue = report.total_revenue;
  d.total_orders = report.total_orders;
  d.total_cancelled = report.total_cancelled;
  d.avg_order_value = report.avg_order_value;
  return d;
}

Result<layout::CreditReportPrintData> fetch_credit_report_print_data(db::Connection& conn,
                                                                     const commands::Services& services,
                                                                     const commands::Actor& actor,
                                                                     const std::string& start_date,
                                                                     const std::string& end_date) {
  layout::CreditReportPrintData d;
  d.header = read_report_header(conn);
  auto report = TRY(credit::get_credit_report(conn, services, actor, start_date, end_date));
  d.start_date = start_date;
  d.end_date = end_date;
  d.total_credit_sales = report.total_credit_sales;
  d.total_credit_payments = report.total_credit_payments;
  d.net_outstanding_movement = report.net_outstanding_movement;
  d.current_total_outstanding = report.current_total_outstanding;
  d.total_credit_customers = report.total_credit_customers;
  for (auto& b : report.aging_buckets) d.aging_buckets.push_back({std::move(b.label), b.count, b.total_amount});
  for (auto& a : report.top_debtors) {
    d.top_debtors.push_back({std::move(a.customer_name), std::move(a.customer_phone), a.days_since_last_payment,
                             a.credit_balance, a.credit_limit});
  }
  return d;
}

Result<layout::CreditStatementPrintData> fetch_credit_statement_print_data(db::Connection& conn,
                                                                           const std::string& customer_id,
                                                                           const std::string& start_date,
                                                                           const std::string& end_date) {
  layout::CreditStatementPrintData d;
  d.header = read_report_header(conn);
  auto customer = conn.query_row(kStatementCustomer, models::from_row<StatementCustomer>, customer_id);
  if (!customer) return err("Customer not found: " + customer.error().message);
  if (!customer->credit_limit) {
    auto credit = models::find_settings<models::CreditSettings>(conn);
    if (!credit) return err("Customer not found: " + credit.error().message);
    customer->credit_limit = *credit ? (*credit)->default_credit_limit.value_or(5000) : 5000;
  }
  auto statement = TRY(credit::build_credit_statement(conn, customer_id, start_date, end_date));
  d.customer_name = std::move(customer->name);
  d.customer_phone = std::move(customer->phone);
  d.start_date = start_date;
  d.end_date = end_date;
  d.opening_balance = statement.opening_balance;
  d.closing_balance = statement.closing_balance;
  d.total_charges = statement.total_charges;
  d.total_payments = statement.total_payments;
  for (const auto& e : statement.entries) {
    d.lines.push_back({e.charge_amount, e.payment_amount, format_print_datetime(e.date),
                       layout::credit_statement_description(e.transaction_type, e.order_number, e.notes)});
  }
  d.credit_limit = *customer->credit_limit;
  d.available_credit = *customer->credit_limit - customer->credit_balance;
  return d;
}

}  // namespace tavolyn::report_printing
