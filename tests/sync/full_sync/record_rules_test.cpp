#include <gtest/gtest.h>

#include <string>

#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/record_rules.hpp"
#include "sync/full_sync/record_shape.hpp"

// Every row record of the bundle, each with the one line that fixes its wire
// form: its keys in order, their kinds, which may be null and which default.
// The reading rules of each are then derived from its declaration.

namespace tavolyn::sync::testing {
namespace {

using namespace tavolyn::models;
using full_sync::ImportStats;

template <class R>
class RowRecord : public ::testing::Test {};

struct Shapes {
  template <class R>
  static std::string of();
};

template <>
std::string Shapes::of<SyncKot>() {
  return "id text, orderId text, kotNumber text, station text, status text, priority text, "
         "printed bool, printedAt text?, terminalId text?, captainId text?, version int, "
         "createdAt text, acknowledgedAt text?, preparingAt text?, readyAt text?, servedAt text?, "
         "completedAt text?, stockDeductedAt text?, businessDate text?";
}
template <>
std::string Shapes::of<SyncKotItem>() {
  return "id text, kotId text, orderItemId text, itemName text, variantName text?, quantity int, "
         "cancelledQty int, notes text?, status text, allergens text?, createdAt text";
}
template <>
std::string Shapes::of<SyncUser>() {
  return "id text, username text, displayName text, role text, passwordHash text, pin text?, "
         "email text?, phone text?, isActive bool, lastLoginAt text?, createdBy text?, "
         "createdAt text, updatedAt text, mustChangePassword bool = false, roleId text?, "
         "alertSoundEnabled bool = true";
}
template <>
std::string Shapes::of<SyncRolePermission>() {
  return "roleId text, permissionId text, createdAt text?";
}
template <>
std::string Shapes::of<SyncSupplier>() {
  return "id text, name text, contactPerson text?, phone text?, email text?, address text?, "
         "gstNumber text?, paymentTerms text?, notes text?, isActive int, createdAt text, "
         "updatedAt text";
}
template <>
std::string Shapes::of<SyncStockItem>() {
  return "id text, name text, sku text?, unit text, currentStock real, minimumStock real, "
         "costPerUnit real, supplierId text?, expiryDate text?, storageLocation text?, notes text?, "
         "isActive int, isLiquor int, bottleSizeMl int?, defaultPegMl int?, "
         "currentOpenBottles int?, currentSealedBottles real?, alcoholPercentage real?, "
         "createdAt text, updatedAt text";
}
template <>
std::string Shapes::of<SyncStockMovement>() {
  return "id text, stockItemId text, movementType text, quantity real, unitCost real?, "
         "referenceType text?, referenceId text?, fromOutlet text?, toOutlet text?, "
         "locationId text?, reason text?, notes text?, permitNumber text?, invoiceNumber text?, "
         "createdBy text?, terminalId text?, createdAt text, businessDate text?";
}
template <>
std::string Shapes::of<SyncPurchaseOrder>() {
  return "id text, poNumber text, supplierId text, status text, orderDate text, expectedDate text?, "
         "receivedDate text?, subtotal real, taxAmount real, discountAmount real, total real, "
         "shortageAmount real?, notes text?, createdBy text?, terminalId text?, createdAt text, "
         "updatedAt text";
}
template <>
std::string Shapes::of<SyncPurchaseOrderItem>() {
  return "id text, purchaseOrderId text, stockItemId text, orderedQuantity real, "
         "receivedQuantity real, unitCost real, taxRate real, totalCost real, notes text?, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncStockAlert>() {
  return "id text, stockItemId text, alertType text, message text, thresholdValue real?, "
         "currentValue real?, isRead int, isResolved int, resolvedAt text?, resolvedBy text?, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncBarWastageRecord>() {
  return "id text, stockItemId text, wastageType text, quantityMl real, quantityBottles real, "
         "estimatedValue real, reason text, status text, approvedBy text?, approvalAt text?, "
         "rejectedReason text?, recordedBy text, terminalId text?, notes text?, "
         "exceedsThreshold int, thresholdPercent real?, locationId text?, openBottleId text?, "
         "photoPath text?, createdAt text, updatedAt text, businessDate text?";
}
template <>
std::string Shapes::of<SyncOrderItemAddon>() {
  return "id text, orderItemId text, addonId text, addonName text, price real, createdAt text";
}
template <>
std::string Shapes::of<SyncOrderOffer>() {
  return "id text, orderId text, offerId text, offerName text, discountAmount real, "
         "appliedAutomatically bool, itemsAffected text?, createdAt text";
}
template <>
std::string Shapes::of<SyncCreditNoteItem>() {
  return "id text, creditNoteId text, orderItemId text, itemName text, variantName text?, "
         "quantity int, unitPrice real, taxRate real, totalPrice real, hsnCode text?, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncOrderCancellation>() {
  return "id text, orderId text, orderItemId text?, itemName text?, originalQty int?, "
         "cancelledQty int, cancelType text, reason text, cancelledBy text?, cancelledByName text?, "
         "authLevel text, amountImpact real, createdAt text";
}
template <>
std::string Shapes::of<SyncKotStatusChange>() {
  return "id text, kotId text, orderId text, oldStatus text, newStatus text, changedBy text?, "
         "changedByName text?, reason text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncKotCancellation>() {
  return "id text, kotId text, orderId text, reason text, cancelledBy text?, cancelledByName text?, "
         "authLevel text, itemsCancelled int, amountImpact real, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncLoyaltyTransaction>() {
  return "id text, customerId text, transactionType text, points int, balanceAfter int, "
         "orderId text?, referenceId text?, description text?, createdBy text?, createdAt text";
}
template <>
std::string Shapes::of<SyncCouponUsage>() {
  return "id text, couponId text, orderId text, customerPhone text?, discountApplied real, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncOfferUsage>() {
  return "id text, offerId text, orderId text, customerPhone text?, discountApplied real, "
         "itemsAffected text?, createdAt text";
}
template <>
std::string Shapes::of<SyncDiscountLog>() {
  return "id text, orderId text, orderItemId text?, discountType text, discountValue real, "
         "discountAmount real, reasonId text?, reasonText text?, couponId text?, "
         "approvedByPin bool, createdAt text";
}
template <>
std::string Shapes::of<SyncShift>() {
  return "id text, userId text, userName text, startAt text, endAt text?, openingCash real, "
         "closingCash real?, expectedCash real?, cashVariance real?, status text, notes text?, "
         "terminalId text?, createdAt text, updatedAt text?";
}
template <>
std::string Shapes::of<SyncCashDeclaration>() {
  return "id text, declarationDate text, denominations text, declaredTotal real, expectedCash real, "
         "variance real, notes text?, createdBy text?, createdAt text, terminalId text?";
}
template <>
std::string Shapes::of<SyncCashEntry>() {
  return "id text, entryType text, amount real, reason text, notes text?, userId text, "
         "userName text, terminalId text?, businessDate text?, createdAt text";
}
template <>
std::string Shapes::of<SyncSettlementRecord>() {
  return "id text, settlementDate text, paymentMethod text, gatewayName text?, posAmount real, "
         "settledAmount real, gatewayFees real, difference real, status text, bankReference text?, "
         "notes text?, settledBy text?, settledByName text?, terminalId text?, expectedFees real?, "
         "expectedFeeBreakdown text?, createdAt text, updatedAt text?";
}
template <>
std::string Shapes::of<SyncBottlePour>() {
  return "id text, openBottleId text, orderItemId text?, quantityMl real, pourType text, "
         "balanceAfterMl real, createdBy text?, createdAt text";
}
template <>
std::string Shapes::of<SyncOpenBottle>() {
  return "id text, stockItemId text, locationId text, bottleSizeMl int, openedAt text, "
         "openedBy text?, initialMl real, currentMl real, status text, closedAt text?, "
         "closedReason text?, notes text?, createdAt text, updatedAt text?";
}
template <>
std::string Shapes::of<SyncPhysicalCount>() {
  return "id text, countDate text, countTime text, locationId text, status text, countedBy text, "
         "completedAt text?, notes text?, createdAt text, updatedAt text?";
}
template <>
std::string Shapes::of<SyncPhysicalCountItem>() {
  return "id text, physicalCountId text, stockItemId text, openBottleId text?, countType text, "
         "sealedCount int, tenthsLevel int?, actualMl real?, theoreticalMl real, varianceMl real?, "
         "varianceValue real?, notes text?, createdAt text";
}
template <>
std::string Shapes::of<SyncFoodWastageRecord>() {
  return "id text, stockItemId text, locationId text, categoryId text, quantity real, unit text, "
         "estimatedValue real, reason text, status text, approvedBy text?, approvalAt text?, "
         "rejectedReason text?, rejectedBy text?, rejectedAt text?, recordedBy text, "
         "terminalId text?, notes text?, photoPath text?, businessDate text?, createdAt text, "
         "updatedAt text?";
}
template <>
std::string Shapes::of<SyncDailyAggregate>() {
  return "id text, aggregateDate text, totalOrders int, completedOrders int, cancelledOrders int, "
         "grossSales real, netSales real, discountAmount real, taxCollected real, cgstAmount real, "
         "sgstAmount real, serviceCharge real, packagingCharge real, totalItemsSold int, "
         "byPaymentMethod text?, byOrderType text?, byCategory text?, hourlySales text?, "
         "peakHour int?, peakHourSales real?, computedAt text?, createdAt text";
}
template <>
std::string Shapes::of<SyncMenuItemAudit>() {
  return "id text, itemId text, itemName text, fieldChanged text, oldValue text?, newValue text?, "
         "changedBy text?, changedByName text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncTableOperationsAudit>() {
  return "id text, operationType text, details text?, performedBy text?, performedByName text?, "
         "reason text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncAggregatorEvent>() {
  return "id int, platform text, eventType text, payload text, status text, attempts int, "
         "maxAttempts int, lastAttempt text?, errorMessage text?, createdAt text";
}
template <>
std::string Shapes::of<SyncAggregatorReconciliation>() {
  return "id text, platform text, startDate text, endDate text, filename text, totalRows int, "
         "matchedCount int, mismatchCount int, missingInPosCount int, missingInPayoutCount int, "
         "resolvedCount int, disputedCount int, totalPayoutAmount real, totalPosAmount real, "
         "totalCommissionCsv real, totalCommissionExpected real, status text, "
         "settlementRecordId text?, createdBy text?, createdByName text?, createdAt text, "
         "updatedAt text?";
}
template <>
std::string Shapes::of<SyncAggregatorPayoutRow>() {
  return "id text, reconciliationId text, platformOrderId text?, orderDate text?, orderAmount real, "
         "commissionAmount real, payoutAmount real, otherDeductions real, rawData text?, "
         "rowNumber int?, createdAt text";
}
template <>
std::string Shapes::of<SyncAggregatorReconResult>() {
  return "id text, reconciliationId text, payoutRowId text?, orderId text?, "
         "aggregatorOrderId text?, platformOrderId text?, matchStatus text, csvOrderAmount real?, "
         "csvCommission real?, csvPayout real?, posOrderAmount real?, posCommission real?, "
         "amountDifference real, commissionDifference real, payoutDifference real, "
         "resolutionStatus text, disputeReason text?, resolutionNotes text?, resolvedBy text?, "
         "resolvedByName text?, resolvedAt text?, createdAt text";
}
template <>
std::string Shapes::of<AggregatorOrder>() {
  return "id text, orderId text, platform text, platformOrderId text, platformOrderNumber text?, "
         "status text, riderName text?, riderPhone text?, riderStatus text?, "
         "estimatedDeliveryTime text?, customerName text?, customerPhone text?, "
         "deliveryAddress text?, deliveryInstructions text?, platformCommission real, "
         "platformDiscount real = 0.0, platformData text?, createdAt text, updatedAt text, "
         "businessDate text?";
}
template <>
std::string Shapes::of<ImportStats>() {
  return "orders u64, orderItems u64, kots u64, kotItems u64, payments u64, creditNotes u64, users u64 = 0, "
         "rolePermissions u64 = 0, aggregatorOrders u64 = 0, auditLogs u64 = 0, zReports u64 = 0, "
         "reservations u64 = 0, waitlist u64 = 0, orderTaxBreakdowns u64 = 0, creditNoteTaxBreakdowns u64 = 0, "
         "paymentRefundTaxBreakdowns u64 = 0, zReportTaxBreakdowns u64 = 0, creditTransactions u64 = 0, "
         "categories u64 = 0, menuItems u64 = 0, suppliers u64 = 0, stockItems u64 = 0, stockMovements u64 = 0, "
         "purchaseOrders u64 = 0, purchaseOrderItems u64 = 0, stockAlerts u64 = 0, barWastageRecords u64 = 0, "
         "customers u64 = 0, paymentsReconciled u64 = 0, settingsUpdated bool = false";
}

using RowRecords = ::testing::Types<
    SyncKot,
    SyncKotItem,
    SyncUser,
    SyncRolePermission,
    SyncSupplier,
    SyncStockItem,
    SyncStockMovement,
    SyncPurchaseOrder,
    SyncPurchaseOrderItem,
    SyncStockAlert,
    SyncBarWastageRecord,
    SyncOrderItemAddon,
    SyncOrderOffer,
    SyncCreditNoteItem,
    SyncOrderCancellation,
    SyncKotStatusChange,
    SyncKotCancellation,
    SyncLoyaltyTransaction,
    SyncCouponUsage,
    SyncOfferUsage,
    SyncDiscountLog,
    SyncShift,
    SyncCashDeclaration,
    SyncCashEntry,
    SyncSettlementRecord,
    SyncBottlePour,
    SyncOpenBottle,
    SyncPhysicalCount,
    SyncPhysicalCountItem,
    SyncFoodWastageRecord,
    SyncDailyAggregate,
    SyncMenuItemAudit,
    SyncTableOperationsAudit,
    SyncAggregatorEvent,
    SyncAggregatorReconciliation,
    SyncAggregatorPayoutRow,
    SyncAggregatorReconResult,
    AggregatorOrder,
    ImportStats>;
TYPED_TEST_SUITE(RowRecord, RowRecords);

TYPED_TEST(RowRecord, DeclarationHasItsWireShape) {
  EXPECT_EQ(record_shape<TypeParam>(), Shapes::of<TypeParam>());
}

TYPED_TEST(RowRecord, ReadingRulesFollowFromTheDeclaration) { expect_generated_rules<TypeParam>(); }

}  // namespace
}  // namespace tavolyn::sync::testing
