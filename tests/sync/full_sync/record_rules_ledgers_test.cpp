// The row records of the offer and discount logs, cash, bar and counts.
#include "sync/full_sync/record_rules_cases.hpp"

namespace tavolyn::sync::testing {
namespace {

using namespace tavolyn::models;

template <>
std::string Shapes::of<SyncOfferUsage>() {
  // Adjacent literals join with nothing between them, while record_shape writes ", " before each
  // key but the first. The upper piece therefore has to end in that comma and space, so that
  // "discountApplied real, " and "itemsAffected text?" meet as one list. The comparison is of
  // whole strings, and a single lost space fails it.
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
  // closedFigures ends in " = null" and notes in "?" alone, though both are optional text. The
  // suffix is printed only where the field's has_default is true, by applying the default to an
  // empty record and writing the value as JSON. Giving notes a default, or taking away that of
  // closedFigures, changes the shape.
  return "id text, userId text, userName text, startAt text, endAt text?, openingCash real, "
         "closingCash real?, expectedCash real?, cashVariance real?, status text, notes text?, "
         "terminalId text?, createdAt text, updatedAt text?, businessDate text?, closedFigures text? = null";
}
template <>
std::string Shapes::of<SyncCashDeclaration>() {
  return "id text, declarationDate text, denominations text, declaredTotal real, expectedCash real, "
         "variance real, notes text?, createdBy text?, createdAt text, terminalId text?";
}
template <>
std::string Shapes::of<SyncCashEntry>() {
  return "id text, entryType text, amount real, reason text, notes text?, userId text, "
         "userName text, terminalId text?, businessDate text?, createdAt text, drawerShiftId text? = null";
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
  // kind_name goes by exact type: bottleSizeMl is a std::int32_t and the two volumes are double.
  // Widened to a signed 64-bit integer, the size would print as its codec's name in angle brackets
  // and no longer match "int".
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
  // Not interchangeable with the line of SyncBarWastageRecord: updatedAt may be null here, and
  // rejectedBy and rejectedAt have keys of their own.
  return "id text, stockItemId text, locationId text, categoryId text, quantity real, unit text, "
         "estimatedValue real, reason text, status text, approvedBy text?, approvalAt text?, "
         "rejectedReason text?, rejectedBy text?, rejectedAt text?, recordedBy text, "
         "terminalId text?, notes text?, photoPath text?, businessDate text?, createdAt text, "
         "updatedAt text?";
}

using LedgersRecords = ::testing::Types<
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
    SyncFoodWastageRecord>;
// Shapes::of has no general body, so a type in the list needs its specialization earlier in this
// unit; one specialized but not listed is never compared. Tests are numbered by place in the list:
// Ledgers/RowRecord/9 is SyncPhysicalCountItem, and a type inserted above it shifts that number.
INSTANTIATE_TYPED_TEST_SUITE_P(Ledgers, RowRecord, LedgersRecords);

}  // namespace
}  // namespace tavolyn::sync::testing
