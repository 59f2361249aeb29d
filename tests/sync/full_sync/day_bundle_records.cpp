/*
 * Copies the dated records, suppliers and customers of a database into a bundle's lists; it
 * touches none of the lists filled by day_bundle_of or read_day_ledgers, so the order of those
 * calls doesn't matter.
 */
#include "sync/full_sync/day_bundle.hpp"

namespace tavolyn::sync::full_sync {

void read_day_records(db::Connection& c, FullSyncBundle& b) {
  b.aggregator_orders = rows_of<models::AggregatorOrder>(c, "aggregator_orders");
  b.audit_logs = rows_of<models::AuditLog>(c, "audit_logs");
  b.z_reports = rows_of<models::ZReport>(c, "z_reports");
  b.reservations = rows_of<models::Reservation>(c, "reservations");
  b.waitlist = rows_of<models::WaitlistEntry>(c, "waitlist");
  // The tax tables have singular names while the lists are plural; the string has to be the
  // table's name, since it goes into the query as it stands.
  b.order_tax_breakdowns = rows_of<models::OrderTaxBreakdown>(c, "order_tax_breakdown");
  b.credit_note_tax_breakdowns = rows_of<models::CreditNoteTaxBreakdown>(c, "credit_note_tax_breakdown");
  b.payment_refund_tax_breakdowns = rows_of<models::PaymentRefundTaxBreakdown>(c, "payment_refund_tax_breakdown");
  b.z_report_tax_breakdowns = rows_of<models::ZReportTaxBreakdown>(c, "z_report_tax_breakdown");
  b.credit_transactions = rows_of<models::CreditTransaction>(c, "credit_transactions");
  b.suppliers = rows_of<models::SyncSupplier>(c, "suppliers");
  b.purchase_orders = rows_of<models::SyncPurchaseOrder>(c, "purchase_orders");
  b.purchase_order_items = rows_of<models::SyncPurchaseOrderItem>(c, "purchase_order_items");
  b.customers = rows_of<models::Customer>(c, "customers");
}

}  // namespace tavolyn::sync::full_sync
