/*
 * Fills a bundle from a database's tables, here and in two helpers, then returns what the reader
 * makes of the written text, so an import is fed what crossed the wire.
 */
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
  read_day_records(c, b);
  read_day_ledgers(c, b);
  auto wired = read_full_sync_bundle(serialize_full_sync_bundle(b));
  EXPECT_TRUE(wired.ok()) << (wired ? "" : wired.error());
  // After a failed round trip the unwired bundle goes back, with the failure recorded, so the
  // calling test runs on.
  return wired ? std::move(*wired) : b;
}

}  // namespace tavolyn::sync::full_sync
