#include "sync/full_sync/day_bundle.hpp"

#include <gtest/gtest.h>

#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

FullSyncBundle day_bundle_of(db::Connection& c) {
  FullSyncBundle b;
  b.terminal_id = "T2";
  b.sync_date = "2026-12-19";
  b.orders = rows_of<models::Order>(c, "orders");
  b.order_items = rows_of<models::OrderItem>(c, "order_items");
  b.kots = rows_of<models::SyncKot>(c, "kots");
  b.kot_items = rows_of<models::SyncKotItem>(c, "kot_items");
  b.payments = rows_of<models::Payment>(c, "payments");
  b.credit_notes = rows_of<models::CreditNote>(c, "credit_notes");
  b.payment_refunds = rows_of<models::PaymentRefund>(c, "payment_refunds");
  b.aggregator_orders = rows_of<models::AggregatorOrder>(c, "aggregator_orders");
  b.audit_logs = rows_of<models::AuditLog>(c, "audit_logs");
  b.z_reports = rows_of<models::ZReport>(c, "z_reports");
  b.reservations = rows_of<models::Reservation>(c, "reservations");
  b.waitlist = rows_of<models::WaitlistEntry>(c, "waitlist");
  b.order_tax_breakdowns = rows_of<models::OrderTaxBreakdown>(c, "order_tax_breakdown");
  b.credit_note_tax_breakdowns = rows_of<models::CreditNoteTaxBreakdown>(c, "credit_note_tax_breakdown");
  b.payment_refund_tax_breakdowns = rows_of<models::PaymentRefundTaxBreakdown>(c, "payment_refund_tax_breakdown");
  b.z_report_tax_breakdowns = rows_of<models::ZReportTaxBreakdown>(c, "z_report_tax_breakdown");
  b.credit_transactions = rows_of<models::CreditTransaction>(c, "credit_transactions");
  b.suppliers = rows_of<models::SyncSupplier>(c, "suppliers");
  b.purchase_orders = rows_of<models::SyncPurchaseOrder>(c, "purchase_orders");
  b.purchase_order_items = rows_of<models::SyncPurchaseOrderItem>(c, "purchase_order_items");
  b.customers = rows_of<models::Customer>(c, "customers");
  read_day_ledgers(c, b);
  auto wired = read_full_sync_bundle(serialize_full_sync_bundle(b));
  EXPECT_TRUE(wired.ok()) << (wired ? "" : wired.error());
  return wired ? std::move(*wired) : b;
}

}  // namespace tavolyn::sync::full_sync
