// The row records of the day summaries, the audits and the delivery
// aggregators, with the import's counts.
#include "sync/full_sync/record_rules_cases.hpp"

namespace tavolyn::sync::testing {
namespace {

using namespace tavolyn::models;
using full_sync::ImportStats;

// Each entry is a key and its kind, in order; `?` marks a value that may be absent, and `= value`
// a default.
template <>
std::string Shapes::of<SyncDailyAggregate>() {
  // The int and real kinds differ in what they read: expect_generated_rules has an int refuse
  // `1.0`, while a real takes an integer such as `-250`.
  return "id text, aggregateDate text, totalOrders int, completedOrders int, cancelledOrders int, "
         "grossSales real, netSales real, discountAmount real, taxCollected real, cgstAmount real, "
         "sgstAmount real, serviceCharge real, packagingCharge real, totalItemsSold int, "
         "byPaymentMethod text?, byOrderType text?, byCategory text?, hourlySales text?, "
         "peakHour int?, peakHourSales real?, computedAt text?, createdAt text";
}
template <>
std::string Shapes::of<SyncMenuItemAudit>() {
  // Adjacent literals join into one text, so each piece but the last must end in a comma and a
  // space to keep its last entry apart from the next.
  return "id text, itemId text, itemName text, fieldChanged text, oldValue text?, newValue text?, "
         "changedBy text?, changedByName text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncTableOperationsAudit>() {
  // The optional entries sit between required ones: an object without `reason` reads, one without
  // `createdAt` is refused with "missing field `createdAt`".
  return "id text, operationType text, details text?, performedBy text?, performedByName text?, "
         "reason text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncAggregatorEvent>() {
  // Here `id` is an int, not a text as in the other row records, so a quoted `"1"` is refused as a
  // string where i32 is expected.
  return "id int, platform text, eventType text, payload text, status text, attempts int, "
         "maxAttempts int, lastAttempt text?, errorMessage text?, createdAt text, noticeId text?";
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
  // `rowNumber` may be null, but the amounts may not: null for `otherDeductions` gives "invalid
  // type: null, expected f64".
  return "id text, reconciliationId text, platformOrderId text?, orderDate text?, orderAmount real, "
         "commissionAmount real, payoutAmount real, otherDeductions real, rawData text?, "
         "rowNumber int?, createdAt text";
}
template <>
std::string Shapes::of<SyncAggregatorReconResult>() {
  // The amounts of either side may be absent, yet the three differences are required, so a row
  // with only one side still has to carry them.
  return "id text, reconciliationId text, payoutRowId text?, orderId text?, "
         "aggregatorOrderId text?, platformOrderId text?, matchStatus text, csvOrderAmount real?, "
         "csvCommission real?, csvPayout real?, posOrderAmount real?, posCommission real?, "
         "amountDifference real, commissionDifference real, payoutDifference real, "
         "resolutionStatus text, disputeReason text?, resolutionNotes text?, resolvedBy text?, "
         "resolvedByName text?, resolvedAt text?, createdAt text";
}
template <>
std::string Shapes::of<AggregatorOrder>() {
  // The default of `platformDiscount` helps only the object form: `createdAt` and `updatedAt` come
  // later and are required, so an array cannot end before them.
  return "id text, orderId text, platform text, platformOrderId text, platformOrderNumber text?, "
         "status text, riderName text?, riderPhone text?, riderStatus text?, "
         "estimatedDeliveryTime text?, customerName text?, customerPhone text?, "
         "deliveryAddress text?, deliveryInstructions text?, platformCommission real, "
         "platformDiscount real = 0.0, platformData text?, createdAt text, updatedAt text, "
         "businessDate text?";
}
template <>
std::string Shapes::of<ImportStats>() {
  // The first six counts are required and all after them have defaults. An array of six values
  // therefore reads, while one of five is refused with "invalid length 5", the index of
  // `creditNotes`.
  return "orders u64, orderItems u64, kots u64, kotItems u64, payments u64, creditNotes u64, users u64 = 0, "
         "rolePermissions u64 = 0, aggregatorOrders u64 = 0, auditLogs u64 = 0, zReports u64 = 0, "
         "reservations u64 = 0, waitlist u64 = 0, orderTaxBreakdowns u64 = 0, creditNoteTaxBreakdowns u64 = 0, "
         "paymentRefundTaxBreakdowns u64 = 0, zReportTaxBreakdowns u64 = 0, creditTransactions u64 = 0, "
         "categories u64 = 0, menuItems u64 = 0, suppliers u64 = 0, stockItems u64 = 0, stockMovements u64 = 0, "
         "purchaseOrders u64 = 0, purchaseOrderItems u64 = 0, stockAlerts u64 = 0, barWastageRecords u64 = 0, "
         "customers u64 = 0, paymentsReconciled u64 = 0, settingsUpdated bool = false";
}

using AuditsRecords = ::testing::Types<
    SyncDailyAggregate,
    SyncMenuItemAudit,
    SyncTableOperationsAudit,
    SyncAggregatorEvent,
    SyncAggregatorReconciliation,
    SyncAggregatorPayoutRow,
    SyncAggregatorReconResult,
    AggregatorOrder,
    ImportStats>;
// Runs the RowRecord tests once for each type in the list. A new record needs both its shape,
// declared above this line, and its entry in the list; a shape alone is not run.
INSTANTIATE_TYPED_TEST_SUITE_P(Audits, RowRecord, AuditsRecords);

}  // namespace
}  // namespace tavolyn::sync::testing
