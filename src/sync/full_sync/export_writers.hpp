#pragma once
// The record writer of each list of the full-sync bundle, instantiated once:
// in the export unit of the family that reads the list (its exporter writes
// each record as it streams), and declared extern here for every other unit
// of the export. Each unit of the export compiled its own copies, and in
// export.cpp, which writes every list, they were a quarter of its compile
// under the sanitizers.
//
// A record added to the bundle joins its family's list below, and the family
// unit instantiates it (TAVOLYN_FULL_SYNC_WRITERS in export_<family>.cpp); a
// list missing here still builds, only compiling its writer where it is used.

#include <string>

#include "json/json.hpp"
#include "sync/full_sync/bundle.hpp"

// export_sales.cpp
#define TAVOLYN_FULL_SYNC_SALES_RECORDS(X) \
  X(models::Order) \
  X(models::OrderItem) \
  X(models::SyncOrderItemAddon) \
  X(models::SyncOrderOffer) \
  X(models::SyncOrderCancellation) \
  X(models::SyncCouponUsage) \
  X(models::SyncOfferUsage) \
  X(models::SyncDiscountLog)

// export_money.cpp
#define TAVOLYN_FULL_SYNC_MONEY_RECORDS(X) \
  X(models::Payment) \
  X(models::CreditNote) \
  X(models::PaymentRefund) \
  X(models::ZReport) \
  X(models::OrderTaxBreakdown) \
  X(models::CreditNoteTaxBreakdown) \
  X(models::PaymentRefundTaxBreakdown) \
  X(models::ZReportTaxBreakdown) \
  X(models::SyncCreditNoteItem)

// export_kitchen.cpp
#define TAVOLYN_FULL_SYNC_KITCHEN_RECORDS(X) \
  X(models::SyncKot) \
  X(models::SyncKotItem) \
  X(models::Category) \
  X(models::MenuItem) \
  X(models::SyncKotStatusChange) \
  X(models::SyncKotCancellation) \
  X(models::SyncMenuItemAudit) \
  X(models::SyncTableOperationsAudit)

// export_accounts.cpp
#define TAVOLYN_FULL_SYNC_ACCOUNTS_RECORDS(X) \
  X(models::SyncUser) \
  X(models::SyncRolePermission) \
  X(models::AuditLog) \
  X(models::Reservation) \
  X(models::WaitlistEntry) \
  X(models::CreditTransaction) \
  X(models::SyncSupplier) \
  X(models::SyncStockItem) \
  X(models::SyncPurchaseOrder) \
  X(models::SyncPurchaseOrderItem) \
  X(models::Customer) \
  X(models::SyncLoyaltyTransaction) \
  X(models::SyncShift) \
  X(models::SyncCashDeclaration) \
  X(models::SyncCashEntry) \
  X(models::SyncSettlementRecord)

// export_stock.cpp
#define TAVOLYN_FULL_SYNC_STOCK_RECORDS(X) \
  X(models::AggregatorOrder) \
  X(models::SyncStockMovement) \
  X(models::SyncStockAlert) \
  X(models::SyncBarWastageRecord) \
  X(models::SyncBottlePour) \
  X(models::SyncOpenBottle) \
  X(models::SyncPhysicalCount) \
  X(models::SyncPhysicalCountItem) \
  X(models::SyncFoodWastageRecord) \
  X(models::SyncDailyAggregate) \
  X(models::SyncAggregatorEvent) \
  X(models::SyncAggregatorReconciliation) \
  X(models::SyncAggregatorPayoutRow) \
  X(models::SyncAggregatorReconResult)

#define TAVOLYN_FULL_SYNC_EXTERN_WRITER(R) extern template void write_json<R>(std::string&, const R&);
// The definitions, at namespace scope in the family's unit.
#define TAVOLYN_FULL_SYNC_WRITER(R) template void tavolyn::json::write_json<tavolyn::R>(std::string&, const tavolyn::R&);
#define TAVOLYN_FULL_SYNC_WRITERS(RECORDS) RECORDS(TAVOLYN_FULL_SYNC_WRITER)

namespace tavolyn::json {
TAVOLYN_FULL_SYNC_SALES_RECORDS(TAVOLYN_FULL_SYNC_EXTERN_WRITER)
TAVOLYN_FULL_SYNC_MONEY_RECORDS(TAVOLYN_FULL_SYNC_EXTERN_WRITER)
TAVOLYN_FULL_SYNC_KITCHEN_RECORDS(TAVOLYN_FULL_SYNC_EXTERN_WRITER)
TAVOLYN_FULL_SYNC_ACCOUNTS_RECORDS(TAVOLYN_FULL_SYNC_EXTERN_WRITER)
TAVOLYN_FULL_SYNC_STOCK_RECORDS(TAVOLYN_FULL_SYNC_EXTERN_WRITER)
}  // namespace tavolyn::json
